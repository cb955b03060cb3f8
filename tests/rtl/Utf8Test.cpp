// The UTF-8 walk: each step reads one code point, or one byte that starts no valid sequence; counting,
// offsets and decoding go by the same steps, so every byte of any text is reached exactly once.
#include "vcl/rtl/Utf8.h"

#include <gtest/gtest.h>

namespace {

// Checks the single UTF-8 step against a table of byte sequences, then counting, offsets and
// decoding against one mixed text, and last the way from code points to bytes and back. A step
// that meets an invalid start gives the byte itself as its code, with length 1, so the walk
// resumes at the very next byte. Utf8Decode shows such a byte as 0xFFFD instead.
struct TStepCase {
    const char* Name;
    std::string Bytes;
    Char Code;  // of the first step
    unsigned Length;
    bool Valid;
};

// Found by the test library through the type's namespace; failures then show the name instead of a
// dump of the bytes.
void PrintTo(const TStepCase& c, std::ostream* os) { *os << c.Name; }

class Utf8NextTest : public ::testing::TestWithParam<TStepCase> {};

TEST_P(Utf8NextTest, ReadsTheFirstCharacter) {
    const TStepCase& c = GetParam();
    const TUtf8Char ch = Utf8Next(c.Bytes, 0);
    EXPECT_EQ(ch.Code, c.Code);
    EXPECT_EQ(ch.Length, c.Length);
    EXPECT_EQ(ch.Valid, c.Valid);
}

// The rows sit on both sides of each limit: F4 8F BF BF is 0x10FFFF, the largest code point, and
// F4 90 would start beyond it. A sequence broken off in the middle, such as E2 82 before a letter,
// still gives up only its first byte. The letter a is written \x61 after another escape, since a
// hexadecimal escape swallows every hexadecimal digit that follows.
const TStepCase kSteps[] = {
    {"Ascii", "a", 'a', 1, true},
    {"Nul", std::string(1, '\0'), 0, 1, true},
    {"TwoBytes", "ç", 0xE7, 2, true},
    {"ThreeBytes", "€", 0x20AC, 3, true},
    {"FourBytes", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
    {"LargestCodePoint", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
    {"LastBeforeSurrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
    {"FirstAfterSurrogates", "\xEE\x80\x80", 0xE000, 3, true},
    {"StrayContinuation", "\x80\x61", 0x80, 1, false},
    {"LeadAtTheEnd", "\xC3", 0xC3, 1, false},
    {"LeadBeforeAscii", "\xE2\x82\x61", 0xE2, 1, false},
    {"OverlongNul", "\xC0\x80", 0xC0, 1, false},
    {"OverlongSlash", "\xC1\xAF", 0xC1, 1, false},
    {"OverlongThreeBytes", "\xE0\x80\xAF", 0xE0, 1, false},
    {"OverlongFourBytes", "\xF0\x82\x82\xAC", 0xF0, 1, false},
    {"HighSurrogate", "\xED\xA0\x80", 0xED, 1, false},
    {"LowSurrogate", "\xED\xBF\xBF", 0xED, 1, false},
    {"PastTheLargest", "\xF4\x90\x80\x80", 0xF4, 1, false},
    {"FiveByteLead", "\xF8\x88\x80\x80\x80", 0xF8, 1, false},
    {"InvalidByteFF", "\xFF", 0xFF, 1, false},
};
// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, Utf8NextTest, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return String(info.param.Name); });

TEST(Utf8Walk, CountsOffsetsAndDecodingAgree) {
    // A, ç, an invalid byte, €, a surrogate's three bytes (three invalid steps), 😀, b.
    const std::string text = "A\xC3\xA7\xFF\xE2\x82\xAC\xED\xA0\x80\xF0\x9F\x98\x80\x62";
    const std::vector<Char> expected = {'A', 0xE7, 0xFFFD, 0x20AC, 0xFFFD, 0xFFFD, 0xFFFD, 0x1F600, 'b'};
    EXPECT_EQ(Utf8Decode(text), expected);
    EXPECT_EQ(Utf8Length(text), expected.size());
    // The start of each of the nine steps, and as a tenth entry the end of the text.
    const size_t offsets[] = {0, 1, 3, 4, 7, 8, 9, 10, 14, 15};
    for (size_t k = 0; k < std::size(offsets); ++k) {
        EXPECT_EQ(Utf8Offset(text, k), offsets[k]) << k;
        // The inverse of the line above: a character's offset leads back to its index.
        EXPECT_EQ(Utf8CharsBefore(text, offsets[k]), k) << k;
    }
    // An index past the last character gives the end of the text.
    EXPECT_EQ(Utf8Offset(text, 99), text.size());
    EXPECT_EQ(Utf8CharsBefore(text, 2), 2u) << "an offset inside a character counts that character";
    EXPECT_EQ(Utf8Length(""), 0u);
}

TEST(Utf8Walk, EncodingRoundTripsEveryValidLength) {
    // The values on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
    // and 0x10000. A genuine 0xFFFD must come back as valid, unlike the one that decoding puts in
    // for a bad byte.
    const std::vector<Char> chars = {0,      'z',    0x7F,   0x80,   0x7FF,   0x800,
                                     0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
    String text;
    for (Char c : chars) {
        // The text keeps growing, so each character is read back from where it was appended.
        const size_t before = text.size();
        Utf8Append(text, c);
        const TUtf8Char back = Utf8Next(text, before);
        EXPECT_TRUE(back.Valid) << std::hex << static_cast<uint32_t>(c);
        EXPECT_EQ(back.Code, c);
        EXPECT_EQ(back.Length, text.size() - before) << std::hex << static_cast<uint32_t>(c);
    }
    EXPECT_EQ(Utf8Decode(text), chars);
    EXPECT_EQ(Utf8Encode(chars), text);
}

}  // namespace
