// The package descriptor, the unit table and the version data.
#include "vcl/rtl/PackageInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the package descriptor's binary form, the start-up and shut-down of a unit table, the
// descriptor as a module resource, and version data as text. The descriptor tests build bytes from
// a sample description, damage them and pass them to ParseError, which turns the outcome into
// text. Reseal makes size and checksum agree again after a change, so that the checks behind those
// two are reached. The unit table tests share a global call log and failure switches, which their
// fixture resets before each test.
TPackageInfoDesc ScreenPackage() {
    TPackageInfoDesc desc;
    desc.Flags = pfPackage | pfProducerNative | pfRunOnly | pfNeverBuild;
    desc.Requires = {"_sup", "_rtl", "_qr", "_lib", "_ger", "_frm", "_db", "_vcl"};
    desc.Contains = {{"Pkg_EFV02600", ufMainUnit | ufPackageUnit}, {"Cli_EFV02600", 0}, {"SysInit", 0}};
    return desc;
}

// The same CRC-32 as the descriptor's, written the slow way, so that a test can damage the structure
// behind a valid checksum.
uint32_t SlowCrc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    // The byte is taken as unsigned, since a char above 0x7F could otherwise be sign-extended and
    // disturb the upper 24 bits of the sum.
    for (unsigned char b : bytes) {
        crc ^= b;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only when a one is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Stores the value low byte first, so 0x12345678 becomes 78 56 34 12. It overwrites in place, so
// the four bytes must already exist.
void Put32(String& data, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Fixes the total size and the checksum after a test changed the bytes.
String Reseal(String data) {
    // The size goes in before the checksum is taken, because bytes 8 to 11 are among those the
    // checksum covers. The checksum itself is the last four bytes and is left out of its own sum.
    Put32(data, 8, static_cast<uint32_t>(data.size()));
    Put32(data, data.size() - 4, SlowCrc32(std::string_view(data).substr(0, data.size() - 4)));
    return data;
}

String ParseError(std::string_view data) {
    try {
        ParsePackageInfo(data);
    } catch (const EFileError& e) {
        // Only EFileError becomes text; an exception of another type escapes and fails the test.
        return e.Message();
    }
    return "<accepted>";
}

TEST(PackageInfo, TheScreenPackagesDescriptorRoundTrips) {
    const TPackageInfoDesc desc = ScreenPackage();
    // Pins the number itself: a renumbered flag constant would still survive the round trip below.
    EXPECT_EQ(desc.Flags, 0x4C000005u);
    const String data = BuildPackageInfo(desc);
    EXPECT_EQ(data.substr(0, 4), "PKGI");
    EXPECT_EQ(ParsePackageInfo(data), desc);
    EXPECT_EQ(ParsePackageInfo(BuildPackageInfo(TPackageInfoDesc{})), TPackageInfoDesc{});
}

TEST(PackageInfo, LongestNamesRoundTrip) {
    TPackageInfoDesc desc;
    // 255 is the most that the one-byte length in front of a name can express.
    desc.Requires = {String(255, 'r'), "a"};
    desc.Contains = {{String(255, 'u'), 0xFF}};
    EXPECT_EQ(ParsePackageInfo(BuildPackageInfo(desc)), desc);
}

TEST(PackageInfo, BuildRefusesNamesOutsideTheRule) {
    // One name for each way to break the rule: empty, a blank, one byte too long, letters outside
    // ASCII, and a slash.
    for (const String& name : {String(), String("a b"), String(256, 'x'), String("ação"), String("a/b")}) {
        SCOPED_TRACE(name);
        TPackageInfoDesc desc;
        desc.Requires = {name};
        EXPECT_THROW(BuildPackageInfo(desc), Exception);
        // Emptied so that the second exception can only come from the unit's name.
        desc.Requires.clear();
        desc.Contains = {{name, 0}};
        EXPECT_THROW(BuildPackageInfo(desc), Exception);
    }
}

TEST(PackageInfo, EveryCutIsRefused) {
    const String data = BuildPackageInfo(ScreenPackage());
    for (size_t n = 0; n < data.size(); ++n) {
        String message = ParseError(std::string_view(data).substr(0, n));
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        ASSERT_EQ(message.rfind("Descritor do pacote danificado: ", 0), 0u) << "cut at " << n << ": " << message;
    }
}

TEST(PackageInfo, EveryChangedByteIsRefused) {
    const String data = BuildPackageInfo(ScreenPackage());
    for (size_t i = 0; i < data.size(); ++i) {
        String damaged = data;
        // Flips a single bit, so the byte is certain to differ. In a name this may just change a
        // letter's case, which leaves a valid name that only the checksum can tell from the right
        // one.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x20);
        String message = ParseError(damaged);
        ASSERT_EQ(message.rfind("Descritor do pacote danificado: ", 0), 0u) << "byte " << i << ": " << message;
    }
}

// Damage behind a valid size and checksum: each length and count is checked on its own.
TEST(PackageInfo, StructuralDamageBehindAValidChecksum) {
    const String good = BuildPackageInfo(ScreenPackage());
    // The first name's length byte is at 18, after the two-byte count of required modules at 16.
    // The loop hops over eight names of one length byte plus text: "_sup" takes 5 bytes, so the
    // next starts at 23, and the unit count is reached at 56.
    const size_t firstNameLength = 18, unitCountAt = [&] {
        size_t at = 18;
        for (int i = 0; i < 8; ++i) at += 1 + static_cast<unsigned char>(good[at]);
        return at;
    }();
    struct TCase {
        const char* What;
        String Data;
        const char* Expected;
    };
    auto with = [&](size_t at, char value) {
        String d = good;
        d[at] = value;
        return Reseal(d);
    };
    String extra = good;
    // Goes in front of the four checksum bytes, so that it lies between the last unit and the
    // checksum.
    extra.insert(extra.size() - 4, "X");
    // Keeps everything up to and including the two-byte unit count, then adds four bytes for
    // Reseal to fill with the checksum.
    String unitsGone = good.substr(0, unitCountAt + 2) + String(4, '\0');
    unitsGone[unitCountAt] = 3;  // three units announced, none there
    // With the count raised to 200 the eight real names still read well, and the ninth is taken
    // from the unit table's bytes, hence the 9 in the message. The foreign file is not resealed,
    // so its signature has to be refused before its size or checksum.
    const TCase cases[] = {
        {"name runs past the end", with(firstNameLength, char(250)), "ultrapassa o fim dos dados"},
        {"empty name", with(firstNameLength, 0), "é inválido"},
        {"bad character in a name", with(firstNameLength + 1, ' '), "é inválido"},
        {"too many required modules", with(16, char(200)), "do módulo requerido 9"},
        {"units announced, none there", Reseal(unitsGone), "ultrapassa o fim dos dados"},
        {"bytes left over", Reseal(extra), "sobram"},
        {"later layout", with(4, 2), "versão de formato 2"},
        {"reserved field", with(6, 1), "reservado"},
        {"foreign file", String("MZ") + String(40, '\0'), "assinatura"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        String message = ParseError(c.Data);
        EXPECT_NE(message.find(c.Expected), String::npos) << message;
    }
    // Not resealed: the size in the header is now one byte short, and the message must say so.
    EXPECT_NE(ParseError(good + "X").find("o cabeçalho indica"), String::npos);
}

// ---- the unit table --------------------------------------------------------------------------------

std::vector<String> Calls;
// Globals, because the routines in the unit table take no arguments.
bool FailInit2 = false, FailFInit2 = false, FailFInit3 = false;

void Init1() { Calls.push_back("init1"); }
void Init2() {
    // Logged before the throw, so a failed start still shows in the log.
    Calls.push_back("init2");
    if (FailInit2) throw Exception("init2 failed");
}
void Init3() { Calls.push_back("init3"); }
void FInit1() { Calls.push_back("finit1"); }
void FInit2() {
    Calls.push_back("finit2");
    if (FailFInit2) throw Exception("finit2 failed");
}
void FInit3() {
    Calls.push_back("finit3");
    if (FailFInit3) throw Exception("finit3 failed");
}

// The second unit has neither routine and must be passed over without a call.
const TUnitEntry Units[] = {{Init1, FInit1}, {nullptr, nullptr}, {Init2, FInit2}, {Init3, FInit3}};
const TPackageInfoTable Table = {4, Units};

class UnitTable : public ::testing::Test {
protected:
    void SetUp() override {
        Calls.clear();
        FailInit2 = FailFInit2 = FailFInit3 = false;
    }
};

TEST_F(UnitTable, StartUpInTableOrderShutDownInReverse) {
    InitializePackage(Table);
    FinalizePackage(Table);
    EXPECT_EQ(Calls, (std::vector<String>{"init1", "init2", "init3", "finit3", "finit2", "finit1"}));
}

TEST_F(UnitTable, AFailedStartUpShutsDownTheUnitsStartedBefore) {
    FailInit2 = true;
    try {
        InitializePackage(Table);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "init2 failed");
    }
    // The failed unit is not shut down, and the third is never started; only the first is undone.
    EXPECT_EQ(Calls, (std::vector<String>{"init1", "init2", "finit1"}));
}

TEST_F(UnitTable, ShutDownRunsEveryUnitAndReportsTheFirstFailure) {
    // Shut-down runs backwards, so the third unit fails first and its error is the one reported.
    // The second unit's error is dropped, and the first unit still gets its turn.
    FailFInit3 = FailFInit2 = true;
    try {
        FinalizePackage(Table);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "finit3 failed");
    }
    EXPECT_EQ(Calls, (std::vector<String>{"finit3", "finit2", "finit1"}));
}

// ---- the descriptor as a resource ------------------------------------------------------------------

const TPackageInfoRegistrar ProgramPackageInfo(ScreenPackage());

TEST(PackageInfoResource, IsAttachedToTheObjectItIsDeclaredIn) {
    TLibModule program;
    InitModule(program, "rtl_tests_package", &ProgramPackageInfo);
    auto data = FindModuleResource(&program, PackageInfoResourceName);
    // Comes before the assertions, because a failed ASSERT_TRUE returns at once and would leave
    // the module registered.
    DoneModule(program);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, ProgramPackageInfo.Data());
    EXPECT_EQ(ParsePackageInfo(*data), ScreenPackage());
}

// ---- version data ----------------------------------------------------------------------------------

TEST(VersionInfo, RoundTripsAndDefaultsToBrazilianPortuguese) {
    TVersionInfo info;
    EXPECT_EQ(info.Language, 0x0416);
    EXPECT_EQ(info.CodePage, 1252);
    info.FileDescription = "Efetivos do Planejamento";
    info.FileVersion = "1.2.3.4";
    const String text = FormatVersionInfo(info);
    // The language is written as four hexadecimal digits without a prefix, the code page in
    // decimal.
    EXPECT_NE(text.find("Language=0416\n"), String::npos);
    EXPECT_NE(text.find("CodePage=1252\n"), String::npos);
    EXPECT_EQ(ParseVersionInfo(text), info);
}

TEST(VersionInfo, MalformedTextIsRefused) {
    // In turn: a digit that is not hexadecimal, a missing number, a code page above 65535, and a
    // line without an equals sign.
    for (const char* text : {"Language=04G6\n", "CodePage=\n", "CodePage=70000\n", "just a line\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseVersionInfo(text), EFileError);
    }
    TVersionInfo info;
    // The text form has one line per value, so a line break inside a value could not be read back.
    info.ProductName = "two\nlines";
    EXPECT_THROW(FormatVersionInfo(info), Exception);
}

}  // namespace
