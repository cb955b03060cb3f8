// The host's start-up, headless: the command line, where the settings come from, the database and the
// packages, each failure shown through a scripted dialogs seam; the log and its rotation; and the real
// program answering --help and --version without a display.
#include "host/app/startup/HostLog.h"
#include "host/app/startup/HostStartup.h"
#include "tests/support/FaultInjection.h"
#include "tests/support/ScriptedDialogs.h"

#include "vcl/controls/Forms.h"
#include "vcl/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

// A file that cannot be opened reads as an empty text, so a missing log and an empty one look the
// same to the callers. Tests that care whether the file is there ask QFile::exists instead.
String ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : String();
}

// Makes the parent folders first, and opening for writing alone empties an older file, so a test
// can rewrite the same path for each case. The ASSERT leaves this helper, not the test that called
// it: after a failed open the failure is recorded and the test goes on. QFile's destructor closes
// the file, so the text can be read on return.
void WriteFile(const QString& file, const char* text) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// An SQLite database holding the tables named (with the screen's columns), and no rows.
void MakeDatabase(const QString& file, const std::vector<const char*>& tables) {
    // The connection is named after the file, so it leaves Qt's default connection alone and two
    // databases made in one test do not replace each other's connection.
    const QString name = QStringLiteral("make-") + file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        for (const char* table : tables) {
            // Only the third column differs: NMSERVICO for SERVICO, DTRETIRADA for whatever other
            // name is given. A test that asks for a new table gets RETIRADA's columns unless a
            // case is added here.
            const String columns = String(table) == "SERVICO" ? "CDFILIAL TEXT, CDSERVFILI TEXT, NMSERVICO TEXT"
                                                              : "CDFILIAL TEXT, CDSERVFILI TEXT, DTRETIRADA TEXT";
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QString::fromStdString("CREATE TABLE " + String(table) + " (" + columns + ")")));
        }
        db.close();
    }
    // Must stay outside the block above: Qt wants no QSqlDatabase or QSqlQuery still using the
    // connection when it is removed, and both objects end with that block.
    QSqlDatabase::removeDatabase(name);
}

// A temporary folder holding the executable's folder, the current folder and both configuration
// folders, which XDG_CONFIG_HOME and XDG_CONFIG_DIRS name while the fixture lives.
class HostStartupTest : public ::testing::Test {
protected:
    // The folders are made before the environment points at them. A failed ASSERT here skips the
    // test body, while TearDown still runs and restores just what was saved so far. The process's
    // real current folder is not changed: tests hand ExeDir() and Cwd() to ReadSettings as plain
    // arguments.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        for (const char* d : {"exe", "cwd", "user", "system"}) ASSERT_TRUE(QDir(Dir.path()).mkpath(d));
        SaveEnv("XDG_CONFIG_HOME", Path("user"));
        SaveEnv("XDG_CONFIG_DIRS", Path("system"));
    }
    // A variable that did not exist before is removed, not set to an empty text, since the two can
    // mean different things to a reader. The loop runs from the oldest entry to the newest, so a
    // name should be saved once per test: a second save would put back the first test value.
    void TearDown() override {
        for (auto& [name, value] : Saved)
            if (value.has_value())
                qputenv(name.c_str(), QByteArray::fromStdString(*value));
            else
                qunsetenv(name.c_str());
    }

    // The old value is copied into Saved before qputenv runs, because the pointer that getenv
    // returns may not outlive a change to the environment.
    void SaveEnv(const String& name, const QString& value) {
        const char* old = std::getenv(name.c_str());
        Saved.emplace_back(name, old ? std::optional<String>(old) : std::nullopt);
        qputenv(name.c_str(), value.toUtf8());
    }
    QString Path(const QString& part) const { return Dir.path() + "/" + part; }
    String ExeDir() const { return Path("exe").toStdString(); }
    String Cwd() const { return Path("cwd").toStdString(); }
    // The folder comes from the build, through a macro. TheProgramAnswersWithoutADisplay starts
    // the mdihost program from the same place.
    static String Package(const char* name) { return String(HOST_TEST_PACKAGE_DIR) + "/" + name + ".bpl"; }

    QTemporaryDir Dir;
    std::vector<std::pair<String, std::optional<String>>> Saved;
};

// Stands in for the window's side of LoadPackages and notes the order of its calls. File names are
// copied, not the packages, so the lists can still be read after Finish has unloaded everything.
// OpenScreen reports success each time, so an error seen in a package test does not come from a
// refused opening here.
class TRecordedScreens : public THostScreens {
public:
    void AddScreen(const TLoadedPackage& package) override { Added.push_back(package.FileName()); }
    bool OpenScreen(const TLoadedPackage& package) override {
        Opened.push_back(package.FileName());
        return true;
    }
    std::vector<String> Added, Opened;
};

// ---- the command line --------------------------------------------------------------------------------

TEST(HostCommandLineTest, QtsOptionsAreLeftToQtAndTheHostsAreNormalised) {
    // Three shapes of Qt option are mixed in: -platform takes the next argument with it, -style
    // carries its value after '=', and -reverse has none. None of them reaches HostArguments.
    const THostCommandLine c = ParseHostCommandLine(
        {"-platform", "offscreen", "--open", "A.bpl", "-style=fusion", "--db-port=5432", "--open=B.bpl", "-reverse"});
    ASSERT_EQ(c.Action, THostCommandLine::caRun) << c.Text;
    EXPECT_TRUE(c.PlatformGiven);
    // The two-argument form "--open", "A.bpl" becomes the single "--open=A.bpl". The order is not
    // that of the command line: --db-port was given after the first --open and stands before it
    // here, while the two --open values keep their own order.
    EXPECT_EQ(c.HostArguments, (std::vector<String>{"--db-port=5432", "--open=A.bpl", "--open=B.bpl"}));
}

TEST(HostCommandLineTest, HelpVersionAndRefusals) {
    // Part need only occur somewhere in Text, so the wording around it may change. The third row
    // shows that a request for help wins over an odd value before it: the driver XYZ brings no
    // error when --help follows.
    const struct {
        std::vector<String> Args;
        THostCommandLine::TAction Action;
        String Part;
    } cases[] = {
        {{"--help"}, THostCommandLine::caHelp, "Uso: mdihost"},
        {{"-h"}, THostCommandLine::caHelp, "--settings ARQUIVO"},
        {{"--db-driver", "XYZ", "--help"}, THostCommandLine::caHelp, "Uso: mdihost"},
        {{"--version"}, THostCommandLine::caVersion, String("mdihost (Efetivos) ") + EFV_VERSION},
        {{"--nada"}, THostCommandLine::caError, "Opção desconhecida: '--nada'"},
        {{"-x"}, THostCommandLine::caError, "Opção desconhecida: '-x'"},
        {{"--db-port"}, THostCommandLine::caError, "A opção '--db-port' precisa de um valor"},
        {{"solto.bpl"}, THostCommandLine::caError, "Argumento inesperado: 'solto.bpl'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.front());
        const THostCommandLine r = ParseHostCommandLine(c.Args);
        EXPECT_EQ(r.Action, c.Action);
        EXPECT_TRUE(Contains(r.Text, c.Part)) << r.Text;
    }
}

// The raw bytes of argv, before Qt puts U+FFFD for a bad byte: refused naming the option they were for.
TEST(HostCommandLineTest, ArgumentsThatAreNoUtf8AreRefusedNamingTheirOption) {
    // Each row breaks UTF-8 in its own way: 0xff occurs nowhere in it, 0xc3 at the end lacks its
    // second byte, and 0xe3 before 'o' lacks its continuation bytes. A single dash is reported as
    // two, and Qt's own -platform is checked as well. An argument that belongs to no option is
    // named by its place, counted from 1: "--db-port", "1", then the bad one is argument 3. In new
    // rows, no hex digit may follow a \x escape directly, or it becomes part of it.
    const struct {
        std::vector<String> Args;
        String Part;
    } cases[] = {
        {{"--branch-code", "0\xff"}, "Código de filial inválido em --branch-code: o texto não está em UTF-8 válido"},
        {{"--branch-code=0\xff"}, "Código de filial inválido em --branch-code: o texto não está em UTF-8 válido"},
        {{"-branch-code", "\xc3"}, "Código de filial inválido em --branch-code"},
        {{"--open", "a.bpl", "--branch-name", "S\xe3o"}, "Valor inválido em --branch-name: o texto não está em UTF-8"},
        {{"-platform", "off\xffscreen"}, "Valor inválido em --platform"},
        {{"--db-port", "1", "solto\xff"}, "O argumento 3 da linha de comando não está em UTF-8 válido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Part);
        const THostCommandLine r = ParseHostCommandLine(c.Args);
        EXPECT_EQ(r.Action, THostCommandLine::caError);
        EXPECT_TRUE(Contains(r.Text, c.Part)) << r.Text;
        EXPECT_EQ(Utf8Encode(Utf8Decode(r.Text)), r.Text) << "the message itself is UTF-8";
    }
    // The counterpart of the refusals: accented values in valid UTF-8 pass, both as a separate
    // argument and after '='.
    EXPECT_EQ(ParseHostCommandLine({"--branch-code", "São 1", "--branch-name=Filial São João"}).Action,
              THostCommandLine::caRun);
}

// ---- the settings ------------------------------------------------------------------------------------

TEST_F(HostStartupTest, WithoutAnySettingsFileTheDefaultsHold) {
    // The scripted dialogs are not handed to startup, so they are built before the first call that
    // could show something. With both configuration folders empty, a settings file of the user
    // running the tests cannot change the defaults expected here.
    TScriptedDialogs dialogs;
    THostStartup startup;
    ASSERT_TRUE(startup.ReadSettings({}, ExeDir(), Cwd()));
    EXPECT_TRUE(startup.Settings().SettingsFiles.empty());
    EXPECT_EQ(startup.Settings().BranchCode, "001");
    EXPECT_EQ(startup.Settings().Driver, "QSQLITE");
    EXPECT_EQ(startup.Settings().DatabasePath(), ExeDir() + "/efetivos.db");
}

TEST_F(HostStartupTest, TheSettingsFilesAreReadInTheirOrderAndTheLastWins) {
    // Four places, and each file's Code tells which one had the last word. With all three usual
    // files present they are read system, user, beside, so BranchCode ends as EXE; without the one
    // beside the executable it ends as USR. The file named by --settings lies in every case's
    // current folder, yet counts only when named, and then the other three are not read at all.
    const QString beside = Path("exe/mdihost.ini"), user = Path("user/efetivos/mdihost.ini"),
                  system = Path("system/efetivos/mdihost.ini"), given = Path("cwd/outro.ini");
    WriteFile(given, "[Branch]\nCode=GIV\n");
    const struct {
        const char* What;
        std::vector<QString> Present;
        std::vector<String> Args;
        std::vector<QString> Read;
        String Code;
    } cases[] = {
        {"all three: beside the executable last", {beside, user, system}, {}, {system, user, beside}, "EXE"},
        {"the user's over the system's", {user, system}, {}, {system, user}, "USR"},
        {"the system's alone", {system}, {}, {system}, "SYS"},
        {"--settings, relative to the current folder, alone",
         {beside, user, system},
         {"--settings=outro.ini"},
         {given},
         "GIV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The fixture's folder lasts for the whole test, so the previous case's files have to go
        // first. Otherwise "the system's alone" would still find the file beside the executable
        // and give EXE.
        for (const QString& f : {beside, user, system}) QFile::remove(f);
        for (const QString& f : c.Present) {
            const char* text = f == beside ? "[Branch]\nCode=EXE\n"
                : f == user                ? "[Branch]\nCode=USR\n"
                                           : "[Branch]\nCode=SYS\n";
            WriteFile(f, text);
        }
        TScriptedDialogs dialogs;
        THostStartup startup;
        ASSERT_TRUE(startup.ReadSettings(c.Args, ExeDir(), Cwd()));
        std::vector<String> read;
        for (const QString& f : c.Read) read.push_back(f.toStdString());
        EXPECT_EQ(startup.Settings().SettingsFiles, read);
        EXPECT_EQ(startup.Settings().BranchCode, c.Code);
    }
}

TEST_F(HostStartupTest, UnknownKeysAreShownAsWarningsAndCounted) {
    // "Opitons" is "Options" with two letters swapped, close enough for the warning to suggest the
    // right key.
    WriteFile(Path("exe/mdihost.ini"), "[Database]\nOpitons=\"sslmode=verify-full\"\n");
    TScriptedDialogs dialogs;
    // Expectations are queued before the call that shows the dialog, and VerifyAllConsumed
    // afterwards catches a dialog that did not come. This one is a message, not an error:
    // ReadSettings still returns true, and the warning shows up in Problems().
    dialogs.ExpectMessage();
    THostStartup startup;
    EXPECT_TRUE(startup.ReadSettings({}, ExeDir(), Cwd()));
    dialogs.VerifyAllConsumed();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_TRUE(Contains(dialogs.Messages()[0], "'Opitons': você quis dizer 'Options'?")) << dialogs.Messages()[0];
    EXPECT_EQ(startup.Problems(), 1);
}

TEST_F(HostStartupTest, RefusedSettingsAreShownAndStopTheStartUp) {
    // The same wrong-driver refusal is tried from both sources; from the command line the text
    // also names the option, so the user knows where to correct it.
    const struct {
        const char* What;
        const char* Ini;
        std::vector<String> Args;
        String Part;
    } cases[] = {
        {"a password key", "[Database]\nPassword=segredo\n", {}, "guarda uma senha"},
        {"a wrong driver in the file", "[Database]\nDriver=ODBC\n", {}, "Driver de banco inválido"},
        {"a wrong driver on the command line", "", {"--db-driver=MYSQL"}, "Driver de banco inválido em --db-driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Every case overwrites the same file, so the settings refused in one case do not leak
        // into the next.
        WriteFile(Path("exe/mdihost.ini"), c.Ini);
        TScriptedDialogs dialogs;
        dialogs.ExpectErrorContaining(c.Part);
        THostStartup startup;
        EXPECT_FALSE(startup.ReadSettings(c.Args, ExeDir(), Cwd()));
        dialogs.VerifyAllConsumed();
    }
}

TEST_F(HostStartupTest, PathsOnTheCommandLineStartInTheCurrentFolder) {
    TScriptedDialogs dialogs;
    THostStartup startup;
    // Two package names are given on purpose, one with a folder and one without. The one with a
    // folder is taken from the current folder; the bare one is left for BesideExecutable to place
    // next to the program. That exception is for packages: the bare tela.png still lands in the
    // current folder.
    ASSERT_TRUE(startup.ReadSettings(
        {"--db-name=dados/efetivos.db", "--open=pacotes/P.bpl", "--open=PKG_EFV02600.bpl", "--screenshot=tela.png"},
        ExeDir(), Cwd()));
    const THostSettings& s = startup.Settings();
    EXPECT_EQ(s.DatabasePath(), Cwd() + "/dados/efetivos.db");
    ASSERT_EQ(s.Open.size(), 2u);
    EXPECT_EQ(s.BesideExecutable(s.Open[0]), Cwd() + "/pacotes/P.bpl");
    EXPECT_EQ(s.BesideExecutable(s.Open[1]), ExeDir() + "/PKG_EFV02600.bpl") << "a bare name is the program's own";
    EXPECT_EQ(s.Screenshot, Cwd() + "/tela.png");

    // The file's paths start beside the executable, and a PostgreSQL database is a name, no path.
    WriteFile(Path("exe/mdihost.ini"), "[Database]\nDatabase=local.db\n");
    // Reading again on the same startup replaces the earlier result: nothing of the first
    // --db-name is left, and the relative name from the file now resolves against ExeDir().
    ASSERT_TRUE(startup.ReadSettings({}, ExeDir(), Cwd()));
    EXPECT_EQ(startup.Settings().DatabasePath(), ExeDir() + "/local.db");
    // The file still says local.db, so this also shows the command line winning over the file.
    // With QPSQL the name comes back as given, with no folder put before it.
    ASSERT_TRUE(startup.ReadSettings({"--db-driver=QPSQL", "--db-name=efetivos"}, ExeDir(), Cwd()));
    EXPECT_EQ(startup.Settings().DatabasePath(), "efetivos");
}

// ---- the database ------------------------------------------------------------------------------------

TEST_F(HostStartupTest, ADatabaseThatCannotBeOpenedIsShownWithItsCauseAndTheStartUpGoesOn) {
    // A link whose target is itself: resolving it fails with too many levels of links, which gives
    // the "laco.db" case its cause.
    ASSERT_TRUE(QFile::link(Path("cwd/laco.db"), Path("cwd/laco.db")));
    ASSERT_TRUE(QDir(Path("cwd")).mkpath("pasta.db"));
    // Serves two cases: as a database without SERVICO, and as a plain file standing where
    // "sem-servico.db/x.db" needs a folder.
    MakeDatabase(Path("cwd/sem-servico.db"), {"RETIRADA"});
    // Each row pairs a way to fail with the part of the message that tells it from the others. The
    // PostgreSQL host is an absolute path, which libpq takes as the folder of a Unix socket, so
    // the case needs no network and no name lookup. Its expected text is just the general one, as
    // the driver's own words may vary.
    const struct {
        const char* What;
        std::vector<String> Args;
        String Part;
    } cases[] = {
        {"an SQLite file that does not exist", {"--db-name=nenhum.db"}, "não foi encontrado"},
        {"a link to itself", {"--db-name=laco.db"}, "não pode ser lido: há links simbólicos demais no caminho"},
        {"a folder on the way that is a file",
         {"--db-name=sem-servico.db/x.db"},
         "não pode ser lido: uma parte do caminho não é uma pasta"},
        {"a folder", {"--db-name=pasta.db"}, "'" + Cwd() + "/pasta.db' não é um arquivo"},
        {"a missing table, named", {"--db-name=sem-servico.db"}, "a tabela SERVICO não existe ou não pode ser lida"},
        {"a PostgreSQL server that is not there",
         {"--db-driver=QPSQL", "--db-host=" + Path("sem-servidor").toStdString(), "--db-name=efetivos"},
         "Não foi possível abrir o banco de dados"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TScriptedDialogs dialogs;
        dialogs.ExpectErrorContaining(c.Part);
        THostStartup startup;
        // The settings themselves are valid in every case; the trouble must appear in OpenDatabase
        // and not earlier.
        ASSERT_TRUE(startup.ReadSettings(c.Args, ExeDir(), Cwd()));
        EXPECT_FALSE(startup.OpenDatabase());
        dialogs.VerifyAllConsumed();
        // One failure counts as one problem, even though the database was both looked for and
        // opened in the same call.
        EXPECT_EQ(startup.Problems(), 1);
    }
}

TEST_F(HostStartupTest, AnSqliteDatabaseWithItsTablesOpensWithoutAWord) {
    // Both tables are there but hold no rows, so an empty result for branch 002 is no reason to
    // complain: the check is that the tables can be read, not that they have data.
    MakeDatabase(Path("cwd/efetivos.db"), {"RETIRADA", "SERVICO"});
    TScriptedDialogs dialogs;
    THostStartup startup;
    ASSERT_TRUE(startup.ReadSettings({"--db-name=efetivos.db", "--branch-code=002"}, ExeDir(), Cwd()));
    EXPECT_TRUE(startup.OpenDatabase());
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_EQ(startup.Problems(), 0);
}

// ---- the packages ------------------------------------------------------------------------------------

TEST_F(HostStartupTest, PackagesAreOfferedAndOpenedAndEachFailureIsShown) {
    // tpkg_good is named twice, here under Load and again by --open below, to show that the second
    // mention opens its screen without offering the package again.
    WriteFile(Path("exe/mdihost.ini"), ("[Packages]\nLoad=" + Package("tpkg_good")).c_str());
    TScriptedDialogs dialogs;
    // The dialogs must come in the order of the --open arguments. "./ausente.bpl" has a folder
    // part, so it is looked for in the current folder, and the message shows the path without the
    // "./".
    dialogs.ExpectErrorContaining("'" + Cwd() + "/ausente.bpl' não foi encontrado");
    dialogs.ExpectErrorContaining(Package("tpkg_damaged"));
    dialogs.ExpectErrorContaining("não tem tela a abrir");
    THostStartup startup;
    ASSERT_TRUE(startup.ReadSettings({"--open=./ausente.bpl", "--open=" + Package("tpkg_damaged"),
                                      "--open=" + Package("tpkg_noscreen"), "--open=" + Package("tpkg_good")},
                                     ExeDir(), Cwd()));
    TRecordedScreens screens;
    // The result counts failures, not packages: one missing, one damaged, one with no screen to
    // open. The last is still loaded and offered, which is why Added has two names and the
    // loader's Count() is 2, while Opened holds tpkg_good alone and OpenScreen was not called for
    // tpkg_noscreen.
    EXPECT_EQ(startup.LoadPackages(screens), 3);
    dialogs.VerifyAllConsumed();
    EXPECT_EQ(screens.Added, (std::vector<String>{Package("tpkg_good"), Package("tpkg_noscreen")}))
        << "a package loaded twice is offered once";
    EXPECT_EQ(screens.Opened, (std::vector<String>{Package("tpkg_good")}));
    EXPECT_EQ(startup.Loader().Count(), 2);
    startup.Finish();
    EXPECT_EQ(startup.Loader().Count(), 0);
}

TEST_F(HostStartupTest, TheDefaultPackageMissingBesideTheExecutableIsShown) {
    TScriptedDialogs dialogs;
    // No settings name a package, so the default one is looked for beside the executable, in a
    // folder this test leaves empty.
    dialogs.ExpectErrorContaining("'" + ExeDir() + "/PKG_EFV02600.bpl' não foi encontrado");
    THostStartup startup;
    ASSERT_TRUE(startup.ReadSettings({}, ExeDir(), Cwd()));
    TRecordedScreens screens;
    EXPECT_EQ(startup.LoadPackages(screens), 1);
    EXPECT_TRUE(screens.Added.empty());
}

TEST_F(HostStartupTest, TheAboutTextNamesTheVersionTheDatabaseThePackagesFilesTheSettingsAndTheLog) {
    // The target is not created, so the link leads nowhere. The text must name where a link points
    // without needing the file to be there.
    ASSERT_TRUE(QFile::link(Path("dados/TPKG.dat"), Path("exe/TPKG.dat")));
    // Set through SaveEnv so that TearDown takes it away again and later tests do not see it.
    SaveEnv("TPKG_DATA_FILE", Path("exe/TPKG.dat"));
    WriteFile(Path("system/efetivos/mdihost.ini"), "[Branch]\nName=Filial Sul\n");
    WriteFile(Path("exe/mdihost.ini"), ("[Packages]\nLoad=" + Package("tpkg_good") + "\n").c_str());
    TScriptedDialogs dialogs;
    THostStartup startup;
    ASSERT_TRUE(startup.ReadSettings({"--db-name=demo.db"}, ExeDir(), Cwd()));
    // Taken before LoadPackages as the baseline: a line about TPKG.dat may come from a loaded
    // package and from nowhere else. The same call after loading must have it.
    String text = startup.AboutText("/var/log/x.log");
    EXPECT_FALSE(Contains(text, "TPKG.dat")) << "no package loaded, no package's file: " << text;
    TRecordedScreens screens;
    ASSERT_EQ(startup.LoadPackages(screens), 0);
    text = startup.AboutText("/var/log/x.log");
    EXPECT_TRUE(Contains(text, String("Versão ") + EFV_VERSION + "\n")) << text;
    EXPECT_TRUE(Contains(text, "Banco de dados: SQLite " + Cwd() + "/demo.db\n")) << text;
    EXPECT_TRUE(Contains(
        text, "Dados do pacote de teste: " + ExeDir() + "/TPKG.dat -> " + Path("dados/TPKG.dat").toStdString() + "\n"))
        << "the package names its file, and where its link leads: " << text;
    EXPECT_TRUE(Contains(text,
                         "Configuração: " + Path("system/efetivos/mdihost.ini").toStdString() +
                             "\nConfiguração: " + ExeDir() + "/mdihost.ini\n"))
        << "every file read, in order: " << text;
    EXPECT_TRUE(Contains(text, "Registro: /var/log/x.log")) << text;

    // With both files gone, the second reading finds none, and the text must list the places
    // searched instead, ending with the one beside the executable.
    for (const QString& f : {Path("system/efetivos/mdihost.ini"), Path("exe/mdihost.ini")}) QFile::remove(f);
    ASSERT_TRUE(startup.ReadSettings(
        {"--db-driver=QPSQL", "--db-name=efetivos", "--db-host=db.lan", "--db-port=5433", "--db-user=caixa"}, ExeDir(),
        Cwd()));
    text = startup.AboutText("");
    EXPECT_TRUE(Contains(text, "Banco de dados: PostgreSQL efetivos em db.lan:5433, usuário caixa\n")) << text;
    EXPECT_TRUE(Contains(text, "Configuração: nenhum arquivo (valores padrão; procurados: ")) << text;
    EXPECT_TRUE(Contains(text, ExeDir() + "/mdihost.ini)")) << text;
    EXPECT_TRUE(Contains(text, "Registro: (somente a saída de erros)")) << text;
}

// ---- the log -----------------------------------------------------------------------------------------

TEST_F(HostStartupTest, AnErrorShownInADialogIsLoggedWithTimeAndCause) {
    const QString file = Path("state/efetivos/mdihost.log");
    // The log has to outlive the TLoggingDialogs that writes to it, and so do the scripted dialogs
    // behind it, hence the order of the declarations.
    THostLog log(file.toStdString(), THostLog::DefaultMaxBytes, false);
    TScriptedDialogs shown;
    shown.ExpectErrorContaining("Driver de banco inválido");
    shown.ExpectErrorContaining("Não foi possível gravar o arquivo");
    TLoggingDialogs logging(log, &shown);
    // Errors now go from startup through Application to logging, which writes the line and passes
    // the dialog on to shown. SetDialogs returns the former object, which is put back before
    // logging goes out of scope, or Application would keep a dangling pointer.
    TDialogs* before = Application->SetDialogs(&logging);
    THostStartup startup;
    EXPECT_FALSE(startup.ReadSettings({"--db-driver=ODBC"}, ExeDir(), Cwd()));
    // Text and detail arrive separately and end up in one log line as "text (detail)", so two
    // errors make exactly two lines.
    Application->Dialogs().ErrorWithDetail("Não foi possível gravar o arquivo", "disco cheio");
    Application->SetDialogs(before);
    shown.VerifyAllConsumed();

    const String text = ReadAll(file);
    const QStringList lines = QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << text;
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d mdihost: erro: "));
    for (const QString& l : lines) EXPECT_TRUE(stamp.match(l).hasMatch()) << l.toStdString();
    EXPECT_TRUE(lines[0].contains("Driver de banco inválido em --db-driver: 'ODBC'")) << text;
    EXPECT_TRUE(lines[1].contains("Não foi possível gravar o arquivo (disco cheio)")) << text;
}

TEST_F(HostStartupTest, WithoutADisplayTheLogIsAllThereIsAndNobodyIsAsked) {
    const QString file = Path("mdihost.log");
    THostLog log(file.toStdString(), THostLog::DefaultMaxBytes, false);
    // With no dialogs behind it, each question gets the answer that changes nothing: Confirm says
    // no, Question cancels, and Pick returns -1, which is no index. The question's text is logged
    // all the same, so the log shows what went unanswered.
    TLoggingDialogs logging(log, nullptr);
    logging.Error("O pacote não foi encontrado");
    logging.Message("O arquivo ilegível foi guardado como EFETIVOS.cds.ilegivel-20260108-101500");
    EXPECT_FALSE(logging.Confirm("Confirma exclusão?"));
    EXPECT_EQ(logging.Question("Gravar as alterações pendentes?"), qaCancel);
    EXPECT_EQ(logging.Pick(TPickList{"Serviços", {}, {}, {{"1"}}, 0}), -1);
    const String text = ReadAll(file);
    EXPECT_TRUE(Contains(text, "erro: O pacote não foi encontrado")) << text;
    EXPECT_TRUE(Contains(text, "aviso: O arquivo ilegível foi guardado como EFETIVOS.cds.ilegivel-20260108-101500"))
        << text;
    EXPECT_TRUE(Contains(text, "Confirma exclusão?")) << text;
}

TEST_F(HostStartupTest, TheLogIsRotatedBeforeItGrowsPastItsSize) {
    const QString file = Path("log/mdihost.log");
    // A line takes 98 bytes: 29 for the time and "mdihost: ", 8 for "linha 0 ", 60 for the x's and
    // 1 for the line end. Two make 196, within the 200; a third would make 294, so the file is
    // moved before that line is written, not after.
    THostLog log(file.toStdString(), 200, false);
    for (int i = 0; i < 3; ++i) log.Write("linha " + std::to_string(i) + " " + String(60, 'x'));
    // Each line is some 100 bytes: two fit, the third moves them aside.
    EXPECT_TRUE(Contains(ReadAll(file), "linha 2"));
    EXPECT_FALSE(Contains(ReadAll(file), "linha 1"));
    EXPECT_TRUE(Contains(ReadAll(file + ".1"), "linha 0"));
    EXPECT_TRUE(Contains(ReadAll(file + ".1"), "linha 1"));
    for (int i = 3; i < 5; ++i) log.Write("linha " + std::to_string(i) + " " + String(60, 'x'));
    EXPECT_TRUE(Contains(ReadAll(file), "linha 4"));
    EXPECT_TRUE(Contains(ReadAll(file + ".1"), "linha 2")) << "one older file is kept, no more";
    EXPECT_FALSE(Contains(ReadAll(file + ".1"), "linha 0"));
    EXPECT_FALSE(QFile::exists(file + ".2"));
}

// The notices that a log writes: the stream it was given, read back.
String NoticesOf(std::FILE* notices) {
    std::fflush(notices);
    std::rewind(notices);
    String text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, notices)) > 0;) text.append(buf, n);
    return text;
}

// Counts line ends, so a last line without one would not be counted.
size_t LineCount(const String& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A log that cannot write its file says so once, with the file and the cause, and goes on.
TEST_F(HostStartupTest, TheLogSaysOnceWhenItCannotWriteItsFile) {
    WriteFile(Path("arquivo"), "x");
    // /dev/full is a Linux device that refuses each write for lack of space, so no real disk has
    // to be filled. In the other case "arquivo" is a plain file, and the log's folder cannot be
    // made below it.
    const struct {
        const char* What;
        String File;
        String Cause;
    } cases[] = {
        {"a full disk", "/dev/full", "não há espaço livre no disco"},
        {"a folder that cannot be made", Path("arquivo/efetivos/mdihost.log").toStdString(),
         "uma parte do caminho não é uma pasta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::FILE* notices = std::tmpfile();
        ASSERT_NE(notices, nullptr);
        {
            // The block ends the log before its stream is read and closed. Three failed writes
            // must leave a single notice, so a full disk does not flood the error output.
            THostLog log(c.File, THostLog::DefaultMaxBytes, false, notices);
            for (int i = 0; i < 3; ++i) log.Write("erro: linha " + std::to_string(i));
        }
        const String text = NoticesOf(notices);
        std::fclose(notices);
        EXPECT_EQ(LineCount(text), 1u) << text;
        EXPECT_TRUE(Contains(text, "não foi possível gravar o registro '" + c.File + "' (" + c.Cause + ")")) << text;
    }
    // A log that writes tells nothing.
    std::FILE* notices = std::tmpfile();
    THostLog log(Path("bom/mdihost.log").toStdString(), THostLog::DefaultMaxBytes, false, notices);
    log.Write("erro: linha");
    EXPECT_EQ(NoticesOf(notices), "");
    std::fclose(notices);
}

// A folder that refuses the move to mdihost.log.1: the old lines go, so the file keeps its limit.
TEST_F(HostStartupTest, ALogThatCannotBeMovedAsideKeepsItsLimit) {
    // The name is just a label: the folder stays writable, and the refusal comes from the fault
    // armed below. Real permissions would not stop a test run as root.
    const QString file = Path("somente-leitura/mdihost.log");
    std::FILE* notices = std::tmpfile();
    ASSERT_NE(notices, nullptr);
    THostLog log(file.toStdString(), 300, false, notices);
    log.Write("linha inicial");
    {
        // Makes rename under this folder fail with EACCES until the block ends. The first line
        // takes 43 bytes and the next two 98 each, 239 in all, so the move is first tried at the
        // third long line, which would reach 337.
        const TFaultArm arm = TFaultArm::Call(Path("somente-leitura").toStdString(), "rename", EACCES);
        for (int i = 0; i < 20; ++i) {
            log.Write("linha " + std::to_string(i) + " " + String(60, 'x'));
            ASSERT_LE(QFileInfo(file).size(), 300) << "after line " << i;
        }
        // Proves that the failing rename was really met; without it the test could pass with no
        // rotation ever tried.
        EXPECT_GT(arm.Calls(), 0);
    }
    EXPECT_TRUE(Contains(ReadAll(file), "linha 19"));
    EXPECT_FALSE(QFile::exists(file + ".1"));
    const String text = NoticesOf(notices);
    std::fclose(notices);
    // The move was refused again and again over twenty lines, yet it is told once, like a failed
    // write.
    EXPECT_EQ(LineCount(text), 1u) << text;
    EXPECT_TRUE(Contains(text, "não foi possível renovar o registro '" + file.toStdString() + "' (permissão negada)"))
        << text;
    // Once the folder takes the move again, the rotation is as before.
    for (int i = 0; i < 4; ++i) log.Write("depois " + std::to_string(i) + " " + String(60, 'y'));
    EXPECT_TRUE(QFile::exists(file + ".1"));
}

// A text of megabytes (a setting's value) writes a bounded line, cut where a character starts.
TEST_F(HostStartupTest, ALogLineIsBounded) {
    const QString file = Path("log/mdihost.log");
    THostLog log(file.toStdString(), THostLog::DefaultMaxBytes, false);
    String text = "erro: ";
    // "ç" takes two bytes, so the text is about two million bytes long, and a cut at a fixed byte
    // count could fall inside a character.
    for (int i = 0; i < 1000000; ++i) text += "ç";
    log.Write(text);
    const String written = ReadAll(file);
    // The 100 bytes of slack are for what stands around the cut text: the time in front and the
    // note of omitted bytes behind.
    EXPECT_LE(written.size(), THostLog::MaxLineBytes + 100);
    EXPECT_TRUE(Contains(written, "bytes omitidos)\n")) << written.substr(written.size() - 100);
    EXPECT_EQ(Utf8Encode(Utf8Decode(written)), written) << "the cut keeps the line UTF-8";
    EXPECT_EQ(LineCount(written), 1u);
}

// ---- the program ---------------------------------------------------------------------------------------

// The real host, with no display and no platform named: what needs no window answers, a refused option
// is logged into the user's state folder.
TEST_F(HostStartupTest, TheProgramAnswersWithoutADisplay) {
    // The exit codes tell the outcomes apart: 0 for an answer, 2 for a refused command line, 1
    // when the arguments are fine but no window can be opened.
    const struct {
        QStringList Args;
        int Code;
        String Out;
        String Logged;
    } cases[] = {
        {{"--help"}, 0, "Uso: mdihost", ""},
        {{"--version"}, 0, String("mdihost (Efetivos) ") + EFV_VERSION, ""},
        {{"--db-port"}, 2, "", "erro: A opção '--db-port' precisa de um valor"},
        {{"--nada"}, 2, "", "erro: Opção desconhecida: '--nada'"},
        // Not Qt's abort: a Portuguese line, and exit 1.
        {{"--branch-code", "002"},
         1,
         "",
         "erro: Não foi possível abrir a janela do programa: não há uma tela disponível"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        // The log's path is the same for every case, so an earlier case's error would otherwise be
        // found in this one.
        QFile::remove(Path("state/efetivos/mdihost.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, since test machines often set it to offscreen, and then the
        // last case would get its window. The XDG configuration folders set by the fixture are
        // inherited, so the program reads no settings of the real user.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
        env.insert("XDG_STATE_HOME", Path("state"));
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(QString(HOST_TEST_PACKAGE_DIR) + "/mdihost", c.Args);
        ASSERT_TRUE(host.waitForFinished(60000));
        const String out = host.readAllStandardOutput().toStdString();
        const String err = host.readAllStandardError().toStdString();
        // Checked apart from the code, because an abort ends as a crash and the exit code then
        // means nothing.
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(host.exitCode(), c.Code) << err;
        EXPECT_TRUE(Contains(out, c.Out)) << out;
        const String logged = ReadAll(Path("state/efetivos/mdihost.log"));
        // Asking for help or the version must leave the log without a line. A refusal must be in
        // both places, the log and the error output, so it can be seen from a terminal as well.
        if (c.Logged.empty()) {
            EXPECT_EQ(logged, "");
        } else {
            EXPECT_TRUE(Contains(logged, c.Logged)) << logged;
            EXPECT_TRUE(Contains(err, c.Logged)) << err;
        }
    }
}

}  // namespace
