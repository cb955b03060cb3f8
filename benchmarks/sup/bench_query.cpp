// The date query of the screen (Close, set the branch, Open, Locate a date) through TADOIBQuery, measured
// against its peer: the same statement, prepared once on the same connection, run straight through
// QtSql (bind, exec, read every row's date, find the one wanted). The ratio TADOIBQuery / QtSql is what
// the query component costs on top of the driver: binding, converting each row's date to a TDateTime,
// keeping the rows and the Locate. Target: at most 1.2.
//
// A second peer reads each row's value as the driver hands it over, without making a date of it (SQLite
// hands over the stored text, PostgreSQL a QDateTime it has made itself): the least any client of the
// driver can do. On SQLite the first peer pays QtSql's conversion of the text to a local QDateTime, which
// the query component's own reading of the stored form does not, so the second ratio is the stricter one
// there.
//
// The service query of one date, through TADOIBQuery and straight through QtSql taking the values as
// they come (target: at most 1.1). A character key in the grid checks the date twice; its data side,
// two runs of the date query with the Locate through TADOIBQuery, is printed in milliseconds (target:
// under 10 ms) and beside two runs of the same statement through the engine's own C client, libpq or
// the SQLite C interface, prepared once and every row's value compared as text (target: at most 1.2).
//
// Last, the plan of the date query on each engine, and whether the engine answers it from the index
// alone (target: yes, on both).
//
// Every figure is printed beside its target, with "missed" when it is over; beside each ratio of
// wall-clock medians, the same ratio of CPU times, which the waits for a core on a loaded machine do not
// swell. The screen's queries and the connections come from the database test helpers (DbTestSupport).
//
// Data (./bench provides it): EFV_BENCH_SQLITE, a SQLite file with the large set (EFV_BENCH_ROWS
// withdrawals, 20 branches; branch 001 is queried), and EFV_PG_BENCH_DB, the same set on the test server
// (EFV_PG_HOST, EFV_PG_PORT, EFV_PG_USER). An engine whose data is missing is left out, with a note.
#include "host/sup/ADOIBQuery.h"
#include "tests/db_support/DBTestSupport.h"
#include "host/sup/SqlSupport.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// One engine's connection and the query over it.
struct TEngine {
    String Name;
    std::unique_ptr<TComponent> Root;
    TADOConnection* Connection = nullptr;
    TADOIBQuery* Query = nullptr;
    TADOIBQuery* Serv = nullptr;
    TDateTime Target;  // a date in the middle of branch 001's dates
    int Rows = 0;
};

std::map<String, std::unique_ptr<TEngine>>& Engines() {
    static std::map<String, std::unique_ptr<TEngine>> engines;
    return engines;
}

bool SetUpEngine(const String& name, const std::function<void(TADOConnection&)>& configure) {
    auto e = std::make_unique<TEngine>();
    e->Name = name;
    e->Root = std::make_unique<TComponent>(nullptr);
    e->Connection = new TADOConnection(e->Root.get());
    e->Connection->SetName("adcGeral");
    configure(*e->Connection);
    e->Query = NewScreenDateQuery(e->Root.get(), e->Connection);
    try {
        e->Query->ParamByName("P_CDFILIAL").SetAsString("001");
        e->Query->Open();
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "bench_query: %s left out: %s\n", name.c_str(), ex.what());
        return false;
    }
    e->Serv = NewScreenServiceQuery(e->Root.get(), e->Connection);
    e->Rows = e->Query->RecordCount();
    if (e->Rows == 0) {
        std::fprintf(stderr, "bench_query: %s left out: branch 001 has no withdrawals in the data set\n", name.c_str());
        return false;
    }
    e->Query->SetRecNo(e->Rows / 2 + 1);
    e->Target = e->Query->FieldByName("DTRETIRADA")->AsDateTime();
    e->Query->Close();
    Engines()[name] = std::move(e);
    return true;
}

void BM_TADOIBQuery(benchmark::State& state, const String& engine) {
    TEngine& e = *Engines().at(engine);
    const Variant key(e.Target);
    for (auto _ : state) {
        e.Query->Close();
        e.Query->ParamByName("P_CDFILIAL").SetAsString("001");
        e.Query->Open();
        const bool found = e.Query->Locate("DTRETIRADA", key, TLocateOptions{});
        if (!found) state.SkipWithError("Locate did not find the date");
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = e.Query->RecordCount();
    state.counters["prepares"] = e.Query->PrepareCount();
}

void BM_QSqlQuery(benchmark::State& state, const String& engine) {
    TEngine& e = *Engines().at(engine);
    QSqlQuery q(e.Connection->Database());
    q.setForwardOnly(true);
    std::vector<String> names;
    if (!q.prepare(QString::fromStdString(ConvertSqlParams(e.Query->SQL()->Text(), names)))) {
        state.SkipWithError(q.lastError().text().toStdString().c_str());
        return;
    }
    const QDateTime target = DateTimeToQDateTime(e.Target);
    int rows = 0;
    for (auto _ : state) {
        q.bindValue(0, QStringLiteral("001"));
        if (!q.exec()) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            break;
        }
        rows = 0;
        bool found = false;
        while (q.next()) {
            const QDateTime d = q.value(0).toDateTime();
            if (!found && d == target) found = true;
            ++rows;
        }
        q.finish();
        if (!found) state.SkipWithError("the date was not among the rows");
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = rows;
}

// The same statement, each row's value taken as the driver gives it and compared as it is.
void BM_QSqlQueryValues(benchmark::State& state, const String& engine) {
    TEngine& e = *Engines().at(engine);
    QSqlQuery q(e.Connection->Database());
    q.setForwardOnly(true);
    std::vector<String> names;
    if (!q.prepare(QString::fromStdString(ConvertSqlParams(e.Query->SQL()->Text(), names)))) {
        state.SkipWithError(q.lastError().text().toStdString().c_str());
        return;
    }
    const QDateTime when = DateTimeToQDateTime(e.Target);
    const QVariant asText(when.toString(Qt::ISODateWithMs));
    const QVariant asDateTime(when);
    int rows = 0;
    for (auto _ : state) {
        q.bindValue(0, QStringLiteral("001"));
        if (!q.exec()) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            break;
        }
        rows = 0;
        bool found = false;
        while (q.next()) {
            const QVariant v = q.value(0);
            if (!found && v == (v.metaType().id() == QMetaType::QString ? asText : asDateTime)) found = true;
            ++rows;
        }
        q.finish();
        if (!found) state.SkipWithError("the date was not among the rows");
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = rows;
}

// The service query of one date through TADOIBQuery: Close, both parameters, Open (every row read).
void BM_ServTADOIBQuery(benchmark::State& state, const String& engine) {
    TEngine& e = *Engines().at(engine);
    for (auto _ : state) {
        e.Serv->Close();
        e.Serv->ParamByName("P_CDFILIAL").SetAsString("001");
        e.Serv->ParamByName("P_DTRETIRADA").SetAsDateTime(e.Target);
        e.Serv->Open();
        benchmark::DoNotOptimize(e.Serv->RecordCount());
    }
    state.counters["rows"] = e.Serv->RecordCount();
}

// The same statement straight through QtSql, each row's values taken as the driver hands them over.
void BM_ServQSqlQueryValues(benchmark::State& state, const String& engine) {
    TEngine& e = *Engines().at(engine);
    QSqlQuery q(e.Connection->Database());
    q.setForwardOnly(true);
    std::vector<String> names;
    if (!q.prepare(QString::fromStdString(ConvertSqlParams(e.Serv->SQL()->Text(), names)))) {
        state.SkipWithError(q.lastError().text().toStdString().c_str());
        return;
    }
    const QDateTime when = DateTimeToQDateTime(e.Target);
    int rows = 0;
    for (auto _ : state) {
        q.bindValue(0, QStringLiteral("001"));
        q.bindValue(1, when);
        if (!q.exec()) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            break;
        }
        rows = 0;
        while (q.next()) {
            benchmark::DoNotOptimize(q.value(0));
            benchmark::DoNotOptimize(q.value(1));
            benchmark::DoNotOptimize(q.value(2));
            ++rows;
        }
        q.finish();
    }
    if (rows == 0) state.SkipWithError("no service on the date");
    state.counters["rows"] = rows;
}

// A character key in the grid checks the date twice (the date query, then Locate of the date); here
// the data side of that key through TADOIBQuery.
void BM_KeyTADOIBQuery(benchmark::State& state, const String& engine) {
    TEngine& e = *Engines().at(engine);
    const Variant key(e.Target);
    for (auto _ : state) {
        for (int run = 0; run < 2; ++run) {
            e.Query->Close();
            e.Query->ParamByName("P_CDFILIAL").SetAsString("001");
            e.Query->Open();
            if (!e.Query->Locate("DTRETIRADA", key, TLocateOptions{}))
                state.SkipWithError("Locate did not find the date");
        }
    }
}

// A libpq connection to the large set; null (and the reason in `error`) when it cannot be made.
PGconn* ConnectPg(String& error) {
    String conninfo = "host=" + String(Env("EFV_PG_HOST")) + " dbname=" + Env("EFV_PG_BENCH_DB");
    if (const char* port = Env("EFV_PG_PORT")) conninfo += " port=" + String(port);
    if (const char* user = Env("EFV_PG_USER")) conninfo += " user=" + String(user);
    PGconn* pg = PQconnectdb(conninfo.c_str());
    if (PQstatus(pg) == CONNECTION_OK) return pg;
    error = PQerrorMessage(pg);
    PQfinish(pg);
    return nullptr;
}

// The same two runs of the date query through the engine's own C client: the statement prepared once,
// bound, run, every row's value read and compared with the date wanted.
void BM_KeyCClient(benchmark::State& state, const String& engine) {
    TEngine& e = *Engines().at(engine);
    std::vector<String> names;
    const String text = ConvertSqlParams(e.Query->SQL()->Text(), names);
    const QDateTime when = DateTimeToQDateTime(e.Target);
    if (engine == "SQLite") {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(Env("EFV_BENCH_SQLITE"), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            state.SkipWithError("sqlite3_open_v2 failed");
            sqlite3_close(db);
            return;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_close(db);
            return;
        }
        const std::string wanted = when.toString(Qt::ISODateWithMs).toStdString();
        for (auto _ : state) {
            for (int run = 0; run < 2; ++run) {
                sqlite3_bind_text(st, 1, "001", 3, SQLITE_STATIC);
                bool found = false;
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    if (!found && v && wanted == v) found = true;
                }
                sqlite3_reset(st);
                if (!found) state.SkipWithError("the date was not among the rows");
            }
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return;
    }
    String error;
    PGconn* pg = ConnectPg(error);
    if (!pg) {
        state.SkipWithError(error.c_str());
        return;
    }
    // libpq numbers its parameters $1, $2...
    const String pgText = ConvertSqlParams(e.Query->SQL()->Text(), names, true);
    PGresult* prepared = PQprepare(pg, "datas", pgText.c_str(), 1, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    if (!ok) {
        state.SkipWithError(PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    const std::string wanted = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    const char* values[] = {"001"};
    for (auto _ : state) {
        for (int run = 0; run < 2; ++run) {
            PGresult* r = PQexecPrepared(pg, "datas", 1, values, nullptr, nullptr, 0);
            bool found = false;
            const int rows = PQntuples(r);
            for (int i = 0; i < rows; ++i)
                if (!found && wanted == PQgetvalue(r, i, 0)) found = true;
            PQclear(r);
            if (!found) state.SkipWithError("the date was not among the rows");
        }
    }
    PQfinish(pg);
}

// The plan of the date query for branch 001 as the engine gives it, and whether the engine answers the
// query from the index alone: SQLite searching a covering index with no temporary b-tree (the index's
// order gives DISTINCT and ORDER BY), PostgreSQL an index-only scan that fetched no heap row (run with
// EXPLAIN ANALYZE, since the heap fetches are known only once it has run).
struct TPlan {
    std::vector<String> Lines;
    bool IndexOnly = false;
};

TPlan DatePlan(const String& engine, const String& sql) {
    TPlan plan;
    std::vector<String> names;
    if (engine == "SQLite") {
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2(Env("EFV_BENCH_SQLITE"), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + ConvertSqlParams(sql, names)).c_str(), -1, &st, nullptr) ==
                SQLITE_OK) {
            sqlite3_bind_text(st, 1, "001", 3, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW)
                plan.Lines.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        } else {
            plan.Lines.push_back(String("(no plan: ") + sqlite3_errmsg(db) + ")");
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        bool covering = false, temporary = false;
        for (const String& line : plan.Lines) {
            covering = covering || line.find("USING COVERING INDEX") != String::npos;
            temporary = temporary || line.find("TEMP B-TREE") != String::npos;
        }
        plan.IndexOnly = covering && !temporary;
        return plan;
    }
    String error;
    PGconn* pg = ConnectPg(error);
    if (!pg) {
        plan.Lines.push_back("(no plan: " + error + ")");
        return plan;
    }
    const String explain = "EXPLAIN (ANALYZE, BUFFERS, TIMING OFF, SUMMARY OFF) " + ConvertSqlParams(sql, names, true);
    const char* values[] = {"001"};
    PGresult* r = PQexecParams(pg, explain.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) plan.Lines.push_back(PQgetvalue(r, i, 0));
    } else {
        plan.Lines.push_back("(no plan: " + String(PQerrorMessage(pg)) + ")");
    }
    PQclear(r);
    PQfinish(pg);
    bool indexOnly = false, heapFetched = false;
    for (const String& line : plan.Lines) {
        indexOnly = indexOnly || line.find("Index Only Scan") != String::npos;
        const size_t at = line.find("Heap Fetches: ");
        heapFetched = heapFetched || (at != String::npos && line.compare(at, 15, "Heap Fetches: 0") != 0);
        heapFetched = heapFetched || line.find("Heap Scan") != String::npos;
    }
    plan.IndexOnly = indexOnly && !heapFetched;
    return plan;
}

// Keeps each run's time per iteration, to print the ratios after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            // The median of the repetitions; a single repetition reports its one run.
            if (!r.error_occurred &&
                (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median"
                                                 : !FTimes.count(r.run_name.function_name))) {
                FTimes[r.run_name.function_name] = r.GetAdjustedRealTime();
                FCpuTimes[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
    }
    std::map<std::string, double> FTimes;
    // The same runs' CPU times: on a loaded machine the wall-clock times also hold the waits for a core.
    std::map<std::string, double> FCpuTimes;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    std::vector<String> engines;
    if (const char* path = Env("EFV_BENCH_SQLITE")) {
        if (SetUpEngine("SQLite", [&](TADOConnection& c) { ConfigureSqliteConnection(c, path); }))
            engines.push_back("SQLite");
    } else {
        std::fprintf(stderr, "bench_query: SQLite left out: EFV_BENCH_SQLITE is not set (run ./bench)\n");
    }
    TPgTestSettings pg;
    const char* pgDb = Env("EFV_PG_BENCH_DB");
    if (Env("EFV_PG_HOST") && pgDb && ReadPgTestSettings(pg)) {
        pg.Database = pgDb;
        if (SetUpEngine("PostgreSQL", [&](TADOConnection& c) { ConfigurePgConnection(c, pg); }))
            engines.push_back("PostgreSQL");
    } else {
        std::fprintf(stderr,
                     "bench_query: PostgreSQL left out: EFV_PG_HOST / EFV_PG_BENCH_DB are not set (run ./bench)\n");
    }
    if (engines.empty()) {
        std::fprintf(stderr, "bench_query: no data set to measure\n");
        return 1;
    }

    // The machines these run on are shared: each measurement is repeated and the ratios use the medians.
    const int repetitions = Env("EFV_BENCH_REPETITIONS") ? std::max(1, std::atoi(Env("EFV_BENCH_REPETITIONS"))) : 5;
    for (const String& engine : engines) {
        const std::pair<const char*, void (*)(benchmark::State&, const String&)> runs[] = {
            {"DateQuery/TADOIBQuery/", BM_TADOIBQuery},
            {"DateQuery/QSqlQuery/", BM_QSqlQuery},
            {"DateQuery/QSqlQueryValues/", BM_QSqlQueryValues},
            {"ServQuery/TADOIBQuery/", BM_ServTADOIBQuery},
            {"ServQuery/QSqlQueryValues/", BM_ServQSqlQueryValues},
            {"CharacterKey/TADOIBQuery/", BM_KeyTADOIBQuery},
            {"CharacterKey/CClient/", BM_KeyCClient},
        };
        for (const auto& [prefix, fn] : runs)
            benchmark::RegisterBenchmark((prefix + engine).c_str(), fn, engine)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true);
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const char* rows = Env("EFV_BENCH_ROWS");
    auto ratioOf = [](const std::map<std::string, double>& times, const String& a, const String& b) {
        auto x = times.find(a), y = times.find(b);
        return x == times.end() || y == times.end() || y->second <= 0 ? -1.0 : x->second / y->second;
    };
    auto ratio = [&](const String& a, const String& b) { return ratioOf(reporter.FTimes, a, b); };
    auto cpu = [&](const String& a, const String& b) { return ratioOf(reporter.FCpuTimes, a, b); };
    // A figure beside its target; "missed" when it is over (or could not be measured).
    auto verdict = [](double value, double target) { return value >= 0 && value <= target ? "" : "   missed"; };
    std::printf(
        "\nDate query of branch 001 over %s withdrawals, medians of the wall-clock times:\n"
        "  TADOIBQuery / QtSql reading dates (target <= 1.20), and / QtSql taking the values as they come\n",
        rows ? rows : "?");
    for (const String& engine : engines) {
        const double dates = ratio("DateQuery/TADOIBQuery/" + engine, "DateQuery/QSqlQuery/" + engine);
        const double values = ratio("DateQuery/TADOIBQuery/" + engine, "DateQuery/QSqlQueryValues/" + engine);
        std::printf("  %-10s %6.2fx (target <= 1.20)%s   %6.2fx   (%d dates)   CPU %5.2fx\n", engine.c_str(), dates,
                    verdict(dates, 1.2), values, Engines().at(engine)->Rows,
                    cpu("DateQuery/TADOIBQuery/" + engine, "DateQuery/QSqlQuery/" + engine));
    }
    std::printf("\nService query of one date: TADOIBQuery / QtSql taking the values as they come\n");
    for (const String& engine : engines) {
        const double serv = ratio("ServQuery/TADOIBQuery/" + engine, "ServQuery/QSqlQueryValues/" + engine);
        std::printf("  %-10s %6.2fx (target <= 1.10)%s   CPU %5.2fx\n", engine.c_str(), serv, verdict(serv, 1.1),
                    cpu("ServQuery/TADOIBQuery/" + engine, "ServQuery/QSqlQueryValues/" + engine));
    }
    std::printf("  (CPU: the same ratio of the CPU times, which the waits of a loaded machine do not swell)\n");
    std::printf(
        "\nA character key's two date checks through TADOIBQuery, and / the same two runs through the\n"
        "engine's own C client (libpq, the SQLite C interface)\n");
    for (const String& engine : engines) {
        auto t = reporter.FTimes.find("CharacterKey/TADOIBQuery/" + engine);
        const double ms = t == reporter.FTimes.end() ? -1.0 : t->second / 1000.0;  // the unit is microseconds
        const double key = ratio("CharacterKey/TADOIBQuery/" + engine, "CharacterKey/CClient/" + engine);
        std::printf("  %-10s %7.2f ms (target < 10 ms)%s   %6.2fx (target <= 1.20)%s   CPU %5.2fx\n", engine.c_str(),
                    ms, ms >= 0 && ms < 10 ? "" : "   missed", key, verdict(key, 1.2),
                    cpu("CharacterKey/TADOIBQuery/" + engine, "CharacterKey/CClient/" + engine));
    }
    for (const String& engine : engines) {
        const TPlan plan = DatePlan(engine, Engines().at(engine)->Query->SQL()->Text());
        std::printf("\nPlan of the date query on %s (branch 001):\n", engine.c_str());
        for (const String& line : plan.Lines) std::printf("  %s\n", line.c_str());
        std::printf("  answered from the index alone (target: yes): %s\n", plan.IndexOnly ? "yes" : "no   missed");
    }
    Engines().clear();
    benchmark::Shutdown();
    return 0;
}
