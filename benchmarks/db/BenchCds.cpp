// The client dataset on the effective-count row (3 short texts, a date-time, 4 doubles), each
// operation measured beside its peer in the same run, and a summary of the ratios at the end:
//
//   save            SaveToFile                    vs  write + fsync + rename + fsync of the folder, same bytes
//                   (written from page-aligned memory)
//   load            LoadFromFile (open dataset)   vs  open + read of the same bytes into page-aligned memory
//                   already faulted in (the best a read does on any processor)
//   load checks     the load's checks of the bytes already in memory (ParsePacket)  vs  the same read: the
//                   part of a load that no read can make shorter; and the checksum of them alone
//   copy            cdsAux.SetData(cds.Data())    vs  memcpy of the packet's bytes into new memory
//   snapshot        the screen's copy before an insert, cdsAux.SetData(cdsEfetivos.Data()), with a post on
//                   the working set between two snapshots (what the screen does): its own time, target
//                   constant and under 0.1 ms whatever the size
//   post cycle      the screen's whole post of one row: the snapshot, Insert, the duplicate Locate over the
//                   snapshot, Post, filter off, SaveToFile, filter on, the after-post Locate of the branch
//                   (the database lookup of the service left out)  vs  the raw write of the same file
//   duplicate test  cdsAux.Locate("CDSERVFILI;DTEFETPLAN", ...) over a snapshot of 1M rows, a key that is
//                   not there (the usual case: the whole snapshot searched)  vs  the same test on plain
//                   structs; target: under 2 ms
//   filter          set the filter, switch it on, scan the rows in view   vs  the same test on plain structs
//   post+save       one Append/Post and SaveToFile at 100k rows   vs  SQLite: one-row INSERT, own transaction
//   append          AppendRecordValues            vs  the same values kept as a std::vector<Variant> per row
//   keyed save      post+save of a dataset with key fields, the file unchanged since its last save
//                   vs  post+save without key fields (the merge's check: one stat and a comparison)
//   merge save      post+save of a dataset with key fields after another writer touched the file (read,
//                   merge by key, write)  vs  post+save without key fields, 100k rows
//
// The operation and its peer are timed alternately inside each iteration (RunPair), so that drift of
// the machine (the disk, other processes) reaches both; --benchmark_repetitions=N gives medians.
//   memory          bytes per row in memory (own accounting of the row buffer, row index and view list;
//                   and the process's resident set growth) vs the file's bytes per row
//
// Files go to $EFV_BENCH_DIR, else to a folder beside the executable (a real disk, so fsync costs
// what it costs there).
#include "efv02600/EfetivosLayout.h"
#include "vcl/db/DB.h"
#include "vcl/db/DBClient.h"
#include "vcl/db/DataPacket.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path BenchDir() {
    static fs::path dir = [] {
        fs::path d;
        if (const char* env = std::getenv("EFV_BENCH_DIR"))
            d = env;
        else
            d = fs::read_symlink("/proc/self/exe").parent_path() / "bench_cds.tmp";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

String FileFor(int rows) { return (BenchDir() / ("EFETIVOS-" + std::to_string(rows) + ".cds")).string(); }

// ---- the effective-count row ----------------------------------------------------------------------------

struct TBenchSet {
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
    TClientDataSet* Cds = new TClientDataSet(Owner.get());
    explicit TBenchSet(const char* name = "cdsEfetivos") {
        Cds->SetName(name);
        AddEfetivosFields(*Cds);  // the screen's fields, from its form definition
    }
};

const TDateTime FirstDay = EncodeDate(2024, 1, 1);

// Row i: 50 branches, 100 dates, 200 services; every count filled.
std::vector<Variant> RowValues(int i) {
    char branch[8], service[8];
    std::snprintf(branch, sizeof branch, "%04d", i % 50);
    std::snprintf(service, sizeof service, "%05d", (i / 5000) % 200);
    double clients = i % 17, employees = i % 5, donations = (i % 3) * 0.5;
    return {Variant(String(branch)),  Variant(TDateTime(FirstDay.Value + (i / 50) % 100)),
            Variant(String(service)), Variant("Serviço " + std::to_string(i % 997)),
            Variant(clients),         Variant(employees),
            Variant(donations),       Variant(clients + employees + donations)};
}

void FillRows(TClientDataSet* cds, int rows) {
    if (!cds->Active()) cds->CreateDataSet();
    cds->DisableControls();
    for (int i = 0; i < rows; ++i) cds->AppendRecordValues(RowValues(i));
    cds->EnableControls();
}

// One loaded set per size, and its file, made once.
TBenchSet& Loaded(int rows) {
    static std::map<int, std::unique_ptr<TBenchSet>> sets;
    auto& slot = sets[rows];
    if (!slot) {
        slot = std::make_unique<TBenchSet>();
        FillRows(slot->Cds, rows);
        slot->Cds->SaveToFile(FileFor(rows));
    }
    return *slot;
}

std::string ReadAll(const String& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::exit(1);
    }
}

// ---- pairs ------------------------------------------------------------------------------------------------
//
// Each benchmark times its operation and the peer alternately in every iteration (which of the two goes
// first alternates too), so both see the same machine: the disk's moods and other processes' load
// reach both alike. The benchmark's time is the operation's; the counters give the peer's time and the
// ratio of the sums.

using TClock = std::chrono::steady_clock;

template <class Ours, class Peer>
void RunPair(benchmark::State& state, Ours&& ours, Peer&& peer) {
    double oursTotal = 0, peerTotal = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double tOurs = 0, tPeer = 0;
        for (int k = 0; k < 2; ++k) {
            const bool runOurs = (k == 0) == oursFirst;
            const auto a = TClock::now();
            if (runOurs)
                ours();
            else
                peer();
            const double t = std::chrono::duration<double>(TClock::now() - a).count();
            (runOurs ? tOurs : tPeer) = t;
        }
        oursFirst = !oursFirst;
        oursTotal += tOurs;
        peerTotal += tPeer;
        state.SetIterationTime(tOurs);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["peer_ms"] = peerTotal / n * 1e3;
    state.counters["ratio"] = peerTotal > 0 ? oursTotal / peerTotal : 0;
}

// Memory for a floor: page-aligned and already faulted in, so that the floor's copy runs at the
// best speed the machine has (a read or write whose user buffer starts a few bytes past a page
// boundary copies several times slower on some processors), and no page fault is timed.
class TFloorBuffer {
public:
    explicit TFloorBuffer(size_t size) : FSize(size) {
        const size_t capacity = (std::max<size_t>(size, 1) + 4095) / 4096 * 4096;
        FData = static_cast<uint8_t*>(std::aligned_alloc(4096, capacity));
        Check(FData != nullptr, "aligned_alloc");
        std::memset(FData, 0, capacity);
    }
    ~TFloorBuffer() { std::free(FData); }
    TFloorBuffer(const TFloorBuffer&) = delete;
    TFloorBuffer& operator=(const TFloorBuffer&) = delete;
    uint8_t* Data() const { return FData; }
    size_t Size() const { return FSize; }

private:
    uint8_t* FData = nullptr;
    size_t FSize = 0;
};

// The floor of a save: the same bytes, from page-aligned memory, written to a temporary file, flushed,
// renamed over the target, and the folder flushed.
void RawSave(const TFloorBuffer& bytes, const String& raw) {
    const String temp = raw + ".tmp";
    const String dir = BenchDir().string();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    Check(fd >= 0, "open");
    size_t done = 0;
    while (done < bytes.Size()) {
        ssize_t n = ::write(fd, bytes.Data() + done, bytes.Size() - done);
        Check(n > 0, "write");
        done += static_cast<size_t>(n);
    }
    Check(::fsync(fd) == 0, "fsync");
    ::close(fd);
    Check(::rename(temp.c_str(), raw.c_str()) == 0, "rename");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dfd);
    ::close(dfd);
}

// A file's bytes in floor memory.
std::unique_ptr<TFloorBuffer> FloorCopyOf(const String& path) {
    const std::string bytes = ReadAll(path);
    auto buffer = std::make_unique<TFloorBuffer>(bytes.size());
    std::memcpy(buffer->Data(), bytes.data(), bytes.size());
    return buffer;
}

// save vs write + fsync + rename + fsync of the folder, of the same bytes
void BM_Save(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchSet& set = Loaded(rows);
    const auto bytes = FloorCopyOf(FileFor(rows));
    const String path = (BenchDir() / "save.cds").string();
    const String raw = (BenchDir() / "raw.cds").string();
    RunPair(
        state, [&] { set.Cds->SaveToFile(path); }, [&] { RawSave(*bytes, raw); });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes->Size()));
}

// The floor of a load: open, fstat, read of the whole file into page-aligned memory already faulted
// in (made once per benchmark, the file's size), close.
void RawRead(const String& path, TFloorBuffer& buffer) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0, "open");
    struct stat st {};
    ::fstat(fd, &st);
    const size_t size = static_cast<size_t>(st.st_size);
    Check(size <= buffer.Size(), "the floor's buffer is smaller than the file");
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, buffer.Data() + done, size - done);
        Check(n > 0, "read");
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.Data());
    benchmark::ClobberMemory();
}

// load into an open dataset vs open + read of the same bytes into page-aligned, faulted memory
void BM_Load(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Loaded(rows);
    const String path = FileFor(rows);
    TBenchSet target("cdsCarga");
    target.Cds->CreateDataSet();
    TFloorBuffer floor(fs::file_size(path));
    RunPair(
        state,
        [&] {
            target.Cds->LoadFromFile(path);
            benchmark::DoNotOptimize(target.Cds->TotalRecordCount());
        },
        [&] { RawRead(path, floor); });
    if (target.Cds->TotalRecordCount() != rows) state.SkipWithError("wrong row count");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

// What a load does past the read: the checks of the file's bytes already in memory (field table,
// checksum, every record; ParsePacket) vs the raw read. A load is the read and these, so it takes at
// least 1 + this ratio times the raw read.
void BM_LoadChecks(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Loaded(rows);
    const String path = FileFor(rows);
    const std::string file = ReadAll(path);
    TFloorBuffer floor(file.size());
    auto bytes = std::make_shared<TByteBuffer>(file.size());
    bytes->Resize(file.size());
    std::memcpy(bytes->Data(), file.data(), file.size());
    uint64_t checked = 0;
    RunPair(
        state, [&] { checked = ParsePacket(bytes, path)->RowCount; }, [&] { RawRead(path, floor); });
    if (checked != static_cast<uint64_t>(rows)) state.SkipWithError("wrong row count");
}

// The checksum of those checks alone (PacketChecksum over the same bytes) vs the raw read.
void BM_LoadSum(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Loaded(rows);
    const String path = FileFor(rows);
    const std::string file = ReadAll(path);
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const TPacketChecksum stored = LoadChecksum(bytes + file.size() - PacketChecksumSize);
    TFloorBuffer floor(file.size());
    bool same = false;
    RunPair(
        state, [&] { same = PacketChecksum(bytes, file.size() - PacketChecksumSize) == stored; },
        [&] { RawRead(path, floor); });
    if (!same) state.SkipWithError("wrong checksum");
}

// The checksum of the 100k-row file's bytes in memory (in the cache) by each way the processor has,
// forced in turn: what the best way gains here over the others. Arg: the TCrcMethod.
void BM_SumWay(benchmark::State& state) {
    const auto method = static_cast<TCrcMethod>(state.range(0));
    Loaded(100000);
    const std::string file = ReadAll(FileFor(100000));
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const size_t size = file.size() - PacketChecksumSize;
    const TPacketChecksum stored = LoadChecksum(bytes + size);
    ForceCrcMethod(method);
    state.SetLabel(CrcWayName());
    bool same = true;
    for (auto _ : state) same &= PacketChecksum(bytes, size) == stored;
    ForceCrcMethod(TCrcMethod::Best);
    if (!same) state.SkipWithError("wrong checksum");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// cdsAux.SetData(cds.Data()) vs memcpy of the packet's bytes into new memory
void BM_Copy(benchmark::State& state) {
    TBenchSet& set = Loaded(static_cast<int>(state.range(0)));
    TBenchSet aux("cdsAux");
    const size_t size = set.Cds->Data().ByteSize();
    std::unique_ptr<uint8_t[]> source(new uint8_t[size]);
    std::memset(source.get(), 0x5A, size);
    RunPair(
        state,
        [&] {
            aux.Cds->SetData(set.Cds->Data());
            benchmark::DoNotOptimize(aux.Cds->TotalRecordCount());
        },
        [&] {
            std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
            std::memcpy(copy.get(), source.get(), size);
            benchmark::DoNotOptimize(copy.get());
            benchmark::ClobberMemory();
        });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

struct TPlainRow {
    std::string Branch;
    double Date;
    std::string Service, Name;
    double Counts[4];
};

// the screen's filter set and switched on, then every row in view read, vs the same test and reading
// on the rows kept as plain structs
void BM_FilterScan(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchSet& set = Loaded(rows);
    TClientDataSet* cds = set.Cds;
    TField* total = cds->FieldByName("QTTOTEFET");
    std::vector<TPlainRow> plain;
    plain.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        std::vector<Variant> v = RowValues(i);
        plain.push_back({v[0].AsString(),
                         v[1].AsDateTime().Value,
                         v[2].AsString(),
                         v[3].AsString(),
                         {v[4].AsFloat(), v[5].AsFloat(), v[6].AsFloat(), v[7].AsFloat()}});
    }
    int round = 0;
    double sum = 0;
    const TDateTime day(FirstDay.Value + 7);
    RunPair(
        state,
        [&] {
            char branch[8];
            std::snprintf(branch, sizeof branch, "%04d", round % 50);
            cds->SetFiltered(false);
            cds->SetFilter(String("CDFILIAL   = '") + branch + "' AND DTEFETPLAN = '" + DateToStr(day) + "'");
            cds->SetFiltered(true);
            for (cds->First(); !cds->Eof(); cds->Next()) sum += total->AsFloat();
        },
        [&] {
            char branch[8];
            std::snprintf(branch, sizeof branch, "%04d", round++ % 50);
            const std::string wanted(branch);
            std::vector<uint32_t> view;
            for (size_t i = 0; i < plain.size(); ++i)
                if (plain[i].Branch == wanted && plain[i].Date == day.Value) view.push_back(static_cast<uint32_t>(i));
            for (uint32_t i : view) sum += plain[i].Counts[3];
        });
    benchmark::DoNotOptimize(sum);
    state.counters["in_view"] = cds->RecordCount();
    cds->SetFiltered(false);
}

void SqliteExec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        std::exit(1);
    }
}

void BindRow(sqlite3_stmt* insert, const std::vector<Variant>& v) {
    sqlite3_reset(insert);
    for (int f = 0; f < 8; ++f) {
        const Variant& x = v[static_cast<size_t>(f)];
        if (x.IsString()) {
            String s = x.AsString();
            sqlite3_bind_text(insert, f + 1, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_double(insert, f + 1, x.IsDateTime() ? x.AsDateTime().Value : x.AsFloat());
        }
    }
}

// one row appended, posted and the whole file saved (the screen's after-post) at 100k rows, vs SQLite
// inserting one row in a transaction of its own (journal, synchronous = FULL) into a table of 100k rows
void BM_PostAndSave(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchSet set;
    FillRows(set.Cds, rows);
    const String path = (BenchDir() / "postsave.cds").string();
    const String dbPath = (BenchDir() / "efetivos.sqlite").string();
    fs::remove(dbPath);
    fs::remove(dbPath + "-journal");
    sqlite3* db = nullptr;
    Check(sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK, "sqlite3_open");
    SqliteExec(db, "PRAGMA synchronous = FULL");
    SqliteExec(db,
               "CREATE TABLE EFETIVOS (CDFILIAL TEXT, DTEFETPLAN REAL, CDSERVFILI TEXT, NMSERVICO TEXT, "
               "QTCLIEEFET REAL, QTFUNEFET REAL, QTDOAEFET REAL, QTTOTEFET REAL)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO EFETIVOS VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    SqliteExec(db, "BEGIN");
    for (int i = 0; i < rows; ++i) {
        BindRow(insert, RowValues(i));
        Check(sqlite3_step(insert) == SQLITE_DONE, "sqlite3_step");
    }
    SqliteExec(db, "COMMIT");
    int ours = rows, theirs = rows;
    RunPair(
        state,
        [&] {
            std::vector<Variant> v = RowValues(ours++);
            set.Cds->Append();
            for (int f = 0; f < 8; ++f) set.Cds->Fields(f)->SetValue(v[static_cast<size_t>(f)]);
            set.Cds->Post();
            set.Cds->SaveToFile(path, dfBinary);
        },
        [&] {
            BindRow(insert, RowValues(theirs++));  // autocommit: the row in a transaction of its own
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        });
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// Post+save of one row by a dataset with the screen's key fields vs one without; `touched`: before
// each of its saves the file's time is set anew, as another writer's save would leave it, so that
// every save reads the file and merges.
void PostAndSaveKeyed(benchmark::State& state, bool touched) {
    const int rows = static_cast<int>(state.range(0));
    TBenchSet keyed("cdsChave"), plain("cdsSemChave");
    keyed.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    FillRows(keyed.Cds, rows);
    FillRows(plain.Cds, rows);
    const String keyedPath = (BenchDir() / "keyed.cds").string();
    const String plainPath = (BenchDir() / "plain.cds").string();
    fs::remove(keyedPath);  // a file left by another run would be merged into the keyed set's first save
    keyed.Cds->SaveToFile(keyedPath);
    plain.Cds->SaveToFile(plainPath);
    int keyedNext = rows, plainNext = rows;
    auto post = [&](TClientDataSet* cds, int i) {
        std::vector<Variant> v = RowValues(i);
        v[2] = Variant("N" + std::to_string(i));  // a key of its own
        cds->Append();
        for (int f = 0; f < 8; ++f) cds->Fields(f)->SetValue(v[static_cast<size_t>(f)]);
        cds->Post();
    };
    RunPair(
        state,
        [&] {
            post(keyed.Cds, keyedNext++);
            if (touched) {
                struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
                ::utimensat(AT_FDCWD, keyedPath.c_str(), times, 0);
            }
            keyed.Cds->SaveToFile(keyedPath);
        },
        [&] {
            post(plain.Cds, plainNext++);
            plain.Cds->SaveToFile(plainPath);
        });
    if (keyed.Cds->TotalRecordCount() != plain.Cds->TotalRecordCount()) state.SkipWithError("rows differ");
}

void BM_KeyedSaveUnchanged(benchmark::State& state) { PostAndSaveKeyed(state, false); }
void BM_MergeSave(benchmark::State& state) { PostAndSaveKeyed(state, true); }

// AppendRecordValues of 100k rows into a new dataset vs keeping the same values as a std::vector of
// Variants per row
void BM_Append(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    std::vector<std::vector<Variant>> values;
    for (int i = 0; i < rows; ++i) values.push_back(RowValues(i));
    RunPair(
        state,
        [&] {
            TBenchSet set;
            set.Cds->CreateDataSet();
            set.Cds->DisableControls();
            for (const auto& v : values) set.Cds->AppendRecordValues(v);
            set.Cds->EnableControls();
            benchmark::DoNotOptimize(set.Cds->TotalRecordCount());
        },
        [&] {
            std::vector<std::vector<Variant>> kept;
            for (const auto& v : values) kept.push_back(v);
            benchmark::DoNotOptimize(kept.data());
        });
    state.SetItemsProcessed(state.iterations() * rows);
}

// The working set as the screen holds it: loaded from its file, the key fields set, filtered to one
// branch and date; and the snapshot set.
struct TScreenSets {
    TBenchSet Efetivos{"cdsEfetivos"};
    TBenchSet Aux{"cdsAux"};
    String Path;
    explicit TScreenSets(int rows) {
        Loaded(rows);
        Path = (BenchDir() / ("screen-" + std::to_string(rows) + ".cds")).string();
        fs::copy_file(FileFor(rows), Path, fs::copy_options::overwrite_existing);
        TClientDataSet* cds = Efetivos.Cds;
        cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
        cds->CreateDataSet();
        cds->LoadFromFile(Path);
        cds->SetFilterOptions(TFilterOptions{foNoPartialCompare});
        cds->SetFilter("CDFILIAL   = '0007' AND DTEFETPLAN = '" + DateToStr(TDateTime(FirstDay.Value + 7)) + "'");
        cds->SetFiltered(true);
        cds->BeforeInsert = [this](TDataSet*) { Aux.Cds->SetData(Efetivos.Cds->Data()); };
    }
    // One row of the branch and date in view, with a service code of its own.
    void Post(int n) {
        TClientDataSet* cds = Efetivos.Cds;
        cds->Insert();
        cds->FieldByName("CDFILIAL")->SetAsString("0007");
        cds->FieldByName("DTEFETPLAN")->SetAsDateTime(TDateTime(FirstDay.Value + 7));
        const String code = "N" + std::to_string(n);
        // The duplicate test of the screen, over the snapshot that the insert took.
        if (Aux.Cds->Locate("CDSERVFILI;DTEFETPLAN",
                            VarArrayOf({Variant(code), Variant(TDateTime(FirstDay.Value + 7))}), TLocateOptions{}))
            std::exit(3);
        cds->FieldByName("CDSERVFILI")->SetAsString(code);
        cds->FieldByName("NMSERVICO")->SetAsString("Serviço novo");
        cds->FieldByName("QTCLIEEFET")->SetAsFloat(1);
        cds->FieldByName("QTTOTEFET")->SetAsFloat(1);
        cds->Post();
        // The after-post handler.
        cds->SetFiltered(false);
        cds->SaveToFile(Path, dfBinary);
        cds->SetFiltered(true);
        cds->Locate("CDFILIAL", VarArrayOf({Variant(String("0007"))}), TLocateOptions{loCaseInsensitive});
    }
};

// the screen's snapshot before an insert, with a post of the working set between two of them
void BM_Snapshot(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchSet& set = Loaded(rows);
    TBenchSet work("cdsEfetivos"), aux("cdsAux");
    work.Cds->SetData(set.Cds->Data());
    int n = 0;
    for (auto _ : state) {
        const auto a = TClock::now();
        aux.Cds->SetData(work.Cds->Data());
        const double t = std::chrono::duration<double>(TClock::now() - a).count();
        state.SetIterationTime(t);
        // The post that follows in the screen (not timed here: the post cycle times it).
        std::vector<Variant> v = RowValues(n++);
        work.Cds->Append();
        for (int f = 0; f < 8; ++f) work.Cds->Fields(f)->SetValue(v[static_cast<size_t>(f)]);
        work.Cds->Post();
    }
    if (aux.Cds->TotalRecordCount() + 1 != work.Cds->TotalRecordCount()) state.SkipWithError("wrong rows");
}

// the screen's whole post cycle vs the raw write of the same file
void BM_PostCycle(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TScreenSets sets(rows);
    const auto bytes = FloorCopyOf(FileFor(rows));
    const String raw = (BenchDir() / "raw-cycle.cds").string();
    int n = 0;
    sets.Post(n++);  // the first duplicate test of a snapshot may build what later ones reuse
    RunPair(
        state, [&] { sets.Post(n++); }, [&] { RawSave(*bytes, raw); });
    state.counters["in_view"] = sets.Efetivos.Cds->RecordCount();
}

// the duplicate test over a snapshot of 1M rows vs the same test on plain structs
void BM_DuplicateLocate(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TBenchSet& set = Loaded(rows);
    TBenchSet aux("cdsAux");
    aux.Cds->SetData(set.Cds->Data());
    std::vector<TPlainRow> plain;
    plain.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        std::vector<Variant> v = RowValues(i);
        plain.push_back({v[0].AsString(),
                         v[1].AsDateTime().Value,
                         v[2].AsString(),
                         v[3].AsString(),
                         {v[4].AsFloat(), v[5].AsFloat(), v[6].AsFloat(), v[7].AsFloat()}});
    }
    const TDateTime day(FirstDay.Value + 7);
    int round = 0;
    bool found = false;
    aux.Cds->Locate("CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant(String("N")), Variant(day)}), TLocateOptions{});
    RunPair(
        state,
        [&] {
            const String code = "N" + std::to_string(round);
            found |=
                aux.Cds->Locate("CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant(code), Variant(day)}), TLocateOptions{});
        },
        [&] {
            const std::string code = "N" + std::to_string(round++);
            for (const TPlainRow& r : plain)
                if (r.Service == code && r.Date == day.Value) {
                    found = true;
                    break;
                }
        });
    if (found) state.SkipWithError("found a key that is not there");
}

constexpr int64_t Sizes[] = {1000, 10000, 100000, 1000000};

void Sizes3(benchmark::internal::Benchmark* b) {
    for (int64_t n : Sizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_Save)->Apply(Sizes3);
BENCHMARK(BM_Load)->Apply(Sizes3);
BENCHMARK(BM_LoadChecks)->Apply(Sizes3);
BENCHMARK(BM_LoadSum)->Apply(Sizes3);
BENCHMARK(BM_SumWay)
    ->Arg(static_cast<int>(TCrcMethod::Best))
    ->Arg(static_cast<int>(TCrcMethod::Fold256))
    ->Arg(static_cast<int>(TCrcMethod::Instruction))
    ->Arg(static_cast<int>(TCrcMethod::Tables))
    ->Unit(benchmark::kMicrosecond);
// The copy shares the rows: its own time is tiny beside the peer's, so the iterations are counted.
BENCHMARK(BM_Copy)->Apply(Sizes3)->Iterations(30);
BENCHMARK(BM_Snapshot)->Apply(Sizes3)->Iterations(200);
BENCHMARK(BM_PostCycle)->Apply(Sizes3);
BENCHMARK(BM_DuplicateLocate)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(BM_FilterScan)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PostAndSave)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Append)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_KeyedSaveUnchanged)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MergeSave)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- memory per row -------------------------------------------------------------------------------------

size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

struct TMemory {
    double FileBytesPerRow = 0, OwnBytesPerRow = 0, ResidentBytesPerRow = 0, AppendedOwnBytesPerRow = 0;
    double SnapshotExtraBytesPerRow = 0;
};

TMemory MeasureMemory(int rows) {
    TMemory m;
    Loaded(rows);
    const String path = FileFor(rows);
    m.FileBytesPerRow = static_cast<double>(fs::file_size(path)) / rows;
    {
        ::malloc_trim(0);
        const size_t before = ResidentBytes();
        TBenchSet set("cdsMedida");
        set.Cds->LoadFromFile(path);
        const size_t after = ResidentBytes();
        m.OwnBytesPerRow = static_cast<double>(set.Cds->RowMemoryBytes()) / rows;
        m.ResidentBytesPerRow = static_cast<double>(after - before) / rows;
        // The screen's snapshot, then a post of the working set: what the pair holds beyond the set.
        TBenchSet aux("cdsAux");
        aux.Cds->SetData(set.Cds->Data());
        std::vector<Variant> v = RowValues(rows);
        set.Cds->Append();
        for (int f = 0; f < 8; ++f) set.Cds->Fields(f)->SetValue(v[static_cast<size_t>(f)]);
        set.Cds->Post();
        m.SnapshotExtraBytesPerRow = static_cast<double>(ResidentBytes() - after) / rows;
    }
    {
        TBenchSet set("cdsAcrescido");
        FillRows(set.Cds, rows);
        m.AppendedOwnBytesPerRow = static_cast<double>(set.Cds->RowMemoryBytes()) / rows;
    }
    return m;
}

// ---- the summary ----------------------------------------------------------------------------------------

class TRecordingReporter : public benchmark::ConsoleReporter {
public:
    // name -> the ratio counter: the median when the run was repeated (--benchmark_repetitions), else
    // the one measurement.
    std::map<std::string, double> Ratios;
    std::map<std::string, double> TimesMs;  // the operation's own time (median when repeated), in ms
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            {
                const std::string name = r.run_name.str();
                const double ms = r.GetAdjustedRealTime() * ToMs(r.time_unit);
                if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                    TimesMs[name] = ms;
                else if (r.run_type == Run::RT_Iteration && !Medians.count(name))
                    TimesMs[name] = ms;
            }
            auto it = r.counters.find("ratio");
            if (it == r.counters.end()) continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                Ratios[name] = it->second.value;
                Medians.insert(name);
            } else if (r.run_type == Run::RT_Iteration && !Medians.count(name)) {
                Ratios[name] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::set<std::string> Medians;
    static double ToMs(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-6;
        case benchmark::kMicrosecond: return 1e-3;
        case benchmark::kMillisecond: return 1;
        case benchmark::kSecond: return 1e3;
        }
        return 1;
    }
};

// The processor, as /proc/cpuinfo names it, so that a figure from one machine can be read on another.
std::string ProcessorModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line, name, family, model;
    bool avx512 = false;
    auto value = [](const std::string& l) {
        const size_t colon = l.find(':');
        return colon == std::string::npos ? std::string() : l.substr(l.find_first_not_of(' ', colon + 1));
    };
    while (std::getline(in, line)) {
        if (name.empty() && line.rfind("model name", 0) == 0) name = value(line);
        if (family.empty() && line.rfind("cpu family", 0) == 0) family = value(line);
        if (model.empty() && line.rfind("model\t", 0) == 0) model = value(line);
        if (line.rfind("flags", 0) == 0) {
            avx512 = line.find(" avx512f") != std::string::npos;
            break;
        }
    }
    return (name.empty() ? "unknown processor" : name) + " (family " + family + ", model " + model + ", " +
        (avx512 ? "with" : "without") + " AVX-512)";
}

}  // namespace

int main(int argc, char** argv) {
    InitFormatSettings("pt_BR");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const TMemory memory = MeasureMemory(1000000);
    TRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n==== client dataset vs peers (time ratio, both timed alternately in the same iterations) ====\n");
    std::printf(
        "processor: %s; the checksum runs by %s; floors read into and write from page-aligned memory "
        "already faulted in\n",
        ProcessorModel().c_str(), CrcWayName());
    // A missed target names what bounds the operation.
    auto ratio = [&](const std::string& label, const std::string& name, double target, const char* bound = nullptr) {
        auto it = reporter.Ratios.find(name);
        if (it == reporter.Ratios.end()) {
            std::printf("%-46s not measured in this run\n", label.c_str());
            return;
        }
        const double r = it->second;
        if (target > 0)
            std::printf("%-46s %7.2fx   target <= %.1fx: %s%s%s\n", label.c_str(), r, target,
                        r <= target ? "met" : "MISSED", r <= target || !bound ? "" : ": bounded by ",
                        r <= target || !bound ? "" : bound);
        else
            std::printf("%-46s %7.2fx   (no target)\n", label.c_str(), r);
    };
    auto absolute = [&](const std::string& label, const std::string& name, double targetMs, const char* bound) {
        auto it = reporter.TimesMs.find(name);
        if (it == reporter.TimesMs.end()) {
            std::printf("%-46s not measured in this run\n", label.c_str());
            return;
        }
        const double ms = it->second;
        std::printf("%-46s %9.4f ms   target < %.1f ms: %s%s%s\n", label.c_str(), ms, targetMs,
                    ms < targetMs ? "met" : "MISSED", ms < targetMs ? "" : ": bounded by ", ms < targetMs ? "" : bound);
    };
    for (int64_t n : Sizes) {
        const std::string s = "/" + std::to_string(n) + "/manual_time";
        const std::string tag = ", " + std::to_string(n) + " rows";
        absolute("snapshot at insert (SetData(Data()))" + tag,
                 "BM_Snapshot/" + std::to_string(n) + "/iterations:200/manual_time", 0.1,
                 "the fields' structure copied and the snapshot's view set up");
        ratio("post cycle vs raw save of the file" + tag, "BM_PostCycle" + s, 1.3,
              "the save itself (its own line below: the checksum, and the walk over the row index that finds "
              "the runs of records lying together once posts have split them), the rows in view rebuilt by "
              "the filter switched off and on, and the disk's own drift between the pair's two writes");
        ratio("save vs raw write+fsync+rename" + tag, "BM_Save" + s, 1.2,
              "the checksum pass over the bytes and the lock, stat and open of the folder");
        // Against a read into page-aligned, faulted memory: a small load pays its fixed cost of open,
        // checks and events beside a read of a few pages.
        const double loadTarget = n <= 1000 ? 2.0 : n <= 10000 ? 1.5 : 1.2;
        ratio("load vs raw read" + tag, "BM_Load" + s, loadTarget,
              "its checks (next line), which run on the loading thread after each piece of the read (a large "
              "file) or after the whole read, in the cache either way: the checksum over every byte and the "
              "walk over the records, each record's length giving the next one's place; a load takes the read "
              "and them");
        auto checks = reporter.Ratios.find("BM_LoadChecks" + s);
        auto sum = reporter.Ratios.find("BM_LoadSum" + s);
        if (checks != reporter.Ratios.end() && sum != reporter.Ratios.end())
            std::printf("%-46s %7.2fx   (the checksum %.2fx of it; so a load takes at least %.2fx the raw read)\n",
                        ("  its checks alone, in memory" + tag).c_str(), checks->second, sum->second,
                        1 + checks->second);
        ratio("copy (Data/SetData) vs memcpy" + tag, "BM_Copy/" + std::to_string(n) + "/iterations:30/manual_time", 1.5,
              "the fields' structure copied");
    }
    absolute("duplicate test Locate over a 1M-row snapshot", "BM_DuplicateLocate/1000000/iterations:100/manual_time",
             2.0, "one pass over every row's bytes (memory bandwidth): no index kept for the key");
    ratio("duplicate test Locate vs plain structs, 1M", "BM_DuplicateLocate/1000000/iterations:100/manual_time", 0);
    ratio("filter+scan vs plain structs, 1M rows", "BM_FilterScan/1000000/manual_time", 0);
    ratio("post+save vs SQLite INSERT, 100k rows", "BM_PostAndSave/100000/manual_time", 0);
    ratio("AppendRecordValues vs Variant rows, 100k", "BM_Append/100000/manual_time", 0);
    ratio("keyed save, file unchanged, 100k rows", "BM_KeyedSaveUnchanged/100000/manual_time", 1.1);
    ratio("merge save vs plain save, 100k rows", "BM_MergeSave/100000/manual_time", 2.0);
    const double memoryRatio = memory.OwnBytesPerRow / memory.FileBytesPerRow;
    std::printf(
        "memory per row, 1M rows loaded: file %.1f B; own accounting %.1f B (%.2fx, target <= 1.2x: %s); "
        "resident set growth %.1f B (%.2fx)\n",
        memory.FileBytesPerRow, memory.OwnBytesPerRow, memoryRatio, memoryRatio <= 1.2 ? "met" : "MISSED",
        memory.ResidentBytesPerRow, memory.ResidentBytesPerRow / memory.FileBytesPerRow);
    std::printf(
        "memory per row, 1M rows appended by AppendRecordValues: own accounting %.1f B (%.2fx: growth slack "
        "of the row buffer and index included)\n",
        memory.AppendedOwnBytesPerRow, memory.AppendedOwnBytesPerRow / memory.FileBytesPerRow);
    std::printf(
        "memory while a snapshot of the 1M rows lives and the working set has posted one row: %.1f B a row "
        "more than the working set alone (%.2fx of the file's bytes)\n",
        memory.SnapshotExtraBytesPerRow, memory.SnapshotExtraBytesPerRow / memory.FileBytesPerRow);
    std::error_code ec;
    fs::remove_all(BenchDir(), ec);
    benchmark::Shutdown();
    return 0;
}
