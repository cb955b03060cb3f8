// Colours by name, fonts and bitmaps.
//
// The names table holds every plain colour the class library names and every system colour; names are
// compared without letter case, and ColorToString writes the name as the table spells it. A colour
// without a name is written as "$" and eight hex digits of its value, which StringToColor and a form
// definition read back.
#include "vcl/controls/Graphics.h"

#include "vcl/classes/VclConsts.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Turns colours, fonts and bitmaps from text or raw bytes into checked values, and colours back
// into text. Two constant tables serve the name lookups, which are linear scans. Colour text and
// form-definition values share IdentToColor, but fail differently: StringToColor throws
// EConvertError, while the TDfmConvert readers report through DfmError with the line of the value.
// TFont keeps its size only as a pixel height and converts to points on demand. TBitmap reads just
// enough of the BMP headers to learn the dimensions, and keeps the whole byte block.
struct TColorName {
    TColor Color;
    const char* Name;
};

// Scanned from the top, so if two entries share a value, ColorToString writes the earlier one;
// order matters when adding aliases.
const TColorName ColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
};

struct TCharsetName {
    TFontCharset Charset;
    const char* Name;
};

// Searched by name only, when a form definition is read.
const TCharsetName CharsetNames[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"},
    {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    {MAC_CHARSET, "MAC_CHARSET"},
    {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},
    {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {JOHAB_CHARSET, "JOHAB_CHARSET"},
    {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
    {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"},
    {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"},
    {ARABIC_CHARSET, "ARABIC_CHARSET"},
    {BALTIC_CHARSET, "BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
    {THAI_CHARSET, "THAI_CHARSET"},
    {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
    {OEM_CHARSET, "OEM_CHARSET"},
};

// a * b / c rounded half away from zero, as the class library scales font heights.
int MulDivRound(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

// Builds the value byte by byte, so neither host byte order nor alignment matters. The caller must
// make sure at + 3 lies inside the data. Each byte is widened to uint32_t first, because shifting
// a promoted int left by 24 could run into its sign bit.
uint32_t ReadLE32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

uint16_t ReadLE16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }

}  // namespace

String ColorToString(TColor color) {
    for (const TColorName& n : ColorNames)
        if (n.Color == color) return n.Name;
    char buf[16];
    // Going through uint32_t makes a negative colour print as its 32-bit pattern: -2 would give
    // $FFFFFFFE. The longest result is nine characters and the terminator, which fits buf.
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(static_cast<uint32_t>(color)));
    return buf;
}

// Leaves color untouched when the name is unknown, so callers may read it only after a true
// result.
bool IdentToColor(const String& ident, TColor& color) {
    for (const TColorName& n : ColorNames) {
        if (SameText(ident, n.Name)) {
            color = n.Color;
            return true;
        }
    }
    return false;
}

TColor StringToColor(const String& text) {
    TColor color;
    if (IdentToColor(text, color)) return color;
    String t = Trim(text);
    if (!t.empty()) {
        const char* begin = t.c_str();
        int base = 10;
        if (t[0] == '$') {
            begin += 1;
            base = 16;
        }
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so a stale ERANGE would reject a
        // good number.
        errno = 0;
        long long v = std::strtoll(begin, &end, base);
        // The *begin test rejects a lone "$", which would otherwise parse as 0 with end at the
        // terminator. The range takes in both signed and unsigned spellings of a 32-bit value:
        // $FF000000 is read as 4278190080 and wraps to -16777216, the same colour as the text
        // "-16777216".
        if (*begin && end && *end == '\0' && errno == 0 && v >= INT32_MIN && v <= int64_t(UINT32_MAX))
            return static_cast<TColor>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
    throw EConvertError(Format(SInvalidColor, {text}));
}

TColor TDfmConvert<TColor>::From(const TDfmValue& v, TReaderContext& r) {
    if (v.Kind == TDfmValue::vkIdent) {
        TColor color;
        // DfmError must not return here, since color is still unset when the name is unknown.
        if (!IdentToColor(v.Text, color)) DfmError(r, v.Line, Format(SUnknownColor, {v.Text}));
        return color;
    }
    if (v.Kind == TDfmValue::vkInteger) {
        // Accepts the same signed and unsigned range as StringToColor, so the narrowing below
        // loses no bits.
        if (v.Integer < INT32_MIN || v.Integer > int64_t(UINT32_MAX))
            DfmError(r, v.Line, Format(SColorOutOfRange, {std::to_string(v.Integer)}));
        return static_cast<TColor>(static_cast<int32_t>(static_cast<uint32_t>(v.Integer)));
    }
    DfmError(r, v.Line, SColorExpected);
}

TFontCharset TDfmConvert<TFontCharset>::From(const TDfmValue& v, TReaderContext& r) {
    if (v.Kind == TDfmValue::vkIdent) {
        for (const TCharsetName& n : CharsetNames)
            if (SameText(v.Text, n.Name)) return n.Charset;
        DfmError(r, v.Line, Format(SUnknownCharset, {v.Text}));
    }
    if (v.Kind == TDfmValue::vkInteger) {
        // The check comes before the cast, which could otherwise fold 256 into another charset if
        // the type is a single byte.
        if (v.Integer < 0 || v.Integer > 255)
            DfmError(r, v.Line, Format(SCharsetOutOfRange, {std::to_string(v.Integer)}));
        return static_cast<TFontCharset>(v.Integer);
    }
    DfmError(r, v.Line, SCharsetExpected);
}

// ---- TFont ---------------------------------------------------------------------------------------------

VCL_PUBLISHED(TFont, TPersistent) {
    c.Property("Name", &TFont::SetName);
    // Height and Size both end in SetHeight, so when a definition gives both, the one applied last
    // wins.
    c.Property("Height", &TFont::SetHeight);
    c.Property("Size", &TFont::SetSize);
    c.Property("Style", &TFont::SetStyle);
    c.Property("Color", &TFont::SetColor);
    c.Property("Charset", static_cast<void (TFont::*)(TFontCharset)>(&TFont::SetCharset));
}

int TFont::Size() const { return -MulDivRound(FHeight, 72, 96); }

// Size 8 is 10.67 pixels, so the height becomes -11. Whole sizes survive the round trip, but
// heights may not: -14 reads as size 11, and setting size 11 gives -15.
void TFont::SetSize(int points) { SetHeight(-MulDivRound(points, 96, 72)); }

void TFont::Assign(const TPersistent& source) {
    const auto* f = dynamic_cast<const TFont*>(&source);
    if (!f) {
        TPersistent::Assign(source);
        return;
    }
    FName = f->FName;
    FHeight = f->FHeight;
    FStyle = f->FStyle;
    FColor = f->FColor;
    FCharset = f->FCharset;
    // Runs once, after all five fields are copied, so whoever reacts to it sees the complete new
    // font.
    Changed();
}

// ---- TBitmap -------------------------------------------------------------------------------------------

VCL_PUBLISHED(TBitmap, TPersistent) { c.Property("Data", &TBitmap::SetData); }

// The BMP file header is 14 bytes ("BM", file size, reserved, pixel offset); the info header follows:
// BITMAPCOREHEADER (12 bytes, 16-bit width and height) or BITMAPINFOHEADER and its successors
// (40 bytes or more, 32-bit width and height, a negative height for rows stored top down).
void TBitmap::SetData(std::vector<uint8_t> data) {
    // Empty data is valid and means no picture: the size becomes 0 by 0 and OnChange still runs.
    if (data.empty()) {
        FData.clear();
        FWidth = FHeight = 0;
        if (OnChange) OnChange(this);
        return;
    }
    auto isBmp = [](const std::vector<uint8_t>& d, size_t at) {
        return d.size() >= at + 2 && d[at] == 'B' && d[at + 1] == 'M';
    };
    if (!isBmp(data, 0)) {
        // Also accepts a BMP preceded by a four-byte little-endian length, as in 1082 bytes whose
        // first four hold 1078. The prefix is dropped, so the offsets below and FData start at
        // "BM". Testing the size first keeps the read in bounds and the subtraction from wrapping.
        if (data.size() >= 6 && ReadLE32(data, 0) == data.size() - 4 && isBmp(data, 4))
            data.erase(data.begin(), data.begin() + 4);
        else
            throw EInvalidGraphic(SBmpNotBitmap);
    }
    // 26 is the file header plus the smallest info header (14 + 12), enough for each fixed offset
    // read below.
    if (data.size() < 26) throw EInvalidGraphic(SBmpTruncated);
    uint32_t headerSize = ReadLE32(data, 14);
    int width = 0, height = 0;
    if (headerSize == 12) {
        width = ReadLE16(data, 18);
        height = ReadLE16(data, 20);
    } else if (headerSize >= 40 && data.size() >= 14 + size_t{40}) {
        width = static_cast<int32_t>(ReadLE32(data, 18));
        height = static_cast<int32_t>(ReadLE32(data, 22));
        // A height of -480 becomes 480. INT32_MIN has no positive counterpart, so it stays
        // negative and is rejected by the size check.
        if (height < 0 && height != INT32_MIN) height = -height;
    } else {
        throw EInvalidGraphic(SBmpUnknownHeader);
    }
    if (width <= 0 || height <= 0) throw EInvalidGraphic(SBmpNoSize);
    // Nothing is stored until the checks have passed, so a throw above leaves the previous picture
    // intact and OnChange silent.
    FData = std::move(data);
    FWidth = width;
    FHeight = height;
    if (OnChange) OnChange(this);
}

void TBitmap::Assign(const TPersistent& source) {
    const auto* b = dynamic_cast<const TBitmap*>(&source);
    if (!b) {
        TPersistent::Assign(source);
        return;
    }
    // The dimensions are copied rather than parsed again, since the source's SetData has already
    // checked them against the same bytes. The target keeps its own OnChange.
    FData = b->FData;
    FWidth = b->FWidth;
    FHeight = b->FHeight;
    if (OnChange) OnChange(this);
}
