// The host's settings: the file beside the executable, the command line over it, the defaults and
// what is refused.
#include "host/app/HostSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The temporary folder plays the executable's folder. Each test gets a new fixture object and so
// an empty folder, with no settings file until WriteIni is called.
class HostSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    String ExeDir() const { return Dir.path().toStdString(); }

    void WriteIni(const char* text, const char* name = "mdihost.ini") {
        // Opening with WriteOnly cuts an existing file to nothing, so a second call in the same
        // test replaces the settings and does not add to them. The file is closed on return,
        // before the settings are read.
        QFile f(Dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Gives the refusal's message, or "" when the arguments were accepted. An exception of another
    // type is not caught and fails the test.
    String ErrorOf(const std::vector<String>& args) {
        try {
            ReadHostSettings(args, ExeDir());
        } catch (const ESettingsError& e) {
            return e.Message();
        }
        return "";
    }

    QTemporaryDir Dir;
};

bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

}  // namespace

TEST_F(HostSettingsTest, DefaultsWithoutFileOrOptions) {
    const THostSettings s = ReadHostSettings({}, ExeDir());
    EXPECT_EQ(s.BranchCode, "001");
    EXPECT_EQ(s.BranchName, "Filial Centro");
    EXPECT_EQ(s.Driver, "QSQLITE");
    EXPECT_EQ(s.DatabasePath(), ExeDir() + "/efetivos.db") << "the database lies beside the executable";
    EXPECT_EQ(s.Port, 0);
    EXPECT_EQ(s.Packages, std::vector<String>{"PKG_EFV02600.bpl"});
    EXPECT_TRUE(s.Open.empty());
    EXPECT_TRUE(s.Screenshot.empty());
    // The path is filled in although no such file exists, so a name here is no proof that a file
    // was read.
    EXPECT_EQ(s.SettingsFile, ExeDir() + "/mdihost.ini");
}

TEST_F(HostSettingsTest, TheFileBesideTheExecutableAndTheCommandLineOverIt) {
    WriteIni(
        "[Branch]\nCode=002\nName=Filial Norte\n"
        "[Database]\nDriver=QPSQL\nDatabase=efetivos\nHost=/tmp/sock\nPort=5433\nUser=efv\n"
        "[Packages]\nLoad=A.bpl, B.bpl\n");
    THostSettings s = ReadHostSettings({}, ExeDir());
    EXPECT_EQ(s.BranchCode, "002");
    EXPECT_EQ(s.BranchName, "Filial Norte");
    EXPECT_EQ(s.Driver, "QPSQL");
    EXPECT_EQ(s.DatabasePath(), "efetivos") << "a PostgreSQL database name is no path";
    EXPECT_EQ(s.Host, "/tmp/sock");
    EXPECT_EQ(s.Port, 5433);
    EXPECT_EQ(s.User, "efv");
    // The blank after the comma separates the names and is not kept in the second one.
    EXPECT_EQ(s.Packages, (std::vector<String>{"A.bpl", "B.bpl"}));

    // Both ways of giving a value are mixed here: as the next argument and after an equals sign.
    // The driver name is accepted in lower case and stored in upper case. Port 0 must replace the
    // file's 5433, so a zero counts as a value given and not as an option left out.
    s = ReadHostSettings({"--branch-code", "003", "--branch-name=Filial Sul", "--db-driver", "qsqlite", "--db-name",
                          "dados/x.db", "--db-port=0", "--db-user", "outro", "--db-host", "h"},
                         ExeDir());
    EXPECT_EQ(s.BranchCode, "003");
    EXPECT_EQ(s.BranchName, "Filial Sul");
    EXPECT_EQ(s.Driver, "QSQLITE");
    // With the driver back to SQLite the name is a path again, and a relative one starts in the
    // executable's folder.
    EXPECT_EQ(s.DatabasePath(), ExeDir() + "/dados/x.db");
    EXPECT_EQ(s.Port, 0);
    EXPECT_EQ(s.User, "outro");
    EXPECT_EQ(s.Host, "h");
}

TEST_F(HostSettingsTest, OpenRepeatsAndPathsAreTakenFromTheExecutablesFolder) {
    const THostSettings s =
        ReadHostSettings({"--open", "PKG_A.bpl", "--open=/abs/PKG_B.bpl", "--screenshot", "shot.png"}, ExeDir());
    // Open keeps the names as they were written and in their order. They become paths only through
    // BesideExecutable, which leaves an absolute path alone. The screenshot's path is already
    // complete after reading.
    EXPECT_EQ(s.Open, (std::vector<String>{"PKG_A.bpl", "/abs/PKG_B.bpl"}));
    EXPECT_EQ(s.BesideExecutable(s.Open[0]), ExeDir() + "/PKG_A.bpl");
    EXPECT_EQ(s.BesideExecutable(s.Open[1]), "/abs/PKG_B.bpl");
    EXPECT_EQ(s.Screenshot, ExeDir() + "/shot.png") << "without a current folder given, the executable's";
}

TEST_F(HostSettingsTest, AnotherSettingsFile) {
    WriteIni("[Branch]\nCode=009\n", "outro.ini");
    // The relative name is looked up in the executable's folder, since this call passes no current
    // folder. The folder holds no mdihost.ini, so 009 can only come from the named file.
    EXPECT_EQ(ReadHostSettings({"--settings", "outro.ini"}, ExeDir()).BranchCode, "009");
    EXPECT_EQ(ReadHostSettings({"--settings", "outro.ini", "--branch-code", "010"}, ExeDir()).BranchCode, "010")
        << "options win over the file whatever their order";
}

TEST_F(HostSettingsTest, AnInMemorySqliteDatabaseIsNoPath) {
    // This is SQLite's own name for a database in memory. Joined to the folder like other relative
    // names, it would become an ordinary file called ":memory:".
    EXPECT_EQ(ReadHostSettings({"--db-name", ":memory:"}, ExeDir()).DatabasePath(), ":memory:");
}

// One refused command line. Name becomes the last part of the test's name, so it must be unique
// and made of letters and digits.
struct TBadArguments {
    const char* Name;
    std::vector<String> Args;
    const char* MessagePart;
};

// Joins the fixture, for ErrorOf and the temporary folder, with the parameter that GetParam
// returns.
class HostSettingsRefusal : public HostSettingsTest, public ::testing::WithParamInterface<TBadArguments> {};

TEST_P(HostSettingsRefusal, SaysWhatIsWrong) {
    const String message = ErrorOf(GetParam().Args);
    // Arguments that were wrongly accepted give an empty message, which contains none of the
    // parts. The quotes in the output make that empty message visible.
    EXPECT_TRUE(Contains(message, GetParam().MessagePart)) << "'" << message << "'";
}

// The port cases cover text after the digits, a number above the highest port 65535, and one below
// zero. The last two use the equals form, so -1 is clearly the value and not another option.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HostSettingsRefusal,
    ::testing::Values(TBadArguments{"UnknownOption", {"--db-password", "x"}, "Opção desconhecida: '--db-password'"},
                      TBadArguments{"MissingValue", {"--branch-code"}, "A opção '--branch-code' precisa de um valor"},
                      TBadArguments{"PortNotANumber", {"--db-port", "54x"}, "Porta inválida em --db-port: '54x'"},
                      TBadArguments{"PortOutOfRange", {"--db-port=70000"}, "Porta inválida"},
                      TBadArguments{"NegativePort", {"--db-port=-1"}, "Porta inválida"},
                      TBadArguments{"UnknownDriver", {"--db-driver", "QMYSQL"}, "Driver de banco inválido"},
                      TBadArguments{"StrayArgument", {"PKG.bpl"}, "Argumento inesperado: 'PKG.bpl'"}),
    [](const auto& info) { return String(info.param.Name); });

TEST_F(HostSettingsTest, AFileWithAPasswordIsRefused) {
    WriteIni("[Database]\nDriver=QPSQL\nPassword=segredo\n");
    const String message = ErrorOf({});
    EXPECT_TRUE(Contains(message, "guarda uma senha")) << message;
    // The message may end up on a screen or in a log, so it has to name the problem without
    // repeating the value.
    EXPECT_FALSE(Contains(message, "segredo")) << "the password itself is never shown";
}

TEST_F(HostSettingsTest, ConnectionOptionsFromTheFileAndTheCommandLine) {
    // In the file a ';' is kept inside double quotes; blanks separate as well.
    WriteIni("[Database]\nDriver=QPSQL\nOptions=\"sslmode=require;application_name=mdihost\"\n");
    EXPECT_EQ(ReadHostSettings({}, ExeDir()).Options, "sslmode=require;application_name=mdihost");
    // Unquoted, QSettings reads a value with commas as a list: the options come back as written.
    WriteIni("[Database]\nDriver=QPSQL\nOptions=sslmode=require application_name=caixa,2\n");
    EXPECT_EQ(ReadHostSettings({}, ExeDir()).Options, "sslmode=require application_name=caixa,2");
    // The option replaces the file's text as a whole. Were the two merged, sslmode and
    // application_name would still be in the result.
    EXPECT_EQ(ReadHostSettings({"--db-options", "service=efetivos"}, ExeDir()).Options, "service=efetivos")
        << "the command line wins over the file";
    // Only the first equals sign separates the option from its value; the second belongs to the
    // connection option.
    EXPECT_EQ(ReadHostSettings({"--db-options=connect_timeout=3"}, ExeDir()).Options, "connect_timeout=3");
}

TEST_F(HostSettingsTest, APostgresConnectionWithoutDatabaseTakesNoSqliteFileName) {
    WriteIni("[Database]\nDriver=QPSQL\nOptions=service=efetivos\n");
    EXPECT_EQ(ReadHostSettings({}, ExeDir()).DatabasePath(), "")
        << "the client library's defaults and the service name the database";
    // The file name efetivos.db is a default of the SQLite driver alone, so it has to be chosen
    // after the command line has settled the driver. The same file that gave "" above now gives
    // the path.
    EXPECT_EQ(ReadHostSettings({"--db-driver", "QSQLITE"}, ExeDir()).DatabasePath(), ExeDir() + "/efetivos.db");
}

TEST_F(HostSettingsTest, APasswordAmongTheConnectionOptionsIsRefused) {
    WriteIni("[Database]\nDriver=QPSQL\nOptions=sslmode=require password=segredo\n");
    String message = ErrorOf({});
    EXPECT_TRUE(Contains(message, "[Database] Options")) << message;
    EXPECT_TRUE(Contains(message, "senha")) << message;
    EXPECT_FALSE(Contains(message, "segredo")) << "the password itself is never shown";

    // The file is rewritten without Options, so the next refusal can only come from the command
    // line. The key is in capitals there: the search for a password must not depend on case.
    WriteIni("[Database]\nDriver=QPSQL\n");
    message = ErrorOf({"--db-options", "PASSWORD=segredo"});
    EXPECT_TRUE(Contains(message, "--db-options")) << message;
    EXPECT_FALSE(Contains(message, "segredo")) << message;
}

TEST_F(HostSettingsTest, ABadPortInTheFileNamesTheFileAndKey) {
    WriteIni("[Database]\nPort=abc\n");
    // The port is checked even though the file names no driver and the default, SQLite, connects
    // to no port.
    const String message = ErrorOf({});
    EXPECT_TRUE(Contains(message, "mdihost.ini")) << message;
    EXPECT_TRUE(Contains(message, "[Database] Port")) << message;
}

// The branch code goes into the rows' CDFILIAL (20 characters) and the queries: one that would not fit,
// or that holds a control character, or is no UTF-8, is refused at start naming where it came from.
TEST_F(HostSettingsTest, ABranchCodeThatTheRowsCannotHoldIsRefusedNamingTheSetting) {
    // Twenty characters fit and twenty-one do not. Quotes, a backslash and the wildcards of a
    // search are ordinary characters in a code. The bytes C2 85 are the valid UTF-8 form of a
    // control character, while FF and FE never occur in UTF-8 and a lone C3 lacks its second byte;
    // so these cases expect different reasons.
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
            // An accepted code must also come back unchanged, neither trimmed nor cut.
            EXPECT_EQ(ReadHostSettings({"--branch-code", c.Code}, ExeDir()).BranchCode, c.Code);
        } else {
            EXPECT_TRUE(Contains(message, "Código de filial inválido em --branch-code")) << message;
            EXPECT_TRUE(Contains(message, c.Part)) << message;
        }
    }

    // From the file, a NUL included (the ini form's octal escape); the command line wins over a bad file
    // value.
    WriteIni("[Branch]\nCode=0\\0x1\n");
    // In the file the value reads 0\0x1. The x ends the octal escape, giving 0, a NUL, x and 1; a
    // digit in its place could have been taken into the escape.
    const String message = ErrorOf({});
    EXPECT_TRUE(Contains(message, "Código de filial inválido em '" + ExeDir() + "/mdihost.ini' [Branch] Code"))
        << message;
    EXPECT_TRUE(Contains(message, "U+0000")) << message;
    // The bad value is still in the file. It does no harm because the option has replaced it
    // before the code is judged.
    EXPECT_EQ(ReadHostSettings({"--branch-code", "001"}, ExeDir()).BranchCode, "001");
    WriteIni("[Branch]\nCode=123456789012345678901\n");
    EXPECT_TRUE(Contains(ErrorOf({}), "[Branch] Code: '123456789012345678901' tem 21 caracteres")) << ErrorOf({});
}
