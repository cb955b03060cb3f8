// The widgets of the standard controls, driven with QTest: what the user does in Qt must reach the
// headless controls through their entry points, and what the controls hold must show in Qt.
#include "tests/qt/QtTestSupport.h"
#include "vcl/qt/QtStdCtrls.h"

#include "vcl/controls/Buttons.h"
#include "vcl/controls/ComCtrls.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/controls/ExtCtrls.h"
#include "vcl/controls/StdCtrls.h"

#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Sends mouse and key events to the Qt widgets and checks the controls behind them, then changes
// the controls from code and checks the widgets. The edit tests share two edits on a shown form,
// whose enter and exit handlers write to Log, so the order of focus events can be compared as a
// list. Errors thrown by handlers end in the scripted dialogs, which must be told of them
// beforehand. Where a change reaches the widgets with the next synchronisation, a test calls
// QtSyncForms before it looks. The last tests cover how a control's class leads to the factory
// that makes its widget.
class QtEditTest : public QtFormTest {
protected:
    // The base fixture comes first, since Add needs its Form. The handlers are in place before the
    // form is shown, so Log is cleared afterwards and a test sees just the events it causes
    // itself.
    void SetUp() override {
        QtFormTest::SetUp();
        First = Add<TEdit>(10, 10, 100, 21);
        First->SetName("First");
        Second = Add<TEdit>(10, 40, 100, 21);
        Second->SetName("Second");
        for (TEdit* e : {First, Second}) {
            // The handlers capture a copy of the name, as this variable ends with the loop's pass
            // while they live on in the edits.
            const String name = e->Name();
            e->OnEnter = [this, name](TObject*) { Log.push_back(name + ".Enter"); };
            e->OnExit = [this, name](TObject*) { Log.push_back(name + ".Exit"); };
        }
        ASSERT_NE(ShowForm(), nullptr);
        Log.clear();
    }
    // Gives null when the control's widget is not a line edit.
    QLineEdit* LineOf(TControl* c) { return dynamic_cast<QLineEdit*>(WidgetOf(c)); }

    TEdit* First = nullptr;
    TEdit* Second = nullptr;
};

}  // namespace

// No test code sets the focus: showing the form must choose First, the edit added first, and Qt
// must agree.
TEST_F(QtEditTest, QtsFocusFollowsTheFormsFocusFromTheStart) {
    EXPECT_EQ(Form->ActiveControl(), First);
    EXPECT_TRUE(LineOf(First)->hasFocus());
}

// The exit of the old control must come before the enter of the new one, and each must come once,
// though both Qt and the form keep a focus of their own.
TEST_F(QtEditTest, AClickOnAnotherEditMovesTheFocusWithTheExitEvents) {
    QTest::mouseClick(LineOf(Second), Qt::LeftButton);
    EXPECT_EQ(Log, (std::vector<String>{"First.Exit", "Second.Enter"}));
    EXPECT_EQ(Form->ActiveControl(), Second);
    EXPECT_TRUE(LineOf(Second)->hasFocus());
}

TEST_F(QtEditTest, AFocusMoveThatAnExitHandlerRefusesPutsQtsFocusBack) {
    // This replaces the handler from SetUp, so it writes the log line itself before it throws.
    First->OnExit = [this](TObject*) {
        Log.push_back("First.Exit");
        throw Exception("Valor inválido");
    };
    // The error has to be announced before the click, because the dialog comes up while the click
    // is being handled.
    Dialogs.ExpectError("Valor inválido");
    QTest::mouseClick(LineOf(Second), Qt::LeftButton);
    // No "Second.Enter" may follow: the exception ends the move before Second is entered.
    EXPECT_EQ(Log, std::vector<String>{"First.Exit"});
    EXPECT_EQ(Dialogs.Errors(), std::vector<String>{"Valor inválido"});
    EXPECT_EQ(Form->ActiveControl(), First);
    EXPECT_TRUE(LineOf(First)->hasFocus()) << "Qt's focus goes back where the form says";
}

TEST_F(QtEditTest, TabIsTheFormsAndQtFollows) {
    QTest::keyClick(LineOf(First), Qt::Key_Tab);
    EXPECT_EQ(Log, (std::vector<String>{"First.Exit", "Second.Enter"}));
    EXPECT_TRUE(LineOf(Second)->hasFocus());
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, which the form has to take as a step
    // backwards.
    QTest::keyClick(LineOf(Second), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Form->ActiveControl(), First);
    EXPECT_TRUE(LineOf(First)->hasFocus());
}

// One text is edited step by step, and each step starts from the caret and text the one before
// left. The line edit supplies the caret and the selection, while the control must end up with the
// same text after each change.
TEST_F(QtEditTest, TheCaretAndTheSelectionAreTheEditsOwnAndEditsInTheMiddleReachTheControl) {
    QLineEdit* line = LineOf(First);
    First->SetText("05/01/2026");
    // The text has 10 characters, so this is its end; Home and two steps to the right then bring
    // the caret to 2, behind "05".
    line->setCursorPosition(10);
    QTest::keyClick(line, Qt::Key_Home);
    QTest::keyClick(line, Qt::Key_Right);
    QTest::keyClick(line, Qt::Key_Right);
    EXPECT_EQ(line->cursorPosition(), 2);
    QTest::keyClick(line, Qt::Key_9);
    EXPECT_EQ(First->Text(), "059/01/2026") << "typed at the caret, not at the end";
    EXPECT_EQ(line->cursorPosition(), 3);

    // The caret stands at 3, behind "059", so Shift+End selects the rest from the first slash on.
    QTest::keyClick(line, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(line->selectedText(), "/01/2026");
    QTest::keyClick(line, Qt::Key_X);
    EXPECT_EQ(First->Text(), "059x") << "typing replaces the selection";

    // From the end of "059x" the caret steps to 3. Backspace then takes the "9" before it, and
    // Delete the "x" behind it, which leaves the caret at 2.
    QTest::keyClick(line, Qt::Key_Left);
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(First->Text(), "05x");
    QTest::keyClick(line, Qt::Key_Delete);
    EXPECT_EQ(First->Text(), "05");
    EXPECT_EQ(line->cursorPosition(), 2);

    // With the caret at 0, the pasted "12" goes in front of "05".
    QApplication::clipboard()->setText("12");
    QTest::keyClick(line, Qt::Key_Home);
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(First->Text(), "1205") << "a paste goes in at the caret";

    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(line->selectedText(), "1205");
    // A change the control tells its widget of, that leaves a property as it was, touches nothing.
    First->SetMaxLength(First->MaxLength());
    First->SetReadOnly(false);
    First->SetHint(First->Hint());
    EXPECT_EQ(line->selectedText(), "1205");
    // The selection still covers all four characters, so one Delete empties the edit.
    QTest::keyClick(line, Qt::Key_Delete);
    EXPECT_EQ(First->Text(), "");
}

// The same edit is entered in different ways, because selecting the text depends on how the focus
// arrives and on AutoSelect.
TEST_F(QtEditTest, EnteringAnEditByTheKeyboardSelectsItsTextAndAClickPlacesTheCaret) {
    First->SetText("abc");
    Second->SetText("05/01/2026");
    QTest::keyClick(LineOf(First), Qt::Key_Tab);
    ASSERT_TRUE(LineOf(Second)->hasFocus());
    EXPECT_EQ(LineOf(Second)->selectedText(), "05/01/2026");
    QTest::keyClicks(LineOf(Second), "06");
    EXPECT_EQ(Second->Text(), "06") << "what is typed replaces the old text";

    // The point is 2 pixels from the left edge, at the start of "abc"; the click has to bring the
    // focus without the selection that Tab brings.
    QTest::mouseClick(LineOf(First), Qt::LeftButton, Qt::NoModifier, QPoint(2, 10));
    ASSERT_TRUE(LineOf(First)->hasFocus());
    EXPECT_FALSE(LineOf(First)->hasSelectedText()) << "a click places the caret";

    // With AutoSelect off, even entering by Tab leaves the text unselected.
    Second->SetAutoSelect(false);
    QTest::keyClick(LineOf(First), Qt::Key_Tab);
    ASSERT_TRUE(LineOf(Second)->hasFocus());
    EXPECT_FALSE(LineOf(Second)->hasSelectedText());
}

TEST_F(QtEditTest, TheCaretRestsWhenTheUserDoesAndBlinksAgainAtTheNextKey) {
    // The flash time is a setting of the whole application, so the test notes the value it finds
    // and compares with that. Zero would mean no blinking, and nothing could then be seen to stop.
    const int flash = QApplication::cursorFlashTime();
    ASSERT_GT(flash, 0);
    {
        // The block ends the object's life before the last check, which looks at what its
        // destructor leaves behind. The waits of 250 ms are well over the 100 ms of quiet it is
        // given.
        TQtCaretRest rest(100);
        QTest::keyClick(LineOf(First), Qt::Key_A);
        EXPECT_EQ(QApplication::cursorFlashTime(), flash) << "the caret blinks while the user types";
        QTest::qWait(250);
        EXPECT_TRUE(rest.Resting());
        // A flash time of 0 is Qt's way to say that the caret does not blink.
        EXPECT_EQ(QApplication::cursorFlashTime(), 0);
        QTest::keyClick(LineOf(First), Qt::Key_B);
        EXPECT_FALSE(rest.Resting());
        EXPECT_EQ(QApplication::cursorFlashTime(), flash);
        EXPECT_EQ(First->Text(), "ab") << "the keys still reach the edit";
        // The rest must come a second time after the key that ended the first one.
        QTest::qWait(250);
        EXPECT_EQ(QApplication::cursorFlashTime(), 0);
    }
    EXPECT_EQ(QApplication::cursorFlashTime(), flash) << "put back when the desktop goes";
}

// Typing and a focus move come first, so that work they might leave running would show as further
// synchronisations during the idle 300 ms.
TEST_F(QtEditTest, AtRestThePresentationRunsNothing) {
    QTest::keyClicks(LineOf(First), "ab");
    QTest::keyClick(LineOf(First), Qt::Key_Tab);
    const long before = QtSyncCount();
    QTest::qWait(300);
    EXPECT_EQ(QtSyncCount(), before);
}

TEST_F(QtEditTest, TypedTextReachesTheControlKeyByKey) {
    std::vector<Char> pressed;
    std::vector<uint16_t> down;
    First->OnKeyPress = [&](TObject*, Char& key) { pressed.push_back(key); };
    First->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { down.push_back(key); };
    int changes = 0;
    First->OnChange = [&](TObject*) { ++changes; };
    QTest::keyClicks(LineOf(First), "ab9");
    EXPECT_EQ(First->Text(), "ab9");
    EXPECT_EQ(LineOf(First)->text(), "ab9");
    // OnKeyPress gets the characters as typed, OnKeyDown the virtual keys: "a" arrives as U'a' in
    // the one and as 'A' in the other.
    EXPECT_EQ(pressed, (std::vector<Char>{U'a', U'b', U'9'}));
    EXPECT_EQ(down, (std::vector<uint16_t>{'A', 'B', '9'}));
    // One change for each character, so the text coming back to the widget must not count as
    // another.
    EXPECT_EQ(changes, 3);

    QTest::keyClick(LineOf(First), Qt::Key_Backspace);
    EXPECT_EQ(First->Text(), "ab");
    // Backspace inserts nothing but still passes through OnKeyPress, as the character '\b'.
    EXPECT_EQ(pressed.back(), U'\b');
}

TEST_F(QtEditTest, ACharacterAHandlerConsumedIsNotInserted) {
    // Setting the key to 0 is how a handler swallows a character; the widget must not insert the
    // "x" on its own either.
    First->OnKeyPress = [](TObject*, Char& key) {
        if (key == U'x') key = 0;
    };
    QTest::keyClicks(LineOf(First), "axb");
    EXPECT_EQ(LineOf(First)->text(), "ab");
    EXPECT_EQ(First->Text(), "ab");
}

TEST_F(QtEditTest, ACharacterAHandlerChangedIsInsertedAsChanged) {
    // The upper case is applied after the handler: "1" becomes "z" there and ends as "Z".
    First->SetCharCase(ecUpperCase);
    First->OnKeyPress = [](TObject*, Char& key) {
        if (key == U'1') key = U'z';
    };
    QTest::keyClicks(LineOf(First), "a1");
    // QTest types ASCII only; a non-ASCII key goes as the key event a keyboard gives.
    QTest::sendKeyEvent(QTest::Click, LineOf(First), Qt::Key_Ccedilla, QString::fromUtf8("ç"), Qt::NoModifier);
    EXPECT_EQ(LineOf(First)->text(), QString::fromUtf8("AZÇ"));
    EXPECT_EQ(First->Text(), "AZÇ");
}

TEST_F(QtEditTest, AKeyDownAHandlerConsumedDoesNotMoveTheCaret) {
    First->SetText("abc");
    LineOf(First)->setCursorPosition(3);
    // The handler swallows Left and Delete and lets Home through.
    First->OnKeyDown = [](TObject*, uint16_t& key, TShiftState) {
        if (key == VK_LEFT || key == VK_DELETE) key = 0;
    };
    QTest::keyClick(LineOf(First), Qt::Key_Left);
    EXPECT_EQ(LineOf(First)->cursorPosition(), 3);
    // Home brings the caret to 0, where a Delete that got through would leave "bc". At the end of
    // the text the check would prove nothing.
    QTest::keyClick(LineOf(First), Qt::Key_Home);
    QTest::keyClick(LineOf(First), Qt::Key_Delete);
    EXPECT_EQ(First->Text(), "abc");
}

TEST_F(QtEditTest, AReadOnlyEditTakesNoTypingAndCodeShowsAtOnce) {
    // ReadOnly stops the user's typing and not the program: SetText below still changes the text,
    // and the widget shows it with no synchronisation asked for.
    First->SetReadOnly(true);
    QTest::keyClicks(LineOf(First), "zz");
    EXPECT_EQ(First->Text(), "");
    EXPECT_EQ(LineOf(First)->text(), "");
    First->SetText("pelo código");
    EXPECT_EQ(LineOf(First)->text(), QString::fromUtf8("pelo código"));
}

TEST_F(QtEditTest, AHandlerThatMovesTheFocusOnEnterTakesTheKeyAlong) {
    First->OnKeyPress = [this](TObject*, Char& key) {
        if (key == U'\r') {
            // The key is cleared before the focus moves, so that Enter is used up here and does
            // nothing more in either edit.
            key = 0;
            Second->SetFocus();
        }
    };
    QTest::keyClick(LineOf(First), Qt::Key_Return);
    EXPECT_EQ(Form->ActiveControl(), Second);
    EXPECT_TRUE(LineOf(Second)->hasFocus());
    // Typing goes on in Second and leaves First empty, so keys follow the new focus.
    QTest::keyClicks(LineOf(Second), "q");
    EXPECT_EQ(Second->Text(), "q");
    EXPECT_EQ(First->Text(), "");
}

TEST_F(QtEditTest, TheRealErrorDialogShowsAndClosesOnARefusedMove) {
    TQtDialogs real;
    // The real dialogs take the place of the scripted ones for one error, so a real message box
    // opens.
    Application->SetDialogs(&real);
    First->OnExit = [](TObject*) { throw Exception("Data deve ser informada"); };
    QString title, text;
    // The box runs an event loop of its own, and the click below returns only once it is closed.
    // The timer is therefore set beforehand and fires inside that loop, where it reads the box and
    // accepts it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    QTest::mouseClick(LineOf(Second), Qt::LeftButton);
    // The scripted dialogs return before the window is activated again, so that a second error
    // would be recorded in Shown() and not open a box nobody closes.
    Application->SetDialogs(&Dialogs);
    EXPECT_EQ(title, "Erro");
    EXPECT_EQ(text, "Data deve ser informada");
    EXPECT_EQ(Form->ActiveControl(), First);
    // The form's window becomes active again once the box is gone (the window system does that; the
    // offscreen platform does not, so the test does); the focus comes back to First and the refused
    // move is not tried again.
    WidgetOf(Form)->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(Form)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return LineOf(First)->hasFocus(); }, 1000));
    EXPECT_TRUE(Dialogs.Shown().empty()) << "no second error";
}

TEST_F(QtEditTest, AControlThatGoesTakesItsWidgetAlong) {
    // A QPointer turns null when its object is destroyed, which lets the test see the moment the
    // widget goes.
    QPointer<QWidget> widget = WidgetOf(Second);
    delete Second;
    Second = nullptr;
    // Right after the control's deletion the widget is hidden but still exists; its own deletion
    // is posted for later.
    ASSERT_TRUE(widget);
    EXPECT_FALSE(widget->isVisible());
    QApplication::processEvents();
    // processEvents does not carry out deferred deletions posted at this level, so they are sent
    // by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(widget) << "deleted once the event loop ran";
}

// ---- the other controls ----------------------------------------------------------------------------

TEST_F(QtFormTest, ABoundsChangeOfTheControlMovesItsWidget) {
    auto* panel = Add<TPanel>(5, 6, 200, 100);
    auto* label = Add<TLabel>(7, 8, 50, 13, panel);
    // With AutoSize on, the label would take its size from its caption and not keep the 50 by 13
    // given here.
    label->SetAutoSize(false);
    ASSERT_NE(ShowForm(), nullptr);
    EXPECT_EQ(WidgetOf(panel)->geometry(), QRect(5, 6, 200, 100));
    EXPECT_EQ(WidgetOf(label)->geometry(), QRect(7, 8, 50, 13));
    label->SetBounds(20, 30, 60, 15);
    // A new place shows at once, without a call to QtSyncForms.
    EXPECT_EQ(WidgetOf(label)->geometry(), QRect(20, 30, 60, 15));
    panel->SetVisible(false);
    EXPECT_FALSE(WidgetOf(panel)->isVisible());
}

// Each label is 10 pixels wide from Left 100 and far too narrow for its caption, so it has to
// grow. What stays put is the left edge at 100, the right edge at 110 or the centre at 105.
TEST_F(QtFormTest, AnAutoSizedLabelThatNeedsMoreRoomGrowsFromTheEdgeItIsJustifiedTo) {
    const std::vector<std::pair<TAlignment, const char*>> cases = {
        {taLeftJustify, "left edge kept"}, {taRightJustify, "right edge kept"}, {taCenter, "centre kept"}};
    std::vector<TLabel*> labels;
    for (const auto& c : cases) {
        auto* label = Add<TLabel>(100, 10 + 20 * static_cast<int>(labels.size()), 10, 13);
        label->SetAlignment(c.first);
        label->SetCaption("EFV02600 EFV02600");
        labels.push_back(label);
    }
    ASSERT_NE(ShowForm(), nullptr);
    for (size_t i = 0; i < cases.size(); ++i) {
        const QRect g = WidgetOf(labels[i])->geometry();
        ASSERT_GT(g.width(), 10) << cases[i].second;
        switch (cases[i].first) {
        case taLeftJustify: EXPECT_EQ(g.left(), 100) << cases[i].second; break;
        // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge.
        case taRightJustify: EXPECT_EQ(g.right() + 1, 110) << cases[i].second; break;
        case taCenter: EXPECT_NEAR(g.center().x(), 105, 1) << cases[i].second; break;
        }
    }
}

TEST_F(QtFormTest, ChildrenOfABorderedPanelStandInItsClientArea) {
    auto* panel = Add<TPanel>(0, 0, 200, 100);
    panel->SetBorderStyle(bsSingle);
    auto* edit = Add<TEdit>(0, 0, 50, 21, panel);
    ASSERT_NE(ShowForm(), nullptr);
    // Maps the edit's corner into the panel's coordinates, so the result holds however many
    // widgets lie between them.
    const QPoint at = WidgetOf(edit)->mapTo(WidgetOf(panel), QPoint(0, 0));
    EXPECT_EQ(at, QPoint(2, 2)) << "Left/Top are client coordinates; the border takes 2 pixels";
}

TEST_F(QtFormTest, ALabelShowsItsCaptionFontAndColour) {
    auto* label = Add<TLabel>(5, 5, 40, 13);
    label->SetCaption("Fi&lial");
    label->Font()->SetStyle(TFontStyles{fsBold});
    label->Font()->SetColor(clRed);
    ASSERT_NE(ShowForm(), nullptr);
    auto* w = dynamic_cast<QLabel*>(WidgetOf(label));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->text(), "Filial") << "the accelerator mark is not drawn";
    EXPECT_TRUE(w->font().bold());
    // Setting the style and the colour leaves the size of the default font as it was.
    EXPECT_EQ(w->font().pointSize(), 8);
    EXPECT_EQ(w->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(QtFormTest, AnEditsColourPaintsItsBaseEvenWhenDisabled) {
    auto* edit = Add<TEdit>(5, 5, 60, 21);
    edit->SetColor(clInfoBk);
    edit->SetEnabled(false);
    ASSERT_NE(ShowForm(), nullptr);
    QWidget* w = WidgetOf(edit);
    EXPECT_FALSE(w->isEnabled());
    // The Disabled group is read by name, since that is the one Qt paints this edit with.
    EXPECT_EQ(w->palette().color(QPalette::Disabled, QPalette::Base), QtColor(clInfoBk));
}

TEST_F(QtFormTest, HintsShowAsTooltipsOnlyWhereShowHintHolds) {
    auto* panel = Add<TPanel>(0, 0, 200, 100);
    auto* button = Add<TSpeedButton>(5, 5, 21, 21, panel);
    button->SetHint("Pesquisar|Abre a lista");
    auto* other = Add<TSpeedButton>(30, 5, 21, 21, panel);
    other->SetHint("Outro");
    // Cuts the button off from its parent's ShowHint, so switching the hints on for the panel must
    // not reach it.
    other->SetParentShowHint(false);
    ASSERT_NE(ShowForm(), nullptr);
    EXPECT_EQ(WidgetOf(button)->toolTip(), "");
    panel->SetShowHint(true);
    // The panel's change concerns its children's tooltips, so the widgets are synchronised before
    // those are read.
    QtSyncForms();
    EXPECT_EQ(WidgetOf(button)->toolTip(), "Pesquisar") << "the short part of the hint";
    EXPECT_EQ(WidgetOf(other)->toolTip(), "") << "does not take its parent's setting";
}

TEST_F(QtFormTest, ASpeedButtonClickRunsWithTheFocusWhereItIs) {
    auto* edit = Add<TEdit>(5, 5, 60, 21);
    edit->OnExit = [this](TObject*) { Log.push_back("edit.Exit"); };
    auto* button = Add<TSpeedButton>(80, 5, 21, 21);
    button->OnClick = [this](TObject*) { Log.push_back("button.Click"); };
    ASSERT_NE(ShowForm(), nullptr);
    auto* w = dynamic_cast<QToolButton*>(WidgetOf(button));
    ASSERT_NE(w, nullptr);
    // Without a focus policy of NoFocus the click could take the focus from the edit and run its
    // OnExit, which Log would show.
    EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(Log, std::vector<String>{"button.Click"});
    EXPECT_EQ(Form->ActiveControl(), edit);
    EXPECT_TRUE(WidgetOf(edit)->hasFocus());

    button->SetEnabled(false);
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(Log.size(), 1u) << "a disabled button takes no click";
}

TEST_F(QtFormTest, APageControlsTabsAreItsPagesAndAClickSelectsThePage) {
    auto* pc = Add<TPageControl>(0, 0, 300, 200);
    // The form owns the sheets; SetPageControl is what makes them pages, in the order of the
    // calls.
    auto* a = new TTabSheet(Form);
    a->SetPageControl(pc);
    a->SetCaption("Primeira");
    auto* b = new TTabSheet(Form);
    b->SetPageControl(pc);
    b->SetCaption("Segunda");
    int changes = 0;
    pc->OnChange = [&](TObject*) { ++changes; };
    ASSERT_NE(ShowForm(), nullptr);
    auto* tabs = dynamic_cast<QTabWidget*>(WidgetOf(pc));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Segunda");
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Changing the index makes QTabWidget send its signal, through which the control learns of the
    // new page.
    tabs->setCurrentIndex(1);  // what a click on the tab does
    EXPECT_EQ(pc->ActivePage(), b);
    EXPECT_EQ(changes, 1);
    pc->SetActivePage(a);
    EXPECT_EQ(tabs->currentIndex(), 0) << "a page chosen by code shows";
}

TEST_F(QtFormTest, APageChangeTheFocusedControlRefusesKeepsTheTab) {
    auto* pc = Add<TPageControl>(0, 0, 300, 200);
    auto* a = new TTabSheet(Form);
    a->SetPageControl(pc);
    auto* b = new TTabSheet(Form);
    b->SetPageControl(pc);
    auto* edit = Add<TEdit>(5, 5, 60, 21, a);
    // Leaving the page means leaving the edit on it, so a throwing OnExit refuses the change of
    // page.
    edit->OnExit = [](TObject*) { throw Exception("Fique aqui"); };
    ASSERT_NE(ShowForm(), nullptr);
    edit->SetFocus();
    QtSyncForms();
    // The refusal depends on the edit having the focus; without it the page would change
    // unopposed.
    ASSERT_EQ(Form->ActiveControl(), edit);
    auto* tabs = dynamic_cast<QTabWidget*>(WidgetOf(pc));
    Dialogs.ExpectError("Fique aqui");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(pc->ActivePage(), a);
    // Qt has already switched the tab by the time the control refuses, so the widget must be set
    // back to match ActivePage.
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Dialogs.Errors(), std::vector<String>{"Fique aqui"});
}

// ---- the registry ----------------------------------------------------------------------------------

namespace {

// Adds nothing to its base; having a type of its own lets a dynamic_cast tell which factory made
// the widget.
class TQtSpecialEdit : public TQtEdit {
public:
    using TQtEdit::TQtEdit;
};

}  // namespace

TEST_F(QtFormTest, AControlTakesTheFactoryOfItsNearestAncestorThatHasOne) {
    auto* dbedit = Add<TDBEdit>(5, 5, 60, 21);
    auto* panel = Add<TPanel>(5, 40, 60, 21);
    ASSERT_NE(ShowForm(), nullptr);
    EXPECT_NE(dynamic_cast<TQtEdit*>(QtPeerOf(dbedit)), nullptr) << "TDBEdit shows as its ancestor TCustomEdit";
    // The panel is the counter-check: its peer must not be an edit's.
    EXPECT_EQ(dynamic_cast<TQtEdit*>(QtPeerOf(panel)), nullptr);
}

TEST(QtRegistryTest, ARegisteredFactoryTakesThePlaceOfTheAncestorsUntilUnregistered) {
    const TClassInfo& ancestor = TCustomEdit::StaticClass();
    // TDBEdit has no factory of its own at this point, so the search must end at the very one
    // TCustomEdit has; the pointers are compared, not just the results.
    const TWidgetFactory* inherited = FindWidgetFactory(TDBEdit::StaticClass());
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited, FindWidgetFactory(ancestor));
    {
        // The registration lasts as long as this object, so the end of the block takes it back.
        TWidgetFactoryRegistrar own(TDBEdit::StaticClass(),
                                    [](TControl* c, QWidget* p) { return new TQtSpecialEdit(c, p); });
        EXPECT_NE(FindWidgetFactory(TDBEdit::StaticClass()), FindWidgetFactory(ancestor));
        auto* edit = new TDBEdit(nullptr);
        QWidget parent;
        TQtPeer* peer = CreateControlWidget(edit, &parent);
        EXPECT_NE(dynamic_cast<TQtSpecialEdit*>(peer), nullptr);
        EXPECT_EQ(edit->Peer(), peer);
        // Asking again for a control that already has a peer returns that peer and makes no second
        // widget.
        EXPECT_EQ(CreateControlWidget(edit, &parent), peer) << "a control keeps the widget it has";
        // The edit was made without an owner, so the test deletes it, while the parent widget and
        // the registration still exist.
        delete edit;
    }
    // With the registrar gone the search reaches the ancestor's factory again.
    EXPECT_EQ(FindWidgetFactory(TDBEdit::StaticClass()), FindWidgetFactory(ancestor));
}
