// The road of a day's entry in the real desktop window (Qt's offscreen platform): the real package, the
// screen shown in an MDI area through the Qt presentation, and the user's mouse and keys sent to the Qt
// widgets that have the focus. The dialogs are the desktop's real ones (TQtDialogs), answered by a
// watcher that acts on whatever modal dialog is up, as a user would: the date and the service are
// picked in the pick dialog by typing into its filter and pressing Enter.
//
// The road: a click on the date search button, the date 08/01/2026 picked; Tab to the grid (which loads
// the counts file); Insert, "2", Tab (service 00002 checked and filled), the three counts, Down (the
// post, and a new row); F9 on the new row, "Portaria" picked from the list, a count, a click on
// Confirmar. A picture of the window is written beside the test program. Then the package is unloaded
// and loaded again, the date typed, and both rows are in the file and in the reopened grid.
#include "tests/efv02600/ScreenFixture.h"
#include "tests/support/QtModalWatcher.h"

#include "vcl/qt/QtDBCtrls.h"
#include "vcl/qt/QtDialogs.h"
#include "vcl/qt/QtForms.h"
#include "host/sup/qt/SupQt.h"

#include "vcl/controls/Buttons.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "host/sup/DateEditPlus.h"
#include "host/sup/BtnPesquisa.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>

namespace {

// One QApplication for the program, on the offscreen platform, before any test runs.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            // The offscreen platform says of every raise() that it cannot do it; nothing to see.
            if (message.startsWith(QLatin1String("This plugin does not support"))) return;
            qt_message_output(type, context, message);
        });
        static int argc = 1;
        static char name[] = "efv_DesktopRoadTest";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
        InitSupQt();
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QApplication> FApp;
};
const auto* const QtEnvironmentRegistered = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// What a pick dialog showed when it was answered.
struct TPickSeen {
    QString Title;
    int RowsInView = -1;
};

// Types the filter into the pick dialog and picks the row that stands current with Enter.
TModalWatcher::TAnswer PickByFilter(const QString& filter, TPickSeen& seen) {
    return [filter, &seen](QWidget* modal) {
        auto* dialog = dynamic_cast<TQtPickDialog*>(modal);
        if (!dialog) {
            ADD_FAILURE() << "esperava a lista, veio " << modal->windowTitle().toStdString();
            modal->close();
            return;
        }
        seen.Title = dialog->windowTitle();
        QTest::keyClicks(dialog->FilterEdit(), filter);
        seen.RowsInView = dialog->VisibleRowCount();
        QTest::keyClick(dialog->FilterEdit(), Qt::Key_Return);
    };
}

class DesktopRoadTest : public TScreenTest {
protected:
    void BeforeOpen() override {
        Area = std::make_unique<QMdiArea>();
        Area->resize(1000, 700);
        Area->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Area.get()));
        Area->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Area.get()));
        // The desktop installs the real dialogs, in place of the scripted ones.
        Desktop = std::make_unique<TQtDesktop>(Area.get());
    }

    void TearDown() override {
        TScreenTest::TearDown();  // unloads the package: the screen and then its widgets go
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Desktop.reset();
        Area.reset();
        EXPECT_EQ(Modals.Pending(), 0) << "dialogs expected and never shown";
        EXPECT_EQ(Modals.Unexpected, std::vector<String>{});
    }

    // IniProc, as the host's menu entry runs it, and the desktop brought up to date.
    void Reopen() {
        CloseScreen();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OpenScreen();
        QtSyncForms();
    }

    // Once a modal dialog has closed, a desktop's window manager gives the activation back to the window
    // below it; the offscreen platform has none, so the test does it.
    void BackToTheWindow() {
        if (QApplication::activeWindow() == Area.get()) return;
        Area->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Area.get()));
    }

    QWidget* FocusWidget() const { return QApplication::focusWidget(); }
    // The date typed into the focused date editor, then Tab past the page's tabs into the grid: true
    // when the grid has the focus.
    bool DateThenGrid(const QString& date) {
        Keys(date);
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        return GridHasFocus();
    }
    // Keys and text to the widget that has Qt's focus, as the keyboard sends them.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = FocusWidget();
        ASSERT_NE(target, nullptr) << "nenhum widget com o foco";
        QTest::keyClick(target, key, modifiers);
    }
    void Keys(const QString& text) {
        QWidget* target = FocusWidget();
        ASSERT_NE(target, nullptr) << "nenhum widget com o foco";
        QTest::keyClicks(target, text);
    }

    TQtDBGrid* GridView() const { return dynamic_cast<TQtDBGrid*>(QtPeerOf(Grid())); }
    String SelectedColumnField() const {
        TField* field = Grid()->SelectedField();
        return field ? field->FieldName() : String("(nenhum)");
    }
    QString Cell(int row, int col) const { return GridView()->Model()->index(row, col).data().toString(); }
    // The view and its in-place editor are the grid's widgets: either holds the grid's focus.
    bool GridHasFocus() const {
        TQtDBGrid* view = GridView();
        return view && (view->hasFocus() || view->Editor()->hasFocus());
    }

    String Picture() const {
        return ExtractFileDir(ParamStr(0)) + "/DesktopRoad-" + ScreenParamName(GetParam()) + ".png";
    }

    std::unique_ptr<QMdiArea> Area;
    std::unique_ptr<TQtDesktop> Desktop;
    TModalWatcher Modals;
};

TEST_P(DesktopRoadTest, ADaysEntryInTheWindowReachesTheFile) {
    // The screen is an MDI child of the area, with the focus in the date editor.
    ASSERT_EQ(Area->subWindowList().size(), 1);
    EXPECT_EQ(Area->subWindowList().first()->windowTitle(), "Efetivos");
    QWidget* dateWidget = WidgetOf(DateEdit());
    ASSERT_NE(dateWidget, nullptr);
    EXPECT_EQ(FocusWidget(), dateWidget);

    // The date, picked from the search button's list.
    auto* dateButton = qobject_cast<QToolButton*>(WidgetOf(Get<TBtnPesquisa>("btpPesqData")));
    ASSERT_NE(dateButton, nullptr);
    TPickSeen datePick;
    Modals.Expect(PickByFilter("08/01", datePick));
    QTest::mouseClick(dateButton, Qt::LeftButton);
    BackToTheWindow();
    EXPECT_EQ(datePick.Title, "Data Efetivos");
    EXPECT_EQ(datePick.RowsInView, 1);
    EXPECT_EQ(qobject_cast<QLineEdit*>(dateWidget)->text(), "08/01/2026");
    EXPECT_EQ(qobject_cast<QLineEdit*>(WidgetOf(Weekday()))->text(), "Quinta");
    EXPECT_EQ(FocusWidget(), dateWidget) << "the search button takes no focus";

    // Tab leaves the header (the date is checked and the file, absent, loaded) for the page control's
    // tabs; a second Tab goes into the page, to the grid.
    Press(Qt::Key_Tab);
    EXPECT_EQ(TUserDriver::Focused(), Get<TWinControl>("pgcPadrao"));
    ASSERT_TRUE(Rows()->Active());
    Press(Qt::Key_Tab);
    ASSERT_TRUE(GridHasFocus());
    ASSERT_TRUE(Rows()->Active());

    // The first row, typed.
    Press(Qt::Key_Insert);
    ASSERT_EQ(Rows()->State(), dsInsert);
    TQtDBGrid* view = GridView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->Editor()->isVisible());
    EXPECT_TRUE(view->EditButton()->isVisible()) << "the service column's button while inserting";
    Keys("2");
    Press(Qt::Key_Tab);
    EXPECT_EQ(Cell(0, 0), "00002");
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("Manutenção preventiv"));
    Press(Qt::Key_Tab);
    Keys("1,5");
    Press(Qt::Key_Tab);
    Keys("2");
    Press(Qt::Key_Tab);
    Keys("3");
    Press(Qt::Key_Down);  // the post; Down on the last row starts the next one
    EXPECT_EQ(Cell(0, 5), "6,5");
    ASSERT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(ReadStored().size(), 1u);

    // The second row, its service picked with F9.
    TPickSeen servicePick;
    Modals.Expect(PickByFilter("Portaria", servicePick));
    Press(Qt::Key_F9);
    BackToTheWindow();
    EXPECT_EQ(servicePick.Title, QString::fromUtf8("Serviço"));
    EXPECT_EQ(servicePick.RowsInView, 1);
    EXPECT_EQ(Cell(1, 0), "00005");
    EXPECT_EQ(Cell(1, 1), QString::fromUtf8("Portaria e recepção"));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Keys("4");
    auto* confirm = qobject_cast<QToolButton*>(WidgetOf(Get<TSpeedButton>("sbtConfirmar")));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_EQ(Rows()->State(), dsBrowse);
    EXPECT_FALSE(view->EditButton()->isVisible());
    EXPECT_EQ(Cell(1, 5), "4");

    QApplication::processEvents();
    const QImage picture = Area->grab().toImage();
    EXPECT_TRUE(picture.save(QString::fromStdString(Picture()), "PNG")) << Picture();

    const std::vector<TCountRow> expected = {
        {"001", Day(2026, 1, 8), "00002", "Manutenção preventiv", 1.5, 2, 3, 6.5},
        {"001", Day(2026, 1, 8), "00005", "Portaria e recepção", 4, 0, 0, 4},
    };
    EXPECT_EQ(ReadStored(), expected);

    // The screen opened again from a fresh load of the package: the date typed, and the rows are back.
    Reopen();
    ASSERT_EQ(Area->subWindowList().size(), 1);
    dateWidget = WidgetOf(DateEdit());
    ASSERT_EQ(FocusWidget(), dateWidget);
    EXPECT_EQ(qobject_cast<QLineEdit*>(dateWidget)->text(), "");
    ASSERT_TRUE(DateThenGrid("08/01/2026"));
    ASSERT_EQ(GridView()->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), "00002");
    EXPECT_EQ(Cell(0, 5), "6,5");
    EXPECT_EQ(Cell(1, 0), "00005");
    EXPECT_EQ(Cell(1, 1), QString::fromUtf8("Portaria e recepção"));
    EXPECT_EQ(ReadStored(), expected);
}

TEST_P(DesktopRoadTest, ADaysEntryByTheKeyboardAloneIncludingAChangeOfDate) {
    auto* dateLine = qobject_cast<QLineEdit*>(WidgetOf(DateEdit()));
    ASSERT_NE(dateLine, nullptr);
    ASSERT_TRUE(DateThenGrid("08/01/2026"));
    Press(Qt::Key_Insert);
    Keys("2");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Keys("1,5");
    Press(Qt::Key_Down);  // the post; a new row starts
    Press(Qt::Key_Escape);
    ASSERT_EQ(Rows()->State(), dsBrowse);

    // Out of the grid for the header, the date's text selected on the way in, and a new date typed over it.
    Press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(TUserDriver::Focused(), Get<TWinControl>("pgcPadrao"));
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(FocusWidget(), dateLine);
    EXPECT_EQ(dateLine->selectedText(), "08/01/2026");
    Keys("12/01/2026");
    EXPECT_EQ(dateLine->text(), "12/01/2026");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    ASSERT_TRUE(GridHasFocus());
    EXPECT_EQ(GridView()->Model()->rowCount(), 0) << "the new date's rows, none yet";
    Press(Qt::Key_Insert);
    Keys("1");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Keys("7");
    Press(Qt::Key_Down);
    Press(Qt::Key_Escape);

    const std::vector<TCountRow> expected = {
        {"001", Day(2026, 1, 8), "00002", "Manutenção preventiv", 1.5, 0, 0, 1.5},
        {"001", Day(2026, 1, 12), "00001", "Limpeza geral", 7, 0, 0, 7},
    };
    EXPECT_EQ(ReadStored(), expected);
    EXPECT_TRUE(Dialogs.Shown().empty());
}

// Three rows of one day typed by keys alone, each ended with Down: after each post the screen makes the
// branch's first row current, and the Down that posted still opens the next new row, so each row's keys
// go into a row of its own and no saved row is edited.
TEST_P(DesktopRoadTest, AThreeRowDayByKeysAloneEndsWithThreeWholeRows) {
    ASSERT_TRUE(DateThenGrid("05/01/2026"));
    const struct {
        const char* Service;
        const char* Counts[3];
    } rows[] = {{"4", {"10", "5", "2"}}, {"5", {"1", "2", "3"}}, {"7", {"3", "3", "3"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Service);
        Keys(row.Service);
        ASSERT_EQ(Rows()->State(), dsInsert) << "the keys start a new row, not an edit of a saved one";
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        for (int i = 0; i < 3; ++i) {
            Keys(row.Counts[i]);
            if (i < 2) Press(Qt::Key_Tab);
        }
        Press(Qt::Key_Down);
        QTest::qWait(20);
        ASSERT_EQ(Rows()->State(), dsInsert);
        EXPECT_EQ(GridView()->Model()->rowCount(), Rows()->RecordCount() + 1) << "the next new row is open";
        EXPECT_EQ(SelectedColumnField(), "CDSERVFILI");
    }
    Press(Qt::Key_Escape);  // the empty new row goes
    QTest::qWait(50);
    ASSERT_EQ(Rows()->State(), dsBrowse);
    const TDateTime day = Day(2026, 1, 5);
    const std::vector<TCountRow> expected = {
        {"001", day, "00004", "Jardinagem", 10, 5, 2, 17},
        {"001", day, "00005", "Portaria e recepção", 1, 2, 3, 6},
        {"001", day, "00007", "Lavanderia", 3, 3, 3, 9},
    };
    EXPECT_EQ(ReadStored(), expected);
    EXPECT_EQ(GridView()->Model()->rowCount(), 3);
    EXPECT_TRUE(Dialogs.Shown().empty());
}

// Coming to a grid that holds saved rows, the clerk's first key lands on the first row's service: it is
// refused in the desktop's error box, and the row stays as saved; Insert starts the new row for the keys.
TEST_P(DesktopRoadTest, TypingOverASavedRowsServiceIsRefusedAndInsertStartsTheRow) {
    const TDateTime day = Day(2026, 1, 5);
    const std::vector<TCountRow> stored = {{"001", day, "00004", "Jardinagem", 10, 5, 2, 17}};
    WriteStored(stored);
    ASSERT_TRUE(DateThenGrid("05/01/2026"));
    ASSERT_EQ(GridView()->Model()->rowCount(), 1);
    QString said;
    Modals.ExpectBox("OK", said);
    Keys("7");
    QTest::qWait(50);
    BackToTheWindow();
    EXPECT_TRUE(said.startsWith(QString::fromUtf8("O serviço de um efetivo gravado não pode ser alterado.")))
        << said.toStdString();
    EXPECT_EQ(Rows()->State(), dsBrowse);
    EXPECT_EQ(Cell(0, 0), "00004");
    Press(Qt::Key_Insert);
    Keys("7");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Keys("3");
    Press(Qt::Key_Down);
    Press(Qt::Key_Escape);
    QTest::qWait(50);
    const std::vector<TCountRow> rows = ReadStored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), stored[0]) != rows.end()) << "the saved row as it was";
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), TCountRow{"001", day, "00007", "Lavanderia", 3, 0, 0, 3}) !=
                rows.end());
}

// Shift+Home and Shift+End select in the grid's cell editor, as in any line edit; what is typed next
// takes the selection's place.
TEST_P(DesktopRoadTest, ShiftHomeAndShiftEndSelectInACountCell) {
    ASSERT_TRUE(DateThenGrid("08/01/2026"));
    Keys("2");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    QLineEdit* editor = GridView()->Editor();
    Keys("56");
    Press(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(editor->selectedText(), "56");
    Keys("7");
    EXPECT_EQ(editor->text(), "7");
    Press(Qt::Key_Tab);
    Keys("89");
    Press(Qt::Key_Home);
    Press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(editor->selectedText(), "89");
    Keys("1");
    EXPECT_EQ(editor->text(), "1");
    Press(Qt::Key_Down);
    Press(Qt::Key_Escape);
    ASSERT_EQ(Rows()->State(), dsBrowse);
    ASSERT_EQ(ReadStored().size(), 1u);
    EXPECT_EQ(ReadStored()[0].Clientes, 7);
    EXPECT_EQ(ReadStored()[0].Funcionarios, 1);
}

// Leaving for another date with a row half typed asks, in the desktop's own question box; Sim saves the
// row for the date it was typed for, and the new date's rows come into view.
TEST_P(DesktopRoadTest, ChangingTheDateWithARowPendingAsksAndSimSavesItForItsDate) {
    auto* dateLine = qobject_cast<QLineEdit*>(WidgetOf(DateEdit()));
    ASSERT_NE(dateLine, nullptr);
    ASSERT_TRUE(DateThenGrid("08/01/2026"));
    Keys("2");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    Keys("4");
    Press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(FocusWidget(), dateLine);
    Keys("05/01/2026");
    QString asked;
    Modals.ExpectBox("Sim", asked);
    Press(Qt::Key_Tab);
    QTest::qWait(50);
    BackToTheWindow();
    EXPECT_EQ(asked, QString::fromUtf8("Gravar as alterações pendentes?"));
    EXPECT_EQ(dateLine->text(), "05/01/2026");
    EXPECT_EQ(Rows()->State(), dsBrowse);
    const std::vector<TCountRow> expected = {{"001", Day(2026, 1, 8), "00002", "Manutenção preventiv", 4, 0, 0, 4}};
    EXPECT_EQ(ReadStored(), expected);
}

TEST_P(DesktopRoadTest, AtRestWithTheScreenOpenThePresentationRunsNothing) {
    ASSERT_TRUE(DateThenGrid("08/01/2026"));
    Press(Qt::Key_Insert);
    ASSERT_EQ(Rows()->State(), dsInsert);
    const long before = QtSyncCount();
    QTest::qWait(500);
    EXPECT_EQ(QtSyncCount(), before) << "the widgets re-read nothing while nobody does anything";
}

TEST_P(DesktopRoadTest, TheNavigatorsButtonsShowTheDefaultHints) {
    QWidget* navigator = WidgetOf(Get<TDBNavigator>("dbnPadrao"));
    ASSERT_NE(navigator, nullptr);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"nbFirst", "Primeiro registro"}, {"nbInsert", "Inserir registro"}, {"nbRefresh", "Atualizar dados"}};
    for (const auto& [button, hint] : expected) {
        auto* b = navigator->findChild<QToolButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(hint)) << button;
    }
}

TEST_P(DesktopRoadTest, AScreenClosedWithAnEmptyDateTakesNoKeysAndOpensAgain) {
    QMdiSubWindow* frame = Area->subWindowList().first();
    ASSERT_EQ(FocusWidget(), WidgetOf(DateEdit()));
    frame->close();  // the title bar's close button
    ASSERT_FALSE(Form->Visible());
    QWidget* focus = FocusWidget();
    EXPECT_TRUE(!focus || !frame->isAncestorOf(focus)) << "no widget of the closed screen keeps the focus";
    // A key that still reaches a widget of the closed screen (the menu's Alt, say) runs none of its
    // handlers: the date check would try to focus the hidden date editor.
    QTest::keyClick(GridView(), Qt::Key_Alt);
    QTest::keyClick(WidgetOf(DateEdit()), Qt::Key_A);
    QApplication::processEvents();
    EXPECT_TRUE(Dialogs.Shown().empty());

    Package->IniProc();  // Telas, by mouse or keyboard
    QApplication::processEvents();
    ASSERT_TRUE(Form->Visible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(FocusWidget(), WidgetOf(DateEdit()));
    Keys("08/01/2026");
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    EXPECT_TRUE(GridHasFocus());
}

EFV_ON_BOTH_ENGINES_AND_STORES(DesktopRoadTest);

}  // namespace
