// Colours, fonts and bitmaps as the controls hold them; the presentation maps them to the desktop's.
#pragma once

#include "vcl/classes/TypInfo.h"

// A colour: 0x00BBGGRR for plain colours; 0x80000000 | index for the system's colours, which the
// presentation maps to its palette.
enum TColor : int32_t {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clNavy = 0x800000,
    clGray = 0x808080,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clBlue = 0xFF0000,
    clWhite = 0xFFFFFF,
    clYellow = 0x00FFFF,
    clOlive = 0x008080,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clSilver = 0xC0C0C0,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clMoneyGreen = 0xC0DCC0,
    clSkyBlue = 0xF0CAA6,
    clCream = 0xF0FBFF,
    clMedGray = 0xA4A0A0,
    clNone = 0x1FFFFFFF,
    clDefault = 0x20000000,
    clScrollBar = int32_t(0x80000000),
    clBackground = int32_t(0x80000001),
    clActiveCaption = int32_t(0x80000002),
    clInactiveCaption = int32_t(0x80000003),
    clMenu = int32_t(0x80000004),
    clWindow = int32_t(0x80000005),
    clWindowFrame = int32_t(0x80000006),
    clMenuText = int32_t(0x80000007),
    clWindowText = int32_t(0x80000008),
    clCaptionText = int32_t(0x80000009),
    clActiveBorder = int32_t(0x8000000A),
    clInactiveBorder = int32_t(0x8000000B),
    clAppWorkSpace = int32_t(0x8000000C),
    clHighlight = int32_t(0x8000000D),
    clHighlightText = int32_t(0x8000000E),
    clBtnFace = int32_t(0x8000000F),
    clBtnShadow = int32_t(0x80000010),
    clGrayText = int32_t(0x80000011),
    clBtnText = int32_t(0x80000012),
    clInactiveCaptionText = int32_t(0x80000013),
    clBtnHighlight = int32_t(0x80000014),
    cl3DDkShadow = int32_t(0x80000015),
    cl3DLight = int32_t(0x80000016),
    clInfoText = int32_t(0x80000017),
    clInfoBk = int32_t(0x80000018),
    clHotLight = int32_t(0x8000001A),
    clGradientActiveCaption = int32_t(0x8000001B),
    clGradientInactiveCaption = int32_t(0x8000001C),
    clMenuHighlight = int32_t(0x8000001D),
    clMenuBar = int32_t(0x8000001E),
};

inline constexpr bool IsSystemColor(TColor color) {
    return (static_cast<uint32_t>(color) & 0xFF000000u) == 0x80000000u;
}

String ColorToString(TColor color);  // "clBlue", or "$00BBGGRR" (8 hex digits) when unnamed
bool IdentToColor(const String& ident, TColor& color);  // letter case ignored
// A text as ColorToString writes it, or a decimal number; raises EConvertError otherwise.
TColor StringToColor(const String& text);

// An image that the graphics cannot take (a bitmap's data that is no BMP).
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

template <>
struct TDfmConvert<TColor> {
    static TColor From(const TDfmValue& v, TReaderContext& r);
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
VCL_ENUM(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
using TFontStyles = TSet<TFontStyle>;

// A font's character set: the class library's codes. Form definitions give them by name
// (DEFAULT_CHARSET) or by number.
enum TFontCharset : int {
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    SYMBOL_CHARSET = 2,
    MAC_CHARSET = 77,
    SHIFTJIS_CHARSET = 128,
    HANGEUL_CHARSET = 129,
    JOHAB_CHARSET = 130,
    GB2312_CHARSET = 134,
    CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161,
    TURKISH_CHARSET = 162,
    VIETNAMESE_CHARSET = 163,
    HEBREW_CHARSET = 177,
    ARABIC_CHARSET = 178,
    BALTIC_CHARSET = 186,
    RUSSIAN_CHARSET = 204,
    THAI_CHARSET = 222,
    EASTEUROPE_CHARSET = 238,
    OEM_CHARSET = 255,
};

template <>
struct TDfmConvert<TFontCharset> {
    static TFontCharset From(const TDfmValue& v, TReaderContext& r);
};

// Height < 0 is the character height in pixels at the form's PixelsPerInch (96): -11 is 8 points.
// Size and Height are two views of one value: Height = -round(Size * 96 / 72), Size = -round(Height * 72 / 96)
// (halves away from zero). Every change runs OnChange once.
class TFont : public TPersistent {
    VCL_CLASS(TFont)
public:
    const String& Name() const { return FName; }
    void SetName(const String& v) {
        FName = v;
        Changed();
    }
    int Height() const { return FHeight; }
    void SetHeight(int v) {
        FHeight = v;
        Changed();
    }
    int Size() const;  // points, from Height at 96 dpi
    void SetSize(int points);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v) {
        FStyle = v;
        Changed();
    }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) {
        FColor = v;
        Changed();
    }
    int Charset() const { return FCharset; }
    void SetCharset(int v) {
        FCharset = v;
        Changed();
    }
    void SetCharset(TFontCharset v) { SetCharset(static_cast<int>(v)); }
    void Assign(const TPersistent& source) override;

    TNotifyEvent OnChange;

private:
    void Changed() {
        if (OnChange) OnChange(this);
    }
    String FName = "MS Sans Serif";
    int FHeight = -11;
    TFontStyles FStyle;
    TColor FColor = clWindowText;
    int FCharset = 1;  // DEFAULT_CHARSET
};

// An image as a form definition carries it (Glyph.Data): the bytes of a BMP file, drawn by the
// presentation. Width and height are read from the BMP header. SetData takes the file's bytes as they
// are, or preceded by their length as a 4-byte little-endian number (the way form definitions store a
// bitmap), and keeps the file's bytes alone; empty data empties the bitmap; anything else raises
// EInvalidGraphic and leaves the bitmap as it was.
class TBitmap : public TPersistent {
    VCL_CLASS(TBitmap)
public:
    const std::vector<uint8_t>& Data() const { return FData; }
    void SetData(std::vector<uint8_t> data);
    bool Empty() const { return FData.empty(); }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void Assign(const TPersistent& source) override;

    TNotifyEvent OnChange;

private:
    std::vector<uint8_t> FData;
    int FWidth = 0;
    int FHeight = 0;
};
