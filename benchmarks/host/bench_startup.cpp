// Start-up to the first picture, as a user starts the program: whole processes of the host
// (mdihost --open PKG_EFV02600.bpl on the demo database, as ./run starts it) against its peer, a minimal
// Qt 6 MDI program that shows a comparable window (mdi_minimal, MinimalMdi.cpp). Both are ended at their
// first picture by the same probe (FirstPicture.cpp, loaded with LD_PRELOAD), which reports the time
// and the resident memory at that moment.
//
// Rounds alternate the two programs (and which goes first), after warm-up rounds that fill the page
// cache; the figures are medians over the rounds: the wall time from the spawn to the first picture,
// the processor time of the process (user + system, which the waits for a core on a loaded machine do
// not swell) and the resident set at the first picture. Target: the host's wall time within 1.2x the
// minimal window's; its memory as close as it goes (printed, no target).
//
// Options: --rounds N (default 30), --platform NAME (default: QT_QPA_PLATFORM, else offscreen; xcb needs
// a display, e.g. under xvfb-run), --verbose (every run's figures), --host FILE (another build of the
// host in place of this tree's, with its libraries beside it).
// Each program runs with a fresh, empty configuration and state folder (XDG_CONFIG_HOME, XDG_STATE_HOME,
// XDG_CONFIG_DIRS), so that neither the user's settings nor the log's history change what is measured.
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct TRun {
    double WallMs = 0, AppMs = 0, CpuMs = 0, RssMb = 0, HwmMb = 0;
};

struct TProgram {
    std::string Name;
    std::vector<std::string> Argv;
    std::vector<TRun> Runs;
};

std::string Folder;
std::string Platform;

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MakeDemoDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    bool ok = true;
    for (const char* file : {EFV_SOURCE_DIR "/db/schema.sqlite.sql", EFV_SOURCE_DIR "/db/demo.sql"}) {
        const std::string sql = ReadAll(file);
        char* error = nullptr;
        if (sql.empty() || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "bench_startup: %s: %s\n", file, error ? error : "empty or unreadable");
            sqlite3_free(error);
            ok = false;
            break;
        }
    }
    sqlite3_close(db);
    return ok;
}

bool RunOnce(TProgram& program, bool verbose) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::string out = Folder + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool ours = false;
        for (const char* set : {"LD_PRELOAD=", "EFV_FIRST_PICTURE_FD=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=",
                                "XDG_CONFIG_DIRS=", "QT_QPA_PLATFORM="})
            ours = ours || v.rfind(set, 0) == 0;
        if (!ours) env.push_back(v);
    }
    env.push_back("LD_PRELOAD=" EFV_PROBE);
    env.push_back("EFV_FIRST_PICTURE_FD=3");
    env.push_back("XDG_CONFIG_HOME=" + Folder + "/config");
    env.push_back("XDG_STATE_HOME=" + Folder + "/state");
    env.push_back("XDG_CONFIG_DIRS=" + Folder + "/etc");
    env.push_back("QT_QPA_PLATFORM=" + Platform);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : program.Argv) argv.push_back(a.data());
    argv.push_back(nullptr);

    const double start = Now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        std::fprintf(stderr, "bench_startup: cannot start %s: %s\n", argv[0], std::strerror(rc));
        close(fds[0]);
        return false;
    }
    std::string line;
    char buffer[256];
    pollfd p{fds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (line.find('\n') == std::string::npos) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    long long at = 0, app = 0;
    long rss = 0, hwm = 0;
    if (std::sscanf(line.c_str(), "first-picture %lld %ld %ld %lld", &at, &rss, &hwm, &app) != 4) {
        std::fprintf(stderr, "bench_startup: %s showed no picture (status %d); it said:\n%s\n", program.Name.c_str(),
                     status, ReadAll(out).c_str());
        return false;
    }
    TRun run;
    run.WallMs = (static_cast<double>(at) - start) / 1e6;
    run.AppMs = (static_cast<double>(app) - start) / 1e6;
    run.CpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.RssMb = rss / 1024.0;
    run.HwmMb = hwm / 1024.0;
    if (verbose)
        std::printf("  %-8s wall %7.2f ms (Qt application at %6.2f)  cpu %7.2f ms  rss %6.2f MB\n",
                    program.Name.c_str(), run.WallMs, run.AppMs, run.CpuMs, run.RssMb);
    program.Runs.push_back(run);
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? NAN : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return NAN;
    const double at = q * (v.size() - 1);
    const size_t i = static_cast<size_t>(at);
    return i + 1 < v.size() ? v[i] + (at - i) * (v[i + 1] - v[i]) : v[i];
}

std::vector<double> Take(const TProgram& p, double TRun::*figure) {
    std::vector<double> v;
    for (const TRun& r : p.Runs) v.push_back(r.*figure);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 30;
    bool verbose = false;
    std::string hostProgram = EFV_MDIHOST;
    const char* platformEnv = std::getenv("QT_QPA_PLATFORM");
    Platform = platformEnv && *platformEnv ? platformEnv : "offscreen";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a.rfind("--rounds=", 0) == 0)
            rounds = std::atoi(a.c_str() + 9);
        else if (a == "--platform" && i + 1 < argc)
            Platform = argv[++i];
        else if (a.rfind("--platform=", 0) == 0)
            Platform = a.substr(11);
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--host" && i + 1 < argc)
            hostProgram = argv[++i];
        // other options (the Google Benchmark ones that ./bench passes to every benchmark) are not ours
    }
    if (rounds < 1) rounds = 1;

    char folder[] = "/tmp/efv-bench-startup-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("bench_startup: mkdtemp");
        return 1;
    }
    Folder = folder;
    for (const char* sub : {"/config", "/state", "/etc"}) mkdir((Folder + sub).c_str(), 0700);
    const std::string db = Folder + "/efetivos.db";
    if (!MakeDemoDatabase(db)) return 1;

    TProgram minimal{"minimal", {EFV_MINIMAL}, {}};
    TProgram host{"mdihost",
                  {hostProgram, "--open", "PKG_EFV02600.bpl", "--db-driver", "QSQLITE", "--db-name", db,
                   "--branch-code", "001", "--branch-name", "Filial Centro"},
                  {}};

    bool ok = true;
    const int warmup = 3;
    for (int r = 0; r < warmup + rounds && ok; ++r) {
        TProgram* order[2] = {&minimal, &host};
        if (r % 2) std::swap(order[0], order[1]);
        for (TProgram* p : order) ok = ok && RunOnce(*p, verbose);
        if (r + 1 == warmup) {
            minimal.Runs.clear();
            host.Runs.clear();
        }
    }
    std::system(("rm -rf '" + Folder + "'").c_str());
    if (!ok) return 1;

    using TFigure = double TRun::*;
    const TFigure wall = &TRun::WallMs, app = &TRun::AppMs, cpu = &TRun::CpuMs, rss = &TRun::RssMb;
    std::printf(
        "Start-up to the first picture, platform %s, %d rounds alternated (after %d warm-up), medians "
        "[25%%-75%%]\n",
        Platform.c_str(), rounds, warmup);
    std::printf("  %-38s %21s %21s %21s %19s\n", "", "wall ms", "of it before QApp", "cpu ms", "resident MB");
    for (const TProgram* p : {&minimal, &host}) {
        const char* label = p == &minimal ? "minimal Qt MDI window (mdi_minimal)" : "mdihost --open PKG_EFV02600.bpl";
        std::printf("  %-38s", label);
        for (TFigure f : {wall, app, cpu})
            std::printf(" %6.1f [%5.1f-%5.1f]", Median(Take(*p, f)), Quantile(Take(*p, f), .25),
                        Quantile(Take(*p, f), .75));
        std::printf(" %5.1f [%4.1f-%4.1f]\n", Median(Take(*p, rss)), Quantile(Take(*p, rss), .25),
                    Quantile(Take(*p, rss), .75));
    }
    auto ratio = [&](TFigure f) { return Median(Take(host, f)) / Median(Take(minimal, f)); };
    std::printf("  %-38s %6.2fx %13s %6.2fx %13s %6.2fx %13s %5.2fx\n", "host / minimal", ratio(wall), "", ratio(app),
                "", ratio(cpu), "", ratio(rss));
    std::printf("  start-up (wall) within 1.2x the minimal window: %s (%.2fx)\n", ratio(wall) <= 1.2 ? "met" : "missed",
                ratio(wall));
    return 0;
}
