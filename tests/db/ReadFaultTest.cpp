// A failed call is no damage: every call that a load or a merge save makes on the counts file's folder
// fails in turn (through the fault shim, tests/rtl/faultshim), with the faults of a failing disk, of a
// process out of descriptors, of a full disk or quota, and a signal's interruption. Whatever fails, no
// row is lost or hidden: the file stays as it was or holds the merge, nothing is kept aside, the failure
// names the file and its cause in Portuguese, an interruption is no failure at all, and the next save
// writes every row of both writers.
#include "tests/db/DBFixtures.h"

#include "vcl/rtl/SaveFile.h"
#include "vcl/rtl/RtlConsts.h"
#include "tests/support/FaultInjection.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestNames.h"

#include <climits>
#include <functional>
#include <map>
#include <set>

namespace {

const TDateTime Jan5 = EncodeDate(2026, 1, 5);
const TDateTime Jan8 = EncodeDate(2026, 1, 8);

const struct {
    const char* Name;
    int Value;
} Faults[] = {{"EIO", EIO}, {"EMFILE", EMFILE}, {"EINTR", EINTR}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}};

// Every kind of call that the shim fails.
const char* const Kinds[] = {"open",  "stat",  "read",   "close",  "write",   "fsync",
                             "chmod", "flock", "unlink", "rename", "truncate"};

// A host's working set on the file, keyed as the screen keys it.
struct THost {
    TEfetivos E;
    String Path;
    explicit THost(String path, const String& name) : E(name), Path(std::move(path)) {
        E.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
        E.Cds->LoadFromFile(Path);
    }
    void Add(const String& service, double clients) { E.Row("001", Jan8, service, "Servico " + service, clients); }
    void Edit(const String& service, double clients) {
        ASSERT_TRUE(E.Cds->Locate("CDSERVFILI", Variant(service), TLocateOptions{}));
        E.Cds->Edit();
        E.F("QTCLIEEFET")->SetAsFloat(clients);
        E.Cds->Post();
    }
};

// The rows of the file as "branch|service|clients", sorted.
std::set<String> FileRows(const String& path) {
    TEfetivos reader("cdsLeitor");
    reader.Cds->LoadFromFile(path);
    std::set<String> rows;
    for (reader.Cds->First(); !reader.Cds->Eof(); reader.Cds->Next())
        rows.insert(reader.F("CDFILIAL")->AsString() + "|" + reader.F("CDSERVFILI")->AsString() + "|" +
                    reader.F("QTCLIEEFET")->AsString());
    return rows;
}

std::set<String> RowsOf(TClientDataSet* cds) {
    std::set<String> rows;
    for (cds->First(); !cds->Eof(); cds->Next())
        rows.insert(cds->FieldByName("CDFILIAL")->AsString() + "|" + cds->FieldByName("CDSERVFILI")->AsString() + "|" +
                    cds->FieldByName("QTCLIEEFET")->AsString());
    return rows;
}

// The size of the file: its rows at the start.
class ReadFaults : public ::testing::TestWithParam<int> {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TScriptedDialogs Dialogs;  // no dialog is expected: a dataset reports, and nothing is kept aside
    TTempDir Dir;
    String Path = Dir.File("EFETIVOS.cds");
    std::string Base;  // the bytes of the file at the start
    std::set<String> BaseRows;

    void SetUp() override {
        TEfetivos first;
        first.Cds->CreateDataSet();
        for (int i = 0; i < GetParam(); ++i) first.Row("001", Jan5, std::to_string(10000 + i), "Servico", i % 50);
        first.Cds->SaveToFile(Path);
        Base = ReadBytes(Path);
        BaseRows = FileRows(Path);
    }

    void Restore() {
        WriteBytes(Path, Base);
        for (const String& name : Dir.Names())
            if (name != "EFETIVOS.cds" && name != ".EFETIVOS.cds.lock") std::filesystem::remove(Dir.File(name));
    }

    // How many calls of each kind `run` makes on the folder, each kind counted in a run of its own after
    // `prepare` (which is not counted).
    std::map<String, long> CallsOf(const std::function<void()>& prepare, const std::function<void()>& run) {
        std::map<String, long> calls;
        for (const char* kind : Kinds) {
            prepare();
            const TFaultArm counting = TFaultArm::Call(Dir.Path().string(), kind, EIO, {}, LONG_MAX);
            run();
            if (counting.Calls() > 0) calls[kind] = counting.Calls();
        }
        return calls;
    }

    // No file of the folder but the counts file and its lock (no file kept aside, no temporary file).
    void ExpectOnlyTheFileAndItsLock() {
        EXPECT_EQ(Dir.Names(), (std::vector<String>{".EFETIVOS.cds.lock", "EFETIVOS.cds"}));
    }
};

TEST_P(ReadFaults, AFailedCallOfALoadChangesNothingAndTheNextSaveKeepsEveryRow) {
    // A has the file as it was; B has since added a row and saved. A's load of B's file fails.
    std::unique_ptr<THost> a, b;
    std::string written;
    std::set<String> before;
    auto prepare = [&] {
        Restore();
        a = std::make_unique<THost>(Path, "cdsA");
        b = std::make_unique<THost>(Path, "cdsB");
        b->Add("20001", 7);
        b->E.Cds->SaveToFile(Path);
        written = ReadBytes(Path);
        a->Add("30001", 3);  // posted, not yet saved: the save after the failed load carries it
        before = RowsOf(a->E.Cds);
    };
    const std::map<String, long> calls = CallsOf(prepare, [&] { a->E.Cds->LoadFromFile(Path); });
    for (const char* kind : {"open", "stat", "read"}) EXPECT_TRUE(calls.count(kind)) << "no " << kind << " seen";

    std::set<String> expected = BaseRows;
    expected.insert("001|20001|7");
    expected.insert("001|30001|3");
    int failures = 0;
    for (const auto& [kind, count] : calls)
        for (long nth = 1; nth <= count; ++nth)
            for (const auto& fault : Faults) {
                SCOPED_TRACE(kind + " #" + std::to_string(nth) + ": " + fault.Name);
                prepare();
                String failed;
                {
                    const TFaultArm arm = TFaultArm::Call(Dir.Path().string(), kind.c_str(), fault.Value, {}, nth);
                    try {
                        a->E.Cds->LoadFromFile(Path);
                    } catch (const EFileError& e) {
                        failed = e.Message();
                    }
                }
                // An interruption is made again; a read-only descriptor's close reports nothing to lose.
                if (fault.Value == EINTR || kind == "close") {
                    EXPECT_EQ(failed, "");
                    std::set<String> loaded = BaseRows;
                    loaded.insert("001|20001|7");
                    EXPECT_EQ(RowsOf(a->E.Cds), loaded);
                } else {
                    ++failures;
                    EXPECT_EQ(failed, Format(SCannotReadFile, {Path, SaveFile::CauseText(fault.Value)}));
                    EXPECT_EQ(RowsOf(a->E.Cds), before);
                    // The posted row is still there to be saved, with the file's rows merged under it.
                }
                EXPECT_EQ(ReadBytes(Path), written);
                ExpectOnlyTheFileAndItsLock();
                if (fault.Value != EINTR && kind != "close") {
                    a->E.Cds->SaveToFile(Path);
                    EXPECT_EQ(FileRows(Path), expected);
                    ExpectOnlyTheFileAndItsLock();
                }
            }
    EXPECT_GT(failures, 0);
}

TEST_P(ReadFaults, AFailedCallOfAMergeSaveLosesNoRowOfEitherWriter) {
    // A and B both have the file; B edits a row, adds one and saves; A adds one and saves: a merge.
    std::unique_ptr<THost> a, b;
    std::string written;  // the file as B left it
    auto prepare = [&] {
        Restore();
        a = std::make_unique<THost>(Path, "cdsA");
        b = std::make_unique<THost>(Path, "cdsB");
        b->Edit("10000", 99);
        b->Add("20001", 7);
        b->E.Cds->SaveToFile(Path);
        written = ReadBytes(Path);
        a->Add("30001", 3);
    };
    const std::map<String, long> calls = CallsOf(prepare, [&] { a->E.Cds->SaveToFile(Path); });
    for (const char* kind : {"open", "stat", "read", "write", "rename", "flock"})
        EXPECT_TRUE(calls.count(kind)) << "no " << kind << " seen";

    std::set<String> merged = BaseRows;
    merged.erase("001|10000|0");
    merged.insert("001|10000|99");
    merged.insert("001|20001|7");
    merged.insert("001|30001|3");
    std::set<String> all = merged;
    all.insert("001|20002|8");
    int failures = 0, runs = 0;
    for (const auto& [kind, count] : calls)
        for (long nth = 1; nth <= count; ++nth)
            for (const auto& fault : Faults) {
                SCOPED_TRACE(kind + " #" + std::to_string(nth) + ": " + fault.Name);
                prepare();
                String failed;
                bool unconfirmed = false;
                {
                    const TFaultArm arm = TFaultArm::Call(Dir.Path().string(), kind.c_str(), fault.Value, {}, nth);
                    try {
                        a->E.Cds->SaveToFile(Path);
                    } catch (const EFileUnconfirmed&) {
                        unconfirmed = true;
                    } catch (const EFileError& e) {
                        failed = e.Message();
                    }
                }
                ++runs;
                const String cause = SaveFile::CauseText(fault.Value);
                if (fault.Value == EINTR) {
                    EXPECT_EQ(failed, "") << "an interruption is made again";
                }
                if (!failed.empty()) {
                    ++failures;
                    // The file that failed is named: the counts file, or the lock beside it.
                    EXPECT_TRUE(failed == Format(SCannotReadFile, {Path, cause}) ||
                                failed == Format(SCannotWriteFile, {Path, cause}) ||
                                failed == Format(SCannotWriteFile, {Dir.File(".EFETIVOS.cds.lock"), cause}))
                        << failed;
                    EXPECT_EQ(ReadBytes(Path), written) << "a failed save left the file as the other writer wrote it";
                } else {
                    EXPECT_EQ(FileRows(Path), merged) << (unconfirmed ? "unconfirmed" : "saved");
                }
                // B saves once more; A's next save, without a fault, holds every row of both.
                b->Add("20002", 8);
                b->E.Cds->SaveToFile(Path);
                a->E.Cds->SaveToFile(Path);
                EXPECT_EQ(FileRows(Path), all);
                EXPECT_EQ(RowsOf(a->E.Cds), all);
                ExpectOnlyTheFileAndItsLock();
            }
    EXPECT_GT(failures, 0);
    EXPECT_GE(runs, 50);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadFaults, ::testing::Values(3, 1000),
                         [](const auto& info) { return CaseName(info.index, std::to_string(info.param) + " rows"); });

}  // namespace
