/*
 * Gives tests their databases on two engines, either as a raw QtSql connection (TTestConnection)
 * or as settings put into a TADOConnection. For SQLite, a new file is created in a temporary
 * folder and filled by running two scripts, which are cut into single statements and executed one
 * by one. For PostgreSQL, the address of a running server is read from the environment and checked
 * before it is used. TTestConnection and CreateDemoSqliteDatabase call each other: an empty path
 * makes the connection build a database, and the builder opens its own connection with a path,
 * which ends the recursion. The list of temporary folders and the counter behind the connection
 * names are shared by the whole process.
 */
#include "tests/db_support/DBTestSupport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariant>

#include <atomic>
#include <utility>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#ifndef EFV_SOURCE_DIR
#error "EFV_SOURCE_DIR must name the source tree"
#endif

namespace {

// Folders of the demo databases, removed when the test program ends.
std::vector<std::unique_ptr<QTemporaryDir>>& TempDirs() {
    // Created on first use and destroyed at normal program exit, when each QTemporaryDir deletes
    // its folder with the database file in it.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    return dirs;
}

struct TStatement {
    QString Text;
    // Line of the statement's first character that is neither blank space nor comment, counted
    // from 1, for error messages.
    int Line;
};

// Splits SQL text into statements at each ';' outside quotes and comments. Comments are dropped;
// quoted text ('...' with '' inside, "..." identifiers) is kept as written.
std::vector<TStatement> SplitStatements(const QString& sql) {
    std::vector<TStatement> out;
    QString current;
    int line = 1;
    int startLine = 1;
    // True until the current statement gets a character that is neither space nor comment. It
    // keeps ";;" or a trailing comment from producing an empty statement.
    bool blank = true;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Skips to the end of the line but keeps the newline itself, so that the words on both
        // sides stay apart: "a--x", newline, "b" becomes "a", newline, "b". The newline is counted
        // here because the continue passes over the general count below.
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
            if (i < n) {
                ++line;
                current += u'\n';
            }
            continue;
        }
        // Copies everything up to the matching quote, so a ';' or "--" inside it is plain text.
        // The start line must be set here too, since this branch skips the code below that does
        // it. A quote that is not closed runs to the end of the text.
        if (c == u'\'' || c == u'"') {
            if (blank) {
                startLine = line;
                blank = false;
            }
            current += c;
            for (++i; i < n; ++i) {
                current += sql[i];
                if (sql[i] == u'\n') ++line;
                if (sql[i] == c) {
                    // A doubled quote stands for one quote inside the text. In 'it''s' the second
                    // quote is followed by a third, so both are copied and the loop goes on; the
                    // last one has no partner and ends the text.
                    if (i + 1 < n && sql[i + 1] == c) {
                        current += sql[++i];
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        if (c == u';') {
            if (!blank) out.push_back({current.trimmed(), startLine});
            current.clear();
            blank = true;
            continue;
        }
        if (c == u'\n') ++line;
        if (blank && !c.isSpace()) {
            startLine = line;
            blank = false;
        }
        current += c;
    }
    // The last statement may lack its ';'.
    if (!blank) out.push_back({current.trimmed(), startLine});
    return out;
}

std::string Env(const char* name) {
    // An unset variable and one set to nothing both give an empty string, so callers need a single
    // test for "missing".
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

const char* TestEngineName(TTestEngine engine) { return engine == TTestEngine::Sqlite ? "Sqlite" : "Postgres"; }

// GoogleTest finds this overload by argument lookup when it prints an engine value, so messages
// show the name instead of the raw value.
void PrintTo(TTestEngine engine, std::ostream* os) { *os << TestEngineName(engine); }

std::string SourcePath(const std::string& relative) { return std::string(EFV_SOURCE_DIR) + "/" + relative; }

std::string CreateDemoSqliteDatabase() {
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        ADD_FAILURE() << "cannot create a temporary folder for the demo database: " << dir->errorString().toStdString();
        return {};
    }
    // The path has to be taken before the move below, which leaves dir null. The folder is handed
    // to TempDirs before the build starts, so it is also removed at exit when a script fails.
    const std::string path = dir->filePath("efetivos.db").toStdString();
    TempDirs().push_back(std::move(dir));
    {
        // The inner block closes the connection before the path is returned, so the caller gets a
        // file that the builder no longer holds open. The path is not empty here, so the
        // constructor does not call back into this function.
        TTestConnection conn(TTestEngine::Sqlite, path);
        if (!conn.IsOpen()) return {};
        // The order matters: the schema has to exist before the demo data goes into it.
        for (const char* file : {"db/schema.sqlite.sql", "db/demo.sql"}) {
            ::testing::AssertionResult r = ExecSqlFile(conn.Database(), SourcePath(file));
            if (!r) {
                ADD_FAILURE() << r.message();
                return {};
            }
        }
    }
    return path;
}

// Host, Database and User are overwritten even when the result is false; Port changes only on
// success.
bool ReadPgTestSettings(TPgTestSettings& settings) {
    settings.Host = Env("EFV_PG_HOST");
    settings.Database = Env("EFV_PG_DB");
    settings.User = Env("EFV_PG_USER");
    const std::string port = Env("EFV_PG_PORT");
    // Pairs each variable's name with its value so that one message can list all the missing ones.
    // With host and database unset it reads "EFV_PG_HOST, EFV_PG_DB".
    const std::pair<const char*, const std::string*> vars[] = {{"EFV_PG_HOST", &settings.Host},
                                                               {"EFV_PG_PORT", &port},
                                                               {"EFV_PG_DB", &settings.Database},
                                                               {"EFV_PG_USER", &settings.User}};
    std::string missing;
    for (const auto& [name, value] : vars)
        if (value->empty()) missing += std::string(missing.empty() ? "" : ", ") + name;
    if (!missing.empty()) {
        ADD_FAILURE() << "the test PostgreSQL server is not configured (" << missing
                      << " not set): run the tests through ./test, which starts the server, or start one"
                         " with scripts/pg.sh (efv_pg_start) and export its EFV_PG_* variables";
        return false;
    }
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // The text is known not to be empty, so a zero byte at end means that all of it was read.
    // "5432x" stops at the 'x' and is refused, and so are "0" and "70000".
    if (*end != '\0' || p <= 0 || p > 65535) {
        ADD_FAILURE() << "EFV_PG_PORT is not a port number: '" << port << "'";
        return false;
    }
    settings.Port = static_cast<int>(p);
    return true;
}

void ConfigureSqliteConnection(TADOConnection& connection, const std::string& path) {
    connection.SetDriver("QSQLITE");
    connection.SetDatabaseName(path);
}

void ConfigurePgConnection(TADOConnection& connection, const TPgTestSettings& settings) {
    connection.SetDriver("QPSQL");
    connection.SetHostName(settings.Host);
    connection.SetPort(settings.Port);
    connection.SetDatabaseName(settings.Database);
    connection.SetUserName(settings.User);
}

// sqlitePath is written only for SQLite and only after the file was built; for Postgres and on
// failure it keeps its old value.
bool ConfigureTestConnection(TADOConnection& connection, TTestEngine engine, String* sqlitePath) {
    if (engine == TTestEngine::Sqlite) {
        const std::string path = CreateDemoSqliteDatabase();
        if (path.empty()) return false;
        ConfigureSqliteConnection(connection, path);
        if (sqlitePath) *sqlitePath = path;
        return true;
    }
    TPgTestSettings s;
    if (!ReadPgTestSettings(s)) return false;
    ConfigurePgConnection(connection, s);
    return true;
}

const std::vector<String>& ScreenDateSql() {
    static const std::vector<String> lines = {"SELECT  DISTINCT RET.DTRETIRADA",
                                              " FROM RETIRADA RET",
                                              "WHERE CDFILIAL       =  :P_CDFILIAL",
                                              " ORDER BY RET.DTRETIRADA",
                                              "",
                                              " ",
                                              " "};
    return lines;
}

const std::vector<String>& ScreenServiceSql() {
    // The two tables are joined in the WHERE clause on branch and service code together; a join on
    // the service code alone would also pair services of other branches.
    static const std::vector<String> lines = {"SELECT   RET.DTRETIRADA, RET.CDSERVFILI, SERV.NMSERVICO",
                                              " FROM RETIRADA RET, SERVICO SERV",
                                              "WHERE RET.CDFILIAL         =  :P_CDFILIAL",
                                              "  AND RET.CDFILIAL         = SERV.CDFILIAL",
                                              "  AND RET.CDSERVFILI    = SERV.CDSERVFILI",
                                              "  AND RET.DTRETIRADA = :P_DTRETIRADA"};
    return lines;
}

namespace {
TADOIBQuery* NewQuery(TComponent* owner, TADOConnection* connection, const char* name, const std::vector<String>& sql) {
    auto* q = new TADOIBQuery(owner);
    q->SetName(name);
    q->SetADOConnection(connection);
    // The SQL goes in here, before the callers look up its parameters by name.
    q->SQL()->SetLines(sql);
    return q;
}

template <class T>
void AddField(TComponent* owner, TADOIBQuery* query, const char* name) {
    // The field belongs to the same owner as the query, not to the query itself; SetDataSet is
    // what ties the two together.
    auto* f = new T(owner);
    f->SetFieldName(name);
    f->SetDataSet(query);
}
}  // namespace

TADOIBQuery* NewScreenDateQuery(TComponent* owner, TADOConnection* connection) {
    TADOIBQuery* q = NewQuery(owner, connection, "qryDataEfe", ScreenDateSql());
    q->ParamByName("P_CDFILIAL").SetDataType(ftString);
    AddField<TADOIBDateTimeField>(owner, q, "DTRETIRADA");
    return q;
}

TADOIBQuery* NewScreenServiceQuery(TComponent* owner, TADOConnection* connection) {
    TADOIBQuery* q = NewQuery(owner, connection, "qryServ", ScreenServiceSql());
    q->ParamByName("P_CDFILIAL").SetDataType(ftString);
    // The date is passed as a date-time, the same kind as the DTRETIRADA field that it is compared
    // with.
    q->ParamByName("P_DTRETIRADA").SetDataType(ftDateTime);
    AddField<TADOIBStringField>(owner, q, "CDSERVFILI");
    AddField<TADOIBStringField>(owner, q, "NMSERVICO");
    AddField<TADOIBDateTimeField>(owner, q, "DTRETIRADA");
    return q;
}

::testing::AssertionResult TestServerCtl(const char* action) {
    const char* ctl = std::getenv("EFV_PG_CTL");
    if (!ctl || !*ctl) return ::testing::AssertionFailure() << "EFV_PG_CTL is not set (run through scripts/with-pg.sh)";
    // The quotes keep a path with spaces as one word for the shell; the action follows as separate
    // text, as in '/my dir/ctl' stop.
    const std::string command = std::string("'") + ctl + "' " + action;
    const int rc = std::system(command.c_str());
    if (rc != 0) return ::testing::AssertionFailure() << command << " exited with " << rc;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ExecSqlFile(QSqlDatabase db, const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "cannot read " << path << ": " << file.errorString().toStdString();
    const QString sql = QString::fromUtf8(file.readAll());
    for (const TStatement& st : SplitStatements(sql)) {
        // Each statement gets a query of its own. The QtSql SQLite driver accepts one statement
        // per exec call, which is why the file has to be split first.
        QSqlQuery q(db);
        if (!q.exec(st.Text))
            return ::testing::AssertionFailure() << path << ":" << st.Line << ": " << q.lastError().text().toStdString()
                                                 << "\n  in: " << st.Text.left(200).toStdString();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SetPgSessionTimeZoneToLocal(QSqlDatabase db) {
    QByteArray zone = QTimeZone::systemTimeZoneId();
    // Qt gives an empty id when it cannot tell the system's zone; UTC then stands in.
    if (zone.isEmpty()) zone = "UTC";
    QSqlQuery q(db);
    // set_config is a function and so can take a bound value, which a SET command cannot. The last
    // argument, false, makes the setting last for the session and not just for the current
    // transaction.
    q.prepare("SELECT set_config('TimeZone', :zone, false)");
    q.bindValue(":zone", QString::fromUtf8(zone));
    if (!q.exec())
        return ::testing::AssertionFailure() << "cannot set the session time zone to " << zone.toStdString() << ": "
                                             << q.lastError().text().toStdString();
    return ::testing::AssertionSuccess();
}

TTestConnection::TTestConnection(TTestEngine engine, const std::string& sqlitePath) : FEngine(engine) {
    static std::atomic<int> counter{0};
    // QtSql keeps connections by name for the whole process, and adding a name again replaces the
    // older connection. The atomic counter gives each object its own: efv_test_1, efv_test_2 and
    // so on. The name is set before any early return because the destructor and IsOpen look it up.
    FName = QStringLiteral("efv_test_%1").arg(++counter);

    if (engine == TTestEngine::Sqlite) {
        if (!QSqlDatabase::isDriverAvailable("QSQLITE")) {
            ADD_FAILURE() << "the QtSql SQLite driver is not installed (Debian: libqt6sql6-sqlite)";
            return;
        }
        // Building a demo database opens another TTestConnection, which takes the next number and
        // is gone again before this one is registered.
        FSqlitePath = sqlitePath.empty() ? CreateDemoSqliteDatabase() : sqlitePath;
        if (FSqlitePath.empty()) return;
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", FName);
        db.setDatabaseName(QString::fromStdString(FSqlitePath));
        // When open fails the connection stays registered but closed, so IsOpen gives false and
        // the destructor still removes it.
        if (!db.open())
            ADD_FAILURE() << "cannot open the SQLite database " << FSqlitePath << ": "
                          << db.lastError().text().toStdString();
        return;
    }

    TPgTestSettings s;
    if (!ReadPgTestSettings(s)) return;
    if (!QSqlDatabase::isDriverAvailable("QPSQL")) {
        ADD_FAILURE() << "the QtSql PostgreSQL driver is not installed (Debian: libqt6sql6-psql)";
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", FName);
    db.setHostName(QString::fromStdString(s.Host));
    db.setPort(s.Port);
    db.setDatabaseName(QString::fromStdString(s.Database));
    db.setUserName(QString::fromStdString(s.User));
    if (!db.open()) {
        ADD_FAILURE() << "cannot connect to the test PostgreSQL server (socket " << s.Host << ", port " << s.Port
                      << ", database " << s.Database << ", user " << s.User
                      << "): " << db.lastError().text().toStdString();
        return;
    }
    ::testing::AssertionResult r = SetPgSessionTimeZoneToLocal(db);
    if (!r) {
        ADD_FAILURE() << r.message();
        // A session in the wrong zone would compare date-times wrongly, so it is closed and IsOpen
        // tells the test to stop.
        db.close();
    }
}

TTestConnection::~TTestConnection() {
    // The constructor may have returned before it registered anything; then there is nothing to
    // remove.
    if (QSqlDatabase::contains(FName)) {
        // The false keeps database() from opening a closed connection. The handle is a temporary
        // that is gone before removeDatabase, which needs the connection to be out of use; callers
        // must likewise have dropped their own handles and queries by now.
        QSqlDatabase::database(FName, false).close();
        QSqlDatabase::removeDatabase(FName);
    }
}

bool TTestConnection::IsOpen() const {
    return QSqlDatabase::contains(FName) && QSqlDatabase::database(FName, false).isOpen();
}

// Gives an invalid handle when the constructor failed before registering the connection.
QSqlDatabase TTestConnection::Database() const { return QSqlDatabase::database(FName, false); }

TScopedTimeZone::TScopedTimeZone(const char* zone) {
    // The old value is copied because setenv may invalidate the pointer from getenv. FOld without
    // a value means that TZ was not set, which differs from TZ set to an empty string.
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", zone, 1);
    tzset();
}

// Nested scopes work because they end in reverse order, each bringing back what it found. tzset is
// needed again for the C library to take up the change.
TScopedTimeZone::~TScopedTimeZone() {
    if (FOld)
        setenv("TZ", FOld->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
