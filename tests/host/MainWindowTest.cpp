// The host's main window on the offscreen platform, with real widgets and the desktop's real dialogs:
// closing it asks every screen first (a row being typed in a standard grid screen: "Cancelar" keeps it
// and the program, "Sim" saves it, "Não" drops it; a screen that refuses keeps the program), and the
// "Janela" menu (a cascade that keeps sizes, tile, the list of screens restoring a minimised one, Ctrl+F4
// from inside an edit) and keyboard access to the menus. The modal dialogs are answered by a watcher
// that acts on whatever box is up, as a user would.
#include "host/app/MainWindow.h"
#include "tests/support/QtModalWatcher.h"

#include "vcl/qt/QtDBCtrls.h"
#include "vcl/qt/QtForms.h"

#include "vcl/db/DBClient.h"
#include "host/frm/Frmpadrgrid.h"
#include "vcl/rtl/Modules.h"
#include "vcl/controls/StdCtrls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>

// The test program is a module of its own, so that CreateForm finds the grid screen's definition.
static TModuleRegistrar ThisModule("host_window_tests");

// A standard grid screen over a client dataset of one text column, an MDI child as the host's screens.
class TfrmHostGrid : public TfrmPadraoGrid {
    VCL_CLASS(TfrmHostGrid)
public:
    explicit TfrmHostGrid(TComponent* AOwner) : TfrmPadraoGrid(AOwner) {}
};

VCL_PUBLISHED(TfrmHostGrid, TfrmPadraoGrid) {}

namespace {

const QString KPendingQuestion = QString::fromUtf8("Gravar as alterações pendentes?");

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<TMainWindow>(QStringLiteral("Sistema"));
        Window->resize(1000, 700);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }

    void TearDown() override {
        while (Screen->FormCount() > 0) delete Screen->Forms(Screen->FormCount() - 1);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Window.reset();
        EXPECT_EQ(Modals.Pending(), 0) << "dialogs expected and never shown";
        EXPECT_EQ(Modals.Unexpected, std::vector<String>{});
    }

    QMdiArea* Area() const { return Window->MdiArea(); }

    // A plain screen (an MDI child) of the given size, with an edit that holds its focus.
    TForm* AddScreen(const String& caption, int width = 300, int height = 200) {
        auto* form = new TForm(Application);
        form->SetFormStyle(fsMDIChild);
        form->SetBounds(10, 10, width, height);
        form->SetCaption(caption);
        auto* edit = new TEdit(form);
        edit->SetName("edt");
        edit->SetParent(form);
        edit->SetBounds(8, 8, 120, 21);
        form->Show();
        QApplication::processEvents();
        return form;
    }
    TEdit* EditOf(TCustomForm* form) const { return dynamic_cast<TEdit*>(form->FindComponent("edt")); }

    static QMdiSubWindow* SubWindowOf(const TCustomForm* form) {
        auto* peer = dynamic_cast<TQtForm*>(QtPeerOf(form));
        return peer ? peer->SubWindow() : nullptr;
    }

    // Once a modal dialog has closed, a desktop's window manager gives the activation back to the window
    // below it; the offscreen platform has none, so the test does it.
    void BackToTheWindow() {
        if (QApplication::activeWindow() == Window.get()) return;
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }

    // Waits until Qt's focus is on the widget.
    static bool FocusReaches(QWidget* widget) {
        return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; }, 1000);
    }

    std::unique_ptr<TMainWindow> Window;
    TModalWatcher Modals;
};

// ---- closing the main window ------------------------------------------------------------------------------

struct TPendingCloseCase {
    const char* Button;
    bool Closes;
    int Rows;  // the dataset's rows afterwards (3 before the new one)
    friend void PrintTo(const TPendingCloseCase& c, std::ostream* os) { *os << c.Button; }
};

class MainWindowPendingRowTest : public MainWindowTest, public ::testing::WithParamInterface<TPendingCloseCase> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Application->CreateForm(Form);
        ASSERT_NE(Form, nullptr);
        Cds = dynamic_cast<TClientDataSet*>(Form->FindComponent("cdsTeste"));
        ASSERT_NE(Cds, nullptr);
        Cds->CreateDataSet();
        for (const char* code : {"A", "B", "C"}) Cds->AppendRecordValues(std::vector<Variant>{Variant(code)});
        Cds->First();
        QApplication::processEvents();
        ASSERT_NE(SubWindowOf(Form), nullptr);
    }

    TQtDBGrid* GridView() const { return dynamic_cast<TQtDBGrid*>(QtPeerOf(Form->dbgPadrao)); }

    TfrmHostGrid* Form = nullptr;
    TClientDataSet* Cds = nullptr;
};

TEST_P(MainWindowPendingRowTest, ClosingWithARowBeingTypedAsksFirst) {
    const TPendingCloseCase& c = GetParam();
    // The user goes to the grid, starts a row and types its code, still in the cell's editor.
    Application->Dispatch([this] { Form->FocusControl(Form->dbgPadrao); });
    TQtDBGrid* view = GridView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(FocusReaches(view));
    QTest::keyClick(view, Qt::Key_Insert);
    ASSERT_EQ(Cds->State(), dsInsert);
    QTest::keyClicks(QApplication::focusWidget(), "Z");
    ASSERT_TRUE(view->Editor()->isVisible());
    ASSERT_EQ(view->Editor()->text(), "Z");
    ASSERT_EQ(Cds->FieldByName("CODIGO")->AsString(), "") << "the text is still the editor's only";

    QString asked;
    Modals.ExpectBox(c.Button, asked);
    EXPECT_EQ(Window->close(), c.Closes);
    QTest::qWait(20);
    EXPECT_EQ(asked, KPendingQuestion);
    EXPECT_EQ(Window->isVisible(), !c.Closes);
    EXPECT_TRUE(Form->Visible()) << "the screen goes with the program, not before";
    EXPECT_EQ(Cds->RecordCount(), c.Rows);
    if (c.Closes) {
        EXPECT_EQ(Cds->State(), dsBrowse);
        EXPECT_EQ(Cds->Locate("CODIGO", Variant("Z"), {}), c.Rows == 4) << "the row was saved";
        return;
    }
    // Cancelar: the row, its state and what was typed stay, and the user goes on typing.
    EXPECT_EQ(Cds->State(), dsInsert);
    EXPECT_EQ(view->Editor()->text(), "Z");
    BackToTheWindow();
    ASSERT_TRUE(FocusReaches(view->Editor()));
    QTest::keyClicks(view->Editor(), "Y");
    EXPECT_EQ(view->Editor()->text(), "ZY");
    EXPECT_EQ(Cds->State(), dsInsert);
}

INSTANTIATE_TEST_SUITE_P(Answers, MainWindowPendingRowTest,
                         ::testing::Values(TPendingCloseCase{"Cancelar", false, 3}, TPendingCloseCase{"Sim", true, 4},
                                           TPendingCloseCase{"Não", true, 3}),
                         [](const auto& info) { return String(info.index == 2 ? "Nao" : info.param.Button); });

TEST_F(MainWindowTest, AScreenThatRefusesOrFailsToCloseKeepsTheProgram) {
    TForm* form = AddScreen("Recusa");
    int asked = 0;
    form->OnCloseQuery = [&asked](TObject*, bool& canClose) {
        ++asked;
        canClose = false;
    };
    EXPECT_FALSE(Window->close());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(asked, 1);

    // A question that fails: its message is shown and the program stays.
    form->OnCloseQuery = [](TObject*, bool&) { throw Exception("Não foi possível gravar"); };
    QString shown;
    Modals.ExpectBox("OK", shown);
    EXPECT_FALSE(Window->close());
    EXPECT_EQ(shown, QString::fromUtf8("Não foi possível gravar"));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(form->Visible());

    form->OnCloseQuery = nullptr;
    EXPECT_TRUE(Window->close()) << "once every screen agrees, the window closes";
}

// ---- the "Janela" menu ------------------------------------------------------------------------------------

TEST_F(MainWindowTest, CascadeKeepsEachScreensSizeAndStepsByATitleBar) {
    TForm* a = AddScreen("A", 300, 200);
    TForm* b = AddScreen("B", 420, 260);
    TForm* c = AddScreen("C", 350, 180);
    TForm* d = AddScreen("D", 250, 150);
    const std::vector<TForm*> forms{a, b, c, d};
    std::vector<QMdiSubWindow*> windows;
    for (TForm* f : forms) windows.push_back(SubWindowOf(f));
    for (QMdiSubWindow* w : windows) ASSERT_NE(w, nullptr);
    std::vector<QSize> sizes;
    for (QMdiSubWindow* w : windows) sizes.push_back(w->size());
    QMdiSubWindow* minimisedOne = windows[3];
    minimisedOne->showMinimized();
    QTest::qWait(20);
    const QRect minimised = minimisedOne->geometry();

    Window->CascadeAction()->trigger();
    QTest::qWait(20);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(windows[i]->size(), sizes[i]) << windows[i]->windowTitle().toStdString();
    EXPECT_TRUE(minimisedOne->isMinimized());
    EXPECT_EQ(minimisedOne->geometry(), minimised) << "a minimised screen stays where it is";

    // Bottom-most first at the corner, each next one a title bar right and down.
    std::vector<QMdiSubWindow*> order;
    for (QMdiSubWindow* w : Area()->subWindowList(QMdiArea::StackingOrder))
        if (w != minimisedOne) order.push_back(w);
    ASSERT_EQ(order.size(), 3u);
    const int step = order[1]->y();
    EXPECT_GT(step, 0);
    EXPECT_LE(step, order[1]->contentsMargins().top()) << "no more than the title bar and its frame";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(order[i]->pos(), QPoint(i * step, i * step)) << i;
    // The screens know where they are now.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QPoint(forms[i]->Left(), forms[i]->Top()), windows[i]->pos()) << forms[i]->Caption();
}

TEST_F(MainWindowTest, CascadeRestoresAMaximisedScreenFirst) {
    TForm* a = AddScreen("A", 300, 200);
    TForm* b = AddScreen("B", 420, 260);
    QMdiSubWindow* sa = SubWindowOf(a);
    QMdiSubWindow* sb = SubWindowOf(b);
    ASSERT_TRUE(sa && sb);
    const QSize sizeA = sa->size();
    sb->showMaximized();
    QTest::qWait(20);
    ASSERT_TRUE(sb->isMaximized());

    Window->CascadeAction()->trigger();
    QTest::qWait(20);
    EXPECT_FALSE(sb->isMaximized());
    EXPECT_FALSE(sa->isMaximized());
    EXPECT_EQ(sa->size(), sizeA);
    EXPECT_EQ(sa->pos(), QPoint(0, 0)) << "the bottom-most screen at the corner";
}

TEST_F(MainWindowTest, TileGivesEachScreenItsShareOfTheArea) {
    TForm* a = AddScreen("A", 300, 200);
    TForm* b = AddScreen("B", 420, 260);
    QMdiSubWindow* sa = SubWindowOf(a);
    QMdiSubWindow* sb = SubWindowOf(b);
    ASSERT_TRUE(sa && sb);
    Window->TileAction()->trigger();
    QTest::qWait(20);
    const QRect area = Area()->viewport()->rect();
    for (QMdiSubWindow* w : {sa, sb}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        EXPECT_TRUE(area.contains(w->geometry()));
        EXPECT_GE(w->width() * w->height() * 3, area.width() * area.height()) << "a real share, not a title bar";
    }
    EXPECT_FALSE(sa->geometry().intersects(sb->geometry()));
    EXPECT_EQ(a->Width(), sa->width()) << "the screen's size follows its window";
}

TEST_F(MainWindowTest, TheWindowListShowsMinimisedScreensAndChoosingOneRestoresIt) {
    TForm* a = AddScreen("Alfa");
    TForm* b = AddScreen("Beta");
    TForm* closed = AddScreen("Gama");
    Application->Dispatch([closed] { closed->Close(); });
    QMdiSubWindow* sa = SubWindowOf(a);
    ASSERT_NE(sa, nullptr);
    sa->showMinimized();
    QTest::qWait(20);
    ASSERT_TRUE(sa->isMinimized());
    Area()->setActiveSubWindow(SubWindowOf(b));
    QTest::qWait(20);
    ASSERT_EQ(Screen->ActiveForm(), b);

    // Alt+J opens the menu; "1" chooses the first screen of the list.
    QTest::keyClick(Window.get(), Qt::Key_J, Qt::AltModifier);
    QMenu* menu = Window->WindowMenu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 1000));
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries << action->text();
    EXPECT_EQ(entries, (QStringList{"&Cascata", "&Lado a lado", "&Fechar", "&1 Alfa", "&2 Beta"}));
    QTest::keyClick(menu, Qt::Key_1);
    QTest::qWait(20);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(sa->isMinimized());
    EXPECT_TRUE(sa->isVisible());
    EXPECT_EQ(Area()->activeSubWindow(), sa);
    EXPECT_EQ(Screen->ActiveForm(), a);
}

TEST_F(MainWindowTest, CtrlF4InAnEditClosesTheActiveScreenThroughItsForm) {
    TForm* back = AddScreen("Fundo");
    TForm* form = AddScreen("Frente");
    int asked = 0;
    form->OnCloseQuery = [&asked](TObject*, bool&) { ++asked; };
    QWidget* edit = WidgetOf(EditOf(form));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(FocusReaches(edit));
    EXPECT_TRUE(Window->CloseScreenAction()->isEnabled());

    QTest::keyClick(edit, Qt::Key_F4, Qt::ControlModifier);
    QTest::qWait(20);
    EXPECT_EQ(asked, 1) << "the form is asked once";
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(SubWindowOf(form)->isVisible());
    EXPECT_EQ(EditOf(form)->Text(), "") << "the shortcut types nothing";
    EXPECT_EQ(Screen->ActiveForm(), back);

    // The last screen closed: nothing is active and "Fechar" is off.
    Window->CloseScreenAction()->trigger();
    QTest::qWait(20);
    EXPECT_FALSE(back->Visible());
    EXPECT_EQ(Window->ActiveScreen(), nullptr);
    EXPECT_FALSE(Window->CloseScreenAction()->isEnabled());
}

TEST_F(MainWindowTest, AltTOpensTheScreensMenuFromAnEdit) {
    int opened = 0;
    Window->ScreensMenu()->addAction(QStringLiteral("Tela de teste"), [&opened] { ++opened; });
    TForm* form = AddScreen("Tela");
    QWidget* edit = WidgetOf(EditOf(form));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(FocusReaches(edit));

    QTest::keyClick(edit, Qt::Key_T, Qt::AltModifier);
    QMenu* menu = Window->ScreensMenu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 1000));
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    QTest::keyClick(menu, Qt::Key_Return);  // the first entry stands current
    QTest::qWait(20);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(EditOf(form)->Text(), "");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // The offscreen platform says of every raise() that it cannot do it; nothing to see.
        if (message.startsWith(QLatin1String("This plugin does not support"))) return;
        qt_message_output(type, context, message);
    });
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InitApplication();
    return RUN_ALL_TESTS();
}
