/*
 * Opens and closes named QtSql connections, tracks one outage state for each, and runs
 * transactions whose commands go through the same connection. Opening applies the settings and, on
 * PostgreSQL, the session limits, then raises a generation number; a transaction remembers that
 * number and counts as running only while it is unchanged. Commands report failures as flags in a
 * TQueryError, which the transaction code turns into a closed session, an outage or an ordinary
 * database error. Queries register as clients, so that closing a connection can release their
 * statements before the QtSql handle is closed.
 */
#include "host/sup/Conexoes.h"

#include "host/sup/ADOIBQuery.h"
#include "host/sup/ADOIBQueryEngines.h"
#include "vcl/db/DB.h"
#include "host/sup/SupConsts.h"
#include "vcl/classes/TypInfo.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>

// Connected may stand anywhere in a streamed definition: while the component loads, its setter
// only notes the value, and Loaded opens the connection once the other settings are in.
VCL_PUBLISHED(TADOConnection, TComponent) {
    c.Property("ConnectionName", &TADOConnection::SetConnectionName);
    c.Property("Driver", &TADOConnection::SetDriver);
    c.Property("DatabaseName", &TADOConnection::SetDatabaseName);
    c.Property("HostName", &TADOConnection::SetHostName);
    c.Property("Port", &TADOConnection::SetPort);
    c.Property("UserName", &TADOConnection::SetUserName);
    c.Property("ConnectOptions", &TADOConnection::SetConnectOptions);
    c.Property("LoginPrompt", &TADOConnection::SetLoginPrompt);
    c.Property("CommandTimeout", &TADOConnection::SetCommandTimeout);
    c.Property("Connected", &TADOConnection::SetConnected);
    c.Event("BeforeConnect", &TADOConnection::BeforeConnect);
    c.Event("AfterConnect", &TADOConnection::AfterConnect);
    c.Event("BeforeDisconnect", &TADOConnection::BeforeDisconnect);
    c.Event("AfterDisconnect", &TADOConnection::AfterDisconnect);
}

VCL_PUBLISHED(TIBDatabase, TComponent) {
    c.Property("DatabaseName", &TIBDatabase::SetDatabaseName);
    // The list itself is published, not a setter, because the component owns it and it is filled
    // in place.
    c.Object("Params", &TIBDatabase::Params);
    c.Property("LoginPrompt", &TIBDatabase::SetLoginPrompt);
    c.Property("SQLDialect", &TIBDatabase::SetSQLDialect);
    c.Property("Connected", &TIBDatabase::SetConnected);
    c.Property("DefaultTransaction", &TIBDatabase::SetDefaultTransaction);
}

VCL_PUBLISHED(TIBTransaction, TComponent) {
    c.Property("DefaultDatabase", &TIBTransaction::SetDefaultDatabase);
    c.Property("ADOConnection", &TIBTransaction::SetADOConnection);
    c.Object("Params", &TIBTransaction::Params);
    c.Property("Active", &TIBTransaction::SetActive);
}

// ---- TADOConnection ----------------------------------------------------------------------------------

TADOConnection::TADOConnection(TComponent* AOwner) : TComponent(AOwner) {
    // QtSql keeps its connection names in one registry for the process, so the counter is shared
    // by all instances; being atomic, it never hands two threads the same number. The first
    // instance gets "efv_adoconn_1".
    static std::atomic<unsigned> counter{0};
    FConnectionName = "efv_adoconn_" + std::to_string(++counter);
}

// Does not go through Close, so the disconnect events do not fire for a component that is being
// destroyed. The clients release their statements first and then lose their pointer to this
// object, which would otherwise dangle.
TADOConnection::~TADOConnection() {
    ReleaseClients();
    for (TADOIBQuery* q : FClients) q->FConnection = nullptr;
    FClients.clear();
    FConnected = false;
    if (QSqlDatabase::contains(QString::fromStdString(FConnectionName))) {
        {
            // The inner block ends the life of this handle before removeDatabase runs; QtSql
            // complains of a connection still in use when a copy is alive.
            QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(FConnectionName), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(QString::fromStdString(FConnectionName));
    }
}

// Called by the setters before they store the new value, so the disconnect handlers still see the
// old settings. New settings have proved nothing yet: a first failure with them is a setting to
// correct, not an outage.
void TADOConnection::SettingChanged() {
    if (FConnected) Close();
    FServed = false;
    FOutage = false;
}

// The old name is needed until the end: Close finds the QtSql connection by it, and its
// registration is removed before the name is replaced. The next Open registers the new name.
void TADOConnection::SetConnectionName(const String& v) {
    if (v == FConnectionName) return;
    Close();
    if (QSqlDatabase::contains(QString::fromStdString(FConnectionName)))
        QSqlDatabase::removeDatabase(QString::fromStdString(FConnectionName));
    FConnectionName = v;
}

void TADOConnection::SetDriver(const String& v) {
    SettingChanged();
    FDriver = v;
}
void TADOConnection::SetDatabaseName(const String& v) {
    SettingChanged();
    FDatabaseName = v;
}
void TADOConnection::SetHostName(const String& v) {
    SettingChanged();
    FHostName = v;
}
void TADOConnection::SetPort(int v) {
    SettingChanged();
    FPort = v;
}
void TADOConnection::SetUserName(const String& v) {
    SettingChanged();
    FUserName = v;
}
void TADOConnection::SetConnectOptions(const String& v) {
    SettingChanged();
    FConnectOptions = v;
}

void TADOConnection::SetCommandTimeout(int v) {
    SettingChanged();
    FCommandTimeout = v < 0 ? 0 : v;
}

// With no bound, time_point::max() is returned directly, since adding a timeout of 0 to now would
// give a deadline that has already passed.
std::chrono::steady_clock::time_point TADOConnection::Deadline() const {
    if (FCommandTimeout <= 0) return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs());
}

namespace {
// Milliseconds as seconds for a message: "5", "3,5".
String SecondsText(int ms) {
    // Tenths are cut, not rounded, and left out when zero: 2400 gives "2,4", 3000 gives "3" and
    // 3050 also gives "3".
    String text = std::to_string(ms / 1000);
    if (ms % 1000 >= 100) text += "," + std::to_string(ms % 1000 / 100);
    return text;
}
}  // namespace

// The flag is set before the throw, so the next failure takes the silent path until Answered or a
// changed setting clears it. With the default bound of 5 s, the message names 5 seconds for a
// missing answer and 3 for a lock.
void TADOConnection::Unavailable(TUnavailability why, const String& detail) {
    if (FOutage) throw EDatabaseStillUnavailable();
    FOutage = true;
    switch (why) {
    case uaNoAnswer: throw EDatabaseUnavailable(Format(SServerNoAnswer, {SecondsText(TimeoutMs())}), detail);
    case uaLocked: throw EDatabaseUnavailable(Format(SDataLocked, {SecondsText(LockTimeoutMs())}), detail);
    case uaUnreachable: break;
    }
    throw EDatabaseUnavailable(SConnectionLost, detail);
}

// While loading, the driver or database name may not have been read yet, so opening waits for
// Loaded.
void TADOConnection::SetConnected(bool v) {
    if (IsLoading()) {
        FStreamedConnected = v;
        return;
    }
    if (v)
        Open();
    else
        Close();
}

void TADOConnection::Loaded() {
    TComponent::Loaded();
    if (FStreamedConnected) {
        // Cleared before Open, so a failed open does not leave a request behind for a later Loaded
        // call.
        FStreamedConnected = false;
        Open();
    }
}

String TADOConnection::Description() const {
    String d = FDriver + " " + FDatabaseName;
    if (!FHostName.empty()) {
        d += "@" + FHostName;
        if (FPort) d += ":" + std::to_string(FPort);
    }
    return d;
}

// FConnected turns true only after every step has succeeded; an exception on the way leaves the
// component closed. BeforeConnect runs before any setting is read, so a handler can still supply
// them.
void TADOConnection::Open() {
    if (FConnected) return;
    if (BeforeConnect) BeforeConnect(this);
    const QString driver = QString::fromStdString(FDriver);
    if (FDriver.empty()) throw EDatabaseError(Format(SConnectionNoDriver, {Name()}));
    if (!QSqlDatabase::isDriverAvailable(driver)) throw EDatabaseError(Format(SDriverNotInstalled, {FDriver}));
    // SQLite creates a missing file when it opens one, so a mistyped path would otherwise yield a
    // new, empty database instead of an error.
    if (FDriver == "QSQLITE" && FDatabaseName != ":memory:" &&
        !QFileInfo(QString::fromStdString(FDatabaseName)).isFile())
        throw EDatabaseError(Format(SDatabaseNotFound, {FDatabaseName}));

    const QString name = QString::fromStdString(FConnectionName);
    QSqlDatabase db =
        QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(driver, name);
    // A registered connection keeps the driver it was added with, so a changed Driver needs a new
    // registration. The local handle is emptied first because removeDatabase expects no copy in
    // use.
    if (db.driverName() != driver) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        db = QSqlDatabase::addDatabase(driver, name);
    }
    db.setDatabaseName(QString::fromStdString(FDatabaseName));
    db.setHostName(QString::fromStdString(FHostName));
    // QtSql takes -1 as "use the driver's default port", which is what 0 means here.
    db.setPort(FPort > 0 ? FPort : -1);
    db.setUserName(QString::fromStdString(FUserName));
    db.setConnectOptions(QString::fromStdString(FConnectOptions));
    if (!db.open()) throw EDatabaseError(Format(SCannotConnect, {Description(), db.lastError().text().toStdString()}));
    if (FDriver == "QPSQL") {
        // The session's zone (see above) and its limits (see EVERY CALL BOUNDED), in one round trip that
        // is bounded like every statement.
        QByteArray zone = QTimeZone::systemTimeZoneId();
        if (zone.isEmpty()) zone = "UTC";
        PGconn* pg = PgHandle(db);
        // PostgreSQL reads these bare numbers as milliseconds. The default bound gives 4000 for a
        // statement and 3000 for a lock, both ahead of the client's 5000; a bound of 0 sends 0,
        // which switches the server's limits off.
        const String statementMs = std::to_string(StatementTimeoutMs());
        const String lockMs = std::to_string(LockTimeoutMs());
        const char* values[] = {zone.constData(), statementMs.c_str(), lockMs.c_str()};
        String message;
        const TPgOutcome outcome = PgExecBounded(
            pg, Deadline(),
            [&] {
                return PQsendQueryParams(
                    pg,
                    "SELECT set_config('TimeZone', $1, false), "
                    "set_config('statement_timeout', $2, false), set_config('lock_timeout', $3, false)",
                    3, nullptr, values, nullptr, nullptr, 0);
            },
            message);
        if (outcome != pgOk) {
            // The QtSql connection is already open here while FConnected is still false, so Close
            // would return at once; the handle has to be closed directly.
            db.close();
            throw EDatabaseError(Format(SCannotSetTimeZone, {Description(), message}));
        }
    } else if (FDriver == "QSQLITE") {
        // A lock held by another connection is waited for 3/5 of the bound (QtSql's own default is 5 s).
        if (sqlite3* lite = SqliteHandle(db)) sqlite3_busy_timeout(lite, FCommandTimeout > 0 ? LockTimeoutMs() : 5000);
    }
    // A new number marks everything tied to the previous session as stale, including a
    // transaction's FSession. It is raised before AfterConnect, so a handler may already start a
    // transaction.
    ++FGeneration;
    FConnected = true;
    FServed = true;
    if (AfterConnect) AfterConnect(this);
}

// Only the open is guarded: its EDatabaseError becomes an outage, whose detail is the original
// message.
void TADOConnection::Reopen() {
    Close();
    try {
        Open();
    } catch (const EDatabaseError& e) {
        Unavailable(uaUnreachable, e.Message());
    }
}

void TADOConnection::Close() {
    if (!FConnected) return;
    if (BeforeDisconnect) BeforeDisconnect(this);
    // Prepared statements belong to the session, so they are released while it is still open.
    ReleaseClients();
    {
        QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(FConnectionName), false);
        db.close();
    }
    FConnected = false;
    if (AfterDisconnect) AfterDisconnect(this);
}

// Uses libpq or SQLite directly when the driver gives a handle, and QSqlQuery otherwise. A failed
// command is returned as flags and text, but a connection that cannot be opened raises
// EDatabaseError from Database.
bool TADOConnection::ExecCommand(const String& sql, TQueryError& error) {
    QSqlDatabase db = Database();
    if (PGconn* pg = PgHandle(db)) {
        String message;
        PGresult* result = nullptr;
        // One deadline covers both sending and waiting, so the two together stay within the bound.
        const TDeadline deadline = Deadline();
        TPgOutcome outcome = PgSend(pg, deadline, [&] { return PQsendQuery(pg, sql.c_str()); });
        if (outcome == pgOk) outcome = PgAwait(pg, deadline, result);
        if (outcome == pgOk) {
            PQclear(result);
            return true;
        }
        error.Failed = true;
        if (outcome == pgNoAnswer) {
            // Without an answer there is no error text or state to read, and the command may still
            // be running on the server. Abandoned tells the caller to give the session up.
            error.NoAnswer = error.Abandoned = true;
            return false;
        }
        // The result's own message is preferred; when the send failed there is no result, and the
        // text comes from the connection. PQclear accepts null.
        const char* text = result ? PQresultErrorMessage(result) : nullptr;
        error.Text = PgTrimmedMessage(text && *text ? text : PQerrorMessage(pg));
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        error.Lost = PQstatus(pg) == CONNECTION_BAD || SessionGone(state ? state : "", true);
        ClassifyBound(state ? state : "", true, error);
        PQclear(result);
        return false;
    }
    if (sqlite3* lite = SqliteHandle(db)) {
        if (sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        error.Failed = true;
        error.Text = sqlite3_errmsg(lite);
        ClassifyBound(std::to_string(sqlite3_errcode(lite)), false, error);
        return false;
    }
    QSqlQuery q(db);
    if (q.exec(QString::fromStdString(sql))) return true;
    error.Failed = true;
    error.Text = q.lastError().text().toStdString();
    const String state = q.lastError().nativeErrorCode().toStdString();
    error.Lost = q.lastError().type() == QSqlError::ConnectionError || SessionGone(state, FDriver == "QPSQL");
    ClassifyBound(state, FDriver == "QPSQL", error);
    return false;
}

QSqlDatabase TADOConnection::Database() {
    Open();
    return QSqlDatabase::database(QString::fromStdString(FConnectionName), false);
}

// Adding a query twice keeps one entry, so its statement is released once per close.
void TADOConnection::AddClient(TADOIBQuery* query) {
    if (std::find(FClients.begin(), FClients.end(), query) == FClients.end()) FClients.push_back(query);
}

void TADOConnection::RemoveClient(TADOIBQuery* query) {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), query), FClients.end());
}

void TADOConnection::ReleaseClients() {
    for (TADOIBQuery* q : FClients) q->ReleaseStatement();
}

// ---- TIBDatabase / TIBTransaction ---------------------------------------------------------------------

TIBDatabase::TIBDatabase(TComponent* AOwner) : TComponent(AOwner), FParams(std::make_unique<TStrings>()) {}
TIBDatabase::~TIBDatabase() = default;

// The free notification lets Notification clear the pointer when the transaction is destroyed; the
// old one is unsubscribed first.
void TIBDatabase::SetDefaultTransaction(TIBTransaction* v) {
    if (FDefaultTransaction == v) return;
    if (FDefaultTransaction) FDefaultTransaction->RemoveFreeNotification(this);
    FDefaultTransaction = v;
    if (v) v->FreeNotification(this);
}

void TIBDatabase::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDefaultTransaction) FDefaultTransaction = nullptr;
}

TIBTransaction::TIBTransaction(TComponent* AOwner) : TComponent(AOwner), FParams(std::make_unique<TStrings>()) {}
// An exception must not leave a destructor, so a database error from the rollback is swallowed.
TIBTransaction::~TIBTransaction() {
    try {
        Rollback();  // what was begun and not committed is not kept
    } catch (const EDatabaseError&) {}
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* v) {
    if (FDefaultDatabase == v) return;
    if (FDefaultDatabase) FDefaultDatabase->RemoveFreeNotification(this);
    FDefaultDatabase = v;
    if (v) v->FreeNotification(this);
}

void TIBTransaction::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDefaultDatabase) FDefaultDatabase = nullptr;
    // The connection is on its way out, so no rollback is sent; the transaction is only marked as
    // ended.
    if (operation == opRemove && component == FConnection) {
        FConnection = nullptr;
        FStarted = false;
    }
}

void TIBTransaction::SetADOConnection(TADOConnection* v) {
    if (FConnection == v) return;
    if (FConnection) FConnection->RemoveFreeNotification(this);
    FConnection = v;
    FStarted = false;
    if (v) v->FreeNotification(this);
}

// Connected alone is not enough: a transaction begun at generation 3 is gone once the connection
// has been closed and reopened as generation 4, although a session is open.
bool TIBTransaction::InTransaction() const {
    return FStarted && FConnection && FConnection->Connected() && FConnection->Generation() == FSession;
}

// The session is closed before anything is raised, because Unavailable does not return. A lock is
// tested first, then a missing answer, then a lost session; any other failure becomes an error
// naming the verb and this component.
void TIBTransaction::Failed(const char* verb, const TQueryError& error) {
    FStarted = false;
    if (error.Lost || error.Abandoned) FConnection->Close();
    if (error.Locked) FConnection->Unavailable(uaLocked, error.Text);
    if (error.NoAnswer) FConnection->Unavailable(uaNoAnswer, error.Text);
    if (error.Lost) FConnection->Unavailable(uaUnreachable, error.Text);
    throw EDatabaseError(Format(STransactionError, {verb, Name(), error.Text}));
}

void TIBTransaction::StartTransaction() {
    if (!FConnection) throw EDatabaseError(Format(STransactionNoConnection, {Name()}));
    if (InTransaction()) throw EDatabaseError(Format(STransactionActive, {Name()}));
    const String begin = FConnection->Driver() == "QSQLITE" ? "BEGIN IMMEDIATE" : "BEGIN";
    TQueryError error;
    bool done = false;
    try {
        done = FConnection->ExecCommand(begin, error);
    } catch (const EDatabaseError& e) {  // the connection cannot be opened
        // A connection that worked with these settings and now cannot be opened is an outage; one
        // that never worked passes its own error on.
        if (FConnection->HasServed()) FConnection->Unavailable(uaUnreachable, e.Message());
        throw;
    }
    // Tried once more only for a lost session, not for an abandoned one, whose wait has already
    // used up the bound.
    if (!done && error.Lost && !error.Abandoned) {
        // Nothing ran on the session that went away: the transaction begins on a new one.
        FConnection->Reopen();
        // Fresh flags, so that Failed judges the second attempt and not the lost session of the
        // first.
        error = TQueryError();
        done = FConnection->ExecCommand(begin, error);
    }
    if (!done) Failed(STransactionStart, error);
    FStarted = true;
    // Read after a possible Reopen, so it names the session on which the transaction really began.
    FSession = FConnection->Generation();
}

// Raises when no transaction is running, unlike Rollback, so a caller cannot take lost work for
// saved work.
void TIBTransaction::Commit() {
    if (!InTransaction()) {
        FStarted = false;
        throw EDatabaseError(Format(STransactionNotActive, {Name()}));
    }
    TQueryError error;
    if (!FConnection->ExecCommand("COMMIT", error)) Failed(STransactionCommit, error);
    FStarted = false;
    FConnection->Answered();
}

void TIBTransaction::Rollback() {
    if (!InTransaction()) {
        FStarted = false;  // a session that went away took the transaction with it
        return;
    }
    // Cleared before the command, so the transaction counts as over whichever way the rollback
    // ends.
    FStarted = false;
    TQueryError error;
    if (!FConnection->ExecCommand("ROLLBACK", error)) {
        // What is left of the session is given up; the server rolls back what it held.
        FConnection->Close();
        // With the session gone there is nothing left to undo, so these cases return quietly;
        // other failures are raised with their text.
        if (error.NoAnswer || error.Lost || error.Abandoned) return;
        throw EDatabaseError(Format(STransactionError, {STransactionRollback, Name(), error.Text}));
    }
}
