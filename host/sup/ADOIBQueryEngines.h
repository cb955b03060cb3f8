// The query component's back ends, internal to the support library: one statement interface and three
// kinds of it, each in a file of its own, as the drivers of a database layer are kept apart.
//
// A statement is prepared once on one session and run again and again: bound by position, run, its rows
// read forward once, finished. Three kinds: through QtSql (any driver), and straight through the engine's
// client library on the handle that the QtSql driver holds (libpq's PGconn for QPSQL, sqlite3 for
// QSQLITE), which skips QtSql's per-row work (PostgreSQL's driver makes a local QDateTime of every
// timestamp; both go through QString for every text). The direct kinds give every value exactly as the
// QtSql path would after its conversion to the field's kind: the common pairs of column type and field
// kind are converted in place (text to text, a stored date-time text to TDateTime, numbers to numbers),
// and every other pair builds the QVariant that QtSql's driver would have built and converts that.
//
// | file                 | kind                                                                    |
// |----------------------|-------------------------------------------------------------------------|
// | ADOIBQueryQtSql.cpp  | through QtSql, any driver; bounded by the server's limits alone         |
// | ADOIBQueryPg.cpp     | libpq on the QPSQL driver's PGconn; every wait bounded by a deadline    |
// | ADOIBQuerySqlite.cpp | SQLite's C interface on the QSQLITE driver's handle; busy timeout, interrupt |
// | ADOIBQueryEngines.cpp| what they share: the conversions of QtSql's values, the failures' kinds |
//
// A BOUNDED ROUND TRIP ON LIBPQ. PgAwait waits for the answer to what was sent on the connection
// (PQsendQuery..., PQsendPrepare...) by polling the connection's socket until the deadline: it never
// blocks past it, whatever the server or the network do. It reads every result of the command and
// keeps the first failed one, else the last; pgNoAnswer means the deadline passed first, and the
// session is then in an unknown state: whoever called must give it up (close the connection), since a
// late answer would be taken for the next command's. pgFailed with no result: the connection broke.
#pragma once

#include "vcl/db/DB.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

using TDeadline = std::chrono::steady_clock::time_point;

// How a result column's values become field values.
enum TColumnKind { ckText, ckDateTime, ckInteger, ckFloat, ckBoolean };

// A failure of a statement, and what it says beyond the statement being wrong: the session is gone
// (Lost: a read may run again on a new one), no answer came within the bound (NoAnswer; Abandoned when
// the client gave up waiting and the session is unusable), a lock outlasted the bound (Locked), or a
// row's key is taken already (KeyTaken: a primary key or unique constraint).
struct TQueryError {
    bool Failed = false;
    bool Lost = false;
    bool NoAnswer = false;
    bool Abandoned = false;
    bool Locked = false;
    bool KeyTaken = false;
    String Text;
};

class TQueryStatement {
public:
    virtual ~TQueryStatement() = default;
    virtual bool Direct() const = 0;
    // Binds the values to the placeholders in order and runs, waiting for the answer at most until the
    // deadline; false with error when it fails.
    virtual bool Run(const std::vector<QVariant>& values, TDeadline deadline, TQueryError& error) = 0;
    virtual int ColumnCount() = 0;
    virtual String ColumnName(int column) = 0;
    virtual TFieldType ColumnType(int column) = 0;
    // The declared length of a text column (0: not known).
    virtual int ColumnLength(int column) = 0;
    // Moves to the next row; false at the end, or on a failure that ReadError then holds.
    virtual bool Next() = 0;
    virtual Variant Value(int column, TColumnKind kind) = 0;
    virtual bool ReadError(TQueryError& error) = 0;
    // The rows that the run inserted, changed or removed (a statement that writes).
    virtual int RowsAffected() = 0;
    // Drops the result of the run; the statement stays prepared.
    virtual void Finish() = 0;
    // The session is gone: the destructor says nothing to the server.
    virtual void Abandon() {}
};

// ---- what the kinds share (ADOIBQueryEngines.cpp) ---------------------------------------------------

// The kind of field made for a result column when the query has no persistent fields, from the type of
// value that QtSql gives for it.
TFieldType FieldTypeOf(int metaType);

Variant ToVariant(const QVariant& value, TColumnKind kind);

// The length in a declared column type of SQLite's: the first number in parentheses of a type with
// text affinity ("VARCHAR(60)", "NVARCHAR( 12 )", "CHARACTER(7)"); 0 for "TEXT" and any other type.
int DeclaredTextLength(const QString& declaredType);

// A failure that says the session is gone, not that the statement is wrong: QtSql's connection error;
// PostgreSQL's connection exceptions (SQLSTATE class 08) and a server that shuts down, restarts or is
// not yet accepting (57P01 to 57P03); and on PostgreSQL an error without SQLSTATE, which the client
// library reports itself only for a lost or unusable connection ("server closed the connection
// unexpectedly", "no connection to the server").
bool SessionGone(const String& state, bool postgres);

// The server's own reports of a bound reached: PostgreSQL's lock_timeout (55P03, lock_not_available)
// and statement_timeout (57014, query_canceled); SQLite's busy and locked codes, as QtSql reports
// them; and a key taken (PostgreSQL's 23505, SQLite's constraint codes).
void ClassifyBound(const String& state, bool postgres, TQueryError& error);

// The wall-clock value of a date-time parameter as ISO text with milliseconds, the date and the time
// separated by sep: "2026-01-05T00:00:00.000", the form SQLite stores and QtSql binds.
QByteArray WallClockText(const QDateTime& value, char sep);

// The native handle of the QtSql connection when it is one of the engines read directly, by the name
// that the driver gives its type ("pg_conn*" for libpq's PGconn, "sqlite3*").
template <class T>
T* NativeHandle(const QSqlDatabase& db, std::initializer_list<const char*> typeNames) {
    if (!db.driver()) return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid()) return nullptr;
    for (const char* name : typeNames)
        if (qstrcmp(handle.typeName(), name) == 0) return *static_cast<T* const*>(handle.constData());
    return nullptr;
}
inline PGconn* PgHandle(const QSqlDatabase& db) { return NativeHandle<PGconn>(db, {"pg_conn*", "PGconn*"}); }
inline sqlite3* SqliteHandle(const QSqlDatabase& db) { return NativeHandle<sqlite3>(db, {"sqlite3*"}); }

// ---- the three kinds: each prepares text (placeholders '?', or libpq's $1...) and returns the
// statement, or nullptr with error when that fails ------------------------------------------------

std::unique_ptr<TQueryStatement> PrepareQtSqlStatement(const QSqlDatabase& db, bool postgres, const String& text,
                                                       TQueryError& error);
std::unique_ptr<TQueryStatement> PreparePgStatement(PGconn* connection, const String& text, int params,
                                                    TDeadline deadline, TQueryError& error);
std::unique_ptr<TQueryStatement> PrepareSqliteStatement(sqlite3* db, const String& text, TQueryError& error);

// ---- a bounded round trip on libpq (ADOIBQueryPg.cpp) -----------------------------------------------

enum TPgOutcome { pgOk, pgFailed, pgNoAnswer };

// result: the command's result (the caller PQclears it), or nullptr; pgOk when it holds no error.
TPgOutcome PgAwait(PGconn* connection, TDeadline deadline, PGresult*& result);
// Reads to the end and drops what another user of the session left in progress; then sends with send
// (a PQsend... call: 1 when sent). pgNoAnswer when the leftovers did not end by the deadline.
TPgOutcome PgSend(PGconn* connection, TDeadline deadline, const std::function<int()>& send);
// PgSend, and waits with PgAwait; message: the error text when it did not end in pgOk.
TPgOutcome PgExecBounded(PGconn* connection, TDeadline deadline, const std::function<int()>& send, String& message);
// libpq's message without its trailing blanks and line ends.
String PgTrimmedMessage(const char* message);
