// Two clerks' accounts on one data folder: the test makes two accounts and a group for them (it needs
// root, as CI runs; elsewhere it is skipped), and runs each save in a child process that has dropped to
// one account, with its own umask. Both accounts save, load and merge through the program folder's link
// whatever their umasks, in a folder given to their group with and without the setgid bit; the files
// are the folder's group's and writable by it. What one account plants in the folder (a link to the
// other's file, a dangling link, a FIFO, a link in place of the lock, garbage over the counts file)
// makes the other account's saves and loads, and root's, touch nothing outside the folder and hang on
// nothing.
#include "tests/db/SaveContents.h"

#include "vcl/rtl/SaveFile.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>

#include <sys/types.h>

namespace fs = std::filesystem;

namespace {

const TDateTime Jan5 = EncodeDate(2026, 1, 5);

// Runs a program to its end; its exit status (-1: not run).
int RunOnce(std::vector<String> args) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        std::vector<char*> argv;
        for (String& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same for the account tools, tried again while another program holds the account files (their
// status 1 or 10: "cannot update the password (group) file").
int RunProgram(const std::vector<String>& args) {
    int status = -1;
    for (int attempt = 0; attempt < 50; ++attempt) {
        status = RunOnce(args);
        if (status != 1 && status != 10) break;
        ::usleep(200000);
    }
    return status;
}

// An account made for the test and removed afterwards.
struct TAccount {
    String Name;
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// The rows of the file as "service|clients", sorted (read as root).
std::set<String> FileRows(const String& path) {
    TEfetivos reader("cdsLeitor");
    reader.Cds->LoadFromFile(path);
    std::set<String> rows;
    for (reader.Cds->First(); !reader.Cds->Eof(); reader.Cds->Next())
        rows.insert(reader.F("CDSERVFILI")->AsString() + "|" + reader.F("QTCLIEEFET")->AsString());
    return rows;
}

class TwoAccounts : public ::testing::Test {
protected:
    TTempDir Dir;
    TAccount Ana, Bob;
    String Group;
    gid_t GroupId = 0;
    String Data = Dir.File("dados");  // the data folder, given to the group
    String Program = Dir.File("programa");  // the program folder, root's, with the link into Data
    String Link = Program + "/EFETIVOS.cds";
    String Counts = Data + "/EFETIVOS.cds";
    String Lock = Data + "/.EFETIVOS.cds.lock";

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "two accounts are made only by root (as CI runs the tests)";
        const String stem = "efvsf" + std::to_string(::getpid());
        Group = stem + "g";
        ASSERT_EQ(RunProgram({"groupadd", "--system", Group}), 0) << "groupadd " << Group;
        const group* g = ::getgrnam(Group.c_str());
        ASSERT_NE(g, nullptr);
        GroupId = g->gr_gid;
        for (TAccount* account : {&Ana, &Bob}) {
            account->Name = stem + (account == &Ana ? "a" : "b");
            ASSERT_EQ(RunProgram({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", "--groups",
                                  Group, account->Name}),
                      0)
                << "useradd " << account->Name;
            const passwd* pw = ::getpwnam(account->Name.c_str());
            ASSERT_NE(pw, nullptr);
            account->Uid = pw->pw_uid;
            account->Gid = pw->pw_gid;
            ASSERT_NE(account->Gid, GroupId);
        }
        ::chmod(Dir.Path().c_str(), 0755);
        fs::create_directory(Program);
        fs::create_symlink("../dados/EFETIVOS.cds", Link);
        MakeDataFolder(02770);
    }

    void TearDown() override {
        for (TAccount* account : {&Ana, &Bob})
            if (!account->Name.empty()) RunProgram({"userdel", account->Name});
        if (!Group.empty()) RunProgram({"groupdel", Group});
    }

    void MakeDataFolder(mode_t mode) {
        fs::remove_all(Data);
        fs::create_directory(Data);
        ASSERT_EQ(::chown(Data.c_str(), 0, GroupId), 0);
        ASSERT_EQ(::chmod(Data.c_str(), mode), 0);
    }

    // Runs `work` in a child process as `account` (its group and the test's group, `mask` as umask); the
    // text that `work` returns ("ok", or what went wrong), or what became of the child.
    String As(const TAccount& account, mode_t mask, const std::function<String()>& work, int timeoutMs = 20000) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return "pipe";
        const pid_t pid = ::fork();
        if (pid < 0) return "fork";
        if (pid == 0) {
            ::close(out[0]);
            String result;
            const gid_t groups[] = {GroupId};
            if (::setgroups(1, groups) != 0 || ::setresgid(account.Gid, account.Gid, account.Gid) != 0 ||
                ::setresuid(account.Uid, account.Uid, account.Uid) != 0) {
                result = "could not become " + account.Name;
            } else {
                ::umask(mask);
                try {
                    result = work();
                } catch (const Exception& e) {
                    result = e.Message();
                } catch (const std::exception& e) {
                    result = e.what();
                }
            }
            (void)!::write(out[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(out[1]);
        String result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool timedOut = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                timedOut = true;
                break;
            }
            char chunk[4096];
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0) break;
            result.append(chunk, static_cast<size_t>(n));
        }
        ::close(out[0]);
        if (timedOut) ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (timedOut) return "no answer after " + std::to_string(timeoutMs) + " ms";
        if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
        return result;
    }

    // A host's post of one row on the file through `path`, as the screen does it: the file loaded when
    // there, the row posted and the whole file saved.
    static String Post(const String& path, const String& service, double clients) {
        TEfetivos e;
        e.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
        if (FileExists(path))
            e.Cds->LoadFromFile(path);
        else
            e.Cds->CreateDataSet();
        e.Row("001", Jan5, service, "Servico " + service, clients);
        e.Cds->SaveToFile(path);
        return "ok";
    }

    static struct stat StatOf(const String& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    }
};

TEST_F(TwoAccounts, BothSaveWhateverTheirUmaskAndTheFilesAreTheFoldersGroups) {
    const struct {
        const char* Name;
        mode_t Folder, Mask;
    } cases[] = {
        {"setgid folder, umask 022", 02770, 022},
        {"setgid folder, umask 077", 02770, 077},
        {"folder without setgid, umask 022", 0770, 022},
        {"folder without setgid, umask 077", 0770, 077},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeDataFolder(c.Folder);
        EXPECT_EQ(As(Ana, c.Mask, [&] { return Post(Link, "00001", 1); }), "ok");
        EXPECT_EQ(As(Bob, c.Mask, [&] { return Post(Link, "00002", 2); }), "ok");
        EXPECT_EQ(As(Ana, c.Mask, [&] { return Post(Link, "00003", 3); }), "ok");
        EXPECT_EQ(As(Bob, c.Mask, [&] { return Post(Link, "00004", 4); }), "ok");
        EXPECT_EQ(FileRows(Counts), (std::set<String>{"00001|1", "00002|2", "00003|3", "00004|4"}));
        EXPECT_TRUE(fs::is_symlink(Link));
        for (const String& file : {Counts, Lock}) {
            SCOPED_TRACE(file);
            const struct stat st = StatOf(file);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0660u);
            EXPECT_EQ(st.st_gid, GroupId);
        }
        std::set<String> names;
        for (const auto& entry : fs::directory_iterator(Data)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<String>{".EFETIVOS.cds.lock", "EFETIVOS.cds"}));
    }
}

TEST_F(TwoAccounts, FilesThatAnEarlierSaveLeftNarrowAreWidenedForTheGroupByTheirOwnersNextSave) {
    // Left so by a save of an earlier version under umask 077: the owner's only.
    EXPECT_EQ(As(Ana, 077, [&] { return Post(Link, "00001", 1); }), "ok");
    ASSERT_EQ(::chmod(Counts.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(Lock.c_str(), 0600), 0);
    EXPECT_EQ(As(Bob, 022, [&] { return Post(Link, "00002", 2); }),
              "Não foi possível ler '" + Link + "': permissão negada");
    // A lock that refuses is named itself, not the link that the save went through.
    ASSERT_EQ(::chmod(Counts.c_str(), 0660), 0);
    EXPECT_EQ(As(Bob, 022, [&] { return Post(Link, "00002", 2); }),
              "Não foi possível gravar '" + Lock + "': permissão negada");
    // Ana's next save mends both; then Bob saves.
    ASSERT_EQ(::chmod(Counts.c_str(), 0600), 0);
    EXPECT_EQ(As(Ana, 077, [&] { return Post(Link, "00003", 3); }), "ok");
    EXPECT_EQ(StatOf(Counts).st_mode & 0777, 0660u);
    EXPECT_EQ(StatOf(Lock).st_mode & 0777, 0660u);
    EXPECT_EQ(As(Bob, 022, [&] { return Post(Link, "00002", 2); }), "ok");
    EXPECT_EQ(FileRows(Counts), (std::set<String>{"00001|1", "00002|2", "00003|3"}));
}

// The rows of a fresh post as a host that does not load first (the screen posts when the file was not
// there at its load): the save alone meets what is in the folder.
String SaveOnly(const String& path) {
    TEfetivos e;
    e.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    e.Cds->CreateDataSet();
    e.Row("001", Jan5, "00009", "Servico 00009", 9);
    e.Cds->SaveToFile(path);
    return "ok";
}

String LoadOnly(const String& path) {
    TEfetivos e;
    e.Cds->LoadFromFile(path);
    return "loaded " + std::to_string(e.Cds->RecordCount());
}

TEST_F(TwoAccounts, WhatOneAccountPlantsInTheFolderMakesNoSaveOfAnotherReachOutOfIt) {
    // Ana's own folder and file, outside the data folder.
    const String home = Dir.File("ana"), notes = home + "/notas.txt", missing = home + "/novo.txt";
    const String nologin = Dir.File("nologin");
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), Ana.Uid, Ana.Gid), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
    auto homeNames = [&] {
        std::set<String> names;
        for (const auto& entry : fs::directory_iterator(home)) names.insert(entry.path().filename().string());
        return names;
    };
    const String foreignLink = "o link simbólico '" + Counts + "' pertence a outro usuário";
    const struct {
        const char* Name;
        std::function<String()> Plant;  // run as Bob, after the counts file is saved by Ana
        String LoadRefusal, SaveRefusal;  // a part of each message
    } cases[] = {
        {"a link to Ana's file",
         [&] {
             ::rename(Counts.c_str(), (Data + "/x").c_str());
             return ::symlink(notes.c_str(), Counts.c_str()) == 0 ? "ok" : "symlink";
         },
         foreignLink, foreignLink},
        {"a dangling link out of the folder",
         [&] {
             ::rename(Counts.c_str(), (Data + "/x").c_str());
             return ::symlink(missing.c_str(), Counts.c_str()) == 0 ? "ok" : "symlink";
         },
         foreignLink, foreignLink},
        {"a FIFO",
         [&] {
             ::rename(Counts.c_str(), (Data + "/x").c_str());
             return ::mkfifo(Counts.c_str(), 0666) == 0 && ::chmod(Counts.c_str(), 0666) == 0 ? "ok" : "mkfifo";
         },
         "não é um arquivo comum", "'" + Counts + "' não é um arquivo comum, e nada foi gravado nele"},
        {"a dangling link in place of the lock",
         [&] {
             ::unlink(Lock.c_str());
             return ::symlink(nologin.c_str(), Lock.c_str()) == 0 ? "ok" : "symlink";
         },
         "", "Não foi possível gravar '" + Lock + "': é um link simbólico, e não foi seguido"},
        {"a FIFO in place of the lock",
         [&] {
             ::unlink(Lock.c_str());
             return ::mkfifo(Lock.c_str(), 0666) == 0 && ::chmod(Lock.c_str(), 0666) == 0 ? "ok" : "mkfifo";
         },
         "", "'" + Lock + "' não é um arquivo comum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeDataFolder(02770);
        { std::ofstream(notes, std::ios::trunc) << "notas da Ana"; }
        ASSERT_EQ(::chown(notes.c_str(), Ana.Uid, Ana.Gid), 0);
        ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
        EXPECT_EQ(As(Ana, 022, [&] { return Post(Link, "00001", 1); }), "ok");
        ASSERT_EQ(As(Bob, 022, c.Plant), "ok");

        // Ana, and a host run as root, load and save through the program folder's link.
        for (const bool asRoot : {false, true}) {
            SCOPED_TRACE(asRoot ? "root" : "Ana");
            auto as = [&](const std::function<String()>& work) {
                return asRoot ? As(TAccount{"root", 0, 0}, 022, work, 10000) : As(Ana, 022, work, 10000);
            };
            const String loaded = as([&] { return LoadOnly(Link); });
            if (c.LoadRefusal.empty()) {
                EXPECT_EQ(loaded, "loaded 1");
            } else {
                EXPECT_NE(loaded.find("Não foi possível ler '" + Link + "': "), String::npos) << loaded;
                EXPECT_NE(loaded.find(c.LoadRefusal), String::npos) << loaded;
            }
            for (const auto& save : {std::function<String()>([&] { return Post(Link, "00002", 2); }),
                                     std::function<String()>([&] { return SaveOnly(Link); })}) {
                const String saved = as(save);
                EXPECT_NE(saved.find(c.SaveRefusal), String::npos) << saved;
            }
            EXPECT_EQ(ReadBytes(notes), "notas da Ana");
            EXPECT_EQ(homeNames(), (std::set<String>{"notas.txt"}));
            EXPECT_FALSE(fs::exists(fs::symlink_status(nologin)));
            EXPECT_TRUE(fs::is_symlink(Link));
        }
    }
}

TEST_F(TwoAccounts, GarbageThatOneAccountMovesOverTheFileIsKeptAsideInTheFolderByTheOthersSave) {
    EXPECT_EQ(As(Ana, 022, [&] { return Post(Link, "00001", 1); }), "ok");
    EXPECT_EQ(As(Bob, 022,
                 [&] {
                     { std::ofstream(Data + "/lixo") << String(300, 'x'); }
                     return ::rename((Data + "/lixo").c_str(), Counts.c_str()) == 0 ? "ok" : "rename";
                 }),
              "ok");
    const String refused = As(Ana, 022, [&] { return LoadOnly(Link); });
    EXPECT_NE(refused.find(Link), String::npos) << refused;
    // The screen's way: the load refused, a post saves, and the garbage goes aside beside the file.
    EXPECT_EQ(As(Ana, 022,
                 [&] {
                     TEfetivos e;
                     e.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
                     e.Cds->CreateDataSet();
                     try {
                         e.Cds->LoadFromFile(Link);
                     } catch (const EDataPacketError&) {}
                     e.Row("001", Jan5, "00002", "Servico 00002", 2);
                     e.Cds->SaveToFile(Link);
                     return String("ok");
                 }),
              "ok");
    std::set<String> names;
    for (const auto& entry : fs::directory_iterator(Data)) names.insert(entry.path().filename().string());
    ASSERT_EQ(names.size(), 3u);
    for (const String& name : names) {
        if (name.rfind("EFETIVOS.cds.ilegivel-", 0) == 0) {
            EXPECT_EQ(ReadBytes(Data + "/" + name), String(300, 'x'));
        }
    }
    EXPECT_EQ(FileRows(Counts), (std::set<String>{"00002|2"}));
    EXPECT_EQ(StatOf(Counts).st_mode & 0777, 0660u);
}

TEST_F(TwoAccounts, ALinkInASharedFolderIsFollowedWhenItsOwnersOrTheFoldersOwners) {
    EXPECT_EQ(As(Ana, 022, [&] { return Post(Link, "00001", 1); }), "ok");
    ASSERT_EQ(::rename(Counts.c_str(), (Data + "/real.cds").c_str()), 0);
    // Ana's own link: followed by Ana, not by Bob.
    EXPECT_EQ(As(Ana, 022, [&] { return ::symlink("real.cds", Counts.c_str()) == 0 ? "ok" : "symlink"; }), "ok");
    EXPECT_EQ(As(Ana, 022, [&] { return Post(Link, "00002", 2); }), "ok");
    const String bob = As(Bob, 022, [&] { return Post(Link, "00003", 3); });
    EXPECT_NE(bob.find("o link simbólico '" + Counts + "' pertence a outro usuário"), String::npos) << bob;
    // The folder's owner's link: followed by both.
    ASSERT_EQ(::unlink(Counts.c_str()), 0);
    ASSERT_EQ(::symlink("real.cds", Counts.c_str()), 0);
    EXPECT_EQ(As(Bob, 022, [&] { return Post(Link, "00003", 3); }), "ok");
    EXPECT_TRUE(fs::is_symlink(Counts));
    EXPECT_EQ(FileRows(Data + "/real.cds"), (std::set<String>{"00001|1", "00002|2", "00003|3"}));
    // In a folder that only its owner may write, a link is its owner's or root's doing: root's link in
    // Ana's own folder is followed by Ana.
    const String home = Dir.File("ana");
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), Ana.Uid, Ana.Gid), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
    fs::create_symlink("../dados/EFETIVOS.cds", home + "/EFETIVOS.cds");
    EXPECT_EQ(As(Ana, 022, [&] { return Post(home + "/EFETIVOS.cds", "00004", 4); }), "ok");
    EXPECT_EQ(FileRows(Data + "/real.cds"), (std::set<String>{"00001|1", "00002|2", "00003|3", "00004|4"}));
}

}  // namespace
