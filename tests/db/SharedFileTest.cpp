// One counts file, several writers: client datasets keyed by branch, date and service that save to one
// path, in one process and in two, never drop each other's rows; a row added by both is kept once (the
// file's) and reported; a delete stays a delete; an edit wins over the other writer's change or
// removal; loads read one whole version without waiting for a writer's lock; a lock left by a killed
// process does not block; a link is followed; a changed file that cannot be read is kept aside; a folder
// that cannot be written is told before any save.
#include "tests/db/DBFixtures.h"

#include "vcl/controls/Forms.h"

#include <csignal>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const TDateTime Jan5 = EncodeDate(2026, 1, 5);
const TDateTime Jan8 = EncodeDate(2026, 1, 8);

// Information messages recorded; nothing else is expected.
class TMessages : public TDialogs {
public:
    TMessages() {
        InitApplication();
        FPrevious = Application->SetDialogs(this);
    }
    ~TMessages() override { Application->SetDialogs(FPrevious); }
    void Error(const String& message) override { ADD_FAILURE() << "error shown: " << message; }
    bool Confirm(const String&) override { return false; }
    TQuestionAnswer Question(const String&) override { return qaCancel; }
    void Message(const String& message) override { Shown.push_back(message); }
    int Pick(const TPickList&) override { return -1; }
    std::vector<String> Shown;

private:
    TDialogs* FPrevious = nullptr;
};

// A host's working set on the file: keyed as the screen keys it.
struct THost {
    TEfetivos E;
    String Path;
    explicit THost(String path) : Path(std::move(path)) {
        E.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
        if (fs::exists(Path))
            E.Cds->LoadFromFile(Path);
        else
            E.Cds->CreateDataSet();
    }
    void Post(const String& branch, TDateTime date, const String& service, double clients = 1) {
        E.Row(branch, date, service, "Servico " + service, clients);
        E.Cds->SaveToFile(Path);
    }
    bool Find(const String& branch, TDateTime date, const String& service) {
        return E.Cds->Locate("CDFILIAL;DTEFETPLAN;CDSERVFILI",
                             VarArrayOf({Variant(branch), Variant(date), Variant(service)}), TLocateOptions{});
    }
};

// The rows of the file as "branch|day|service|clients", sorted.
std::multiset<String> FileRows(const String& path) {
    TEfetivos reader("cdsLeitor");
    reader.Cds->LoadFromFile(path);
    std::multiset<String> rows;
    for (reader.Cds->First(); !reader.Cds->Eof(); reader.Cds->Next())
        rows.insert(reader.F("CDFILIAL")->AsString() + "|" + DateToStr(reader.F("DTEFETPLAN")->AsDateTime()) + "|" +
                    reader.F("CDSERVFILI")->AsString() + "|" + reader.F("QTCLIEEFET")->AsString());
    return rows;
}

class SharedFile : public ::testing::Test {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TTempDir Dir;
    TMessages Dialogs;
    String Path = Dir.File("EFETIVOS.cds");
};

TEST_F(SharedFile, TwoWorkingSetsPostingInTurnLoseNoRowOfEitherDate) {
    THost a(Path), b(Path);
    struct TStep {
        THost* Host;
        TDateTime Date;
        const char* Service;
    };
    const TStep steps[] = {{&b, Jan8, "00004"}, {&a, Jan8, "00002"}, {&a, Jan5, "00001"},
                           {&b, Jan5, "00003"}, {&b, Jan8, "00006"}, {&a, Jan8, "00007"}};
    for (const TStep& s : steps) s.Host->Post("001", s.Date, s.Service);
    EXPECT_EQ(FileRows(Path),
              (std::multiset<String>{"001|05/01/2026|00001|1", "001|05/01/2026|00003|1", "001|08/01/2026|00002|1",
                                     "001|08/01/2026|00004|1", "001|08/01/2026|00006|1", "001|08/01/2026|00007|1"}));
    // Each working set holds what its last save wrote: the other's rows up to then included.
    EXPECT_EQ(a.E.Cds->TotalRecordCount(), 6);
    EXPECT_TRUE(a.Find("001", Jan8, "00006"));
    EXPECT_TRUE(a.E.Cds->RowsNotAdded().empty());
}

TEST_F(SharedFile, TheSameServiceAddedByBothIsKeptOnceAndTheSecondSaveSaysWhich) {
    THost a(Path), b(Path);
    a.Post("001", Jan8, "00004", 7);
    b.Post("001", Jan8, "00004", 9);
    b.Post("001", Jan8, "00005", 2);  // a later save of the same host reports only its own refusal
    EXPECT_EQ(FileRows(Path), (std::multiset<String>{"001|08/01/2026|00004|7", "001|08/01/2026|00005|2"}));
    ASSERT_TRUE(b.E.Cds->RowsNotAdded().empty());

    THost c(Path), d(Path);
    c.Post("002", Jan5, "00001", 1);
    d.Post("002", Jan5, "00001", 3);
    ASSERT_EQ(d.E.Cds->RowsNotAdded().size(), 1u);
    const std::vector<Variant>& key = d.E.Cds->RowsNotAdded()[0];
    EXPECT_EQ(key.at(0).AsString(), "002");
    EXPECT_EQ(key.at(1).AsDateTime(), Jan5);
    EXPECT_EQ(key.at(2).AsString(), "00001");
    EXPECT_EQ(d.E.Cds->TotalRecordCount(), 3) << "the working set holds the file's row, not the refused one";
    ASSERT_TRUE(d.Find("002", Jan5, "00001"));
    EXPECT_EQ(d.E.F("QTCLIEEFET")->AsFloat(), 1);
}

TEST_F(SharedFile, ADeleteStaysADeleteWhileTheOtherPosts) {
    {
        THost seed(Path);
        seed.Post("001", Jan8, "00001");
        seed.Post("001", Jan8, "00002");
    }
    THost a(Path), b(Path);
    ASSERT_TRUE(a.Find("001", Jan8, "00001"));
    a.E.Cds->Delete();
    a.E.Cds->SaveToFile(Path);
    b.Post("001", Jan8, "00003");
    EXPECT_EQ(FileRows(Path), (std::multiset<String>{"001|08/01/2026|00002|1", "001|08/01/2026|00003|1"}));
    EXPECT_FALSE(b.Find("001", Jan8, "00001"));
}

// The rule for an edit of a row the other writer touched: the later save's edit is written whole,
// whether the other writer changed that row or removed it.
TEST_F(SharedFile, AnEditWinsOverTheOtherWritersChangeOrRemoval) {
    {
        THost seed(Path);
        seed.Post("001", Jan8, "00001");
        seed.Post("001", Jan8, "00002");
    }
    THost a(Path), b(Path);
    ASSERT_TRUE(a.Find("001", Jan8, "00001"));
    a.E.Cds->Edit();
    a.E.F("QTCLIEEFET")->SetAsFloat(5);
    a.E.Cds->Post();
    a.E.Cds->SaveToFile(Path);
    ASSERT_TRUE(a.Find("001", Jan8, "00002"));
    a.E.Cds->Delete();
    a.E.Cds->SaveToFile(Path);

    for (const char* service : {"00001", "00002"}) {
        ASSERT_TRUE(b.Find("001", Jan8, service));
        b.E.Cds->Edit();
        b.E.F("QTCLIEEFET")->SetAsFloat(8);
        b.E.Cds->Post();
    }
    b.E.Cds->SaveToFile(Path);
    EXPECT_EQ(FileRows(Path), (std::multiset<String>{"001|08/01/2026|00001|8", "001|08/01/2026|00002|8"}));

    // An edit that changes the key to one the file holds already keeps the file's row and says so.
    THost c(Path), d(Path);
    c.Post("001", Jan8, "00003", 4);
    ASSERT_TRUE(d.Find("001", Jan8, "00002"));
    d.E.Cds->Edit();
    d.E.F("CDSERVFILI")->SetAsString("00003");
    d.E.Cds->Post();
    d.E.Cds->SaveToFile(Path);
    EXPECT_EQ(d.E.Cds->RowsNotAdded().size(), 1u);
    EXPECT_EQ(FileRows(Path), (std::multiset<String>{"001|08/01/2026|00001|8", "001|08/01/2026|00003|4"}));
}

TEST_F(SharedFile, TwoProcessesSavingAtOnceLoseNoRow) {
    {
        THost seed(Path);
        seed.Post("000", Jan5, "00000");
    }
    constexpr int Rows = 15;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        ::close(go[1]);
        int ok = ::read(go[0], &c, 1) == 1 ? 0 : 3;
        try {
            THost other(Path);
            for (int i = 0; i < Rows; ++i) other.Post("002", i % 2 ? Jan5 : Jan8, "0" + std::to_string(1000 + i));
        } catch (...) {
            ok = 2;
        }
        ::_exit(ok);
    }
    ::close(go[0]);
    THost mine(Path);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    for (int i = 0; i < Rows; ++i) mine.Post("001", i % 2 ? Jan5 : Jan8, "0" + std::to_string(1000 + i));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed: " << status;
    const std::multiset<String> rows = FileRows(Path);
    EXPECT_EQ(rows.size(), size_t{2 * Rows + 1});
    for (int i = 0; i < Rows; ++i)
        for (const char* branch : {"001", "002"})
            EXPECT_EQ(rows.count(String(branch) + "|" + DateToStr(i % 2 ? Jan5 : Jan8) + "|0" +
                                 std::to_string(1000 + i) + "|1"),
                      1u)
                << branch << " row " << i;
}

// A load takes no lock: while another process holds the file's write lock (a save under way), the load
// reads the file as it stands at once, instead of waiting for the lock and failing "em uso".
TEST_F(SharedFile, ALoadReadsTheFileWhileAnotherProcessHoldsItsLock) {
    {
        THost seed(Path);
        seed.Post("001", Jan8, "00001");
    }
    int held[2], done[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(held[0]);
        ::close(done[1]);
        TFileLock lock(Path);
        (void)!::write(held[1], "h", 1);
        char c;
        (void)!::read(done[0], &c, 1);  // held until the other process has loaded
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(done[0]);
    char c;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    std::multiset<String> rows;
    String error;
    try {
        rows = FileRows(Path);
    } catch (const Exception& e) {
        error = e.Message();
    }
    ASSERT_EQ(::write(done[1], "d", 1), 1);
    ::close(held[0]);
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(error, "");
    EXPECT_EQ(rows, (std::multiset<String>{"001|08/01/2026|00001|1"}));
}

// Loads without the lock beside another process's saves: every load reads one whole version of the file
// (never a damaged one), and a later load never holds fewer rows than an earlier one.
TEST_F(SharedFile, LoadsBesideAnotherProcessesSavesEachReadOneWholeVersion) {
    {
        THost seed(Path);
        seed.Post("000", Jan5, "00000");
    }
    constexpr int Rows = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int ok = 0;
        try {
            THost other(Path);
            for (int i = 0; i < Rows; ++i) other.Post("002", Jan8, "0" + std::to_string(1000 + i));
        } catch (...) {
            ok = 2;
        }
        ::_exit(ok);
    }
    size_t last = 0, loads = 0;
    String error;
    int status = 0;
    for (bool running = true; running && error.empty();) {
        running = ::waitpid(child, &status, WNOHANG) == 0;
        try {
            const size_t n = FileRows(Path).size();
            ++loads;
            if (n < last) error = "a load held " + std::to_string(n) + " rows after one held " + std::to_string(last);
            last = n;
        } catch (const Exception& e) {
            error = e.Message();
        }
    }
    if (!error.empty()) ::waitpid(child, &status, 0);
    EXPECT_EQ(error, "");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed: " << status;
    EXPECT_EQ(last, size_t{Rows + 1});
    EXPECT_GT(loads, 1u);
}

TEST_F(SharedFile, ALockLeftByAKilledProcessDoesNotBlockTheNextSave) {
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TFileLock lock(Path);
        (void)!::write(held[1], "h", 1);
        for (;;) ::pause();
    }
    char c;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    ::close(held[0]);
    ::close(held[1]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(fs::exists(Dir.File(".EFETIVOS.cds.lock"))) << "the killed process left its lock file";
    THost host(Path);
    host.Post("001", Jan8, "00001");
    EXPECT_EQ(FileRows(Path).size(), 1u);
}

TEST_F(SharedFile, ALinkStaysALinkAndItsTargetInTheOtherFolderHoldsTheRows) {
    TTempDir data;
    const String target = data.File("EFETIVOS.cds");
    fs::create_symlink(target, Path);  // the target does not exist yet
    THost a(Path), b(Path);
    a.Post("001", Jan8, "00001");
    b.Post("001", Jan8, "00002");
    a.Post("001", Jan5, "00003");
    EXPECT_TRUE(fs::is_symlink(Path));
    EXPECT_EQ(fs::read_symlink(Path).string(), target);
    EXPECT_EQ(FileRows(target).size(), 3u);
    EXPECT_EQ(Dir.Names(), std::vector<String>{"EFETIVOS.cds"}) << "nothing is written beside the link";
    EXPECT_EQ(data.Names(), (std::vector<String>{".EFETIVOS.cds.lock", "EFETIVOS.cds"}));

    // A relative link, through a second link.
    fs::remove(Path);
    fs::create_symlink(fs::relative(target, Dir.Path()), Dir.File("meio"));
    fs::create_symlink("meio", Path);
    THost c(Path);
    c.Post("001", Jan8, "00004");
    EXPECT_TRUE(fs::is_symlink(Path));
    EXPECT_EQ(FileRows(target).size(), 4u);
}

TEST_F(SharedFile, AChangedFileThatCannotBeTakenIsKeptAsideAndTheRowsHeldAreWritten) {
    struct TCase {
        const char* Name;
        std::function<void(const String&)> Replace;
        bool KeptAside;
    };
    const TCase cases[] = {
        {"a field of another kind",
         [](const String& path) {
             TEfetivos other("cdsOutro");
             delete other.F("QTTOTEFET");
             other.AddString("QTTOTEFET");
             other.Cds->CreateDataSet();
             other.Cds->SaveToFile(path);
         },
         true},
        {"damaged", [](const String& path) { WriteBytes(path, std::string(200, 'x')); }, true},
        {"vanished", [](const String& path) { fs::remove(path); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const String path = dir.File("EFETIVOS.cds");
        {
            THost seed(path);
            seed.Post("001", Jan8, "00001");
        }
        THost host(path);
        c.Replace(path);
        Dialogs.Shown.clear();
        host.Post("001", Jan8, "00002");
        EXPECT_EQ(FileRows(path), (std::multiset<String>{"001|08/01/2026|00001|1", "001|08/01/2026|00002|1"}));
        const std::vector<String> names = dir.Names();
        const bool aside = std::any_of(names.begin(), names.end(),
                                       [](const String& n) { return n.rfind("EFETIVOS.cds.ilegivel-", 0) == 0; });
        EXPECT_EQ(aside, c.KeptAside);
        EXPECT_EQ(Dialogs.Shown.size(), c.KeptAside ? 1u : 0u);
    }
}

TEST_F(SharedFile, AFileRefusedAtLoadThatAnotherWriterReplacedSinceIsMergedNotKeptAside) {
    WriteBytes(Path, std::string(200, 'x'));
    THost host(Dir.File("outro.cds"));
    EXPECT_THROW(host.E.Cds->LoadFromFile(Path), EDataPacketError);
    host.Path = Path;
    {
        TTempDir other;
        THost writer(other.File("x.cds"));
        writer.Path = Path;
        writer.Post("002", Jan5, "00009");
    }
    Dialogs.Shown.clear();  // the writer kept the damaged file aside and said so
    host.Post("001", Jan8, "00001");
    EXPECT_EQ(FileRows(Path), (std::multiset<String>{"001|08/01/2026|00001|1", "002|05/01/2026|00009|1"}));
    EXPECT_TRUE(Dialogs.Shown.empty());
}

// Run by a user whom the folder's permission bits stop (root is not): the folder is told as unwritable
// before any save, a load still reads, and a save fails naming the file.
int CheckUnwritableFolder(const String& folder, const String& path) {
    if (SaveFile::FolderWriteProblem(path) != "permissão negada") return 10;
    if (SaveFile::TargetFolder(path) != folder) return 11;
    try {
        THost host(path);
        if (host.E.Cds->TotalRecordCount() != 1) return 12;
        host.E.Row("001", Jan8, "00002", "Servico", 1);
        try {
            host.E.Cds->SaveToFile(path);
            return 13;
        } catch (const EFileError& e) {
            if (e.Message() != "Não foi possível gravar '" + path + "': permissão negada") return 14;
        }
    } catch (...) {
        return 15;
    }
    return 0;
}

TEST_F(SharedFile, AFolderThatCannotBeWrittenIsToldAndStillRead) {
    EXPECT_EQ(SaveFile::FolderWriteProblem(Path), "");
    {
        THost seed(Path);
        seed.Post("001", Jan8, "00001");
    }
    fs::remove(Dir.File(".EFETIVOS.cds.lock"));  // as an installer leaves it: no lock file
    ::chmod(Dir.Path().c_str(), 0555);
    int result = -1;
    if (::geteuid() != 0) {
        result = CheckUnwritableFolder(Dir.Path().string(), Path);
    } else {
        // Permission bits do not stop root: the check runs as nobody.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(20);
            ::_exit(CheckUnwritableFolder(Dir.Path().string(), Path));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + status;
    }
    ::chmod(Dir.Path().c_str(), 0755);
    EXPECT_EQ(result, 0) << "10: folder not told, 11: wrong folder, 12: not read, 13: save passed, 14: message, "
                            "15: load failed, 20: could not become nobody";
}

}  // namespace
