// Exceptions, numbers as text, strings, the command line and files.
#include "tests/rtl/RtlTestSupport.h"
#include "vcl/rtl/SysUtils.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <unistd.h>

namespace {

// Exercises the run-time core's exceptions, numbers as text, string helpers, command line and path
// functions, and file checks. The number tests depend on process-wide format settings: each picks
// its locale first, and the fixture's guard puts the old settings back. The path tests either move
// the current folder under a guard or start a separate probe program and read its output. The file
// tests work in a temporary folder of their own.
TEST(Exceptions, AbortIsASilentExceptionWithItsOwnMessage) {
    try {
        Abort();
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "Operation aborted");
        EXPECT_STREQ(e.what(), "Operation aborted");
        // Leaves the failure below for the case that Abort returns normally.
        return;
    }
    FAIL() << "Abort did not raise EAbort";
}

TEST(Exceptions, ConversionAndFileErrorsAreExceptions) {
    EXPECT_THROW(throw EConvertError("x"), Exception);
    EXPECT_THROW(throw EFileError("x"), Exception);
    EXPECT_THROW(throw EAbort(), Exception);
    EXPECT_EQ(EConvertError("'a' não é uma data válida").Message(), "'a' não é uma data válida");
}

// ---- numbers as text -------------------------------------------------------------------------------

struct TFloatCase {
    double Value;
    // The text under the C settings, with a point; the field after it holds the pt_BR text, with a
    // comma.
    const char* C;
    const char* PtBR;
};

// The rows mark where the notation changes: 1e14 is written out but 1e15 gets an exponent, and
// 0.00001 is written out but 0.000001 becomes 1E-6. The sum 0.1 + 0.2 needs all 17 digits to be
// told from 0.3, and negative zero keeps its sign.
const TFloatCase FloatTexts[] = {
    {6.5, "6.5", "6,5"},
    {0, "0", "0"},
    {-0.0, "-0", "-0"},
    {100, "100", "100"},
    {-42.25, "-42.25", "-42,25"},
    {0.1, "0.1", "0,1"},
    {0.1 + 0.2, "0.30000000000000004", "0,30000000000000004"},
    {1e14, "100000000000000", "100000000000000"},
    {123456789012345.6, "123456789012345.6", "123456789012345,6"},
    {1e15, "1E+15", "1E+15"},
    {1.5e20, "1.5E+20", "1,5E+20"},
    {0.00001, "0.00001", "0,00001"},
    {0.0000123, "0.0000123", "0,0000123"},
    {0.000001, "1E-6", "1E-6"},
    {-1.5e-7, "-1.5E-7", "-1,5E-7"},
    {5e-324, "5E-324", "5E-324"},
    {DBL_MAX, "1.7976931348623157E+308", "1,7976931348623157E+308"},
    {std::numeric_limits<double>::infinity(), "INF", "INF"},
    {-std::numeric_limits<double>::infinity(), "-INF", "-INF"},
    {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
};

class FloatText : public ::testing::Test {
protected:
    // Saved when the fixture is built and restored when it is destroyed, so even an ASSERT that
    // leaves a test early does not pass its locale on to the next test.
    TFormatSettingsGuard FKeep;
};

TEST_F(FloatText, ShortestTextWithTheLocalesSeparator) {
    for (const TFloatCase& c : FloatTexts) {
        SCOPED_TRACE(c.C);
        // Set anew on each pass, since the pass before ended in pt_BR.
        InitFormatSettings("C");
        EXPECT_EQ(FloatToStr(c.Value), c.C);
        InitFormatSettings("pt_BR");
        EXPECT_EQ(FloatToStr(c.Value), c.PtBR);
    }
}

TEST_F(FloatText, EveryFiniteDoubleReadsBackBitForBit) {
    // A fixed seed, so a value that fails comes up again on the next run.
    std::mt19937_64 random(20240305);
    for (const char* locale : {"C", "pt_BR", "de_DE"}) {
        InitFormatSettings(locale);
        for (int i = 0; i < 20000; ++i) {
            // Random bits rather than random numbers, so that all magnitudes occur, from the
            // subnormal to the largest. About one pattern in 2048 is an infinity or a NaN; these
            // are skipped because their texts are not accepted as numbers.
            double v = std::bit_cast<double>(random());
            if (!std::isfinite(v)) continue;
            String text = FloatToStr(v);
            double back = 0;
            ASSERT_TRUE(TryStrToFloat(text, back)) << locale << " " << text;
            // Compares the bits, because == would let -0.0 pass for 0.0.
            ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(v)) << locale << " " << text;
        }
    }
}

struct TReadFloatCase {
    const char* Text;
    double Value;
};

TEST_F(FloatText, ReadsSignsExponentsAndABareSeparator) {
    InitFormatSettings("pt_BR");
    // Blanks around the number are ignored, and the digits may be missing on one side of the
    // separator, though not on both: a lone comma is among the bad texts below.
    const TReadFloatCase cases[] = {{"6,5", 6.5},       {" 6,5 ", 6.5}, {"+6,5", 6.5}, {"-6,5", -6.5},
                                    {",5", 0.5},        {"5,", 5.0},    {"1e3", 1000}, {"1E+3", 1000},
                                    {"1,5e-3", 0.0015}, {"007", 7},     {"-0", -0.0},  {"1,5E+20", 1.5e20}};
    for (const TReadFloatCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StrToFloat(c.Text), c.Value);
    }
    // The comparison above holds for 0.0 as well, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(StrToFloat("-0")));
}

TEST_F(FloatText, BadNumbersRaiseNamingTheText) {
    InitFormatSettings("pt_BR");
    // Under pt_BR a point is refused even as a thousands separator. NAN, INF and 0x10 are refused
    // although the C library's strtod reads them, 1e999 is well formed but too large for a double,
    // and the last text is a digit outside ASCII.
    const char* bad[] = {"6.5",  "1.000,5", "1,000,5", "",     " ",      "abc",   "1e",  "1e+",
                         "e5",   ",",       "-",       "+-1",  "--1",    "1,2,3", "NAN", "INF",
                         "0x10", "1e999",   "1 5",     "6,5x", "6,5 e3", "1e3,5", "١"};
    for (const char* text : bad) {
        SCOPED_TRACE(String("'") + text + "'");
        // A marker value: a failed conversion must leave the caller's variable as it was.
        double result = 7;
        EXPECT_FALSE(TryStrToFloat(text, result));
        EXPECT_EQ(result, 7);
        try {
            StrToFloat(text);
            // Records the failure without returning, so the remaining texts are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), String("'") + text + "' não é um número válido");
        }
    }
}

// The separator is the process's, whatever the C library's locale says.
TEST_F(FloatText, TheSeparatorDecidesNotTheOtherLocale) {
    InitFormatSettings("C");
    EXPECT_EQ(StrToFloat("6.5"), 6.5);
    EXPECT_THROW(StrToFloat("6,5"), EConvertError);
    InitFormatSettings("pt_BR");
    EXPECT_EQ(StrToFloat("6,5"), 6.5);
    EXPECT_THROW(StrToFloat("6.5"), EConvertError);
}

// ---- strings ---------------------------------------------------------------------------------------

TEST(Strings, QuotedStrDoublesEveryQuoteInside) {
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(QuotedStr("001"), "'001'");
    EXPECT_EQ(QuotedStr("0'1"), "'0''1'");
    // A lone quote becomes four: the enclosing pair and the inner one doubled.
    EXPECT_EQ(QuotedStr("'"), "''''");
    EXPECT_EQ(QuotedStr("a' OR 'b"), "'a'' OR ''b'");
}

TEST(Strings, FormatPutsTheArgumentsInOrder) {
    struct TCase {
        const char* Text;
        // Refers to an array it does not own. That array lives as long as the table, because the
        // table is initialised in place with braces; a case copied out of it would not keep the
        // array alive.
        std::initializer_list<String> Args;
        String Expected;
    };
    // Only %s and %% have a meaning. "%s%%%s" reads as a place, a percent sign and a place, giving
    // "1%2", while "%%s" gives a plain "%s" and uses up no argument.
    const TCase cases[] = {
        {"", {}, ""},
        {"sem lugares", {}, "sem lugares"},
        {"%s no início", {"Texto"}, "Texto no início"},
        {"no fim: %s", {"x"}, "no fim: x"},
        {"%s", {"só"}, "só"},
        {"%s%s", {"a", "b"}, "ab"},  // adjacent
        {"'%s' (linha %s)", {"arq.dfm", "12"}, "'arq.dfm' (linha 12)"},
        {"vazio: [%s]", {""}, "vazio: []"},
        {"100%%", {}, "100%"},
        {"%%s não é lugar", {"x"}, "%s não é lugar"},
        {"%s%%%s", {"1", "2"}, "1%2"},
        {"a %d e %", {}, "a %d e %"},  // other % stay as they stand
        {"ação: %s", {"coleção"}, "ação: coleção"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Format(c.Text, c.Args), c.Expected) << c.Text;
}

TEST(Strings, FormatWithTooFewOrTooManyArgumentsLosesNoText) {
    // A place without an argument stays in the text, and arguments without a place are dropped;
    // neither case raises.
    EXPECT_EQ(Format("%s e %s", {"um"}), "um e %s");
    EXPECT_EQ(Format("%s e %s", {}), "%s e %s");
    EXPECT_EQ(Format("só %s", {"um", "dois", "três"}), "só um");
    EXPECT_EQ(Format("nenhum", {"um"}), "nenhum");
}

TEST(Strings, FormatDoesNotReadItsArgumentsAsFormats) {
    // Inserted text is not scanned again. Otherwise "b" would land in the "%s" that the first
    // argument brought in, and the result would be "b / %s".
    EXPECT_EQ(Format("%s / %s", {"%s", "b"}), "%s / b");
    EXPECT_EQ(Format("[%s]", {"100%%"}), "[100%%]");
}

TEST(Strings, TrimAndCase) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("ação"), "ação");
    EXPECT_EQ(UpperCase("ação Xy1"), "AçãO XY1");  // ASCII letters only
    EXPECT_EQ(LowerCase("AÇÃO Xy1"), "aÇÃo xy1");
    EXPECT_TRUE(SameText("Cli_EFV02600", "cli_efv02600"));
    // The bytes of ç and Ç differ, and folding only ASCII letters does not bring them together.
    EXPECT_FALSE(SameText("ação", "AÇÃO"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    EXPECT_TRUE(SameText("", ""));
}

// ---- the command line and paths --------------------------------------------------------------------

TEST(Paths, ExtractFileDir) {
    // A trailing slash counts as an empty last part, so "/a/b/" gives "/a/b". Repeated slashes
    // before the last part go too, but the root keeps its one slash. A bare name gives an empty
    // text, not a dot.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c.txt", "/a/b"}, {"c.txt", ""}, {"/c.txt", "/"}, {"/a/b/", "/a/b"}, {"a/b", "a"}, {"/", "/"}, {"", ""},
        {"/a//b", "/a"},        {"//x", "/"},
    };
    for (auto [path, dir] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ExtractFileDir(path), dir);
    }
}

class CurrentDirGuard {
public:
    // The current folder belongs to the whole process, so a test that moves it has to put it back
    // for the others.
    CurrentDirGuard() : FSaved(std::filesystem::current_path()) {}
    ~CurrentDirGuard() { std::filesystem::current_path(FSaved); }

private:
    std::filesystem::path FSaved;
};

TEST(Paths, ParamStrZeroIsTheProgramsFullPathFromAnyCurrentFolder) {
    CurrentDirGuard keep;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    std::filesystem::current_path(elsewhere.path().toStdString());
    // The current folder has already moved at this point, so RTL_TESTS_EXE has to be an absolute
    // path. Symbolic links are resolved here, and ParamStr(0) is expected to match that form.
    const String exe = std::filesystem::canonical(RTL_TESTS_EXE).string();
    EXPECT_EQ(ParamStr(0), exe);
    EXPECT_EQ(ExtractFileDir(ParamStr(0)), std::filesystem::path(exe).parent_path().string());
}

// The probe program prints ExtractFileDir(ParamStr(0)) and ParamStr(0..ParamCount()); started by a
// relative path from another folder, with arguments that hold blanks or are empty.
TEST(Paths, ParamStrOfAProgramStartedByARelativePath) {
    QTemporaryDir cwd;
    ASSERT_TRUE(cwd.isValid());
    const std::filesystem::path probe = std::filesystem::canonical(RTL_PROBE_EXE);
    const QString relative = QDir(cwd.path()).relativeFilePath(QString::fromStdString(probe.string()));
    QProcess process;
    process.setWorkingDirectory(cwd.path());
    process.setProgram(relative);
    // The arguments go to the program as a list without a shell, so the blank needs no quoting and
    // the empty one is not lost.
    process.setArguments({"um", "dois três", "", "ação"});
    process.start();
    // Also false when the program could not be started at all; the error text then tells why.
    ASSERT_TRUE(process.waitForFinished(10000)) << process.errorString().toStdString();
    ASSERT_EQ(process.exitCode(), 0);
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    ASSERT_EQ(lines.size(), 7);  // folder, ParamStr(0..4), and the empty rest after the last newline
    EXPECT_EQ(lines[0].toStdString(), probe.parent_path().string());
    EXPECT_EQ(lines[1].toStdString(), probe.string());
    EXPECT_EQ(lines[2], "um");
    EXPECT_EQ(lines[3], "dois três");
    // The empty argument keeps its own place and does not shift the one after it.
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "ação");
}

TEST(Paths, ParamStrOutsideTheArgumentsIsEmpty) {
    EXPECT_EQ(ParamStr(-1), "");
    EXPECT_EQ(ParamStr(ParamCount() + 1), "");
}

// ---- files -----------------------------------------------------------------------------------------

class Files : public ::testing::Test {
protected:
    QTemporaryDir FDir;
    String Path(const char* name) const { return FDir.path().toStdString() + "/" + name; }
    // The stream is a temporary, so the file is written and closed by the end of the statement.
    void Write(const char* name) { std::ofstream(Path(name)) << "x"; }
};

TEST_F(Files, FileExistsOnlyForRegularFiles) {
    ASSERT_TRUE(FDir.isValid());
    Write("file.cds");
    std::filesystem::create_directory(Path("folder"));
    // Links are followed: one that leads to a file counts as a file, one that leads nowhere does
    // not.
    std::filesystem::create_symlink(Path("file.cds"), Path("link"));
    std::filesystem::create_symlink(Path("missing"), Path("dangling"));
    EXPECT_TRUE(FileExists(Path("file.cds")));
    EXPECT_TRUE(FileExists(Path("link")));
    EXPECT_FALSE(FileExists(Path("folder")));
    EXPECT_FALSE(FileExists(Path("missing")));
    EXPECT_FALSE(FileExists(Path("dangling")));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(Files, DeleteFileRemovesAFileAndNothingElse) {
    ASSERT_TRUE(FDir.isValid());
    Write("file.cds");
    std::filesystem::create_directory(Path("folder"));
    EXPECT_TRUE(DeleteFile(Path("file.cds")));
    EXPECT_FALSE(FileExists(Path("file.cds")));
    // A file that is already gone gives false, not an exception.
    EXPECT_FALSE(DeleteFile(Path("file.cds")));
    // The folder is empty, so a general remove call would succeed on it; the check below makes
    // sure it is still there.
    EXPECT_FALSE(DeleteFile(Path("folder")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
    EXPECT_FALSE(DeleteFile(""));
}

}  // namespace
