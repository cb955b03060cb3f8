// Colours by name, the font's size and height, and bitmaps from BMP data.
#include "tests/controls/ControlsTestSupport.h"
#include "vcl/controls/Graphics.h"

#include <algorithm>
#include <cstdio>

namespace {

// The bytes of a BMP file of width x height pixels, 24 bits, with a BITMAPINFOHEADER (or the older
// BITMAPCOREHEADER); topDown stores a negative height.
std::vector<uint8_t> MakeBmp(int width, int height, bool coreHeader = false, bool topDown = false) {
    // BMP rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and gets (15 + 3)
    // / 4 * 4 = 16, while a width of 32 needs 96 and stays at 96.
    const int rowSize = (width * 3 + 3) / 4 * 4;
    const int headerSize = coreHeader ? 12 : 40;
    // The file header takes 14 bytes, so the pixels start at 54, or at 26 with the core header. A
    // 5 x 3 image with the core header has 26 + 16 * 3 = 74 bytes.
    const int offset = 14 + headerSize;
    const int fileSize = offset + rowSize * height;
    std::vector<uint8_t> d;
    // BMP numbers are little-endian, so the low byte goes first.
    auto u16 = [&](int v) {
        d.push_back(static_cast<uint8_t>(v));
        d.push_back(static_cast<uint8_t>(v >> 8));
    };
    // Takes a signed value, as a top-down height is negative: -16 is written as F0 FF FF FF.
    auto u32 = [&](int64_t v) {
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    d.push_back('B');
    d.push_back('M');
    u32(fileSize);
    u32(0);
    u32(offset);
    // The header's own size comes first and tells a reader which of the two layouts follows.
    u32(headerSize);
    if (coreHeader) {
        // The core header holds its sizes in 16 bits, the other one in 32, so the fields after
        // this point lie at different offsets.
        u16(width);
        u16(height);
        u16(1);
        u16(24);
    } else {
        u32(width);
        u32(topDown ? -height : height);
        u16(1);
        u16(24);
        // The six remaining fields can be 0. They bring the header to its 40 bytes: 16 written so
        // far and 24 here.
        for (int i = 0; i < 6; ++i) u32(0);
    }
    // The headers end exactly at offset, so this adds the pixel bytes alone, all with the same
    // grey value.
    d.resize(fileSize, 0x80);
    return d;
}

// ---- colours -----------------------------------------------------------------------------------------------

TEST(ColorNames, EveryNamedColourRoundTripsAndNamesIgnoreCase) {
    const TColor named[] = {clBlack,
                            clMaroon,
                            clGreen,
                            clOlive,
                            clNavy,
                            clPurple,
                            clTeal,
                            clGray,
                            clSilver,
                            clRed,
                            clLime,
                            clYellow,
                            clBlue,
                            clFuchsia,
                            clAqua,
                            clWhite,
                            clMoneyGreen,
                            clSkyBlue,
                            clCream,
                            clMedGray,
                            clNone,
                            clDefault,
                            clScrollBar,
                            clBackground,
                            clActiveCaption,
                            clInactiveCaption,
                            clMenu,
                            clWindow,
                            clWindowFrame,
                            clMenuText,
                            clWindowText,
                            clCaptionText,
                            clActiveBorder,
                            clInactiveBorder,
                            clAppWorkSpace,
                            clHighlight,
                            clHighlightText,
                            clBtnFace,
                            clBtnShadow,
                            clGrayText,
                            clBtnText,
                            clInactiveCaptionText,
                            clBtnHighlight,
                            cl3DDkShadow,
                            cl3DLight,
                            clInfoText,
                            clInfoBk,
                            clHotLight,
                            clGradientActiveCaption,
                            clGradientInactiveCaption,
                            clMenuHighlight,
                            clMenuBar};
    for (TColor c : named) {
        String name = ColorToString(c);
        // A colour missing from the name table would come back as a hex text and stop the test
        // here with that text.
        ASSERT_EQ(name.rfind("cl", 0), 0u) << name;
        // The start value is itself one of the colours tested, so the returned true is checked as
        // well as the colour.
        TColor back = clBlack;
        EXPECT_TRUE(IdentToColor(name, back)) << name;
        EXPECT_EQ(back, c) << name;
        EXPECT_TRUE(IdentToColor(UpperCase(name), back)) << name;
    }
    EXPECT_EQ(ColorToString(clInfoBk), "clInfoBk");
    EXPECT_EQ(ColorToString(clInactiveCaptionText), "clInactiveCaptionText");
    TColor c = clBlack;
    EXPECT_FALSE(IdentToColor("clNada", c));
    EXPECT_TRUE(IsSystemColor(clScrollBar));
    EXPECT_FALSE(IsSystemColor(clBlue));
}

TEST(ColorNames, UnnamedColoursAreWrittenInHexAndReadBack) {
    EXPECT_EQ(ColorToString(static_cast<TColor>(0x00123456)), "$00123456");
    EXPECT_EQ(StringToColor("$00123456"), static_cast<TColor>(0x00123456));
    // Red sits in the lowest byte of a colour, so decimal 255 is $000000FF, pure red.
    EXPECT_EQ(StringToColor("255"), clRed);
    EXPECT_EQ(StringToColor("clbtnface"), clBtnFace);
    // Text that is neither a known name nor a number raises an exception and does not fall back to
    // some default colour.
    EXPECT_THROW(StringToColor("azul"), EConvertError);
    EXPECT_THROW(StringToColor("$"), EConvertError);
    EXPECT_THROW(StringToColor(""), EConvertError);
}

// ---- fonts -------------------------------------------------------------------------------------------------

TEST(FontSize, SizeAndHeightAreTwoViewsAt96Dpi) {
    struct TCase {
        int Size;
        int Height;
    } cases[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {14, -19}, {7, -9}};
    // A point is 1/72 inch, so the height is -size * 96 / 72, rounded: 8 gives -10.67, thus -11.
    // Going back, -11 * 72 / 96 is -8.25 and gives size 8, so the rounding does not lose the size
    // in these cases.
    for (const TCase& c : cases) {
        TFont f;
        f.SetSize(c.Size);
        EXPECT_EQ(f.Height(), c.Height) << c.Size;
        f.SetHeight(c.Height);
        EXPECT_EQ(f.Size(), c.Size) << c.Height;
    }
    TFont f;
    f.SetHeight(16);  // a positive height (the cell height) gives a negative size
    EXPECT_EQ(f.Size(), -12);
}

// The three setters notify once each. Assign replaces name, size, style, colour and charset
// together but notifies once, which makes 4; the changes to b do not reach the handler of a.
TEST(FontSize, EveryChangeAndAnAssignRunOnChangeOnce) {
    TFont a, b;
    int changes = 0;
    a.OnChange = [&](TObject*) { ++changes; };
    a.SetName("Arial");
    a.SetSize(10);
    a.SetStyle(TFontStyles{fsBold, fsItalic});
    EXPECT_EQ(changes, 3);
    b.SetColor(clRed);
    b.SetCharset(ANSI_CHARSET);
    a.Assign(b);
    EXPECT_EQ(changes, 4);
    // The name and the empty style come from b, which never set them, so Assign copies the
    // defaults too and does not merge the two fonts.
    EXPECT_EQ(a.Name(), "MS Sans Serif");
    EXPECT_EQ(a.Color(), clRed);
    EXPECT_EQ(a.Charset(), 0);
    EXPECT_TRUE(a.Style().Empty());
    TBitmap bitmap;
    // Assigning an object of an unrelated class is refused with an exception.
    EXPECT_THROW(a.Assign(bitmap), Exception);
}

// ---- bitmaps -----------------------------------------------------------------------------------------------

struct TBmpCase {
    const char* Name;
    std::vector<uint8_t> Data;
    int Width, Height;
    friend void PrintTo(const TBmpCase& c, std::ostream* os) { *os << c.Name; }
};

class BitmapDataTest : public ::testing::TestWithParam<TBmpCase> {};

TEST_P(BitmapDataTest, TakesWidthAndHeightFromTheHeader) {
    const TBmpCase& c = GetParam();
    TBitmap b;
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    // Setting the data parses the header at once, and the single notification covers bytes, width
    // and height together.
    b.SetData(c.Data);
    EXPECT_EQ(b.Width(), c.Width);
    EXPECT_EQ(b.Height(), c.Height);
    EXPECT_EQ(changes, 1);
    // Stops the test before the two index accesses if the data is too short for them.
    ASSERT_GE(b.Data().size(), 2u);
    EXPECT_EQ(b.Data()[0], 'B');  // the file's bytes alone
    EXPECT_EQ(b.Data()[1], 'M');
}

// Puts the length before the file as 4 little-endian bytes. MakeBmp(16, 16) has 54 + 48 * 16 = 822
// bytes, so the prefix is 36 03 00 00, and the bitmap must drop it for its data to begin with 'B'.
std::vector<uint8_t> WithLength(std::vector<uint8_t> bmp) {
    const uint32_t n = static_cast<uint32_t>(bmp.size());
    std::vector<uint8_t> d(4 + bmp.size());
    for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(n >> (8 * i));
    std::copy(bmp.begin(), bmp.end(), d.begin() + 4);
    return d;
}

// The top-down case stores the height -16 and must report 16. The core header case uses a width
// whose rows need padding.
INSTANTIATE_TEST_SUITE_P(Headers, BitmapDataTest,
                         ::testing::Values(TBmpCase{"InfoHeader", MakeBmp(32, 16), 32, 16},
                                           TBmpCase{"TopDown", MakeBmp(16, 16, false, true), 16, 16},
                                           TBmpCase{"CoreHeader", MakeBmp(5, 3, true), 5, 3},
                                           TBmpCase{"WithLengthPrefix", WithLength(MakeBmp(16, 16)), 16, 16}),
                         [](const auto& info) { return String(info.param.Name); });

TEST(BitmapData, DataThatIsNoBmpIsRefusedAndTheBitmapKeepsWhatItHad) {
    TBitmap b;
    b.SetData(MakeBmp(16, 16));
    std::vector<uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    std::vector<uint8_t> truncated = MakeBmp(4, 4);
    // Cuts the file inside the header: of the width, which starts at byte 18, two bytes remain.
    truncated.resize(20);
    std::vector<uint8_t> unknownHeader = MakeBmp(4, 4);
    // Byte 14 is the low byte of the header size, so 40 becomes 20, which is neither of the two
    // known sizes.
    unknownHeader[14] = 20;
    std::vector<uint8_t> noSize = MakeBmp(4, 4);
    // The width 4 fits in its low byte, so clearing this one byte makes the whole width 0.
    noSize[18] = 0;  // width 0
    for (const auto& bad : {gif, truncated, unknownHeader, noSize}) {
        try {
            b.SetData(bad);
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(e.Message().find("Imagem inválida"), String::npos);
        }
        // Checked after each refusal: the old size and bytes must still be there, so the new data
        // has to be examined before anything is replaced.
        EXPECT_EQ(b.Width(), 16);
        EXPECT_EQ(b.Data(), MakeBmp(16, 16));
    }
    // Empty data is not an error like the cases above; it clears the bitmap.
    b.SetData({});
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
}

}  // namespace
