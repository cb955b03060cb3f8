// The keyboard in the real widgets, keys sent where Qt's focus is: Ctrl+Tab and Ctrl+Shift+Tab out of a
// grid inside a real MDI area (which takes Ctrl+Tab from the widgets inside it to switch sub-windows),
// the page control as a tab stop with a visible focus mark and its page keys; and the navigator's
// hints, which its buttons show as tooltips.
#include "tests/qt/QtTestSupport.h"
#include "vcl/qt/QtDBCtrls.h"

#include "vcl/controls/ComCtrls.h"
#include "vcl/db/DBClient.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "vcl/controls/StdCtrls.h"

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Two MDI children in a real MDI area: "Efetivos" (edtAntes, the grid, edtDepois) in front, "Outra"
// (one edit) behind it.
class QtMdiGridKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        Area.resize(1000, 700);
        Area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Area));
        Area.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Area));
        Desktop = std::make_unique<TQtDesktop>(&Area);
        Application->SetDialogs(&Dialogs);

        Other = new TForm(Application);
        Other->SetFormStyle(fsMDIChild);
        Other->SetBounds(500, 10, 300, 200);
        Other->SetCaption("Outra");
        OtherEdit = Add<TEdit>(Other, 10, 10, 100, 21);
        Other->Show();

        Form = new TForm(Application);
        Form->SetFormStyle(fsMDIChild);
        Form->SetBounds(10, 10, 450, 320);
        Form->SetCaption("Efetivos");
        Data = new TClientDataSet(Form);
        for (const char* name : {"CODIGO", "QTDE"}) {
            auto* f = new TStringField(Form);
            f->SetFieldName(name);
            f->SetDataSet(Data);
        }
        Data->CreateDataSet();
        for (const char* code : {"00001", "00002"}) {
            Data->Append();
            Data->FieldByName("CODIGO")->SetAsString(code);
            Data->FieldByName("QTDE")->SetAsString("1");
            Data->Post();
        }
        Data->First();
        auto* source = new TDataSource(Form);
        source->SetDataSet(Data);
        Before = Add<TEdit>(Form, 5, 5, 80, 21);
        Grid = Add<TDBGrid>(Form, 5, 30, 300, 150);
        Grid->SetDataSource(source);
        After = Add<TEdit>(Form, 5, 190, 80, 21);
        Form->Show();
        QApplication::processEvents();
        ASSERT_EQ(Area.subWindowList().size(), 2);
        ASSERT_EQ(Area.activeSubWindow(), FormFrame());

        Grid->SetFocus();
        QApplication::processEvents();
        View = dynamic_cast<TQtDBGrid*>(QtPeerOf(Grid));
        ASSERT_NE(View, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), View);
    }
    void TearDown() override {
        delete Form;
        delete Other;
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Application->SetDialogs(nullptr);
        Desktop.reset();
    }

    template <class T>
    T* Add(TForm* form, int left, int top, int width, int height) {
        auto* c = new T(form);
        c->SetParent(form);
        c->SetBounds(left, top, width, height);
        return c;
    }
    QMdiSubWindow* FormFrame() { return qobject_cast<QMdiSubWindow*>(WidgetOf(Form)->parentWidget()); }
    QMdiSubWindow* OtherFrame() { return qobject_cast<QMdiSubWindow*>(WidgetOf(Other)->parentWidget()); }
    // A key where Qt's focus is, as the keyboard delivers it (QTest presses and releases the modifiers
    // around it too), and the MDI area's timers given time to run.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        QTest::qWait(50);
    }

    QMdiArea Area;
    std::unique_ptr<TQtDesktop> Desktop;
    TScriptedDialogs Dialogs;
    TForm* Other = nullptr;
    TEdit* OtherEdit = nullptr;
    TForm* Form = nullptr;
    TClientDataSet* Data = nullptr;
    TEdit* Before = nullptr;
    TDBGrid* Grid = nullptr;
    TEdit* After = nullptr;
    TQtDBGrid* View = nullptr;
};

}  // namespace

TEST_F(QtMdiGridKeysTest, CtrlTabLeavesTheGridForTheNextControlAndTheSubWindowStays) {
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Form->ActiveControl(), After);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(After));
    EXPECT_EQ(Grid->SelectedIndex(), 0) << "no column move";
    EXPECT_EQ(Area.activeSubWindow(), FormFrame()) << "the MDI area switched sub-windows";
    EXPECT_EQ(Screen->ActiveForm(), Form);
}

TEST_F(QtMdiGridKeysTest, CtrlShiftTabLeavesTheGridForThePreviousControl) {
    // The keyboard sends Shift+Tab as Backtab; both spellings go back.
    for (Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab}) {
        Grid->SetFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), View);
        Press(key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Form->ActiveControl(), Before) << "key " << key;
        EXPECT_EQ(QApplication::focusWidget(), WidgetOf(Before));
        EXPECT_EQ(Area.activeSubWindow(), FormFrame());
    }
}

TEST_F(QtMdiGridKeysTest, TabStaysInTheGridAndCtrlTabLeavesItsOpenEditorWithTheValueKept) {
    Press(Qt::Key_Tab);
    EXPECT_EQ(Form->ActiveControl(), Grid);
    EXPECT_EQ(Grid->SelectedIndex(), 1) << "Tab moves between the columns";
    Press(Qt::Key_7);
    ASSERT_TRUE(Grid->EditorMode());
    ASSERT_EQ(QApplication::focusWidget(), View->Editor()) << "the keys go to the open editor";
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Form->ActiveControl(), After);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(After));
    EXPECT_FALSE(View->Editor()->isVisible());
    EXPECT_EQ(Data->FieldByName("QTDE")->AsString(), "7") << "leaving the grid stored the typed value";
    EXPECT_EQ(Area.activeSubWindow(), FormFrame());
}

TEST_F(QtMdiGridKeysTest, ElsewhereCtrlTabStaysTheMdiAreasAndSwitchesSubWindows) {
    Before->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), WidgetOf(Before));
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Area.activeSubWindow(), OtherFrame());
    EXPECT_EQ(Screen->ActiveForm(), Other);
    // Back in the grid of the first window, its Ctrl+Tab is the grid's again.
    Area.setActiveSubWindow(FormFrame());
    Grid->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), View);
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Form->ActiveControl(), After);
    EXPECT_EQ(Area.activeSubWindow(), FormFrame());
}

// ---- the page control ----------------------------------------------------------------------------------

namespace {

// edtAntes, the page control (sheets "Um" with edtDentro, "Dois" and "Três"), edtDepois.
class QtPageControlKeysTest : public QtFormTest {
protected:
    void SetUp() override {
        QtFormTest::SetUp();
        Before = Add<TEdit>(5, 5, 80, 21);
        Pages = Add<TPageControl>(5, 30, 300, 150);
        for (const char* caption : {"Um", "Dois", "Três"}) {
            auto* sheet = new TTabSheet(Form);
            sheet->SetPageControl(Pages);
            sheet->SetCaption(caption);
            Sheets.push_back(sheet);
        }
        Inside = Add<TEdit>(5, 5, 80, 21, Sheets[0]);
        After = Add<TEdit>(5, 190, 80, 21);
        Pages->OnChange = [this](TObject*) { ++Changes; };
        ASSERT_NE(ShowForm(), nullptr);
        Tabs = qobject_cast<QTabWidget*>(WidgetOf(Pages));
        ASSERT_NE(Tabs, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), WidgetOf(Before));
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }
    QImage TabBarImage() { return Tabs->tabBar()->grab().toImage(); }

    TEdit* Before = nullptr;
    TPageControl* Pages = nullptr;
    std::vector<TTabSheet*> Sheets;
    TEdit* Inside = nullptr;
    TEdit* After = nullptr;
    QTabWidget* Tabs = nullptr;
    int Changes = 0;
};

}  // namespace

TEST_F(QtPageControlKeysTest, TabStopsOnThePageControlWhichShowsAFocusMarkOnItsTabs) {
    const QImage unfocused = TabBarImage();
    Press(Qt::Key_Tab);
    ASSERT_EQ(Form->ActiveControl(), Pages);
    EXPECT_EQ(QApplication::focusWidget(), Tabs->tabBar()) << "Qt's focus is on the tab bar";
    const QImage focused = TabBarImage();
    EXPECT_NE(focused, unfocused) << "no visible mark where the focus stands";
    // The mark is on the active tab only: the other tabs look as they did.
    const QRect other = Tabs->tabBar()->tabRect(2);
    EXPECT_EQ(focused.copy(other), unfocused.copy(other));

    // Back to the edit: the mark goes; Tab twice goes into the page.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Form->ActiveControl(), Before);
    EXPECT_EQ(TabBarImage(), unfocused) << "the mark stayed after the focus left";
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    EXPECT_EQ(Form->ActiveControl(), Inside);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(Inside));
    EXPECT_EQ(TabBarImage(), unfocused);
}

TEST_F(QtPageControlKeysTest, ThePageKeysOnTheTabBarChangePagesThroughTheHeadlessControl) {
    Press(Qt::Key_Tab);
    ASSERT_EQ(Form->ActiveControl(), Pages);
    Press(Qt::Key_Right);
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    EXPECT_EQ(Tabs->currentIndex(), 1);
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);  // the last page: no further
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
    Press(Qt::Key_PageDown, Qt::ControlModifier);  // round to the first
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_EQ(Tabs->currentIndex(), 0);
    Press(Qt::Key_Left);
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_EQ(Changes, 3);
    EXPECT_EQ(Form->ActiveControl(), Pages);
    EXPECT_EQ(QApplication::focusWidget(), Tabs->tabBar());
    // A form handler that takes the key first: the tab bar does nothing of its own.
    Form->SetKeyPreview(true);
    Form->OnKeyDown = [](TObject*, uint16_t& key, TShiftState) {
        if (key == VK_RIGHT) key = 0;
    };
    Press(Qt::Key_Right);
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_EQ(Tabs->currentIndex(), 0);
}

// ---- the navigator's hints -------------------------------------------------------------------------------

TEST_F(QtFormTest, TheNavigatorsButtonsShowTheShortPartOfTheirHintsWhileShowHintIsOn) {
    auto* panel = Add<TWinControl>(5, 5, 300, 40);
    auto* nav = Add<TDBNavigator>(5, 5, 240, 25, panel);
    ASSERT_NE(ShowForm(), nullptr);
    auto tip = [&](const char* button) {
        auto* b = WidgetOf(nav)->findChild<QToolButton*>(button);
        return b ? b->toolTip() : QStringLiteral("<no button>");
    };
    // The form, the panel and the navigator take their parent's ShowHint: off, as a form's is.
    EXPECT_FALSE(nav->ShowHint());
    EXPECT_EQ(tip("nbFirst"), QString()) << "a control whose ShowHint is off shows no hint";

    Form->SetShowHint(true);
    ASSERT_TRUE(nav->ShowHint()) << "taken from the parents";
    EXPECT_EQ(tip("nbFirst"), QStringLiteral("Primeiro registro"));
    EXPECT_EQ(tip("nbNext"), QString::fromUtf8("Próximo registro"));
    EXPECT_EQ(tip("nbRefresh"), QStringLiteral("Atualizar dados"));

    nav->Hints()->SetLines({"Início|Vai ao primeiro registro"});
    EXPECT_EQ(tip("nbFirst"), QString::fromUtf8("Início")) << "the short part, before the bar";
    EXPECT_EQ(tip("nbPrior"), QStringLiteral("Registro anterior"));

    nav->SetShowHint(false);
    EXPECT_EQ(tip("nbFirst"), QString());
}
