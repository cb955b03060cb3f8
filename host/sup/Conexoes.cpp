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
    static std::atomic<unsigned> counter{0};
    FConnectionName = "efv_adoconn_" + std::to_string(++counter);
}

TADOConnection::~TADOConnection() {
    ReleaseClients();
    for (TADOIBQuery* q : FClients) q->FConnection = nullptr;
    FClients.clear();
    FConnected = false;
    if (QSqlDatabase::contains(QString::fromStdString(FConnectionName))) {
        {
            QSqlDatabase db = QSqlDatabase::database(QString::fromStdString(FConnectionName), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(QString::fromStdString(FConnectionName));
    }
}

void TADOConnection::SettingChanged() {
    if (FConnected) Close();
    FServed = false;
    FOutage = false;
}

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

std::chrono::steady_clock::time_point TADOConnection::Deadline() const {
    if (FCommandTimeout <= 0) return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs());
}

namespace {
// Milliseconds as seconds for a message: "5", "3,5".
String SecondsText(int ms) {
    String text = std::to_string(ms / 1000);
    if (ms % 1000 >= 100) text += "," + std::to_string(ms % 1000 / 100);
    return text;
}
}  // namespace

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

void TADOConnection::Open() {
    if (FConnected) return;
    if (BeforeConnect) BeforeConnect(this);
    const QString driver = QString::fromStdString(FDriver);
    if (FDriver.empty()) throw EDatabaseError(Format(SConnectionNoDriver, {Name()}));
    if (!QSqlDatabase::isDriverAvailable(driver)) throw EDatabaseError(Format(SDriverNotInstalled, {FDriver}));
    if (FDriver == "QSQLITE" && FDatabaseName != ":memory:" &&
        !QFileInfo(QString::fromStdString(FDatabaseName)).isFile())
        throw EDatabaseError(Format(SDatabaseNotFound, {FDatabaseName}));

    const QString name = QString::fromStdString(FConnectionName);
    QSqlDatabase db =
        QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : QSqlDatabase::addDatabase(driver, name);
    if (db.driverName() != driver) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        db = QSqlDatabase::addDatabase(driver, name);
    }
    db.setDatabaseName(QString::fromStdString(FDatabaseName));
    db.setHostName(QString::fromStdString(FHostName));
    db.setPort(FPort > 0 ? FPort : -1);
    db.setUserName(QString::fromStdString(FUserName));
    db.setConnectOptions(QString::fromStdString(FConnectOptions));
    if (!db.open()) throw EDatabaseError(Format(SCannotConnect, {Description(), db.lastError().text().toStdString()}));
    if (FDriver == "QPSQL") {
        // The session's zone (see above) and its limits (see EVERY CALL BOUNDED), in one round trip that
        // is bounded like every statement.
        QByteArray zone = QTimeZone::systemTimeZoneId();
        if (zone.isEmpty()) zone = "UTC";
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        PGconn* pg = handle.isValid() ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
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
            db.close();
            throw EDatabaseError(Format(SCannotSetTimeZone, {Description(), message}));
        }
    } else if (FDriver == "QSQLITE") {
        // A lock held by another connection is waited for 3/5 of the bound (QtSql's own default is 5 s).
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            if (sqlite3* lite = *static_cast<sqlite3* const*>(handle.constData()))
                sqlite3_busy_timeout(lite, FCommandTimeout > 0 ? LockTimeoutMs() : 5000);
    }
    ++FGeneration;
    FConnected = true;
    FServed = true;
    if (AfterConnect) AfterConnect(this);
}

void TADOConnection::Close() {
    if (!FConnected) return;
    if (BeforeDisconnect) BeforeDisconnect(this);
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
TIBTransaction::~TIBTransaction() = default;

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
