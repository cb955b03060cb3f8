// The Qt widgets of the date editor and the search button on the offscreen platform: the calendar's pick
// and the button's click must reach the headless controls through their entry points.
#include "BtnPesquisa.h"
#include "DateEditPlus.h"
#include "QtForms.h"
#include "SupQt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

class TRecordingDialogs : public TDialogs {
public:
    void Error(const String& message) override { Shown.push_back("Erro: " + message); }
    bool Confirm(const String&) override { return false; }
    void Message(const String&) override {}
    int Pick(const TPickList& list) override {
        Shown.push_back("Lista: " + list.Title);
        return -1;
    }
    std::vector<String> Shown;
};

std::vector<uint8_t> CalendarGlyph() {
    // A 16x16 24-bit BMP, plain olive: enough to decode.
    std::vector<uint8_t> bmp = {'B', 'M'};
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bmp.push_back(uint8_t(v)); bmp.push_back(uint8_t(v >> 8)); };
    u32(54 + 16 * 16 * 3); u32(0); u32(54);
    u32(40); u32(16); u32(16); u16(1); u16(24); u32(0); u32(16 * 16 * 3); u32(3780); u32(3780); u32(0); u32(0);
    for (int i = 0; i < 16 * 16; ++i) { bmp.push_back(0); bmp.push_back(128); bmp.push_back(128); }
    return bmp;
}

class TSupQtTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSupQt();
        FSavedFormat = FormatSettings();
        InitFormatSettings("pt_BR");
        FDesktop = std::make_unique<TQtDesktop>(nullptr);
        Application->SetDialogs(&FDialogs);
        FForm = new TForm(Application);
        FForm->SetBounds(10, 10, 300, 150);
        FOther = new TEdit(FForm);
        FOther->SetParent(FForm);
        FOther->SetBounds(10, 10, 100, 21);
        FDate = new TDateEditPlus(FForm);
        FDate->SetParent(FForm);
        FDate->SetBounds(10, 40, 100, 21);
        FDate->SetValidDateColor(clBlue);
        FDate->Glyph()->SetData(CalendarGlyph());
        FButton = new TBtnPesquisa(FForm);
        FButton->SetParent(FForm);
        FButton->SetBounds(120, 40, 21, 21);
        FForm->Show();
        QWidget* window = WidgetOf(FForm);
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QtSyncForms();
    }
    void TearDown() override {
        delete FForm;
        QApplication::processEvents();
        Application->SetDialogs(nullptr);
        FDesktop.reset();
        FormatSettings() = FSavedFormat;
    }
    QLineEdit* DateLine() { return dynamic_cast<QLineEdit*>(WidgetOf(FDate)); }

    TFormatSettings FSavedFormat;
    std::unique_ptr<TQtDesktop> FDesktop;
    TRecordingDialogs FDialogs;
    TForm* FForm = nullptr;
    TEdit* FOther = nullptr;
    TDateEditPlus* FDate = nullptr;
    TBtnPesquisa* FButton = nullptr;
};

QCalendarWidget* OpenCalendar() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* c = w->findChild<QCalendarWidget*>()) return c;
    return nullptr;
}

TEST_F(TSupQtTest, CalendarPickReachesTheEditorAsTypedText) {
    QLineEdit* line = DateLine();
    ASSERT_NE(line, nullptr);
    ASSERT_FALSE(line->actions().isEmpty()) << "no calendar button";
    EXPECT_FALSE(line->actions().front()->icon().isNull()) << "the glyph is not on the button";
    int changes = 0;
    FDate->OnChange = [&](TObject*) { ++changes; };
    FDate->SetText("05/01/2026");
    changes = 0;

    line->actions().front()->trigger();
    QCalendarWidget* calendar = OpenCalendar();
    ASSERT_NE(calendar, nullptr) << "the button opened no calendar";
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 1, 5));  // it opens on the editor's date
    calendar->setSelectedDate(QDate(2026, 1, 8));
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

TEST_F(TSupQtTest, EscapeClosesTheCalendarWithNothingPicked) {
    FDate->SetText("");
    DateLine()->actions().front()->trigger();
    QCalendarWidget* calendar = OpenCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    QTest::keyClick(calendar->window(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(FDate->Text(), "");
}

TEST_F(TSupQtTest, TextIsDrawnInTheValidDateColourOnlyForADate) {
    FDate->SetText("05/01/2026");
    QtSyncForms();
    EXPECT_EQ(DateLine()->palette().color(QPalette::Text), QColor(0, 0, 255));
    FDate->SetText("31/02/2026");
    QtSyncForms();
    EXPECT_NE(DateLine()->palette().color(QPalette::Text), QColor(0, 0, 255));
}

TEST_F(TSupQtTest, SearchButtonIsAToolButtonThatLeavesTheFocusWhereItIs) {
    FOther->SetFocus();
    QtSyncForms();
    auto* button = dynamic_cast<QToolButton*>(WidgetOf(FButton));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    int before = 0;
    FButton->OnBeforePesq = [&](TObject*, bool&) { ++before; };
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(FForm->ActiveControl(), FOther);
}

}  // namespace

namespace {
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    qt_message_output(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietOffscreen);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InitApplication();
    return RUN_ALL_TESTS();
}
