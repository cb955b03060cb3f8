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
// EVERY CALL BOUNDED. CommandTimeout (seconds, DefaultCommandTimeout unless set; 0: no bound) bounds
// every statement that runs over the connection, so that a server that stops answering, a network that
// swallows the bytes or a lock held by another session never hold the screen for longer than a key in
// the grid may take. Of the bound B, a PostgreSQL session is given lock_timeout = 3/5 B and
// statement_timeout = 4/5 B at connect, so the server itself reports a lock wait and a slow statement
// first, with its own reasons; the client gives up waiting for any answer at B (an asynchronous wait
// on the socket with that deadline), and with no answer the session is taken as gone and closed. A TCP
// connection also gets tcp_user_timeout (DBGeral.h). SQLite waits 3/5 B for a lock held by another
// connection (its busy timeout) and interrupts a statement still running at B. LockTimeoutMs and
// StatementTimeoutMs give the parts.
//
// ONE MESSAGE PER OUTAGE. When a statement cannot run because the database is out of reach (no
// connection, a lost session that could not be made again, no answer within the bound) or because a
// lock outlasted the bound, the query calls Unavailable: the first time raises EDatabaseUnavailable,
// whose message says in Portuguese what happened and what to do and whose detail holds the driver's
// own text (the log and the dialog's detail show it, not its first line); every further time before a
// statement succeeds again raises EDatabaseStillUnavailable, a silent abort, so that a user who
// presses key after key meets one dialog, not one per key. Every action still tries again: the first
// statement that succeeds ends the outage (Answered).
//
// TIBDatabase is an accepted setting only: a query's DataBase reference is resolved and kept, and
// opens nothing. TIBTransaction carries the transactions of a connection (its ADOConnection):
// StartTransaction begins one on the connection's session (PostgreSQL: BEGIN; SQLite: BEGIN IMMEDIATE,
// which takes the write lock at once, waiting at most the lock part of the bound; other drivers:
// QtSql's transaction), every statement on that connection runs inside it until Commit or Rollback.
// A session found gone when a transaction starts is reopened once (nothing had run on it yet); a
// session lost inside a transaction ends it, since the server rolls it back: InTransaction is then
// false, Commit raises, Rollback has nothing to do. The transaction's waits are bounded like every
// statement and report an outage the same way. Active is kept as given (a definition's setting).
#pragma once

#include "vcl/classes/Classes.h"
#include "vcl/db/DB.h"

#include <QSqlDatabase>

#include <chrono>
#include <vector>

class TADOIBQuery;

// The database could not serve a statement within its bound, or not at all; the message says what to
// do, the detail holds the driver's text.
class EDatabaseUnavailable : public EDatabaseError {
    using EDatabaseError::EDatabaseError;
};
// The same outage once more: the user was told at its start, so nothing more is shown.
class EDatabaseStillUnavailable : public EAbort {};
// A row's key is taken already (a primary key or unique constraint); the detail is the driver's text.
class EKeyViolation : public EDatabaseError {
    using EDatabaseError::EDatabaseError;
};
struct TQueryError;

// Why a statement could not be served: the parts of an outage that the user is told apart.
enum TUnavailability {
    uaUnreachable,  // no connection could be made, or a lost one not made again
    uaNoAnswer,  // the server did not answer within the bound
    uaLocked,  // a lock held by another session outlasted the bound
};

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
    // The bound of every statement, in seconds (0: none). A change takes effect at the next Open.
    static constexpr int DefaultCommandTimeout = 5;
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int v);
    // The parts of the bound (0 when there is none): the wait for a lock, the server's limit of a statement.
    int TimeoutMs() const { return FCommandTimeout * 1000; }
    int LockTimeoutMs() const { return TimeoutMs() * 3 / 5; }
    int StatementTimeoutMs() const { return TimeoutMs() * 4 / 5; }
    // When a statement started now must have its answer; the far future when there is no bound.
    std::chrono::steady_clock::time_point Deadline() const;

    // The outage rule above: raises EDatabaseUnavailable the first time (message for why, detail the
    // driver's text), EDatabaseStillUnavailable until Answered.
    [[noreturn]] void Unavailable(TUnavailability why, const String& detail);
    void Answered() { FOutage = false; }
    bool InOutage() const { return FOutage; }
    // Whether the connection was open since its settings last changed: a connection that cannot be
    // made again is an outage, one never made with these settings a setting to correct.
    bool HasServed() const { return FServed; }

    bool Connected() const { return FConnected; }
    void SetConnected(bool v);
    void Open();
    void Close();
    // A session that went away, made again once: closed and opened anew; a connection that cannot be
    // made is an outage (Unavailable, uaUnreachable).
    void Reopen();

    // The open connection; opens it first when it is closed (EDatabaseError when that fails).
    QSqlDatabase Database();
    // Counts the opens: a query whose statement was prepared on an earlier connection prepares again.
    unsigned Generation() const { return FGeneration; }
    // "QPSQL efetivos@/tmp/x:5432", for messages; never holds a password.
    String Description() const;

    // Runs a command without parameters or rows on the session (BEGIN, COMMIT ...), bounded like every
    // statement, through the engine's client where the driver gives its handle; false with error.
    bool ExecCommand(const String& sql, TQueryError& error);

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
    int FCommandTimeout = DefaultCommandTimeout;
    bool FOutage = false;
    bool FServed = false;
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
    bool Active() const { return FActive; }  // as given; see InTransaction
    void SetActive(bool v) { FActive = v; }

    TADOConnection* ADOConnection() const { return FConnection; }
    void SetADOConnection(TADOConnection* v);
    void StartTransaction();
    void Commit();
    void Rollback();
    // A transaction begun and neither committed nor rolled back, on a session that still lives.
    bool InTransaction() const;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Raises what a failed command of the transaction means (an outage, or the verb's error).
    [[noreturn]] void Failed(const char* verb, const TQueryError& error);

    TIBDatabase* FDefaultDatabase = nullptr;
    std::unique_ptr<TStrings> FParams;
    bool FActive = false;
    TADOConnection* FConnection = nullptr;
    bool FStarted = false;
    unsigned FSession = 0;  // the connection's Generation when the transaction began
};
