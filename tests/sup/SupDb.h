// A TADOConnection on the test database of an engine: a fresh demo SQLite file, or the test PostgreSQL
// server (EFV_PG_*). Adds a test failure and returns false when the engine cannot be reached.
#pragma once

#include "Conexoes.h"
#include "DbTestSupport.h"

inline bool ConfigureTestConnection(TADOConnection& connection, TTestEngine engine, String* sqlitePath = nullptr) {
    if (engine == TTestEngine::Sqlite) {
        const std::string path = CreateDemoSqliteDatabase();
        if (path.empty()) return false;
        connection.SetDriver("QSQLITE");
        connection.SetDatabaseName(path);
        if (sqlitePath) *sqlitePath = path;
        return true;
    }
    TPgTestSettings s;
    if (!ReadPgTestSettings(s)) return false;
    connection.SetDriver("QPSQL");
    connection.SetHostName(s.Host);
    connection.SetPort(s.Port);
    connection.SetDatabaseName(s.Database);
    connection.SetUserName(s.User);
    return true;
}
