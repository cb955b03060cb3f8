#pragma once
// Database support for tests.
//
// SQLite: CreateDemoSqliteDatabase builds a fresh file from db/schema.sqlite.sql and db/demo.sql in a
// temporary folder that lives until the test program ends, so every test may have a database of its
// own to change at will.
//
// PostgreSQL: ./test starts a throwaway server (scripts/pg.sh) and exports where it is:
//   EFV_PG_HOST  the folder of its Unix socket     EFV_PG_PORT  its port
//   EFV_PG_DB    the database (schema and demo)    EFV_PG_USER  the role (no password)
// A test that needs the server and does not find these variables fails; it is never skipped.
//
// Every failure here is reported as a GoogleTest failure (ADD_FAILURE) with a message that says what
// is missing; callers check the returned state (IsOpen, the AssertionResult) to stop early.

#include "host/sup/ADOIBQuery.h"

#include <QSqlDatabase>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

enum class TTestEngine { Sqlite, Postgres };

// Name of the engine for test names and messages: "Sqlite", "Postgres".
const char* TestEngineName(TTestEngine engine);
void PrintTo(TTestEngine engine, std::ostream* os);

// Absolute path of a file of the source tree ("db/demo.sql").
std::string SourcePath(const std::string& relative);

// A new SQLite database file with the schema and the demo data; its path (UTF-8). Adds a failure and
// returns an empty string when it cannot be built.
std::string CreateDemoSqliteDatabase();

// The test server's settings from EFV_PG_*; false (and a failure added) when any is missing.
struct TPgTestSettings {
    std::string Host;
    int Port = 0;
    std::string Database;
    std::string User;
};
bool ReadPgTestSettings(TPgTestSettings& settings);

// A TADOConnection on a database: a SQLite file, or a PostgreSQL server (the test server's settings, or
// the same with another database).
void ConfigureSqliteConnection(TADOConnection& connection, const std::string& path);
void ConfigurePgConnection(TADOConnection& connection, const TPgTestSettings& settings);
// A TADOConnection on the test database of an engine: a fresh demo SQLite file (its path in sqlitePath
// when given), or the test server's demo database. False (and a failure added) when the engine cannot
// be reached.
bool ConfigureTestConnection(TADOConnection& connection, TTestEngine engine, String* sqlitePath = nullptr);

// The screen's two statements, line by line as its form definition holds them: the dates of a branch
// (P_CDFILIAL), and the withdrawals with their services of one date (P_CDFILIAL, P_DTRETIRADA).
const std::vector<String>& ScreenDateSql();
const std::vector<String>& ScreenServiceSql();
// The screen's queries over a connection, named as on the screen (qryDataEfe, qryServ), with their
// parameters' types and persistent fields (DTRETIRADA; DTRETIRADA, CDSERVFILI, NMSERVICO); owned by owner.
TADOIBQuery* NewScreenDateQuery(TComponent* owner, TADOConnection* connection);
TADOIBQuery* NewScreenServiceQuery(TComponent* owner, TADOConnection* connection);

// Runs "$EFV_PG_CTL action" (stop, start, restart) on the test server: tests of a server that goes away
// and comes back (scripts/pg.sh; scripts/with-pg.sh sets EFV_PG_CTL). Such tests run alone.
::testing::AssertionResult TestServerCtl(const char* action);

// Runs every statement of a .sql file on the database, in order; stops at the first error, which
// names the file, the statement's line and the driver's message. Statements end with ';' outside
// quotes; '--' comments are ignored.
::testing::AssertionResult ExecSqlFile(QSqlDatabase db, const std::string& path);

// Sets the PostgreSQL session's time zone to the process's local zone. The QtSql driver sets it to
// UTC on connect and sends bound QDateTime values as UTC instants; in the local zone a bound local
// date-time compares equal to the timestamp column holding the same wall-clock value.
::testing::AssertionResult SetPgSessionTimeZoneToLocal(QSqlDatabase db);

// A database connection under a name of its own, closed and removed again on destruction.
// Postgres: the test server from EFV_PG_*, session time zone set to the local one.
// Sqlite: the file at sqlitePath, or a fresh demo database when it is empty.
// On any failure a test failure is added and the connection stays closed.
class TTestConnection {
public:
    explicit TTestConnection(TTestEngine engine, const std::string& sqlitePath = {});
    ~TTestConnection();
    TTestConnection(const TTestConnection&) = delete;
    TTestConnection& operator=(const TTestConnection&) = delete;

    bool IsOpen() const;
    QSqlDatabase Database() const;
    const QString& Name() const { return FName; }
    TTestEngine Engine() const { return FEngine; }
    // The SQLite file in use (empty for Postgres).
    const std::string& SqlitePath() const { return FSqlitePath; }

private:
    TTestEngine FEngine;
    QString FName;
    std::string FSqlitePath;
};

// Sets TZ (and tzset) for its lifetime, for tests of dates in other local time zones; the zone that was
// set before comes back afterwards.
class TScopedTimeZone {
public:
    explicit TScopedTimeZone(const char* zone);
    ~TScopedTimeZone();
    TScopedTimeZone(const TScopedTimeZone&) = delete;
    TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

private:
    std::optional<std::string> FOld;
};
