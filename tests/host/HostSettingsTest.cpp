// The host's settings: the file beside the executable, the command line over it, the defaults and
// what is refused.
#include "host/app/HostSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Each test gets a temporary folder that stands in for the executable's folder and also holds the
// user's and the system's configuration folders. A test writes ini files there, then calls
// ReadHostSettings itself to look at the result, or ErrorOf to look at the refusal. The
// configuration folders are passed through environment variables, which belong to the whole
// process, so SetUp saves them and TearDown puts them back.
class HostSettingsTest : public ::testing::Test {
protected:
    // The configuration folders of the user and of the system are folders of the test's own, so that
    // files of the machine take no part.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Saved before the first qputenv. The value is copied into a std::string because the
        // pointer from getenv may not outlive a change of the environment. An unset variable is
        // kept as nullopt, which tells it from one that was set to an empty text.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const char* old = std::getenv(name);
            Saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        qputenv("XDG_CONFIG_HOME", (Dir.path() + "/user").toUtf8());
        // The list is separated by colons and its first folder weighs most, so system1 wins over
        // system2. None of these folders is created here; a test that wants a file in one makes it
        // with WriteFile.
        qputenv("XDG_CONFIG_DIRS", (Dir.path() + "/system1:" + Dir.path() + "/system2").toUtf8());
    }
    // A variable that was unset before must be removed again: setting it to an empty text would
    // leave a different environment. If SetUp stopped at its first check, Saved is empty and
    // nothing is touched.
    void TearDown() override {
        for (auto& [name, value] : Saved)
            if (value)
                qputenv(name.c_str(), QByteArray::fromStdString(*value));
            else
                qunsetenv(name.c_str());
    }

    String ExeDir() const { return Dir.path().toStdString(); }

    // The name is taken inside the executable's folder. WriteOnly alone truncates, so a second
    // call in one test replaces the file. The text ends at its first NUL, so a NUL in a value has
    // to be written as an ini escape. A failed ASSERT leaves only this helper, and the test goes
    // on.
    void WriteIni(const char* text, const char* name = "mdihost.ini") {
        QFile f(Dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Returns the text of the refusal, or "" when the settings were accepted; the settings read
    // are dropped, so a test that needs them reads again. Only ESettingsError is caught: another
    // exception leaves the function and fails the test.
    String ErrorOf(const std::vector<String>& args) {
        try {
            ReadHostSettings(args, ExeDir());
        } catch (const ESettingsError& e) {
            return e.Message();
        }
        return "";
    }

    QTemporaryDir Dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

// An empty part is found in every text, so a check with "" would prove nothing; expected parts
// must not be empty.
bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

}  // namespace

TEST_F(HostSettingsTest, DefaultsWithoutFileOrOptions) {
    const THostSettings s = ReadHostSettings({}, ExeDir());
    EXPECT_EQ(s.BranchCode, "001");
    EXPECT_EQ(s.BranchName, "Filial Centro");
    EXPECT_EQ(s.Driver, "QSQLITE");
    EXPECT_EQ(s.DatabasePath(), ExeDir() + "/efetivos.db") << "the database lies beside the executable";
    EXPECT_EQ(s.Port, 0);
    EXPECT_EQ(s.Timeout, 5);
    EXPECT_EQ(s.CountsStore, "file");
    EXPECT_EQ(s.Packages, std::vector<String>{"PKG_EFV02600.bpl"});
    EXPECT_TRUE(s.Open.empty());
    EXPECT_TRUE(s.Screenshot.empty());
    // SettingsFiles names the files that were read, none here, while SettingsPlaces below names
    // the places looked at even when they hold no file.
    EXPECT_TRUE(s.SettingsFiles.empty());
    EXPECT_TRUE(s.Warnings.empty());
    EXPECT_EQ(
        s.SettingsPlaces,
        (std::vector<String>{ExeDir() + "/system2/efetivos/mdihost.ini", ExeDir() + "/system1/efetivos/mdihost.ini",
                             ExeDir() + "/user/efetivos/mdihost.ini", ExeDir() + "/mdihost.ini"}))
        << "the system's folders from the least weighty, the user's, then the executable's";
}

TEST_F(HostSettingsTest, TheFileBesideTheExecutableAndTheCommandLineOverIt) {
    WriteIni(
        "[Branch]\nCode=002\nName=Filial Norte\n"
        "[Database]\nDriver=QPSQL\nDatabase=efetivos\nHost=/tmp/sock\nPort=5433\nUser=efv\nTimeout=9\n"
        "[Counts]\nStore=database\n[Packages]\nLoad=A.bpl, B.bpl\n");
    THostSettings s = ReadHostSettings({}, ExeDir());
    EXPECT_EQ(s.Timeout, 9);
    EXPECT_EQ(s.CountsStore, "database");
    EXPECT_EQ(ReadHostSettings({"--counts-store=file"}, ExeDir()).CountsStore, "file") << "the option wins";
    // The file still says Timeout=9, so an explicit 0 has to count as a given value and not as
    // "option absent".
    EXPECT_EQ(ReadHostSettings({"--db-timeout=0"}, ExeDir()).Timeout, 0) << "the option wins; 0 is no bound";

    EXPECT_EQ(s.BranchCode, "002");
    EXPECT_EQ(s.BranchName, "Filial Norte");
    EXPECT_EQ(s.Driver, "QPSQL");
    // What DatabasePath returns depends on the driver: with QPSQL the name comes back as written,
    // with QSQLITE a relative name is put under the executable's folder.
    EXPECT_EQ(s.DatabasePath(), "efetivos") << "a PostgreSQL database name is no path";
    EXPECT_EQ(s.Host, "/tmp/sock");
    EXPECT_EQ(s.Port, 5433);
    EXPECT_EQ(s.User, "efv");
    EXPECT_EQ(s.Packages, (std::vector<String>{"A.bpl", "B.bpl"}));

    // Both ways of giving a value are mixed here, "--option value" and "--option=value". The
    // driver name is accepted in lower case and stored as QSQLITE, which also turns the database
    // name back into a path. Port 0 must replace the file's 5433.
    s = ReadHostSettings({"--branch-code", "003", "--branch-name=Filial Sul", "--db-driver", "qsqlite", "--db-name",
                          "dados/x.db", "--db-port=0", "--db-user", "outro", "--db-host", "h"},
                         ExeDir());
    EXPECT_EQ(s.BranchCode, "003");
    EXPECT_EQ(s.BranchName, "Filial Sul");
    EXPECT_EQ(s.Driver, "QSQLITE");
    EXPECT_EQ(s.DatabasePath(), ExeDir() + "/dados/x.db");
    EXPECT_EQ(s.Port, 0);
    EXPECT_EQ(s.User, "outro");
    EXPECT_EQ(s.Host, "h");
}

TEST_F(HostSettingsTest, OpenRepeatsAndPathsAreTakenFromTheExecutablesFolder) {
    const THostSettings s =
        ReadHostSettings({"--open", "PKG_A.bpl", "--open=/abs/PKG_B.bpl", "--screenshot", "shot.png"}, ExeDir());
    // Open keeps the names in the order given and as they were written; BesideExecutable resolves
    // them later and leaves an absolute path alone. Screenshot, in contrast, is already resolved
    // when the settings are read.
    EXPECT_EQ(s.Open, (std::vector<String>{"PKG_A.bpl", "/abs/PKG_B.bpl"}));
    EXPECT_EQ(s.BesideExecutable(s.Open[0]), ExeDir() + "/PKG_A.bpl");
    EXPECT_EQ(s.BesideExecutable(s.Open[1]), "/abs/PKG_B.bpl");
    EXPECT_EQ(s.Screenshot, ExeDir() + "/shot.png") << "without a current folder given, the executable's";
}

TEST_F(HostSettingsTest, AnotherSettingsFile) {
    WriteIni("[Branch]\nCode=009\n", "outro.ini");
    EXPECT_EQ(ReadHostSettings({"--settings", "outro.ini"}, ExeDir()).BranchCode, "009");
    EXPECT_EQ(ReadHostSettings({"--settings", "outro.ini", "--branch-code", "010"}, ExeDir()).BranchCode, "010")
        << "options win over the file whatever their order";
}

TEST_F(HostSettingsTest, AnInMemorySqliteDatabaseIsNoPath) {
    // ":memory:" is SQLite's own name for a database without a file. Joined to the executable's
    // folder it would name a file on disk instead.
    EXPECT_EQ(ReadHostSettings({"--db-name", ":memory:"}, ExeDir()).DatabasePath(), ":memory:");
}

// One refused command line. Name becomes the end of the test's name, so it must be unique in the
// list and made of letters, digits or underscores. MessagePart need only occur somewhere in the
// message.
struct TBadArguments {
    const char* Name;
    std::vector<String> Args;
    const char* MessagePart;
};

// Deriving from the fixture gives each case its own empty folder and ErrorOf, so no settings file
// can cause the refusal.
class HostSettingsRefusal : public HostSettingsTest, public ::testing::WithParamInterface<TBadArguments> {};

// A command line that is wrongly accepted fails here as well, because ErrorOf then gives "", which
// contains none of the expected parts.
TEST_P(HostSettingsRefusal, SaysWhatIsWrong) {
    const String message = ErrorOf(GetParam().Args);
    EXPECT_TRUE(Contains(message, GetParam().MessagePart)) << "'" << message << "'";
}

// "54x" and "5s" check that the whole text must be a number, not just its beginning. 70000 lies
// above the highest TCP port, 65535, and 601 is the first timeout refused as too long. A package
// name without an option is refused; it has to follow --open.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HostSettingsRefusal,
    ::testing::Values(TBadArguments{"UnknownOption", {"--db-password", "x"}, "Opção desconhecida: '--db-password'"},
                      TBadArguments{"MissingValue", {"--branch-code"}, "A opção '--branch-code' precisa de um valor"},
                      TBadArguments{"PortNotANumber", {"--db-port", "54x"}, "Porta inválida em --db-port: '54x'"},
                      TBadArguments{"PortOutOfRange", {"--db-port=70000"}, "Porta inválida"},
                      TBadArguments{"NegativePort", {"--db-port=-1"}, "Porta inválida"},
                      TBadArguments{
                          "TimeoutNotANumber", {"--db-timeout", "5s"}, "Tempo limite inválido em --db-timeout: '5s'"},
                      TBadArguments{"UnknownCountsStore",
                                    {"--counts-store", "nuvem"},
                                    "Local dos efetivos inválido em --counts-store: 'nuvem'"},
                      TBadArguments{"TimeoutTooLong", {"--db-timeout=601"}, "Tempo limite inválido"},
                      TBadArguments{"UnknownDriver", {"--db-driver", "QMYSQL"}, "Driver de banco inválido"},
                      TBadArguments{"StrayArgument", {"PKG.bpl"}, "Argumento inesperado: 'PKG.bpl'"}),
    [](const auto& info) { return String(info.param.Name); });

TEST_F(HostSettingsTest, AFileWithAPasswordIsRefused) {
    WriteIni("[Database]\nDriver=QPSQL\nPassword=segredo\n");
    const String message = ErrorOf({});
    // Both checks are needed: an empty message, meaning the file was accepted, would pass the
    // second one alone.
    EXPECT_TRUE(Contains(message, "guarda uma senha")) << message;
    EXPECT_FALSE(Contains(message, "segredo")) << "the password itself is never shown";
}

TEST_F(HostSettingsTest, ConnectionOptionsFromTheFileAndTheCommandLine) {
    // In the file a ';' is kept inside double quotes; blanks separate as well.
    WriteIni("[Database]\nDriver=QPSQL\nOptions=\"sslmode=require;application_name=mdihost\"\n");
    EXPECT_EQ(ReadHostSettings({}, ExeDir()).Options, "sslmode=require;application_name=mdihost");
    // Unquoted, QSettings reads a value with commas as a list: the options come back as written.
    WriteIni("[Database]\nDriver=QPSQL\nOptions=sslmode=require application_name=caixa,2\n");
    // QSettings splits this value at the comma into "sslmode=require application_name=caixa" and
    // "2"; the parts have to be joined with the comma again, or ",2" would be lost.
    EXPECT_EQ(ReadHostSettings({}, ExeDir()).Options, "sslmode=require application_name=caixa,2");
    // The option replaces the file's text as a whole: nothing of sslmode or application_name is
    // merged into it.
    EXPECT_EQ(ReadHostSettings({"--db-options", "service=efetivos"}, ExeDir()).Options, "service=efetivos")
        << "the command line wins over the file";
    // Only the first '=' parts the option from its value; the second belongs to the value,
    // "connect_timeout=3".
    EXPECT_EQ(ReadHostSettings({"--db-options=connect_timeout=3"}, ExeDir()).Options, "connect_timeout=3");
}

TEST_F(HostSettingsTest, APostgresConnectionWithoutDatabaseTakesNoSqliteFileName) {
    WriteIni("[Database]\nDriver=QPSQL\nOptions=service=efetivos\n");
    EXPECT_EQ(ReadHostSettings({}, ExeDir()).DatabasePath(), "")
        << "the client library's defaults and the service name the database";
    // The same file with another driver on the command line gets the default file name, so that
    // default has to be chosen by the driver that wins, not by the one in the file.
    EXPECT_EQ(ReadHostSettings({"--db-driver", "QSQLITE"}, ExeDir()).DatabasePath(), ExeDir() + "/efetivos.db");
}

TEST_F(HostSettingsTest, APasswordAmongTheConnectionOptionsIsRefused) {
    WriteIni("[Database]\nDriver=QPSQL\nOptions=sslmode=require password=segredo\n");
    String message = ErrorOf({});
    EXPECT_TRUE(Contains(message, "[Database] Options")) << message;
    EXPECT_TRUE(Contains(message, "senha")) << message;
    EXPECT_FALSE(Contains(message, "segredo")) << "the password itself is never shown";

    // Replaces the refused file first, so that the refusal below can only come from the command
    // line. The key is in capitals there: it must be recognised whatever its case.
    WriteIni("[Database]\nDriver=QPSQL\n");
    message = ErrorOf({"--db-options", "PASSWORD=segredo"});
    EXPECT_TRUE(Contains(message, "--db-options")) << message;
    EXPECT_FALSE(Contains(message, "segredo")) << message;
}

TEST_F(HostSettingsTest, ABadPortInTheFileNamesTheFileAndKey) {
    WriteIni("[Database]\nPort=abc\n");
    const String message = ErrorOf({});
    EXPECT_TRUE(Contains(message, "mdihost.ini")) << message;
    EXPECT_TRUE(Contains(message, "[Database] Port")) << message;
}

// The branch code goes into the rows' CDFILIAL (20 characters) and the queries: one that would not fit,
// or that holds a control character, or is no UTF-8, is refused at start naming where it came from.
TEST_F(HostSettingsTest, ABranchCodeThatTheRowsCannotHoldIsRefusedNamingTheSetting) {
    // Quotes, wildcards and a backslash are ordinary text in a code, and 20 characters is the last
    // length accepted. The control check works on decoded characters: the bytes C2 85 are valid
    // UTF-8 for the single control character U+0085. FF never occurs in UTF-8, and C3 alone is a
    // first byte whose second is absent.
    const struct {
        String Code;
        String Part;  // "" when accepted
    } cases[] = {
        {"00*", ""},
        {"0'1%_\\", ""},
        {String(20, 'x'), ""},
        {"Filial São João 01", ""},
        {"東京支店", ""},
        {String(21, 'x'), "tem 21 caracteres"},
        {String(200, 'x'), "tem 200 caracteres"},
        {"a\tb", "U+0009"},
        {"a\x7f", "U+007F"},
        {"a\xc2\x85", "U+0085"},
        {"a\xff\xfe", "UTF-8"},
        {"\xc3", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        const String message = ErrorOf({"--branch-code", c.Code});
        if (c.Part.empty()) {
            EXPECT_EQ(message, "");
            // ErrorOf dropped the settings, so the code is read once more to see that it arrives
            // unchanged.
            EXPECT_EQ(ReadHostSettings({"--branch-code", c.Code}, ExeDir()).BranchCode, c.Code);
        } else {
            EXPECT_TRUE(Contains(message, "Código de filial inválido em --branch-code")) << message;
            EXPECT_TRUE(Contains(message, c.Part)) << message;
        }
    }

    // From the file, a NUL included (the ini form's octal escape); the command line wins over a bad file
    // value.
    WriteIni("[Branch]\nCode=0\\0x1\n");
    // The file holds 0\0x1, which QSettings reads as '0', a NUL, 'x' and '1'. The message must
    // therefore show the NUL as U+0000 and not carry the character itself.
    const String message = ErrorOf({});
    EXPECT_TRUE(Contains(message, "Código de filial inválido em '" + ExeDir() + "/mdihost.ini' [Branch] Code"))
        << message;
    EXPECT_TRUE(Contains(message, "U+0000")) << message;
    EXPECT_EQ(ReadHostSettings({"--branch-code", "001"}, ExeDir()).BranchCode, "001");
    // Twenty-one digits, one more than fits. The code is text, so it is measured by its characters
    // and not by its value as a number.
    WriteIni("[Branch]\nCode=123456789012345678901\n");
    EXPECT_TRUE(Contains(ErrorOf({}), "[Branch] Code: '123456789012345678901' tem 21 caracteres")) << ErrorOf({});
}

// ---- settings that speak -------------------------------------------------------------------------------

namespace {

// Unlike WriteIni, this takes a full path, makes the missing folders above the file and writes the
// bytes by their length, so they may include a NUL.
void WriteFile(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

// A misspelt key or group is used for nothing, so its setting keeps its default: each is named, with the
// nearest known name where there is one.
TEST_F(HostSettingsTest, UnknownGroupsAndKeysAreNamedWithTheNearestKnownName) {
    // Each file holds exactly one mistake. The misspelt group has two keys but must give a single
    // warning, for the group and not for each key. Names are compared with their case, so 'host'
    // is unknown. A name that exists in another group is suggested with that group, and where
    // nothing is near the known names are listed instead.
    const struct {
        const char* What;
        const char* Ini;
        String Warning;
    } cases[] = {
        {"a slip in Options", "[Database]\nDriver=QPSQL\nOpitons=\"sslmode=verify-full\"\n",
         "[Database] 'Opitons': você quis dizer 'Options'?"},
        {"a letter missing", "[Database]\nDrivr=QPSQL\n", "[Database] 'Drivr': você quis dizer 'Driver'?"},
        {"another case", "[Database]\nhost=db.lan\n", "[Database] 'host': você quis dizer 'Host'?"},
        {"a misspelt group", "[Databse]\nDriver=QPSQL\nHost=db.lan\n", "[Databse]: você quis dizer [Database]?"},
        {"a key of another group", "[Branch]\nDriver=QPSQL\n",
         "[Branch] 'Driver': você quis dizer [Database] 'Driver'?"},
        {"nothing near", "[Branch]\nCidade=Recife\n", "[Branch] 'Cidade' (as chaves de [Branch] são: Code, Name)"},
        {"a group nothing like any", "[Impressora]\nNome=x\n",
         "[Impressora] (os grupos são: Branch, Database, Counts, Packages)"},
        {"outside any group", "Driver=QPSQL\n", "'Driver': você quis dizer [Database] 'Driver'?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        WriteIni(c.Ini);
        const THostSettings s = ReadHostSettings({}, ExeDir());
        // An ASSERT and not an EXPECT, because the next lines read Warnings[0], which does not
        // exist in an empty list.
        ASSERT_EQ(s.Warnings.size(), 1u) << ::testing::PrintToString(s.Warnings);
        EXPECT_TRUE(Contains(s.Warnings[0], "'" + ExeDir() + "/mdihost.ini'")) << s.Warnings[0];
        EXPECT_TRUE(Contains(s.Warnings[0], c.Warning)) << s.Warnings[0];
        EXPECT_EQ(s.Options, "") << "nothing of an unknown key is used";
        EXPECT_EQ(s.Host, "");
    }
    // The counterpart of the cases above: correct names give an empty list, so a reader that
    // warned about everything would fail here.
    WriteIni("[Database]\nDriver=QPSQL\nOptions=\"sslmode=verify-full\"\n[Branch]\nCode=002\n");
    EXPECT_TRUE(ReadHostSettings({}, ExeDir()).Warnings.empty()) << "known keys warn of nothing";
}

// The system's file, the user's and the one beside the executable, a later one winning key by key.
TEST_F(HostSettingsTest, TheFilesAreLayeredKeyByKey) {
    WriteFile(Dir.path() + "/system2/efetivos/mdihost.ini",
              "[Database]\nDriver=QPSQL\nHost=segundo.lan\nUser=sistema2\nOptions=\"sslmode=verify-full\"\n");
    WriteFile(Dir.path() + "/system1/efetivos/mdihost.ini", "[Database]\nHost=primeiro.lan\n");
    WriteFile(Dir.path() + "/user/efetivos/mdihost.ini", "[Branch]\nCode=002\nName=Filial Norte\n");
    WriteIni("[Branch]\nName=Filial do Caixa\n");
    // Host is segundo.lan from system2, then primeiro.lan from system1. User, Driver and Options
    // stay as system2 set them, although system1 has a [Database] group too. The name is Filial
    // Norte from the user's file until the executable's file replaces it, while the code 002
    // stays.
    THostSettings s = ReadHostSettings({}, ExeDir());
    EXPECT_EQ(s.Driver, "QPSQL");
    EXPECT_EQ(s.Host, "primeiro.lan") << "the first system folder weighs more than the second";
    EXPECT_EQ(s.User, "sistema2");
    EXPECT_EQ(s.Options, "sslmode=verify-full") << "a user's [Branch] keeps the administrator's [Database]";
    EXPECT_EQ(s.BranchCode, "002");
    EXPECT_EQ(s.BranchName, "Filial do Caixa");
    // The files are listed in the order they are read, the least weighty first, the same order as
    // in SettingsPlaces.
    EXPECT_EQ(
        s.SettingsFiles,
        (std::vector<String>{ExeDir() + "/system2/efetivos/mdihost.ini", ExeDir() + "/system1/efetivos/mdihost.ini",
                             ExeDir() + "/user/efetivos/mdihost.ini", ExeDir() + "/mdihost.ini"}));

    // A refused value names the file it came from, also below another file.
    WriteFile(Dir.path() + "/user/efetivos/mdihost.ini", "[Database]\nPort=porta\n");
    EXPECT_TRUE(Contains(ErrorOf({}), "'" + ExeDir() + "/user/efetivos/mdihost.ini' [Database] Port")) << ErrorOf({});

    // --settings is read alone.
    WriteIni("[Branch]\nCode=009\n", "outro.ini");
    // The user's file still holds Port=porta, which was refused just above. That this call
    // succeeds shows the usual places are not read at all, and driver and host are back at their
    // defaults.
    s = ReadHostSettings({"--settings", "outro.ini"}, ExeDir());
    EXPECT_EQ(s.SettingsFiles, std::vector<String>{ExeDir() + "/outro.ini"});
    EXPECT_EQ(s.BranchCode, "009");
    EXPECT_EQ(s.Driver, "QSQLITE");
    EXPECT_EQ(s.Host, "");
}

TEST_F(HostSettingsTest, ASettingsFileThatCannotBeReadIsRefusedWithItsCause) {
    ASSERT_TRUE(QDir(Dir.path()).mkpath("pasta.ini"));
    // A symbolic link may name a target that does not exist yet, so it can point at itself;
    // opening it then fails because the links never end.
    ASSERT_TRUE(QFile::link(Dir.path() + "/laco.ini", Dir.path() + "/laco.ini"));
    // The size in the message is 71,695 bytes: 14 for "[Branch]" with its line end and "Name=", 70
    // * 1024 = 71,680 for the value and 1 for the last line end.
    WriteFile(Dir.path() + "/grande.ini", "[Branch]\nName=" + QByteArray(70 * 1024, 'x') + "\n");
    const struct {
        const char* What;
        std::vector<String> Args;
        String Part;
    } cases[] = {
        {"missing",
         {"--settings", "nada.ini"},
         "O arquivo de configuração '" + ExeDir() + "/nada.ini' (--settings) não existe"},
        {"a folder", {"--settings=pasta.ini"}, "'" + ExeDir() + "/pasta.ini': o caminho é uma pasta"},
        {"a link to itself", {"--settings=laco.ini"}, "há links simbólicos demais no caminho"},
        {"too large", {"--settings=grande.ini"}, "tem 71695 bytes, e o máximo é 65536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_TRUE(Contains(ErrorOf(c.Args), c.Part)) << ErrorOf(c.Args);
    }
    // A file in one of the usual places that cannot be read is refused as well, not passed over.
    ASSERT_TRUE(QDir(Dir.path()).mkpath("user/efetivos/mdihost.ini"));
    // In the usual places a file may be absent, which is no error, but one named by --settings
    // must exist. A folder with the file's name counts as present and unreadable, so it is refused
    // in both.
    EXPECT_TRUE(Contains(ErrorOf({}), "'" + ExeDir() + "/user/efetivos/mdihost.ini': o caminho é uma pasta"))
        << ErrorOf({});
}

// QSettings would read a byte that is no UTF-8 as U+FFFD: the file's bytes are checked first.
TEST_F(HostSettingsTest, AFileThatIsNoUtf8IsRefusedNamingItsKey) {
    WriteIni("[Branch]\nName=Filial Norte\nCode=0\xff\n");
    EXPECT_TRUE(Contains(
        ErrorOf({}),
        "Código de filial inválido em '" + ExeDir() + "/mdihost.ini' [Branch] Code: o texto não está em UTF-8 válido"))
        << ErrorOf({});
    WriteIni("[Branch]\nCode=001\nName=Filial S\xe3o Jo\xe3o\n");
    EXPECT_TRUE(Contains(ErrorOf({}), "'" + ExeDir() + "/mdihost.ini' não está em UTF-8 válido (linha 3)"))
        << ErrorOf({});
    WriteIni("[Branch]\nCode=001\nName=Filial São João\n");
    EXPECT_EQ(ReadHostSettings({}, ExeDir()).BranchName, "Filial São João");
}

// Values of megabytes stop at the check, and the message quotes no more than a little of them.
TEST_F(HostSettingsTest, ValuesHaveLengthLimits) {
    // 10 * 1024 * 1024 = 10,485,760 characters, the number the messages below must give although
    // they quote only the first few.
    const String huge(10 * 1024 * 1024, '7');
    const struct {
        std::vector<String> Args;
        String Part;
    } cases[] = {
        {{"--branch-code", huge},
         "Código de filial inválido em --branch-code: '7777777777777777777777777777777777777777…' tem 10485760 "
         "caracteres"},
        {{"--branch-name", String(101, 'n')},
         "Valor longo demais em --branch-name: tem 101 caracteres, e o máximo é 100"},
        {{"--db-options", huge}, "Valor longo demais em --db-options: tem 10485760 caracteres"},
        {{"--db-host", String(1025, 'h')}, "--db-host: tem 1025 caracteres, e o máximo é 1024"},
        {{"--open", String(4097, 'p')}, "--open: tem 4097 caracteres"},
        {{"--db-name", "\xff"}, "Valor inválido em --db-name: o texto não está em UTF-8 válido"},
    };
    // The other lengths are one above their limit: 101 for 100, 1025 for 1024. The failure text is
    // cut to 300 bytes so that a message quoting the whole value does not flood the report, and
    // the size check after it catches just that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Part);
        const String message = ErrorOf(c.Args);
        EXPECT_TRUE(Contains(message, c.Part)) << message.substr(0, 300);
        EXPECT_LT(message.size(), 300u);
    }
    // Exactly 100 characters pass, which together with the refused 101 fixes the limit on both
    // sides.
    EXPECT_EQ(ReadHostSettings({"--branch-name", String(100, 'n')}, ExeDir()).BranchName, String(100, 'n'));
    // The limits hold for values from a file too, and the message then names the file and the key
    // instead of an option. The temporary string lives until WriteIni returns, so its c_str()
    // stays valid for the write.
    WriteIni(("[Database]\nUser=" + String(257, 'u') + "\n").c_str());
    EXPECT_TRUE(Contains(ErrorOf({}), "'" + ExeDir() + "/mdihost.ini' [Database] User: tem 257 caracteres"))
        << ErrorOf({});
}
