// The counts file saved by another process that dies or whose system calls fail: the child program
// (savechild/SaveChild.cpp) saves through the client dataset; the test kills it at random moments, or
// runs it under the fault shim (tests/rtl/faultshim), which fails one system call of the save at a time.
// Whatever happens, the file is the old content or the new one, whole; the child reports what it got
// (a failure with its Portuguese cause and the old content, or the new content written but unconfirmed,
// or a save that went through); and the next save leaves no temporary file behind.
#include "tests/db/SaveContents.h"

#include "vcl/rtl/SaveFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const String ChildProgram = EFV_SAVE_CHILD;
const String FaultShim = EFV_FAULT_SHIM;

// A child program with its standard output on a pipe; killed and reaped at the end if still running.
class TChild {
public:
    TChild(const std::vector<String>& args, const std::vector<String>& environment = {}) {
        // The environment: this process's, with the given VAR=value settings in place of their own.
        std::vector<String> env;
        for (char** e = environ; *e; ++e) {
            const String entry = *e;
            const String name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const String& mine : environment) replaced = replaced || mine.rfind(name + "=", 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> argv, envp;
        for (const String& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const String& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        const int error = ::posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        FOut = pipeFds[0];
        if (error != 0) throw std::runtime_error("posix_spawn " + args[0] + ": " + std::strerror(error));
    }
    ~TChild() {
        if (!FReaped) Kill();
        ::close(FOut);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return FPid; }

    // The next line of its output without the '\n'; what is there at the end of the output or when
    // `timeoutMs` has passed.
    String ReadLine(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = FBuffer.find('\n');
            if (end != String::npos) {
                String line = FBuffer.substr(0, end);
                FBuffer.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{FOut, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char chunk[4096];
            const ssize_t n = ::read(FOut, chunk, sizeof chunk);
            if (n <= 0) break;
            FBuffer.append(chunk, static_cast<size_t>(n));
        }
        return std::exchange(FBuffer, String());
    }

    void Kill() {
        ::kill(FPid, SIGKILL);
        Wait();
    }
    // The status that waitpid gives.
    int Wait() {
        if (!FReaped) {
            while (::waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {}
            FReaped = true;
        }
        return FStatus;
    }

private:
    pid_t FPid = -1;
    int FOut = -1;
    String FBuffer;
    bool FReaped = false;
    int FStatus = 0;
};

// The temporary files of the counts file in `folder`, by the pid in their names.
std::multiset<long> TemporaryFiles(const TTempDir& folder) {
    std::multiset<long> pids;
    const String prefix = ".EFETIVOS.cds.tmp-";
    for (const String& name : folder.Names())
        if (name.rfind(prefix, 0) == 0) pids.insert(std::atol(name.c_str() + prefix.size()));
    return pids;
}

const std::vector<String> OnlyTheFileAndItsLock = {".EFETIVOS.cds.lock", "EFETIVOS.cds"};

// Two contents, each saved once by this process, and their bytes: what every file must be equal to.
class SaveInChild : public ::testing::Test {
protected:
    TTempDir Dir, References;
    String Path = Dir.File("EFETIVOS.cds");
    TEfetivos Contents[2];
    int Rows[2] = {0, 0};
    String Bytes[2];
    std::chrono::microseconds SaveTime{0};  // of both contents, one after the other

    void Prepare(int rows0, int rows1) {
        Rows[0] = rows0;
        Rows[1] = rows1;
        for (int n = 0; n < 2; ++n) {
            FillContents(Contents[n], n, Rows[n]);
            const auto start = std::chrono::steady_clock::now();
            Contents[n].Cds->SaveToFile(Reference(n));
            SaveTime += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
            Bytes[n] = ReadBytes(Reference(n));
        }
        ASSERT_NE(Bytes[0], Bytes[1]);
    }
    String Reference(int n) const { return References.File("conteudo" + std::to_string(n) + ".cds"); }
    // Which content the file holds (-1: neither); it must also load as a counts file.
    int ContentOfFile() {
        const String bytes = ReadBytes(Path);
        const int which = bytes == Bytes[0] ? 0 : bytes == Bytes[1] ? 1 : -1;
        if (which >= 0) {
            TEfetivos reader("cdsLeitor");
            reader.Cds->LoadFromFile(Path);
            EXPECT_EQ(reader.Cds->RecordCount(), Rows[which]);
        }
        return which;
    }
};

// ---- killed at random moments ------------------------------------------------------------------------------

using SaveKilled = SaveInChild;

TEST_F(SaveKilled, AKilledSaveLeavesTheOldOrTheNewFileAndTheNextSaveRemovesWhatItLeft) {
    constexpr int Kills = 300;
    constexpr unsigned Seed = 20261218;
    Prepare(100, 4000);
    Contents[0].Cds->SaveToFile(Path);
    std::mt19937 random(Seed);
    // Kills fall anywhere in about one round of the child's saves (one of each content).
    std::uniform_int_distribution<long> delay(0, std::max<long>(2000, SaveTime.count()));
    int seen[2] = {0, 0}, leftBehind = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(Seed));
        TChild child({ChildProgram, "loop", Path, Reference(0), Reference(1)});
        ASSERT_EQ(child.ReadLine(30000), "s");
        // The child's first save is done: no temporary file of an earlier, killed save is left.
        for (long pid : TemporaryFiles(Dir)) ASSERT_EQ(pid, child.Pid());
        ::usleep(static_cast<useconds_t>(delay(random)));
        child.Kill();
        ASSERT_TRUE(WIFSIGNALED(child.Wait()) && WTERMSIG(child.Wait()) == SIGKILL) << "the child ended by itself";

        const int which = ContentOfFile();
        ASSERT_NE(which, -1) << "the file is neither content, " << fs::file_size(Path) << " bytes";
        ++seen[which];
        if (!TemporaryFiles(Dir).empty()) ++leftBehind;
    }
    Contents[1].Cds->SaveToFile(Path);
    EXPECT_EQ(Dir.Names(), OnlyTheFileAndItsLock);
    EXPECT_EQ(ContentOfFile(), 1);
    // The kills did fall in the middle of saves, and after saves of either content.
    EXPECT_GT(leftBehind, 0);
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

// ---- one system call failing ------------------------------------------------------------------------------

// One system call of a save, as the shim traced it: its kind and the file it was on.
struct TCall {
    String Kind, Name;
};

std::vector<TCall> ReadTrace(const String& path) {
    std::vector<TCall> calls;
    std::istringstream in(ReadBytes(path));
    String kind, name;
    while (in >> kind >> name) calls.push_back({kind, name});
    return calls;
}

enum TOutcome { oSaved, oFailed, oUnconfirmed, oSavedOrFailed };

const std::map<String, int> ErrnoValues = {
    {"EIO", EIO},         {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},       {"EINTR", EINTR},
    {"EACCES", EACCES},   {"EPERM", EPERM},   {"EXDEV", EXDEV},         {"EFBIG", EFBIG},
    {"ENOLCK", ENOLCK},   {"EROFS", EROFS},   {"EBUSY", EBUSY},         {"EMLINK", EMLINK},
    {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR}, {"ELOOP", ELOOP},         {"ENOMEM", ENOMEM},
    {"EEXIST", EEXIST},   {"ENOENT", ENOENT}, {"ENOTEMPTY", ENOTEMPTY}, {"ENAMETOOLONG", ENAMETOOLONG}};

// The faults tried on every call of a kind.
const std::map<String, std::vector<String>> FaultsByKind = {
    {"open", {"EACCES", "EIO", "ENOSPC", "EDQUOT", "EINTR"}},
    {"write", {"EIO", "ENOSPC", "EDQUOT", "EFBIG", "EINTR", "short"}},
    {"fsync", {"EIO", "ENOSPC", "EDQUOT", "EINTR"}},
    {"close", {"EIO", "ENOSPC", "EDQUOT", "EINTR"}},
    {"rename", {"EXDEV", "EIO", "ENOSPC", "EDQUOT", "EACCES", "EINTR"}},
    {"chmod", {"EPERM", "EIO"}},
    {"flock", {"ENOLCK", "EINTR"}},
    {"unlink", {"EIO", "EACCES", "EINTR"}},
    {"stat", {"EIO", "EACCES", "EINTR"}}};

// What one failing call comes to, by the file it is on and its kind: up to the rename, a failed save
// and the old file; after it, the new file unconfirmed; the steps that a save does only where it can
// (the old file's mode, removing what earlier writers left, closing what was flushed) change nothing;
// a failed look at the file fails the save while it is about where the file's links lead (nothing is
// written where it could not see), and changes nothing afterwards (the old file's mode, what was written).
const std::map<std::pair<String, String>, TOutcome> OutcomeByCall = {
    {{"lock", "open"}, oFailed},   {{"lock", "flock"}, oFailed},       {{"lock", "close"}, oSaved},
    {{"left", "unlink"}, oSaved},  {{"temp", "open"}, oFailed},        {{"temp", "chmod"}, oSaved},
    {{"temp", "write"}, oFailed},  {{"temp", "fsync"}, oFailed},       {{"temp", "close"}, oFailed},
    {{"temp", "rename"}, oFailed}, {{"folder", "open"}, oUnconfirmed}, {{"folder", "fsync"}, oUnconfirmed},
    {{"folder", "close"}, oSaved}, {{"file", "stat"}, oSavedOrFailed}, {{"folder", "stat"}, oSaved},
    {{"lock", "stat"}, oSaved},    {{"temp", "stat"}, oSaved}};

class SaveFaults : public SaveInChild {
protected:
    // A temporary file that a killed writer left, planted before every save.
    const String Left = ".EFETIVOS.cds.tmp-999999-7";
    String Trace = References.File("trace.txt");

    std::vector<String> ShimEnvironment(const std::vector<String>& more) {
        std::vector<String> env = {"LD_PRELOAD=" + FaultShim, "EFV_FAULT_DIR=" + Dir.Path().string(),
                                   // a sanitized child has its runtime behind the shim
                                   "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }
    // Runs the child's save of content 1 under the shim; its one line of outcome.
    String SaveUnderShim(const std::vector<String>& faults, const char* mode = "once") {
        TChild child({ChildProgram, mode, Path, "1", std::to_string(Rows[1])}, ShimEnvironment(faults));
        const String line = child.ReadLine(30000);
        const int status = child.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child crashed or stopped: " << status;
        return line;
    }
    String RoleOf(const String& name) {
        if (name == Left) return "left";
        if (name == ".EFETIVOS.cds.lock") return "lock";
        if (name.rfind(".EFETIVOS.cds.tmp-", 0) == 0) return "temp";
        if (name == Dir.Path().filename().string()) return "folder";
        if (name == "EFETIVOS.cds") return "file";
        return "other";
    }
    void PlantLeftFile() { std::ofstream(Dir.File(Left)) << "meio arquivo"; }
};

TEST_F(SaveFaults, EveryCallOfASaveFailingInTurnLeavesTheOldOrTheNewFileAndSaysWhich) {
    Prepare(3, 5);
    Contents[0].Cds->SaveToFile(Path);
    PlantLeftFile();
    EXPECT_EQ(SaveUnderShim({"EFV_FAULT_TRACE=" + Trace}), "ok");
    EXPECT_EQ(ContentOfFile(), 1);
    const std::vector<TCall> calls = ReadTrace(Trace);
    // The shim saw the whole save.
    std::set<std::pair<String, String>> seen;
    for (const TCall& call : calls) seen.insert({RoleOf(call.Name), call.Kind});
    for (const auto& [call, outcome] : OutcomeByCall)
        EXPECT_TRUE(seen.count(call)) << call.first << " " << call.second << " not in the trace";

    std::map<String, int> nth;
    int runs = 0;
    for (const TCall& call : calls) {
        const int n = ++nth[call.Kind];
        const String role = RoleOf(call.Name);
        const auto known = OutcomeByCall.find({role, call.Kind});
        ASSERT_NE(known, OutcomeByCall.end())
            << "a call that no outcome is known for: " << call.Kind << " " << call.Name;
        for (const String& fault : FaultsByKind.at(call.Kind)) {
            SCOPED_TRACE(call.Kind + " #" + std::to_string(n) + " (" + call.Name + "): " + fault);
            Contents[0].Cds->SaveToFile(Path);
            PlantLeftFile();
            const String line = SaveUnderShim(
                {"EFV_FAULT_CALL=" + call.Kind, "EFV_FAULT_NTH=" + std::to_string(n), "EFV_FAULT_ERRNO=" + fault});
            ++runs;
            // A lock file that refuses once is tried again: another writer may have just made it, in
            // the mode its umask gave, and be about to widen it.
            const bool retried = role == "lock" && call.Kind == "open" && fault == "EACCES";
            const TOutcome expected = fault == "EINTR" || fault == "short" || retried ? oSaved : known->second;
            const String cause = expected == oSaved ? String() : SaveFile::CauseText(ErrnoValues.at(fault));
            if (expected == oSavedOrFailed) {
                if (line == "ok") {
                    EXPECT_EQ(ContentOfFile(), 1);
                } else {
                    EXPECT_EQ(line, "failed\tNão foi possível gravar '" + Path + "': " + cause);
                    EXPECT_EQ(ContentOfFile(), 0);
                }
            } else if (expected == oSaved) {
                EXPECT_EQ(line, "ok");
                EXPECT_EQ(ContentOfFile(), 1);
            } else if (expected == oFailed) {
                // A lock file that cannot be opened is named itself: it is the file to mend.
                const String refused = role == "lock" && call.Kind == "open" ? Dir.File(".EFETIVOS.cds.lock") : Path;
                EXPECT_EQ(line, "failed\tNão foi possível gravar '" + refused + "': " + cause);
                EXPECT_EQ(ContentOfFile(), 0);
            } else {
                EXPECT_EQ(line,
                          "unconfirmed\tOs dados foram gravados em '" + Path +
                              "', mas o sistema não confirmou que estão salvos no disco (" + cause +
                              "): se o computador desligar agora, a última gravação pode se perder.");
                EXPECT_EQ(ContentOfFile(), 1);
            }
            // A later save, without faults, leaves nothing of the earlier ones.
            Contents[0].Cds->SaveToFile(Path);
            EXPECT_EQ(Dir.Names(), OnlyTheFileAndItsLock);
        }
    }
    EXPECT_GE(runs, 40);
}

// The keep-aside of a damaged file failing: the save stops with the rename's cause in Portuguese, and
// the damaged file stays where it was, unchanged.
TEST_F(SaveFaults, AKeepAsideThatFailsSaysWhyInPortugueseAndLeavesTheDamagedFile) {
    Prepare(3, 5);
    const String damaged(300, 'x');
    for (const String fault : {"EXDEV", "EIO", "ENOSPC", "EDQUOT", "EACCES", "EPERM", "EROFS", "EBUSY", "EMLINK",
                               "ENOTDIR", "ELOOP", "ENOMEM", "ENAMETOOLONG"}) {
        SCOPED_TRACE(fault);
        { std::ofstream(Path, std::ios::binary | std::ios::trunc) << damaged; }
        const String line =
            SaveUnderShim({"EFV_FAULT_CALL=rename", "EFV_FAULT_NTH=1", "EFV_FAULT_ERRNO=" + fault}, "aside");
        const String cause = SaveFile::CauseText(ErrnoValues.at(fault));
        EXPECT_EQ(cause.rfind("erro do sistema", 0), String::npos) << cause;
        EXPECT_EQ(line,
                  "failed\tNão foi possível gravar '" + Path +
                      "': o arquivo que não pôde ser lido não foi guardado à parte (" + cause +
                      "), e nada foi gravado por cima dele");
        EXPECT_EQ(ReadBytes(Path), damaged);
        EXPECT_EQ(Dir.Names(), OnlyTheFileAndItsLock);
    }
    // Without a fault the damaged file goes aside and the new content takes its place.
    EXPECT_EQ(SaveUnderShim({}, "aside"), "ok");
    EXPECT_EQ(ContentOfFile(), 1);
    EXPECT_EQ(Dir.Names().size(), 3u);
}

}  // namespace
