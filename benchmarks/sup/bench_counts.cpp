// A post of the counts screen with the counts in the database: one new row inserted in one transaction
// and the date's rows read back (TClientDataSet over TTableProvider: the change log applied, the rows
// of the date across branches reconciled into the working set), measured at several sizes of the
// table EFETIVO against two peers in the same run:
//   - the same statements straight through the engine's C client (libpq, the SQLite C interface),
//     prepared once: BEGIN, the insert, COMMIT, the date's rows read as text (target: at most 1.3);
//   - the counts file's post at the same number of rows (SaveToFile of the whole working set).
// Target: a post at 10M rows under 10 ms on PostgreSQL on the local socket.
//
// The table is one of this program's own (EFETIVO_BENCH, made like EFETIVO and dropped at the end),
// filled with N rows: 1,000 a date (100 branches, 10 services each), so that the date read back holds
// 1,000 rows of other hosts at every size. Sizes: EFV_BENCH_COUNTS (a comma-separated list of row
// counts; default 10000,1000000; 10000000 is a size to ask for, the file peer then needs some GB).
// Engines: SQLite (a file of its own in the build's bench-data folder, or /tmp) and the test server
// (EFV_PG_HOST, EFV_PG_PORT, EFV_PG_DB, EFV_PG_USER), the one left out with a note when not there.
#include "host/sup/ADOIBQuery.h"
#include "host/sup/SqlSupport.h"
#include "host/sup/TableProvider.h"
#include "tests/db_support/DBTestSupport.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

namespace {

const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

constexpr const char* Table = "EFETIVO_BENCH";
constexpr int RowsPerDate = 1000;
const TDateTime BaseDate = EncodeDate(2000, 1, 1);

// The date of the rows the posts go to: the middle of the table's dates.
TDateTime PostDate(long rows) { return TDateTime(BaseDate.Value + static_cast<double>(rows / RowsPerDate / 2)); }

struct TEngine {
    String Name;
    bool Postgres = false;
    std::unique_ptr<TComponent> Root;
    TADOConnection* Connection = nullptr;
    TIBTransaction* Transaction = nullptr;
    TTableProvider* Provider = nullptr;
    long FilledRows = 0;
};
std::map<String, std::unique_ptr<TEngine>>& Engines() {
    static std::map<String, std::unique_ptr<TEngine>> engines;
    return engines;
}

template <class T>
T* Handle(TEngine& e, const char* typeName) {
    QSqlDatabase db = e.Connection->Database();
    const QVariant h = db.driver()->handle();
    return h.isValid() && qstrcmp(h.typeName(), typeName) == 0 ? *static_cast<T* const*>(h.constData()) : nullptr;
}
sqlite3* SqliteHandleOf(TEngine& e) { return Handle<sqlite3>(e, "sqlite3*"); }
PGconn* PgHandleOf(TEngine& e) {
    return Handle<PGconn>(e, "PGconn*") ? Handle<PGconn>(e, "PGconn*") : Handle<PGconn>(e, "pg_conn*");
}

// A date as SQLite's rows hold it ("2026-01-05T00:00:00.000"), and as libpq takes it.
QByteArray WallClockDate(TDateTime date, char sep = 'T') {
    return DateTimeToWallClock(date)
        .toString(sep == 'T' ? QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
        .toUtf8();
}

bool Exec(TEngine& e, const String& sql) {
    QSqlQuery q(e.Connection->Database());
    if (q.exec(QString::fromStdString(sql))) return true;
    std::fprintf(stderr, "bench_counts: %s: %s\n", sql.c_str(), q.lastError().text().toStdString().c_str());
    return false;
}

// The table with rows rows, made anew when its size differs.
bool Fill(TEngine& e, long rows) {
    if (e.FilledRows == rows) return true;
    // The bulk fill is no statement of a screen: it runs without the bound, which the posts then have.
    e.Connection->SetCommandTimeout(0);
    struct TBound {
        TADOConnection* Connection;
        ~TBound() { Connection->SetCommandTimeout(TADOConnection::DefaultCommandTimeout); }
    } bound{e.Connection};
    Exec(e, String("DROP TABLE IF EXISTS ") + Table);
    const auto start = std::chrono::steady_clock::now();
    if (e.Postgres) {
        if (!Exec(e, String("CREATE TABLE ") + Table + " (LIKE EFETIVO INCLUDING ALL)")) return false;
        std::ostringstream sql;
        sql << "INSERT INTO " << Table
            << " (CDFILIAL, DTEFETPLAN, CDSERVFILI, NMSERVICO, QTCLIEEFET, QTFUNEFET, QTDOAEFET, QTTOTEFET)"
               " SELECT lpad(((i % 1000) / 10)::text, 3, '0'), timestamp '2000-01-01' + (i / 1000) * interval '1 day',"
               " lpad((i % 10)::text, 5, '0'), 'Servico', 1, 2, 3, 6 FROM generate_series(0, "
            << rows - 1 << ") AS i";
        if (!Exec(e, sql.str()) || !Exec(e, String("VACUUM ANALYZE ") + Table)) return false;
    } else {
        if (!Exec(e,
                  String("CREATE TABLE ") + Table +
                      " (CDFILIAL VARCHAR(20) NOT NULL, DTEFETPLAN TEXT NOT NULL, CDSERVFILI VARCHAR(20) NOT NULL,"
                      " NMSERVICO VARCHAR(20), QTCLIEEFET DOUBLE, QTFUNEFET DOUBLE, QTDOAEFET DOUBLE,"
                      " QTTOTEFET DOUBLE, PRIMARY KEY (CDFILIAL, DTEFETPLAN, CDSERVFILI))") ||
            !Exec(e, String("CREATE INDEX IX_") + Table + "_DATA ON " + Table + " (DTEFETPLAN)"))
            return false;
        sqlite3* db = SqliteHandleOf(e);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, (String("INSERT INTO ") + Table + " VALUES (?, ?, ?, 'Servico', 1, 2, 3, 6)").c_str(),
                           -1, &st, nullptr);
        char branch[24], service[24];
        for (long i = 0; i < rows; ++i) {
            std::snprintf(branch, sizeof branch, "%03ld", (i % 1000) / 10);
            std::snprintf(service, sizeof service, "%05ld", i % 10);
            const QByteArray date = WallClockDate(TDateTime(BaseDate.Value + static_cast<double>(i / RowsPerDate)));
            sqlite3_bind_text(st, 1, branch, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, date.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, service, -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        Exec(e, "ANALYZE");
    }
    e.FilledRows = rows;
    std::fprintf(stderr, "bench_counts: %s: %ld rows in %.1f s\n", e.Name.c_str(), rows,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return true;
}

// A host's working set over the provider, loaded for the post date.
struct THost {
    std::unique_ptr<TClientDataSet> Rows;
    long Next = 0;
};

std::unique_ptr<TClientDataSet> CountsDataSet() {
    auto cds = std::make_unique<TClientDataSet>(nullptr);
    auto add = [&](TField* f, const char* name) {
        f->SetFieldName(name);
        f->SetDataSet(cds.get());
    };
    add(new TStringField(cds.get()), "CDFILIAL");
    add(new TDateTimeField(cds.get()), "DTEFETPLAN");
    add(new TStringField(cds.get()), "CDSERVFILI");
    add(new TStringField(cds.get()), "NMSERVICO");
    add(new TFloatField(cds.get()), "QTCLIEEFET");
    add(new TFloatField(cds.get()), "QTFUNEFET");
    add(new TFloatField(cds.get()), "QTDOAEFET");
    add(new TFloatField(cds.get()), "QTTOTEFET");
    cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    return cds;
}

// A new row of a branch that holds no rows (so no key is ever taken): "900" and a fresh service.
void AddRow(TClientDataSet& cds, TDateTime date, long& next) {
    char service[24];
    std::snprintf(service, sizeof service, "%08ld", next++);
    cds.Append();
    cds.FieldByName("CDFILIAL")->SetAsString("900");
    cds.FieldByName("DTEFETPLAN")->SetAsDateTime(date);
    cds.FieldByName("CDSERVFILI")->SetAsString(service);
    cds.FieldByName("NMSERVICO")->SetAsString("Servico");
    cds.FieldByName("QTCLIEEFET")->SetAsFloat(1);
    cds.FieldByName("QTFUNEFET")->SetAsFloat(2);
    cds.FieldByName("QTDOAEFET")->SetAsFloat(3);
    cds.FieldByName("QTTOTEFET")->SetAsFloat(6);
    cds.Post();
}

void BM_TablePost(benchmark::State& state, const String& engine, long rows) {
    TEngine& e = *Engines().at(engine);
    if (!Fill(e, rows)) return state.SkipWithError("the table could not be filled");
    auto cds = CountsDataSet();
    cds->SetProvider(e.Provider);
    const TDateTime date = PostDate(rows);
    cds->Params()->CreateParam(ftDateTime, "DTEFETPLAN", ptInput)->SetAsDateTime(date);
    cds->LoadFromFile("EFETIVOS.cds");
    long next = 0;
    for (auto _ : state) {
        AddRow(*cds, date, next);
        cds->SaveToFile("EFETIVOS.cds");
        benchmark::DoNotOptimize(cds->RecordCount());
    }
    Exec(e, String("DELETE FROM ") + Table + " WHERE CDFILIAL = '900'");
}

// The same statements through libpq: prepared once; BEGIN, the insert, COMMIT, the date's rows as text.
void BM_PgClientPost(benchmark::State& state, const String& engine, long rows) {
    TEngine& e = *Engines().at(engine);
    if (!Fill(e, rows)) return state.SkipWithError("the table could not be filled");
    PGconn* pg = PgHandleOf(e);
    const String insert = String("INSERT INTO ") + Table +
        " (CDFILIAL, DTEFETPLAN, CDSERVFILI, NMSERVICO, QTCLIEEFET, QTFUNEFET, QTDOAEFET, QTTOTEFET)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (CDFILIAL, DTEFETPLAN, CDSERVFILI) DO NOTHING";
    const String select = String(
                              "SELECT CDFILIAL, DTEFETPLAN, CDSERVFILI, NMSERVICO, QTCLIEEFET, QTFUNEFET,"
                              " QTDOAEFET, QTTOTEFET FROM ") +
        Table + " WHERE DTEFETPLAN = $1 ORDER BY NRLINHA";
    PQclear(PQprepare(pg, "bench_ins", insert.c_str(), 8, nullptr));
    PQclear(PQprepare(pg, "bench_sel", select.c_str(), 1, nullptr));
    const QByteArray date = WallClockDate(PostDate(rows), ' ');
    long next = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        char service[24];
        std::snprintf(service, sizeof service, "%08ld", next++);
        const char* values[] = {"900", date.constData(), service, "Servico", "1", "2", "3", "6"};
        PQclear(PQexec(pg, "BEGIN"));
        PQclear(PQexecPrepared(pg, "bench_ins", 8, values, nullptr, nullptr, 0));
        PQclear(PQexec(pg, "COMMIT"));
        const char* when[] = {date.constData()};
        PGresult* r = PQexecPrepared(pg, "bench_sel", 1, when, nullptr, nullptr, 0);
        for (int row = 0; row < PQntuples(r); ++row)
            for (int c = 0; c < 8; ++c) bytes += static_cast<size_t>(PQgetlength(r, row, c));
        PQclear(r);
    }
    benchmark::DoNotOptimize(bytes);
    PQclear(PQexec(pg, "DEALLOCATE bench_ins"));
    PQclear(PQexec(pg, "DEALLOCATE bench_sel"));
    Exec(e, String("DELETE FROM ") + Table + " WHERE CDFILIAL = '900'");
}

// The same through the SQLite C interface.
void BM_SqliteClientPost(benchmark::State& state, const String& engine, long rows) {
    TEngine& e = *Engines().at(engine);
    if (!Fill(e, rows)) return state.SkipWithError("the table could not be filled");
    sqlite3* db = SqliteHandleOf(e);
    sqlite3_stmt *ins = nullptr, *sel = nullptr;
    sqlite3_prepare_v2(db,
                       (String("INSERT INTO ") + Table +
                        " (CDFILIAL, DTEFETPLAN, CDSERVFILI, NMSERVICO, QTCLIEEFET, QTFUNEFET, QTDOAEFET, QTTOTEFET)"
                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (CDFILIAL, DTEFETPLAN, CDSERVFILI) DO NOTHING")
                           .c_str(),
                       -1, &ins, nullptr);
    sqlite3_prepare_v2(db,
                       (String("SELECT CDFILIAL, DTEFETPLAN, CDSERVFILI, NMSERVICO, QTCLIEEFET, QTFUNEFET, QTDOAEFET,"
                               " QTTOTEFET FROM ") +
                        Table + " WHERE DTEFETPLAN = ? ORDER BY rowid")
                           .c_str(),
                       -1, &sel, nullptr);
    const QByteArray date = WallClockDate(PostDate(rows));
    long next = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        char service[24];
        std::snprintf(service, sizeof service, "%08ld", next++);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(ins, 1, "900", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, date.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, service, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, "Servico", -1, SQLITE_STATIC);
        for (int c = 5; c <= 8; ++c) sqlite3_bind_double(ins, c, c - 4);
        sqlite3_step(ins);
        sqlite3_reset(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_bind_text(sel, 1, date.constData(), -1, SQLITE_STATIC);
        while (sqlite3_step(sel) == SQLITE_ROW)
            for (int c = 0; c < 8; ++c) bytes += static_cast<size_t>(sqlite3_column_bytes(sel, c));
        sqlite3_reset(sel);
    }
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
    Exec(e, String("DELETE FROM ") + Table + " WHERE CDFILIAL = '900'");
}

// The counts file's post at the same number of rows: the working set of every row, one row added, the
// whole file written.
void BM_FilePost(benchmark::State& state, long rows) {
    const String file =
        String(Env("TMPDIR") ? Env("TMPDIR") : "/tmp") + "/bench_counts-" + std::to_string(::getpid()) + ".cds";
    auto cds = CountsDataSet();
    cds->CreateDataSet();
    cds->DisableControls();
    std::vector<Variant> row(8);
    char branch[24], service[24];
    for (long i = 0; i < rows; ++i) {
        std::snprintf(branch, sizeof branch, "%03ld", (i % 1000) / 10);
        std::snprintf(service, sizeof service, "%05ld", i % 10);
        row = {Variant(String(branch)),
               Variant(TDateTime(BaseDate.Value + static_cast<double>(i / RowsPerDate))),
               Variant(String(service)),
               Variant(String("Servico")),
               Variant(1.0),
               Variant(2.0),
               Variant(3.0),
               Variant(6.0)};
        cds->AppendRecordValues(row);
    }
    cds->EnableControls();
    cds->SaveToFile(file);
    long next = 0;
    for (auto _ : state) {
        AddRow(*cds, PostDate(rows), next);
        cds->SaveToFile(file);
    }
    cds.reset();
    DeleteFile(file);
}

// Medians by name, for the summary.
class TMedians : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                Times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> Times;  // microseconds
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    std::vector<long> sizes;
    {
        std::istringstream list(Env("EFV_BENCH_COUNTS") ? Env("EFV_BENCH_COUNTS") : "10000,1000000");
        for (String item; std::getline(list, item, ',');)
            if (long n = std::atol(item.c_str()); n >= RowsPerDate) sizes.push_back(n);
    }
    auto setUp = [](const String& name, bool postgres, const std::function<bool(TADOConnection&)>& configure) {
        auto e = std::make_unique<TEngine>();
        e->Name = name;
        e->Postgres = postgres;
        e->Root = std::make_unique<TComponent>(nullptr);
        e->Connection = new TADOConnection(e->Root.get());
        if (!configure(*e->Connection)) return;
        e->Transaction = new TIBTransaction(e->Root.get());
        e->Transaction->SetADOConnection(e->Connection);
        e->Provider = new TTableProvider(e->Root.get());
        e->Provider->SetTableName(Table);
        e->Provider->SetOrderBy(postgres ? "NRLINHA" : "rowid");
        e->Provider->SetADOConnection(e->Connection);
        e->Provider->SetTransaction(e->Transaction);
        e->Provider->SetActive(true);
        Engines()[name] = std::move(e);
    };
    setUp("SQLite", false, [](TADOConnection& c) { return ConfigureTestConnection(c, TTestEngine::Sqlite); });
    if (Env("EFV_PG_HOST"))
        setUp("PostgreSQL", true, [](TADOConnection& c) { return ConfigureTestConnection(c, TTestEngine::Postgres); });
    else
        std::fprintf(stderr, "bench_counts: PostgreSQL left out: EFV_PG_HOST is not set (run ./bench)\n");

    const int repetitions = Env("EFV_BENCH_REPETITIONS") ? std::max(1, std::atoi(Env("EFV_BENCH_REPETITIONS"))) : 5;
    for (long rows : sizes) {
        const String size = std::to_string(rows);
        for (const auto& [name, engine] : Engines()) {
            benchmark::RegisterBenchmark(("Post/Table/" + name + "/" + size).c_str(), BM_TablePost, name, rows)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true);
            benchmark::RegisterBenchmark(("Post/CClient/" + name + "/" + size).c_str(),
                                         engine->Postgres ? BM_PgClientPost : BM_SqliteClientPost, name, rows)
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true);
        }
        benchmark::RegisterBenchmark(("Post/File/" + size).c_str(), BM_FilePost, rows)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    }
    TMedians medians;
    benchmark::RunSpecifiedBenchmarks(&medians);
    for (const auto& [name, engine] : Engines()) Exec(*engine, String("DROP TABLE IF EXISTS ") + Table);

    auto at = [&](const String& key) {
        auto it = medians.Times.find(key);
        return it == medians.Times.end() ? -1.0 : it->second;
    };
    std::printf(
        "\nA post with the counts in the database (insert in one transaction, the date's 1,000 rows read"
        " back), medians:\n");
    for (long rows : sizes) {
        const String size = std::to_string(rows);
        const double file = at("Post/File/" + size);
        for (const auto& [name, engine] : Engines()) {
            const double table = at("Post/Table/" + name + "/" + size),
                         client = at("Post/CClient/" + name + "/" + size);
            if (table < 0) continue;  // not run (a filter left it out)
            const double ratio = client > 0 ? table / client : -1;
            const bool pg10M = engine->Postgres && rows >= 10000000;
            std::printf(
                "  %-10s %9ld rows: %8.2f ms; / C client %5.2fx (target <= 1.30)%s; file's post %9.2f ms%s\n",
                name.c_str(), rows, table / 1000, ratio, ratio >= 0 && ratio <= 1.3 ? "" : "   missed", file / 1000,
                pg10M ? (table >= 0 && table / 1000 < 10 ? "   (target < 10 ms: met)" : "   (target < 10 ms: missed)")
                      : "");
        }
    }
    return 0;
}
