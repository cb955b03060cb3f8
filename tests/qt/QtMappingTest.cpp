// The mapping of the layer's colours, fonts, glyphs, keys and cursors to Qt's.
#include "QtForms.h"
#include "QtPeers.h"

#include "Forms.h"
#include "Graphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>

TEST(QtMappingTest, PlainColoursAreBgrAndSystemColoursComeFromThePalette)
{
    EXPECT_EQ(QtColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(QtColor(clBlue), QColor(0, 0, 255));
    EXPECT_EQ(QtColor(static_cast<TColor>(0x00336699)), QColor(0x99, 0x66, 0x33));
    const QPalette p = QApplication::palette();
    struct {
        TColor Color;
        QPalette::ColorRole Role;
    } cases[] = {
        {clBtnFace, QPalette::Button},         {clWindow, QPalette::Base},
        {clWindowText, QPalette::Text},        {clInfoBk, QPalette::ToolTipBase},
        {clHighlight, QPalette::Highlight},    {clHighlightText, QPalette::HighlightedText},
        {clScrollBar, QPalette::Midlight},     {clInactiveCaptionText, QPalette::Midlight},
        {clInactiveBorder, QPalette::AlternateBase},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemColorRole(c.Color), c.Role) << ColorToString(c.Color);
        EXPECT_EQ(QtColor(c.Color), p.color(QPalette::Active, c.Role)) << ColorToString(c.Color);
    }
}

TEST(QtMappingTest, TheClassicSansFaceIsTheSystemsSansAtTheSamePointSize)
{
    TFont font;  // "MS Sans Serif", Height -11
    font.SetStyle(TFontStyles{fsBold, fsItalic});
    const QFont f = QtFont(font);
    EXPECT_EQ(f.pointSize(), 8);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_FALSE(f.underline());
    EXPECT_EQ(f.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.SetHeight(-16);
    EXPECT_EQ(QtFont(font).pointSize(), 12);
    font.SetName("Courier New");
    EXPECT_EQ(QtFont(font).family(), "Courier New") << "other faces are asked for by name";
}

namespace {

// A BMP of two 4x4 images side by side: the left one red, the right one blue, each with a white
// bottom-left pixel (the transparent colour).
std::vector<uint8_t> TwoGlyphs()
{
    QImage image(8, 4, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y) image.setPixel(x, y, x < 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    image.setPixel(0, 3, qRgb(255, 255, 255));
    image.setPixel(4, 3, qRgb(255, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

TEST(QtMappingTest, AGlyphOfTwoImagesGivesTheEnabledAndTheDisabledHalf)
{
    TBitmap glyph;
    glyph.SetData(TwoGlyphs());
    const QImage enabled = GlyphPixmap(glyph, 2, 0).toImage();
    const QImage disabled = GlyphPixmap(glyph, 2, 1).toImage();
    ASSERT_EQ(enabled.size(), QSize(4, 4));
    EXPECT_EQ(enabled.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(disabled.pixelColor(1, 1), QColor(0, 0, 255));
    EXPECT_EQ(enabled.pixelColor(0, 3).alpha(), 0) << "the bottom-left pixel's colour is transparent";
    EXPECT_EQ(GlyphPixmap(glyph, 1, 0).width(), 8);
    EXPECT_TRUE(GlyphPixmap(TBitmap(), 2, 0).isNull());
}

TEST(QtMappingTest, KeysBecomeVirtualKeysAndTypedCharacters)
{
    struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        QString Text;
        uint16_t Vk;
        bool Shift;
        std::u32string Chars;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 'A', false, U"a"},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A', true, U"A"},
        {Qt::Key_5, Qt::NoModifier, "5", '5', false, U"5"},
        {Qt::Key_5, Qt::KeypadModifier, "5", 0x65, false, U"5"},
        {Qt::Key_F9, Qt::NoModifier, "", VK_F9, false, U""},
        {Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN, false, U"\r"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", VK_RETURN, false, U"\r"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", VK_ESCAPE, false, U"\x1b"},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", VK_BACK, false, U"\b"},
        {Qt::Key_Tab, Qt::NoModifier, "\t", VK_TAB, false, U""},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", VK_TAB, true, U""},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", VK_DELETE, false, U""},
        {Qt::Key_Down, Qt::NoModifier, "", VK_DOWN, false, U""},
        {Qt::Key_Comma, Qt::NoModifier, ",", VK_OEM_COMMA, false, U","},
        {Qt::Key_Ccedilla, Qt::NoModifier, QString::fromUtf8("ç"), 0, false, U"ç"},
    };
    for (const auto& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.Key, c.Mods, c.Text);
        uint16_t vk = 0;
        TShiftState shift;
        const bool has = VirtualKeyOf(e, vk, shift);
        EXPECT_EQ(has, c.Vk != 0) << c.Key;
        if (has) {
            EXPECT_EQ(vk, c.Vk) << c.Key;
        }
        EXPECT_EQ(shift.Contains(ssShift), c.Shift) << c.Key;
        EXPECT_EQ(KeyChars(e), c.Chars) << c.Key;
    }
}

TEST(QtMappingTest, TheScreensCursorIsTheApplicationsOverrideCursor)
{
    TQtDesktop desktop(nullptr);
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    Screen->SetCursor(crHourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crHandPoint);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "crDefault takes the override away";
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
