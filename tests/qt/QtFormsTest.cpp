// Forms on the desktop: MDI children in the desktop's MDI area, their frame's geometry, caption and
// closing, and the application's peer showing new forms.
#include "tests/qt/QtTestSupport.h"

#include "vcl/controls/StdCtrls.h"

#include <QMdiArea>
#include <QMessageBox>
#include <QTableView>
#include <QMdiSubWindow>

namespace {

// Drives a real MDI area from both sides: some tests change the form and check its sub-window,
// others act on the sub-window as a user would and check the form. The fixture puts a desktop peer
// over the area and builds one MDI child with an edit, left hidden so that each test decides when
// its sub-window appears. Qt delivers part of the work through posted events, so tests process
// events before checking what depends on them. TearDown deletes Form, so a test whose form is
// already freed must set the pointer to null.
class QtMdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Area.resize(1000, 700);
        Area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Area));
        Desktop = std::make_unique<TQtDesktop>(&Area);
        Application->SetDialogs(&Dialogs);
        Form = new TForm(Application);
        Form->SetFormStyle(fsMDIChild);
        Form->SetBounds(394, 181, 569, 436);
        Form->SetCaption("Efetivos");
        Edit = new TEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 10, 100, 21);
    }
    // The form goes while the desktop still exists. Deferred deletions are sent explicitly because
    // processEvents alone does not run them outside an event loop. Application outlives the
    // fixture, so its pointer to Dialogs is cleared before that member is destroyed.
    void TearDown() override {
        delete Form;
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Application->SetDialogs(nullptr);
        Desktop.reset();
    }
    // The list is in creation order, so with two forms shown this is the sub-window created first,
    // not the active one.
    QMdiSubWindow* Frame() { return Area.subWindowList().isEmpty() ? nullptr : Area.subWindowList().first(); }

    QMdiArea Area;
    std::unique_ptr<TQtDesktop> Desktop;
    TScriptedDialogs Dialogs;
    TForm* Form = nullptr;
    TEdit* Edit = nullptr;
};

}  // namespace

TEST_F(QtMdiTest, AShownMdiChildIsASubWindowWhoseContentIsTheFormsClientArea) {
    EXPECT_EQ(Frame(), nullptr) << "a form that is not visible has no window";
    Form->Show();
    QMdiSubWindow* frame = Frame();
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(frame->pos(), QPoint(394, 181));
    EXPECT_EQ(WidgetOf(Form)->size(), QSize(Form->ClientWidth(), Form->ClientHeight()))
        << "the desktop's frame is around the client area, whatever its size";
    EXPECT_EQ(frame->windowTitle(), "Efetivos");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(Area.activeSubWindow(), frame);
    ASSERT_NE(WidgetOf(Edit), nullptr);
    EXPECT_TRUE(frame->isAncestorOf(WidgetOf(Edit)));
    Form->SetCaption("Outra");
    EXPECT_EQ(frame->windowTitle(), "Outra");
}

TEST_F(QtMdiTest, ClosingTheSubWindowAsksTheFormWhichDecides) {
    // One answer for each close, in order; at() would throw if the form were asked a fourth time,
    // and the final value of next shows that it was asked exactly three times.
    std::vector<TCloseAction> actions{caNone, caHide, caFree};
    size_t next = 0;
    Form->OnClose = [&](TObject*, TCloseAction& action) { action = actions.at(next++); };
    Form->Show();
    // A QPointer becomes null when its object is destroyed, so the last check can detect the
    // deletion without touching freed memory.
    QPointer<QMdiSubWindow> frame = Frame();
    ASSERT_TRUE(frame);

    frame->close();
    EXPECT_TRUE(Form->Visible()) << "caNone keeps the form";
    EXPECT_TRUE(frame->isVisible());

    frame->close();
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(frame->isVisible()) << "caHide hides the sub-window";
    Form->Show();
    EXPECT_TRUE(frame->isVisible()) << "and Show brings the same one back";
    EXPECT_EQ(Area.subWindowList().size(), 1);

    frame->close();  // caFree: the form goes when the dispatch ends, and its sub-window with it
    EXPECT_EQ(Screen->FormCount(), 0);
    // The form has already been freed through caFree; null makes the delete in TearDown do
    // nothing.
    Form = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame);
    EXPECT_EQ(next, 3u);
}

TEST_F(QtMdiTest, TheUserResizingOrMaximisingTheSubWindowLaysTheFormOutInItsContent) {
    // Aligned to the bottom, the edit depends on both the width and the height of the client area,
    // so a layout that was not redone shows as a gap below or on the right.
    Edit->SetAlign(alBottom);
    Form->Show();
    QMdiSubWindow* frame = Frame();
    ASSERT_NE(frame, nullptr);
    QWidget* content = WidgetOf(Form);
    auto laidOutInContent = [&](const char* when) {
        QApplication::processEvents();
        EXPECT_EQ(Form->Left(), frame->x()) << when;
        EXPECT_EQ(Form->Top(), frame->y()) << when;
        EXPECT_EQ(QSize(Form->ClientWidth(), Form->ClientHeight()), content->size()) << when;
        EXPECT_EQ(Edit->Top() + Edit->Height(), Form->ClientHeight()) << when << ": the layer laid the form out again";
        // QRect::bottom() is top + height - 1, hence the + 1: a 21-pixel edit at top 279 has
        // bottom 299 and ends at 300.
        EXPECT_EQ(WidgetOf(Edit)->geometry().bottom() + 1, content->height()) << when << ": no band below";
        EXPECT_EQ(WidgetOf(Edit)->width(), content->width()) << when << ": no band on the right";
    };
    frame->setGeometry(10, 20, 400, 300);
    laidOutInContent("resized");
    // Taken after the resize and before maximising, so restoring must give back the bounds the
    // sub-window was dragged to, not those set in SetUp.
    const QRect normal(Form->Left(), Form->Top(), Form->Width(), Form->Height());
    frame->showMaximized();
    laidOutInContent("maximised");
    EXPECT_EQ(Form->WindowState(), wsMaximized);
    frame->showNormal();
    laidOutInContent("restored");
    EXPECT_EQ(Form->WindowState(), wsNormal);
    EXPECT_EQ(QRect(Form->Left(), Form->Top(), Form->Width(), Form->Height()), normal)
        << "restored, the form has its own bounds back";

    frame->showMaximized();
    // The opposite direction: the form's state changes first and the sub-window has to follow.
    Form->SetWindowState(wsNormal);  // the layer restores it
    laidOutInContent("restored by the layer");
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(QRect(Form->Left(), Form->Top(), Form->Width(), Form->Height()), normal);
}

TEST_F(QtMdiTest, AMinimisedFormShownAgainIsRestoredAndMinimisingRunsNoFocusEvents) {
    // A second edit gives the focus another place to go inside the form, so a stray move away from
    // the first edit would be counted in exits.
    auto* other = new TEdit(Form);
    other->SetParent(Form);
    other->SetBounds(10, 40, 100, 21);
    int exits = 0;
    Edit->OnExit = [&](TObject*) { ++exits; };
    Form->Show();
    QMdiSubWindow* frame = Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(Edit->Focused());
    const QSize size = frame->size();

    frame->showMinimized();
    // Waiting runs the event loop for 50 ms, which lets timers fire as well as posted events.
    QTest::qWait(50);
    EXPECT_EQ(Form->WindowState(), wsMinimized);
    frame->showNormal();
    QTest::qWait(50);
    EXPECT_EQ(Form->WindowState(), wsNormal);
    EXPECT_EQ(frame->size(), size);

    frame->showMinimized();
    QTest::qWait(50);
    // The form was never hidden, only minimised, so Show has to restore it even though it is
    // already visible.
    Form->Show();
    QTest::qWait(50);
    EXPECT_FALSE(frame->isMinimized()) << "showing a minimised form restores it";
    EXPECT_EQ(frame->size(), size);
    EXPECT_TRUE(Edit->Focused());
    EXPECT_EQ(exits, 0) << "window management is no move inside the screen";
    EXPECT_TRUE(Dialogs.Shown().empty());
}

TEST_F(QtMdiTest, AFormCreatedWhileTheDesktopRunsShowsWhenItBecomesVisible) {
    auto* second = new TForm(Application);
    second->SetFormStyle(fsMDIChild);
    second->SetCaption("Segunda");
    // Neither the fixture's form nor the new one has been shown, so the single sub-window found
    // later can only belong to the second form.
    EXPECT_EQ(Area.subWindowList().size(), 0);
    second->Show();
    ASSERT_EQ(Area.subWindowList().size(), 1);
    EXPECT_EQ(Area.subWindowList().first()->windowTitle(), "Segunda");
    // Deleted here because TearDown frees only Form, and the desktop must still exist when the
    // form goes.
    delete second;
}

TEST_F(QtMdiTest, BringingAFormToTheFrontActivatesItsSubWindow) {
    auto* second = new TForm(Application);
    second->SetFormStyle(fsMDIChild);
    second->SetCaption("Segunda");
    Form->Show();
    second->Show();
    ASSERT_EQ(Area.subWindowList().size(), 2);
    // The form's widget is the content of the sub-window, so its parent is the frame; this finds
    // the right frame whichever form is in front.
    QMdiSubWindow* first = qobject_cast<QMdiSubWindow*>(WidgetOf(Form)->parentWidget());
    ASSERT_NE(first, nullptr);
    QApplication::processEvents();
    EXPECT_NE(Area.activeSubWindow(), first);
    Form->Show();
    QApplication::processEvents();
    EXPECT_EQ(Area.activeSubWindow(), first);
    // No events are processed before the next check, so the activation has to reach Screen within
    // this call.
    Area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(WidgetOf(second)->parentWidget()));
    EXPECT_EQ(Screen->ActiveForm(), second) << "the user activating a sub-window activates its form";
    delete second;
}

// What Qt draws by itself on the desktop (a message box, a pick list, a menu) takes the face and size of
// the form's controls, and a pick list's rows are as high as a grid's line of text.
TEST_F(QtMdiTest, TheDesktopsOwnDialogsSpeakInTheFormsFace) {
    Form->Show();
    QtSyncForms();
    QWidget* edit = WidgetOf(Edit);
    ASSERT_NE(edit, nullptr);
    const QFont formFont = edit->font();
    // The box is never shown: its font is already settled when it is constructed.
    QMessageBox box(QMessageBox::Information, "Efetivos", "texto");
    EXPECT_EQ(box.font().family(), formFont.family());
    EXPECT_EQ(box.font().pointSizeF(), formFont.pointSizeF());

    TPickList list;
    list.Title = "Data Efetivos";
    list.Columns = {"Data"};
    list.ColumnWidths = {10};
    list.Rows = {{"05/01/2026"}, {"08/01/2026"}};
    TQtPickDialog dialog(list);
    dialog.show();
    // The row height and viewport width below are read from a dialog that is really on screen,
    // after its layout has been done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableView* table = dialog.Table();
    EXPECT_EQ(table->font().family(), formFont.family());
    // An upper bound only: with a font 15 pixels high, a row may take up to 21.
    EXPECT_LE(table->rowHeight(0), QFontMetrics(formFont).height() + 6) << "one line of text and its margins";
    EXPECT_EQ(table->columnWidth(0), table->viewport()->width()) << "the one column fills the list";
}
