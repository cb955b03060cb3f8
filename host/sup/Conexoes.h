// The database connections of the host: TADOConnection, which the queries run over, and TIBDatabase /
// TIBTransaction, the second set of connection settings that a query carries.
//
// TADOConnection holds one QtSql connection (a QSqlDatabase registered under ConnectionName). Driver
// is a QtSql driver name: "QSQLITE" (DatabaseName is the database file, which must exist; ":memory:"
// is an in-memory database) or "QPSQL" (DatabaseName, HostName - a host or the folder of the server's
// Unix socket - Port and UserName). A password is never held here: PostgreSQL's client library takes
// it from its own password file or environment (PGPASSFILE, PGPASSWORD). Open connects; a failure
// raises EDatabaseError with the driver's message. On PostgreSQL, Open also sets the session's time
// zone to the process's local zone, because the driver sends a bound local date-time as an instant:
// in the local zone that instant is the same wall-clock timestamp the column holds, so a bound date
// equals the stored one. Changing a setting while connected closes the connection first; the change
// takes effect at the next Open. Closing (or destroying) the connection releases the prepared
// statements of the queries that run over it; their rows stay, and their next Open prepares again.
//
// TIBDatabase and TIBTransaction are accepted settings only. A query's DataBase and Transaction
// references are resolved and kept, but they open nothing: the ADOConnection group is the one that
// takes effect.
#pragma once

#include "vcl/classes/Classes.h"

#include <QSqlDatabase>

#include <vector>

class TADOIBQuery;

class TADOConnection : public TComponent {
    VCL_CLASS(TADOConnection)
public:
    explicit TADOConnection(TComponent* AOwner);
    ~TADOConnection() override;

    // The QtSql connection name; by default one of its own for each instance ("efv_adoconn_N").
    const String& ConnectionName() const { return FConnectionName; }
    void SetConnectionName(const String& v);
    const String& Driver() const { return FDriver; }
    void SetDriver(const String& v);
    const String& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const String& v);
    const String& HostName() const { return FHostName; }
    void SetHostName(const String& v);
    int Port() const { return FPort; }  // 0: the driver's default
    void SetPort(int v);
    const String& UserName() const { return FUserName; }
    void SetUserName(const String& v);
    const String& ConnectOptions() const { return FConnectOptions; }  // QtSql's connect options
    void SetConnectOptions(const String& v);
    bool LoginPrompt() const { return FLoginPrompt; }  // accepted; the host never prompts
    void SetLoginPrompt(bool v) { FLoginPrompt = v; }

    bool Connected() const { return FConnected; }
    void SetConnected(bool v);
    void Open();
    void Close();

    // The open connection; opens it first when it is closed (EDatabaseError when that fails).
    QSqlDatabase Database();
    // Counts the opens: a query whose statement was prepared on an earlier connection prepares again.
    unsigned Generation() const { return FGeneration; }
    // "QPSQL efetivos@/tmp/x:5432", for messages; never holds a password.
    String Description() const;

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

    void Loaded() override;

private:
    friend class TADOIBQuery;
    void AddClient(TADOIBQuery* query);
    void RemoveClient(TADOIBQuery* query);
    void ReleaseClients();
    void SettingChanged();

    String FConnectionName;
    String FDriver;
    String FDatabaseName;
    String FHostName;
    int FPort = 0;
    String FUserName;
    String FConnectOptions;
    bool FLoginPrompt = false;
    bool FConnected = false;
    bool FStreamedConnected = false;
    unsigned FGeneration = 0;
    std::vector<TADOIBQuery*> FClients;
};

class TIBTransaction;

class TIBDatabase : public TComponent {
    VCL_CLASS(TIBDatabase)
public:
    explicit TIBDatabase(TComponent* AOwner);
    ~TIBDatabase() override;

    const String& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const String& v) { FDatabaseName = v; }
    TStrings* Params() const { return FParams.get(); }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool v) { FLoginPrompt = v; }
    int SQLDialect() const { return FSQLDialect; }
    void SetSQLDialect(int v) { FSQLDialect = v; }
    bool Connected() const { return FConnected; }  // a flag only; nothing is opened
    void SetConnected(bool v) { FConnected = v; }
    TIBTransaction* DefaultTransaction() const { return FDefaultTransaction; }
    void SetDefaultTransaction(TIBTransaction* v);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    String FDatabaseName;
    std::unique_ptr<TStrings> FParams;
    bool FLoginPrompt = false;
    int FSQLDialect = 3;
    bool FConnected = false;
    TIBTransaction* FDefaultTransaction = nullptr;
};

class TIBTransaction : public TComponent {
    VCL_CLASS(TIBTransaction)
public:
    explicit TIBTransaction(TComponent* AOwner);
    ~TIBTransaction() override;

    TIBDatabase* DefaultDatabase() const { return FDefaultDatabase; }
    void SetDefaultDatabase(TIBDatabase* v);
    TStrings* Params() const { return FParams.get(); }
    bool Active() const { return FActive; }  // a flag only; no transaction is started
    void SetActive(bool v) { FActive = v; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TIBDatabase* FDefaultDatabase = nullptr;
    std::unique_ptr<TStrings> FParams;
    bool FActive = false;
};
