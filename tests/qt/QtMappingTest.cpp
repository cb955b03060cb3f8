// The mapping of the layer's colours, fonts, glyphs, keys and cursors to Qt's.
#include "tests/qt/QtTestSupport.h"
#include "vcl/qt/QtForms.h"
#include "vcl/qt/QtPeers.h"

#include "vcl/controls/Forms.h"
#include "vcl/controls/Graphics.h"
#include "vcl/controls/StdCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

// Hands single values to the functions that translate between the layer and Qt and compares the
// results with fixed colours, sizes, key codes and characters. The colour, font, glyph and key
// tests call those functions directly and need little more than the running QApplication. Two
// tests go further: the keypad test types into a shown form through QtFormTest, and the cursor
// test makes a desktop so that Screen reaches Qt. The palette and the format settings are shared
// by the whole process, so a test that changes them copies them first and puts the copy back at
// its end.
TEST(QtMappingTest, PlainColoursAreBgrAndSystemColoursAreTheClassicSchemes) {
    EXPECT_EQ(QtColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(QtColor(clBlue), QColor(0, 0, 255));
    // The low byte is red: 0x00336699 splits into blue 0x33, green 0x66 and red 0x99, while QColor
    // takes red first.
    EXPECT_EQ(QtColor(static_cast<TColor>(0x00336699)), QColor(0x99, 0x66, 0x33));
    // Whatever Qt's palette holds: here one that paints everything white.
    const QPalette saved = QApplication::palette();
    // Under a white palette a system colour read from Qt would come out white, so the greys and
    // blues below match only if they do not come from the palette.
    QApplication::setPalette(QPalette(Qt::white, Qt::white));
    struct {
        TColor Color;
        QRgb Rgb;
    } cases[] = {
        {clBtnFace, 0xD4D0C8},
        {clScrollBar, 0xD4D0C8},
        {clInactiveBorder, 0xD4D0C8},
        {clInactiveCaptionText, 0xD4D0C8},
        {clWindow, 0xFFFFFF},
        {clWindowText, 0x000000},
        {clHighlight, 0x0A246A},
        {clHighlightText, 0xFFFFFF},
        {clInfoBk, 0xFFFFE1},
        {clGrayText, 0x808080},
        {clBtnShadow, 0x808080},
        {cl3DDkShadow, 0x404040},
        {clAppWorkSpace, 0x808080},
        {clMenuBar, 0xD4D0C8},
        {clGradientActiveCaption, 0xA6CAF0},
        {static_cast<TColor>(0x80000019), 0xD4D0C8},  // no colour has that index: the face grey
        {static_cast<TColor>(0x80000040), 0xD4D0C8},
    };
    // A QColor built from a QRgb ignores the alpha byte, so 0xD4D0C8 compares as an opaque colour.
    // EXPECT lets the loop go on after a mismatch, so the palette is still restored.
    for (const auto& c : cases) EXPECT_EQ(QtColor(c.Color), QColor(c.Rgb)) << ColorToString(c.Color);
    QApplication::setPalette(saved);
}

// A disabled edit of the colour clScrollBar is a grey box that only shows its value, not a white field.
TEST(QtMappingTest, ADisabledEditInASystemColourPaintsThatColour) {
    for (TColor color : {clScrollBar, clInactiveBorder, clInactiveCaptionText, clBtnFace}) {
        SCOPED_TRACE(ColorToString(color));
        QLineEdit edit;
        // At 80 by 21 the pixel (40, 10) lies in the middle of the field, clear of the frame, and
        // the edit has no text to cover it.
        edit.resize(80, 21);
        ApplyColors(&edit, color, QPalette::Base, clWindowText);
        // A disabled widget is painted with the palette's Disabled group, so the colour applied
        // above has to hold in that group too.
        edit.setEnabled(false);
        const QImage image = edit.grab().toImage();
        EXPECT_EQ(image.pixelColor(40, 10), QColor(0xD4, 0xD0, 0xC8));
        EXPECT_NE(image.pixelColor(40, 10), QColor(Qt::white));
    }
}

namespace {

// Ignores case, and tells the tests which face they can expect on the machine they run on.
bool Installed(const char* family) { return QFontDatabase::families().contains(family, Qt::CaseInsensitive); }

}  // namespace

TEST(QtMappingTest, TheClassicSansFaceIsAFaceOfTheSameWidthsAtTheSameSize) {
    TFont font;  // "MS Sans Serif", Height -11
    font.SetStyle(TFontStyles{fsBold, fsItalic});
    const QFont f = QtFont(font);
    // 11 pixels x 72 / 96 is 8.25, which reads as 8 points.
    EXPECT_EQ(f.pointSize(), 8);
    EXPECT_EQ(QFontInfo(f).pixelSize(), 11) << "11 pixels at 96 dpi, as the layer laid it out";
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_FALSE(f.underline());
    // The expected face depends on the machine: Liberation Sans first, then Arimo, then Qt's
    // general system font where neither is installed.
    const QString expected = Installed("Liberation Sans") ? QString("Liberation Sans")
        : Installed("Arimo")                              ? QString("Arimo")
                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    EXPECT_EQ(f.family(), expected);
    for (const char* name : {"ms sans serif", "MS Shell Dlg 2", "Tahoma", "Arial"}) {
        font.SetName(name);
        EXPECT_EQ(QtFont(font).family(), expected) << name;
    }
    font.SetName("MS Sans Serif");
    font.SetHeight(-16);
    // 16 x 72 / 96 is exactly 12 points, so this size goes to points and back to 16 pixels without
    // rounding.
    EXPECT_EQ(QtFont(font).pointSize(), 12);
    EXPECT_EQ(QFontInfo(QtFont(font)).pixelSize(), 16);
    font.SetHeight(13);  // a cell height: the character height is less by the internal leading
    // The height of the metrics is ascent plus descent, the whole cell, so it is this and not the
    // pixel size that must come to 13. Half a pixel is left for rounding.
    EXPECT_NEAR(QFontMetricsF(QtFont(font)).height(), 13.0, 0.5);
    EXPECT_LT(QFontInfo(QtFont(font)).pixelSize(), 13);
    font.SetName("Courier New");
    EXPECT_EQ(QtFont(font).family(), "Courier New") << "other faces are asked for by name";
}

// The screen's captions fit the room their definition gives them: "Funcionários" its 68-pixel grid
// column (less the 2 pixels a cell's text stands off each edge), the bold screen code the toolbar.
TEST(QtMappingTest, TheScreensCaptionsFitTheirDesignedRoom) {
    // Widths measured in some fallback face would say nothing about the layout, so the test stops
    // here with the reason.
    ASSERT_TRUE(Installed("Liberation Sans") || Installed("Arimo"))
        << "no face with the classic widths is installed (scripts/setup.sh installs fonts-liberation2)";
    const TFont titleFont;  // the grid's title font in the definitions: "MS Sans Serif", Height -11
    const QFontMetrics title(QtFont(titleFont));
    EXPECT_LE(title.horizontalAdvance(QString::fromUtf8("Funcionários")), 68 - 4);
    EXPECT_LE(title.horizontalAdvance(QString::fromUtf8("Clientes")), 69 - 4);
    EXPECT_LE(title.horizontalAdvance(QString::fromUtf8("Nome do Serviço")), 161 - 4);
    TFont code;
    code.SetStyle(TFontStyles{fsBold});
    // The label stands at Left 500 in the 561-pixel toolbar.
    EXPECT_LE(QFontMetrics(QtFont(code)).horizontalAdvance("EFV02600"), 561 - 500);
}

namespace {

// A BMP of two 4x4 images side by side: the left one red, the right one blue, each with a white
// bottom-left pixel (the transparent colour).
std::vector<uint8_t> TwoGlyphs() {
    // RGB32 carries no alpha, so the transparency found later has to come from GlyphPixmap.
    QImage image(8, 4, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y) image.setPixel(x, y, x < 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    // QImage counts rows from the top, so y = 3 is the bottom one of four; x = 0 and x = 4 are the
    // first columns of the two halves.
    image.setPixel(0, 3, qRgb(255, 255, 255));
    image.setPixel(4, 3, qRgb(255, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device open for writing; the buffer writes straight into `bytes`.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

TEST(QtMappingTest, AGlyphOfTwoImagesGivesTheEnabledAndTheDisabledHalf) {
    TBitmap glyph;
    glyph.SetData(TwoGlyphs());
    // The second argument is how many images the strip holds, the third which one is wanted: 8
    // columns in 2 images give columns 0 to 3 for index 0 and 4 to 7 for index 1.
    const QImage enabled = GlyphPixmap(glyph, 2, 0).toImage();
    const QImage disabled = GlyphPixmap(glyph, 2, 1).toImage();
    ASSERT_EQ(enabled.size(), QSize(4, 4));
    EXPECT_EQ(enabled.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(disabled.pixelColor(1, 1), QColor(0, 0, 255));
    EXPECT_EQ(enabled.pixelColor(0, 3).alpha(), 0) << "the bottom-left pixel's colour is transparent";
    // Taken as one image, the same strip keeps its full width.
    EXPECT_EQ(GlyphPixmap(glyph, 1, 0).width(), 8);
    EXPECT_TRUE(GlyphPixmap(TBitmap(), 2, 0).isNull());
}

TEST(QtMappingTest, KeysBecomeVirtualKeysAndTypedCharacters) {
    // Each row is a Qt key event and what must come of it. A Vk of 0 means that the key has no
    // virtual key. Empty Chars means that it types nothing, even where the event has a text, as
    // for Tab and Delete.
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
        {Qt::Key_Period, Qt::NoModifier, ".", VK_OEM_PERIOD, false, U"."},
        // The keypad's decimal key, whichever character the layout puts on it: the decimal separator.
        {Qt::Key_Period, Qt::KeypadModifier, ".", VK_DECIMAL, false, U","},
        {Qt::Key_Comma, Qt::KeypadModifier, ",", VK_DECIMAL, false, U","},
        {Qt::Key_Ccedilla, Qt::NoModifier, QString::fromUtf8("ç"), 0, false, U"ç"},
    };
    const TFormatSettings saved = FormatSettings();
    // Brazilian formats have a decimal comma, which both keypad rows expect whatever the event's
    // own text is.
    InitFormatSettings("pt_BR");
    for (const auto& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.Key, c.Mods, c.Text);
        uint16_t vk = 0;
        TShiftState shift;
        const bool has = VirtualKeyOf(e, vk, shift);
        EXPECT_EQ(has, c.Vk != 0) << c.Key;
        // The code is compared only when there is one; the shift state and the characters are
        // checked for the "ç" row as well.
        if (has) {
            EXPECT_EQ(vk, c.Vk) << c.Key;
        }
        EXPECT_EQ(shift.Contains(ssShift), c.Shift) << c.Key;
        EXPECT_EQ(KeyChars(e), c.Chars) << c.Key;
    }
    InitFormatSettings("C");
    // With a decimal point in the settings both keys give ".", even the one whose event says ",".
    for (Qt::Key key : {Qt::Key_Period, Qt::Key_Comma}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::KeypadModifier, key == Qt::Key_Period ? "." : ",");
        EXPECT_EQ(KeyChars(e), U".") << key;
    }
    FormatSettings() = saved;
}

// The keypad's decimal key typed into a real edit: "1,5" with Brazilian formats.
TEST_F(QtFormTest, TheKeypadsDecimalKeyTypesTheDecimalSeparator) {
    const TFormatSettings saved = FormatSettings();
    InitFormatSettings("pt_BR");
    auto* edit = Add<TEdit>(10, 10, 100, 21);
    ASSERT_NE(ShowForm(), nullptr);
    auto* line = dynamic_cast<QLineEdit*>(WidgetOf(edit));
    ASSERT_NE(line, nullptr);
    std::vector<uint16_t> keys;
    edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { keys.push_back(key); };
    QTest::keyClick(line, Qt::Key_1, Qt::KeypadModifier);
    QTest::keyClick(line, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(line, Qt::Key_5, Qt::KeypadModifier);
    QTest::qWait(20);
    EXPECT_EQ(edit->Text(), "1,5");
    EXPECT_EQ(line->text(), "1,5");
    // The handler sees virtual keys and not characters: the digits arrive as keypad codes, and the
    // middle key as VK_DECIMAL although a comma is what gets typed.
    EXPECT_EQ(keys, (std::vector<uint16_t>{VK_NUMPAD0 + 1, VK_DECIMAL, VK_NUMPAD0 + 5}));
    FormatSettings() = saved;
}

// The desktop has to exist before the cursor is set, and the check for no override cursor gives
// the later ones a known start. Qt keeps override cursors on a stack, so the test goes through a
// change, a removal and a repeated removal.
TEST(QtMappingTest, TheScreensCursorIsTheApplicationsOverrideCursor) {
    TQtDesktop desktop(nullptr);
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    Screen->SetCursor(crHourGlass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // The new shape must replace the hourglass and not be stacked on it, or the crDefault below
    // would uncover the hourglass again.
    Screen->SetCursor(crHandPoint);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "crDefault takes the override away";
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
    // A second crDefault finds no override to remove and must leave things as they are.
    Screen->SetCursor(crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
