/*
 * Keeps one named QtSql connection per TADOConnection and ties the life of the queries' prepared
 * statements to it. Setters only store values, closing an open connection first; Open copies them
 * into the QtSql connection, and Close shuts it but leaves it registered for the next Open.
 * Queries enlist through AddClient, so that Close and the destructor can make them release their
 * statements before the connection goes. TIBDatabase and TIBTransaction only hold settings and
 * references to each other, which free notifications keep from dangling.
 */
#include "host/sup/Conexoes.h"

#include "host/sup/ADOIBQuery.h"
#include "vcl/db/DB.h"
#include "host/sup/SupConsts.h"
#include "vcl/classes/TypInfo.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <algorithm>
#include <atomic>

VCL_PUBLISHED(TADOConnection, TComponent) {
    c.Property("ConnectionName", &TADOConnection::SetConnectionName);
    c.Property("Driver", &TADOConnection::SetDriver);
    c.Property("DatabaseName", &TADOConnection::SetDatabaseName);
    c.Property("HostName", &TADOConnection::SetHostName);
    c.Property("Port", &TADOConnection::SetPort);
    c.Property("UserName", &TADOConnection::SetUserName);
    c.Property("ConnectOptions", &TADOConnection::SetConnectOptions);
    c.Property("LoginPrompt", &TADOConnection::SetLoginPrompt);
    c.Property("Connected", &TADOConnection::SetConnected);
    c.Event("BeforeConnect", &TADOConnection::BeforeConnect);
    c.Event("AfterConnect", &TADOConnection::AfterConnect);
    c.Event("BeforeDisconnect", &TADOConnection::BeforeDisconnect);
    c.Event("AfterDisconnect", &TADOConnection::AfterDisconnect);
}

VCL_PUBLISHED(TIBDatabase, TComponent) {
    c.Property("DatabaseName", &TIBDatabase::SetDatabaseName);
    c.Object("Params", &TIBDatabase::Params);
    c.Property("LoginPrompt", &TIBDatabase::SetLoginPrompt);
    c.Property("SQLDialect", &TIBDatabase::SetSQLDialect);
    c.Property("Connected", &TIBDatabase::SetConnected);
    c.Property("DefaultTransaction", &TIBDatabase::SetDefaultTransaction);
}

VCL_PUBLISHED(TIBTransaction, TComponent) {
    c.Property("DefaultDatabase", &TIBTransaction::SetDefaultDatabase);
    c.Object("Params", &TIBTransaction::Params);
    c.Property("Active", &TIBTransaction::SetActive);
}

// ---- TADOConnection ----------------------------------------------------------------------------------

TADOConnection::TADOConnection(TComponent* AOwner) : TComponent(AOwner) {
    // Numbers instances from 1 across the process, so two connections never start with the same
    // default name; atomic, so this holds even when they are created on different threads.
    static std::atomic<unsigned> counter{0};
    FConnectionName = "efv_adoconn_" + std::to_string(++counter);
}

// Statements are released first, while the connection is still registered. Each client then loses
// its back pointer, because a query may outlive this object. Close is not called, so the
// disconnect events do not run here.
TADOConnection::~TADOConnection() {
    ReleaseClients();
    for (TADOIBQuery* q : FClients) q->FConnection = nullptr;
    FClients.clear();
    FConnected = false;
    if (QSqlDatabase::contains(QString::fromStdString(FConnectionName))) {
        {
            // The inner block ends the life of this handle before removeDatabase, which expects no
            // QSqlDatabase copy to be in use. The false argument fetches the connection without
            // opening it.
            QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(FConnectionName), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(QString::fromStdString(FConnectionName));
    }
}

// Setters call this before they store the new value, so the disconnect events still see the
// settings the connection was opened with.
void TADOConnection::SettingChanged() {
    if (FConnected) Close();
}

void TADOConnection::SetConnectionName(const String& v) {
    if (v == FConnectionName) return;
    Close();
    // The registration under the old name has to go now; once FConnectionName changes, nothing
    // here could find it again.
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

void TADOConnection::SetConnected(bool v) {
    // While a form is loading, the other settings may not have been read yet, so the wish to
    // connect is only remembered and Loaded acts on it.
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
        // Cleared before Open, so a failed connect does not leave the request pending.
        FStreamedConnected = false;
        Open();
    }
}

String TADOConnection::Description() const {
    String d = FDriver + " " + FDatabaseName;
    if (!FHostName.empty()) {
        d += "@" + FHostName;
        // The port is shown only together with a host; a port of 0 is left out.
        if (FPort) d += ":" + std::to_string(FPort);
    }
    return d;
}

void TADOConnection::Open() {
    if (FConnected) return;
    // Runs before any setting is read, so a handler can still supply the driver, database or host
    // for this very attempt.
    if (BeforeConnect) BeforeConnect(this);
    const QString driver = QString::fromStdString(FDriver);
    if (FDriver.empty()) throw EDatabaseError(Format(SConnectionNoDriver, {Name()}));
    if (!QSqlDatabase::isDriverAvailable(driver)) throw EDatabaseError(Format(SDriverNotInstalled, {FDriver}));
    // SQLite creates a missing file on open, so without this check a mistyped path would give a
    // new empty database instead of an error.
    if (FDriver == "QSQLITE" && FDatabaseName != ":memory:" &&
        !QFileInfo(QString::fromStdString(FDatabaseName)).isFile())
        throw EDatabaseError(Format(SDatabaseNotFound, {FDatabaseName}));

    const QString name = QString::fromStdString(FConnectionName);
    QSqlDatabase db =
        QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(driver, name);
    // A registration left by an earlier Open keeps the driver it was created with. If Driver has
    // changed since, it is replaced; the handle is emptied first so that removeDatabase finds no
    // copy in use.
    if (db.driverName() != driver) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        db = QSqlDatabase::addDatabase(driver, name);
    }
    db.setDatabaseName(QString::fromStdString(FDatabaseName));
    db.setHostName(QString::fromStdString(FHostName));
    // QtSql takes -1 as "use the driver's default port", so 0 and negative values map to it.
    db.setPort(FPort > 0 ? FPort : -1);
    db.setUserName(QString::fromStdString(FUserName));
    db.setConnectOptions(QString::fromStdString(FConnectOptions));
    // On failure FConnected stays false and the registration remains, so a later Open can try
    // again with it.
    if (!db.open()) throw EDatabaseError(Format(SCannotConnect, {Description(), db.lastError().text().toStdString()}));
    if (FDriver == "QPSQL") {
        QByteArray zone = QTimeZone::systemTimeZoneId();
        if (zone.isEmpty()) zone = "UTC";
        QSqlQuery q(db);
        // The last argument, false, makes the setting last for the whole session rather than the
        // current transaction.
        q.prepare(QStringLiteral("SELECT set_config('TimeZone', ?, false)"));
        q.addBindValue(QString::fromUtf8(zone));
        if (!q.exec()) {
            const String message = q.lastError().text().toStdString();
            // The error text is copied before the query is reset, and the query is reset before
            // the connection it uses is closed.
            q = QSqlQuery();
            db.close();
            throw EDatabaseError(Format(SCannotSetTimeZone, {Description(), message}));
        }
    }
    // Generation and flag are both updated before AfterConnect, so a handler may already run
    // queries, and a Database call from it does not connect again.
    ++FGeneration;
    FConnected = true;
    if (AfterConnect) AfterConnect(this);
}

void TADOConnection::Close() {
    if (!FConnected) return;
    if (BeforeDisconnect) BeforeDisconnect(this);
    // Runs after BeforeDisconnect, whose handler can still use the connection, and before
    // db.close, which prepared statements should not outlive.
    ReleaseClients();
    {
        QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(FConnectionName), false);
        db.close();
    }
    FConnected = false;
    if (AfterDisconnect) AfterDisconnect(this);
}

QSqlDatabase TADOConnection::Database() {
    Open();
    return QSqlDatabase::database(QString::fromStdString(FConnectionName), false);
}

void TADOConnection::AddClient(TADOIBQuery* query) {
    // Adding a query twice has no effect, so one RemoveClient is enough.
    if (std::find(FClients.begin(), FClients.end(), query) == FClients.end()) FClients.push_back(query);
}

void TADOConnection::RemoveClient(TADOIBQuery* query) {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), query), FClients.end());
}

void TADOConnection::ReleaseClients() {
    // Walks the list in place, so ReleaseStatement must not add or remove clients.
    for (TADOIBQuery* q : FClients) q->ReleaseStatement();
}

// ---- TIBDatabase / TIBTransaction ---------------------------------------------------------------------

TIBDatabase::TIBDatabase(TComponent* AOwner) : TComponent(AOwner), FParams(std::make_unique<TStrings>()) {}
TIBDatabase::~TIBDatabase() = default;

void TIBDatabase::SetDefaultTransaction(TIBTransaction* v) {
    if (FDefaultTransaction == v) return;
    // Moves the free notification from the old transaction to the new one; null just clears the
    // reference.
    if (FDefaultTransaction) FDefaultTransaction->RemoveFreeNotification(this);
    FDefaultTransaction = v;
    if (v) v->FreeNotification(this);
}

void TIBDatabase::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // The transaction is being destroyed, so the pointer is dropped before it can dangle.
    if (operation == opRemove && component == FDefaultTransaction) FDefaultTransaction = nullptr;
}

TIBTransaction::TIBTransaction(TComponent* AOwner) : TComponent(AOwner), FParams(std::make_unique<TStrings>()) {}
TIBTransaction::~TIBTransaction() = default;

// Sets this side only; the database's DefaultTransaction is not touched.
void TIBTransaction::SetDefaultDatabase(TIBDatabase* v) {
    if (FDefaultDatabase == v) return;
    if (FDefaultDatabase) FDefaultDatabase->RemoveFreeNotification(this);
    FDefaultDatabase = v;
    if (v) v->FreeNotification(this);
}

void TIBTransaction::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDefaultDatabase) FDefaultDatabase = nullptr;
}
