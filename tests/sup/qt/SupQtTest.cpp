// The Qt widgets of the date editor and the search button on the offscreen platform: the calendar's pick
// and the button's click must reach the headless controls through their entry points.
#include "host/sup/BtnPesquisa.h"
#include "vcl/db/DBClient.h"
#include "host/sup/DateEditPlus.h"
#include "host/sup/Pesquisa.h"
#include "vcl/qt/QtForms.h"
#include "tests/support/ScriptedDialogs.h"
#include "host/sup/qt/SupQt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// The pixels start at byte 54, after a 14-byte file header and a 40-byte info header, and the
// whole is 54 + 768 = 822 bytes. A row takes 16 * 3 = 48 bytes, already a multiple of 4 as BMP
// demands, so no padding is written.
std::vector<uint8_t> CalendarGlyph() {
    // A 16x16 24-bit BMP, plain olive: enough to decode.
    std::vector<uint8_t> bmp = {'B', 'M'};
    // BMP numbers are little-endian, lowest byte first: 822, which is 0x336, goes out as 0x36,
    // 0x03, 0, 0.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bmp.push_back(uint8_t(v));
        bmp.push_back(uint8_t(v >> 8));
    };
    u32(54 + 16 * 16 * 3);
    u32(0);
    u32(54);
    u32(40);
    u32(16);
    u32(16);
    u16(1);
    u16(24);
    u32(0);
    u32(16 * 16 * 3);
    u32(3780);
    u32(3780);
    u32(0);
    u32(0);
    // A pixel is stored as blue, green, red, so 0, 128, 128 is olive. With all pixels alike, the
    // row order does not matter.
    for (int i = 0; i < 16 * 16; ++i) {
        bmp.push_back(0);
        bmp.push_back(128);
        bmp.push_back(128);
    }
    return bmp;
}

// Shows a form with a plain edit, a date editor and a search button. Tests act on either the
// headless control or its Qt widget and check the other, calling QtSyncForms where a change to a
// control must show in its widget first.
class SupQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSupQt();
        // Saved before InitFormatSettings replaces the global settings. The tests type and expect
        // dates as day/month/year, which pt_BR supplies.
        FSavedFormat = FormatSettings();
        InitFormatSettings("pt_BR");
        FDesktop = std::make_unique<TQtDesktop>(nullptr);
        // The application gets a pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        Application->SetDialogs(&FDialogs);
        FForm = new TForm(Application);
        FForm->SetBounds(10, 10, 300, 150);
        FOther = new TEdit(FForm);
        FOther->SetParent(FForm);
        FOther->SetBounds(10, 10, 100, 21);
        FDate = new TDateEditPlus(FForm);
        FDate->SetParent(FForm);
        FDate->SetBounds(10, 40, 100, 21);
        // The colour test looks for this blue, as QColor(0, 0, 255), in the palette of the line
        // edit.
        FDate->SetValidDateColor(clBlue);
        FDate->Glyph()->SetData(CalendarGlyph());
        FButton = new TBtnPesquisa(FForm);
        FButton->SetParent(FForm);
        FButton->SetBounds(120, 40, 21, 21);
        FForm->Show();
        QWidget* window = WidgetOf(FForm);
        ASSERT_NE(window, nullptr);
        // Qt reports a focus widget only while one of its windows is active, so the focus and key
        // tests depend on this wait.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QtSyncForms();
    }
    // The form goes first, while the desktop and the dialogs it was shown with still exist;
    // pending events run before the desktop is released. The format settings are global and would
    // otherwise leak into other tests.
    void TearDown() override {
        delete FForm;
        QApplication::processEvents();
        Application->SetDialogs(nullptr);
        FDesktop.reset();
        FormatSettings() = FSavedFormat;
    }
    // Gives null when the editor has no widget or one of another class, so a test can check the
    // result before using it.
    QLineEdit* DateLine() { return dynamic_cast<QLineEdit*>(WidgetOf(FDate)); }

    TFormatSettings FSavedFormat;
    std::unique_ptr<TQtDesktop> FDesktop;
    TScriptedDialogs FDialogs;
    TForm* FForm = nullptr;
    TEdit* FOther = nullptr;
    TDateEditPlus* FDate = nullptr;
    TBtnPesquisa* FButton = nullptr;
};

// The popup is a top-level window of its own, not a child of the form's widget, so all such
// windows are searched. Hidden ones do not count, and null therefore means that no calendar is
// open.
QCalendarWidget* OpenCalendar() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* c = w->findChild<QCalendarWidget*>()) return c;
    return nullptr;
}

TEST_F(SupQtTest, CalendarPickReachesTheEditorAsTypedText) {
    QLineEdit* line = DateLine();
    ASSERT_NE(line, nullptr);
    ASSERT_FALSE(line->actions().isEmpty()) << "no calendar button";
    EXPECT_FALSE(line->actions().front()->icon().isNull()) << "the glyph is not on the button";
    int changes = 0;
    FDate->OnChange = [&](TObject*) { ++changes; };
    FDate->SetText("05/01/2026");
    // Reset after the text is set, so that only changes made by the pick are counted.
    changes = 0;

    line->actions().front()->trigger();
    QCalendarWidget* calendar = OpenCalendar();
    ASSERT_NE(calendar, nullptr) << "the button opened no calendar";
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 5));  // it opens on the editor's date
    calendar->setSelectedDate(QDate(2026, 1, 8));
    // The days are drawn by a table view inside the calendar, and that view handles the keys.
    // Setting the selected date only moves the selection; Return on the view is what picks it.
    auto* view = calendar->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();

    EXPECT_EQ(FDate->Text(), "08/01/2026");
    EXPECT_EQ(FDate->GetDate(), EncodeDate(2026, 1, 8));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(line->text(), QStringLiteral("08/01/2026"));
    EXPECT_EQ(OpenCalendar(), nullptr) << "the popup stayed open after the pick";
}

TEST_F(SupQtTest, EscapeClosesTheCalendarWithNothingPicked) {
    // With no date in the editor there is nothing to open on, and the calendar starts at today.
    FDate->SetText("");
    DateLine()->actions().front()->trigger();
    QCalendarWidget* calendar = OpenCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    // Sent to the popup's window, not to the day grid: here closing is what matters, not where the
    // focus is.
    QTest::keyClick(calendar->window(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(FDate->Text(), "");
}

// Alt+Down in the editor, then keys on whatever has Qt's focus, as the keyboard delivers them.
class CalendarKeysTest : public SupQtTest {
protected:
    // Focus is given to the headless control and carried to the widget by the sync. The assertion
    // makes sure the first key pressed goes to the editor.
    void SetUp() override {
        SupQtTest::SetUp();
        FDate->SetText("05/01/2026");
        FDate->SetFocus();
        QtSyncForms();
        ASSERT_EQ(QApplication::focusWidget(), DateLine());
    }
    // Looks up the focus widget at every key, so the same call reaches the calendar while it is
    // open and the editor once it has closed. Events are processed before returning, so that the
    // next check sees the popup and focus settled.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }
};

TEST_F(CalendarKeysTest, AltDownOpensTheCalendarWithTheKeyboardInItAndEnterPicks) {
    int changes = 0;
    FDate->OnChange = [&](TObject*) { ++changes; };
    Press(Qt::Key_Down, Qt::AltModifier);
    QCalendarWidget* calendar = OpenCalendar();
    ASSERT_NE(calendar, nullptr) << "Alt+Down opened no calendar";
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 5));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(calendar->isAncestorOf(QApplication::focusWidget())) << "the calendar does not have the keyboard";
    // Right moves one day, from the 5th to the 6th, and Down one week, to the 13th.
    Press(Qt::Key_Right);
    Press(Qt::Key_Down);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 13));
    EXPECT_EQ(FDate->Text(), "05/01/2026") << "moving in the calendar picks nothing yet";
    Press(Qt::Key_Return);
    EXPECT_EQ(OpenCalendar(), nullptr);
    EXPECT_EQ(FDate->Text(), "13/01/2026");
    EXPECT_EQ(DateLine()->text(), QStringLiteral("13/01/2026"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QApplication::focusWidget(), DateLine()) << "the focus went back to the editor";
    EXPECT_EQ(FForm->ActiveControl(), FDate);
}

TEST_F(CalendarKeysTest, EscInTheCalendarClosesItWithoutChangeAndTheFocusGoesBack) {
    // Opening a popup moves Qt's focus away from the line edit; the counter shows whether the
    // control takes that for leaving the field.
    int exits = 0;
    FDate->OnExit = [&](TObject*) { ++exits; };
    Press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(OpenCalendar(), nullptr);
    Press(Qt::Key_Right);
    Press(Qt::Key_Escape);
    EXPECT_EQ(OpenCalendar(), nullptr);
    EXPECT_EQ(FDate->Text(), "05/01/2026");
    EXPECT_EQ(QApplication::focusWidget(), DateLine());
    EXPECT_EQ(FForm->ActiveControl(), FDate);
    EXPECT_EQ(exits, 0) << "the calendar is no move out of the editor";
    // The editor takes keys again.
    Press(Qt::Key_End);
    Press(Qt::Key_Backspace);
    EXPECT_EQ(FDate->Text(), "05/01/202");
}

TEST_F(CalendarKeysTest, AHandlerThatConsumesAltDownKeepsTheCalendarShutAndPlainDownOpensNothing) {
    int seen = 0;
    // The key comes by reference, and setting it to 0 marks it as handled, which keeps the editor
    // from opening the calendar.
    FDate->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState shift) {
        if (key == VK_DOWN && shift.Contains(ssAlt)) {
            ++seen;
            key = 0;
        }
    };
    Press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(OpenCalendar(), nullptr);
    // With the handler gone, the second half shows that Down without Alt opens nothing by itself.
    FDate->OnKeyDown = nullptr;
    Press(Qt::Key_Down);
    EXPECT_EQ(OpenCalendar(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), DateLine());
}

// The search list of a dataset as Pesquisa builds it, shown in the real pick dialog: every title and
// every value fits its column, measured with the fonts the dialog draws them in.
void ExpectFitsInTheRealPickDialog(const TPickList& list) {
    TQtPickDialog dialog(list);
    // Measured only once the window is exposed, when the fonts and column widths are those the
    // user would see.
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableView* table = dialog.Table();
    // Cells and header can have different fonts, so each text is measured with the metrics of the
    // part that draws it.
    const QFontMetrics cells = table->fontMetrics();
    const QFontMetrics titles = table->horizontalHeader()->fontMetrics();
    // The room the view leaves for a cell's text (the style's text margins and the grid line) and
    // for a title (the header's margins).
    const int textMargin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int headerMargin = table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table);
    for (int c = 0; c < static_cast<int>(list.Columns.size()); ++c) {
        const int width = table->columnWidth(c);
        // Expectations, not assertions, so one run reports every title and value that is too wide.
        EXPECT_LE(titles.horizontalAdvance(QString::fromStdString(list.Columns[c])) + 2 * headerMargin, width)
            << "title " << list.Columns[c];
        for (const auto& row : list.Rows)
            EXPECT_LE(cells.horizontalAdvance(QString::fromStdString(row[c])) + 2 * textMargin + 1, width)
                << "value " << row[c];
    }
}

TEST_F(SupQtTest, TheSearchListsColumnsFitTheirTitlesAndValues) {
    TScriptedDialogs dialogs;
    // Runs the check at the moment the scripted dialog is asked for a pick, on the very list the
    // search built, so the real dialog is measured without anyone having to answer it.
    dialogs.OnShown = [](const TScriptedDialogs::TShown& shown) {
        if (shown.Kind == TScriptedDialogs::dkPick) ExpectFitsInTheRealPickDialog(shown.List);
    };
    auto* cds = new TClientDataSet(FForm);
    auto* date = new TDateTimeField(FForm);
    date->SetFieldName("DTRETIRADA");
    date->SetDisplayLabel("Data");
    date->SetDataSet(cds);
    auto* code = new TStringField(FForm);
    code->SetFieldName("CDSERVFILI");
    code->SetDisplayLabel("Código do serviço");
    code->SetDisplayWidth(5);
    code->SetDataSet(cds);
    auto* name = new TStringField(FForm);
    name->SetFieldName("NMSERVICO");
    name->SetSize(60);
    name->SetDisplayLabel("Serviço");
    name->SetDisplayWidth(20);
    name->SetDataSet(cds);
    cds->CreateDataSet();
    // The first name has 37 characters, well over the display width of 20, and the second is a run
    // of W's, a wide letter in most fonts. The code column tests the reverse: its title is longer
    // than its values.
    const struct {
        int Day;
        const char* Code;
        const char* Name;
    } rows[] = {{1, "00001", "Manutenção preventiva de equipamentos"}, {28, "00002", "WWWWWWWWWWWWWWWWWWWW"}};
    for (const auto& r : rows) {
        cds->Append();
        date->SetAsDateTime(EncodeDate(2026, 12, r.Day));
        code->SetAsString(r.Code);
        name->SetAsString(r.Name);
        cds->Post();
    }
    auto* source = new TDataSource(FForm);
    source->SetDataSet(cds);

    // The answer has to be queued before the search starts, as the search asks for it before
    // returning; a cancelled pick makes it return false.
    dialogs.ExpectPickCancel();
    EXPECT_FALSE(Pesquisa::Pesquisar_Plus(source, "Data Efetivos", false, true));
    // The fixture's dialogs are set again while the local ones still exist, before the form and
    // the rest of the fixture are taken down.
    Application->SetDialogs(&FDialogs);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const TPickList& list = dialogs.Shown()[0].List;
    EXPECT_EQ(list.Rows[1][0], "28/12/2026");
    // 5 and 20 are the widths set above; the date field was given none and comes out at 10, the
    // length of 28/12/2026. The size of 60 set for the name plays no part.
    EXPECT_EQ(list.ColumnWidths, (std::vector<int>{10, 5, 20})) << "the fields' display widths";
}

TEST_F(SupQtTest, TextIsDrawnInTheValidDateColourOnlyForADate) {
    FDate->SetText("05/01/2026");
    QtSyncForms();
    EXPECT_EQ(DateLine()->palette().color(QPalette::Text), QColor(0, 0, 255));
    // This has the form of a date, but February has no 31st, so the colour must depend on the
    // value and not just on the pattern.
    FDate->SetText("31/02/2026");
    QtSyncForms();
    EXPECT_NE(DateLine()->palette().color(QPalette::Text), QColor(0, 0, 255));
}

TEST_F(SupQtTest, SearchButtonIsAToolButtonThatLeavesTheFocusWhereItIs) {
    // Another control gets the focus first, so that a button that took it on the click would show
    // up in ActiveControl below.
    FOther->SetFocus();
    QtSyncForms();
    auto* button = dynamic_cast<QToolButton*>(WidgetOf(FButton));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    int before = 0;
    // The handler leaves its bool argument as it came and only counts, showing that one mouse
    // click on the widget reaches the headless button once.
    FButton->OnBeforePesq = [&](TObject*, bool&) { ++before; };
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(FForm->ActiveControl(), FOther);
}

}  // namespace
