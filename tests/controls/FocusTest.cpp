// Focus: the exit/enter chain, moves cancelled by exit handlers, the first focus of a shown form, focus
// released by hiding / disabling / destroying, tab order and Tab navigation, and buttons that take no
// focus.
#include "vcl/controls/Buttons.h"
#include "vcl/controls/ComCtrls.h"
#include "tests/controls/ControlsTestSupport.h"
#include "vcl/controls/ExtCtrls.h"

namespace {

// frmTeste
//   pan1 (panel)            tab order 0
//     pan2 (panel)
//       edtA, edtA2
//   pan3 (panel)            tab order 1
//     edtB
class FocusChainTest : public TFormTest {
protected:
    void SetUp() override {
        TFormTest::SetUp();
        pan1 = Make<TPanel>("pan1");
        pan2 = Make<TPanel>("pan2", pan1);
        edtA = Make<TEdit>("edtA", pan2);
        edtA2 = Make<TEdit>("edtA2", pan2);
        pan3 = Make<TPanel>("pan3");
        edtB = Make<TEdit>("edtB", pan3);
        // The list type is spelled out because panels and edits have different pointer types and
        // nothing could be deduced from the mix.
        for (TWinControl* c : std::initializer_list<TWinControl*>{pan1, pan2, edtA, edtA2, pan3, edtB})
            LogFocus(c, Log);
        Form->Show();
        // Showing the form focuses a first control and logs its enter events; they are dropped so
        // that each test starts from an empty log.
        Log.clear();
    }
    // The cast is unchecked, so the name must belong to a windowed control owned by the form.
    TWinControl* ByName(const String& name) { return static_cast<TWinControl*>(Form->FindComponent(name)); }

    TPanel *pan1, *pan2, *pan3;
    TEdit *edtA, *edtA2, *edtB;
    // The focus handlers hold a reference to this log. TearDown destroys the form before the
    // fixture's members go, so the reference stays valid as long as the controls do.
    TLog Log;
};

// Builds its own form because the fixture's is already shown and its first focus has passed. The
// panel is entered before the edit inside it, though the edit is what ends up focused.
TEST_F(FocusChainTest, ShowingTheFormEntersItsFirstControlFromTheTop) {
    TForm other(nullptr);
    auto* pan = new TPanel(&other);
    pan->SetName("pan");
    pan->SetParent(&other);
    auto* edt = new TEdit(&other);
    edt->SetName("edt");
    edt->SetParent(pan);
    TLog log;
    LogFocus(pan, log);
    LogFocus(edt, log);
    other.Show();
    EXPECT_EQ(log, (TLog{"pan.enter", "edt.enter"}));
    EXPECT_EQ(other.FocusedControl(), edt);
    EXPECT_EQ(Screen->ActiveForm(), &other);
    EXPECT_EQ(Screen->ActiveControl(), edt);
}

// Controls are given by name because the parameters are built before the fixture creates any
// control. Expected holds the whole log of the move, in order.
struct TMoveCase {
    const char* Name;
    const char* From;
    const char* To;
    TLog Expected;
    friend void PrintTo(const TMoveCase& c, std::ostream* os) { *os << c.Name; }
};

class FocusMoveTest : public FocusChainTest, public ::testing::WithParamInterface<TMoveCase> {};

// Controls that hold both ends of the move stay entered and log nothing. From edtA to edtB just
// the form is common, so edtA, pan2 and pan1 exit, then pan3 and edtB enter. From edtA to pan2 the
// target is itself a parent of the start, which leaves a single exit.
TEST_P(FocusMoveTest, ExitsChildFirstUpToTheCommonParentThenEntersDownToTheTarget) {
    const TMoveCase& c = GetParam();
    ByName(c.From)->SetFocus();
    // Placing the focus on the start control may log events of its own; they are not part of the
    // move under test.
    Log.clear();
    ASSERT_TRUE(User.Focus(ByName(c.To)));
    EXPECT_EQ(Log, c.Expected);
    EXPECT_TRUE(ByName(c.To)->Focused());
    // In the ToItself case both names give the same control, which must still be focused.
    if (ByName(c.From) != ByName(c.To)) {
        EXPECT_FALSE(ByName(c.From)->Focused());
    }
}

// The last argument turns each case's Name into the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Moves, FocusMoveTest,
    ::testing::Values(TMoveCase{"ToAnotherBranch",
                                "edtA",
                                "edtB",
                                {"edtA.exit", "pan2.exit", "pan1.exit", "pan3.enter", "edtB.enter"}},
                      TMoveCase{"BackUpTheOtherBranch",
                                "edtB",
                                "edtA",
                                {"edtB.exit", "pan3.exit", "pan1.enter", "pan2.enter", "edtA.enter"}},
                      TMoveCase{"ToASibling", "edtA", "edtA2", {"edtA.exit", "edtA2.enter"}},
                      TMoveCase{"ToTheParent", "edtA", "pan2", {"edtA.exit"}},
                      TMoveCase{"FromTheParentInside", "pan1", "edtA", {"pan2.enter", "edtA.enter"}},
                      TMoveCase{"ToItself", "edtB", "edtB", {}}),
    [](const auto& info) { return String(info.param.Name); });

// The exit handlers run before the focus is given up, so an exception from one leaves edtA
// focused. A move made by code has no dialog: the caller of SetFocus gets the exception.
TEST_F(FocusChainTest, AnExitHandlerThatRaisesKeepsTheFocusAndTheExceptionGoesToTheCaller) {
    edtA->SetFocus();
    Log.clear();
    edtA->OnExit = [this](TObject*) {
        Log.push_back("edtA.exit");
        throw Exception("Valor inválido");
    };
    EXPECT_THROW(edtB->SetFocus(), Exception);
    EXPECT_EQ(Log, TLog{"edtA.exit"});
    EXPECT_TRUE(edtA->Focused());
    EXPECT_EQ(Form->FocusedControl(), edtA);
}

// edtA and pan2 have already run their exits when pan1 raises. The focus stays on edtA all the
// same, and the log shows that no enter event is run to make up for those two exits.
TEST_F(FocusChainTest, AParentsExitHandlerThatRaisesCancelsTheMoveToo) {
    edtA->SetFocus();
    Log.clear();
    pan1->OnExit = [](TObject*) { throw Exception("Painel incompleto"); };
    EXPECT_THROW(edtB->SetFocus(), Exception);
    EXPECT_EQ(Log, (TLog{"edtA.exit", "pan2.exit"}));
    EXPECT_TRUE(edtA->Focused());
}

TEST_F(FocusChainTest, AUserMoveCancelledByAnExitHandlerShowsTheErrorAndRestoresThePresentationsFocus) {
    edtA->SetFocus();
    TRecordingPeer peerA;
    edtA->SetPeer(&peerA);
    edtA->OnExit = [](TObject*) { throw Exception("Valor inválido"); };
    // Scripted before the move, since the dialog comes up inside User.Focus.
    Dialogs.ExpectError("Valor inválido");
    EXPECT_FALSE(User.Focus(edtB));
    EXPECT_TRUE(edtA->Focused());
    EXPECT_GE(peerA.Count(pcFocus), 1);  // the widget of edtA takes the focus back
    // peerA is a local that goes before the form does, so edtA must let go of it here.
    edtA->SetPeer(nullptr);
}

// Abort raises an exception that is not reported, so the move is cancelled like any other refusal
// but no error needs to be scripted.
TEST_F(FocusChainTest, ASilentAbortInAnExitHandlerCancelsWithoutADialog) {
    edtA->SetFocus();
    edtA->OnExit = [](TObject*) { Abort(); };
    EXPECT_FALSE(User.Focus(edtB));
    EXPECT_TRUE(edtA->Focused());
    EXPECT_TRUE(Dialogs.Shown().empty());
}

// The handler starts a second move while the first is still running its exits. The inner move must
// not run edtA's exit again, or the handler would call itself without end. The outer move then
// gives way, so User.Focus returns false although the focus did leave edtA.
TEST_F(FocusChainTest, AnExitHandlerThatMovesTheFocusElsewhereWins) {
    edtA->SetFocus();
    Log.clear();
    edtA->OnExit = [this](TObject*) {
        Log.push_back("edtA.exit");
        edtA2->SetFocus();
    };
    ASSERT_FALSE(User.Focus(edtB));
    EXPECT_TRUE(edtA2->Focused());
    EXPECT_EQ(Log, (TLog{"edtA.exit", "edtA2.enter"}));  // one exit chain, no enter of edtB
}

// Unlike an exit handler, an enter handler cannot refuse the move: the focus is already on edtB
// when pan3's handler raises, and the exception still reaches the caller.
TEST_F(FocusChainTest, AnEnterHandlerThatRaisesLeavesTheFocusOnTheTarget) {
    edtA->SetFocus();
    pan3->OnEnter = [](TObject*) { throw Exception("Sem acesso"); };
    EXPECT_THROW(edtB->SetFocus(), Exception);
    EXPECT_TRUE(edtB->Focused());
}

// CanFocus looks at the control and at the parents that hold it. When it is false, SetFocus from
// code raises, while a user's attempt just returns false.
TEST_F(FocusChainTest, ControlsThatCannotTakeTheFocusRefuseIt) {
    edtB->SetEnabled(false);
    EXPECT_FALSE(edtB->CanFocus());
    EXPECT_THROW(edtB->SetFocus(), Exception);
    EXPECT_FALSE(User.Focus(edtB));
    pan1->SetEnabled(false);  // a disabled parent disables what it holds
    EXPECT_FALSE(edtA->CanFocus());
    pan3->SetEnabled(true);
    edtB->SetEnabled(true);
    pan3->SetVisible(false);  // and an invisible one hides it
    EXPECT_FALSE(edtB->CanFocus());
    TEdit loose(nullptr);  // not on a form
    EXPECT_FALSE(loose.CanFocus());
}

// ActiveControl is the control chosen to receive the focus, FocusedControl the one that has it. On
// a hidden form the first can be set while the second stays null.
TEST_F(FocusChainTest, AHiddenFormKeepsTheControlToFocusUntilItIsShown) {
    TForm hidden(nullptr);
    auto* e1 = new TEdit(&hidden);
    e1->SetName("e1");
    e1->SetParent(&hidden);
    auto* e2 = new TEdit(&hidden);
    e2->SetName("e2");
    e2->SetParent(&hidden);
    TLog log;
    LogFocus(e1, log);
    LogFocus(e2, log);
    EXPECT_THROW(e2->SetFocus(), Exception);  // nothing on a hidden form can take the focus
    // e1 comes first in the tab order, so finding e2 focused after Show proves that this choice
    // wins over the default.
    hidden.SetActiveControl(e2);
    EXPECT_EQ(hidden.ActiveControl(), e2);
    EXPECT_EQ(hidden.FocusedControl(), nullptr);
    EXPECT_TRUE(log.empty());
    hidden.Show();
    EXPECT_TRUE(e2->Focused());
    EXPECT_EQ(log, TLog{"e2.enter"});
}

// Losing the focus this way is not a move: there is no target, no exit handler is asked, and the
// form is left with no focused control. Each stage restores the state it changed so that the next
// can focus again.
TEST_F(FocusChainTest, HidingDisablingOrDestroyingTheFocusedControlClearsTheFocusWithoutEvents) {
    edtA->SetFocus();
    Log.clear();
    // Hides the parent rather than edtA itself, which must release the focus just the same.
    pan2->SetVisible(false);
    EXPECT_EQ(Form->FocusedControl(), nullptr);
    pan2->SetVisible(true);

    edtB->SetFocus();
    Log.clear();
    edtB->SetEnabled(false);
    EXPECT_EQ(Form->FocusedControl(), nullptr);
    edtB->SetEnabled(true);

    edtB->SetFocus();
    Log.clear();
    delete pan3;  // the form owns edtB; pan3 only loses it as a child
    EXPECT_EQ(Form->FocusedControl(), nullptr);
    EXPECT_EQ(edtB->Parent(), nullptr);
    EXPECT_TRUE(Log.empty());
    // The next move runs no exit of the control that went.
    ASSERT_TRUE(User.Focus(edtA));
    // With no focused control to start from, the chain enters every level from the form down to
    // edtA.
    EXPECT_EQ(Log, (TLog{"pan1.enter", "pan2.enter", "edtA.enter"}));
}

// Focus is kept per form, and Screen follows the active form. Showing the second form activates it
// once; focusing edtB brings the first form back, and returning to edt activates the second again,
// although edt never stopped being that form's focused control.
TEST_F(FocusChainTest, FocusingAControlOfAnotherFormActivatesThatForm) {
    edtA->SetFocus();
    TForm other(nullptr);
    auto* edt = new TEdit(&other);
    edt->SetParent(&other);
    int activated = 0;
    other.OnActivate = [&](TObject*) { ++activated; };
    other.Show();
    ASSERT_EQ(Screen->ActiveForm(), &other);
    EXPECT_EQ(activated, 1);
    Log.clear();
    ASSERT_TRUE(User.Focus(edtB));
    EXPECT_EQ(Screen->ActiveForm(), Form.get());
    EXPECT_EQ(Screen->Forms(Screen->FormCount() - 1), Form.get());  // brought to the front
    EXPECT_EQ(other.FocusedControl(), edt);  // each form keeps its own focused control
    ASSERT_TRUE(User.Focus(edt));
    EXPECT_EQ(activated, 2);
}

// ---- tab order --------------------------------------------------------------------------------------------

class TabOrderTest : public TFormTest {
protected:
    // The form is left hidden so that a test can rearrange the controls before the first focus is
    // chosen.
    void SetUp() override {
        TFormTest::SetUp();
        for (int i = 0; i < 4; ++i) E[i] = Make<TEdit>("e" + std::to_string(i));
    }
    // Element i is the tab order of E[i], not the control at place i: {1, 2, 3, 0} means that E[3]
    // comes first.
    std::vector<int> Orders() const {
        std::vector<int> v;
        for (TEdit* e : E) v.push_back(e->TabOrder());
        return v;
    }
    TEdit* E[4];
};

TEST_F(TabOrderTest, ControlsTakeTheNextPlaceAsTheyArriveAndASetMoveRenumbersTheOthers) {
    EXPECT_EQ(Orders(), (std::vector<int>{0, 1, 2, 3}));
    // Each move takes the control out and inserts it at the new place. The sequence becomes e3 e0
    // e1 e2, then e0 e1 e3 e2 with place 2, and then e1 e3 e2 e0 when 99 is cut to the last place.
    E[3]->SetTabOrder(0);
    EXPECT_EQ(Orders(), (std::vector<int>{1, 2, 3, 0}));
    E[3]->SetTabOrder(2);
    EXPECT_EQ(Orders(), (std::vector<int>{0, 1, 3, 2}));
    E[0]->SetTabOrder(99);  // past the end: last
    EXPECT_EQ(Orders(), (std::vector<int>{3, 0, 2, 1}));
    delete E[1];  // the others close up
    // Orders() would read the deleted E[1], so the three left are checked one by one.
    EXPECT_EQ(E[0]->TabOrder(), 2);
    EXPECT_EQ(E[2]->TabOrder(), 1);
    EXPECT_EQ(E[3]->TabOrder(), 0);
}

// Without a parent there are no siblings to number, so the value is just remembered. On SetParent
// it becomes an insertion place: late goes in at 1 and E[1] moves from 1 to 2.
TEST_F(TabOrderTest, AControlWithoutAParentKeepsItsTabOrderForThePlaceItGets) {
    TEdit* late = new TEdit(Form.get());
    late->SetTabOrder(1);
    EXPECT_EQ(late->TabOrder(), 1);
    late->SetParent(Form.get());
    EXPECT_EQ(late->TabOrder(), 1);
    EXPECT_EQ(E[1]->TabOrder(), 2);
}

// e1 is disabled and e2 is no tab stop, so Tab goes from e0 to e3 and then wraps round. Once e1 is
// enabled, Shift+Tab from e3 passes over e2 and stops there.
TEST_F(TabOrderTest, TabAndShiftTabWalkTheTabOrderSkippingWhatCannotTakeTheFocusAndWrapAround) {
    E[1]->SetEnabled(false);
    E[2]->SetTabStop(false);
    Form->Show();
    ASSERT_TRUE(E[0]->Focused());
    User.Tab();
    EXPECT_TRUE(E[3]->Focused());
    User.Tab();
    EXPECT_TRUE(E[0]->Focused());  // round to the first
    User.ShiftTab();
    EXPECT_TRUE(E[3]->Focused());
    E[1]->SetEnabled(true);
    User.ShiftTab();
    EXPECT_TRUE(E[1]->Focused());
}

TEST_F(TabOrderTest, TabGoesThroughContainersInTheirPlaceAndSkipsPagesNotShown) {
    // e0, pan (e1 inside), e2, pages (sheet1: e3 active; sheet2: eHidden), e-last
    auto* pan = Make<TPanel>("pan");
    // Places the panel between e0 and e1. When e1 then moves into it and e3 into a sheet, the
    // form's own order is e0, pan, e2, pages.
    pan->SetTabOrder(1);
    E[1]->SetParent(pan);
    auto* pages = Make<TPageControl>("pages");
    // A page control is a tab stop by default and would add itself to the visited list.
    pages->SetTabStop(false);
    auto* sheet1 = new TTabSheet(Form.get());
    sheet1->SetPageControl(pages);
    auto* sheet2 = new TTabSheet(Form.get());
    sheet2->SetPageControl(pages);
    E[3]->SetParent(sheet1);
    auto* hidden = Make<TEdit>("eHidden", sheet2);
    Form->Show();
    std::vector<TWinControl*> visited;
    for (int i = 0; i < 4; ++i) {
        // Recorded before the key is sent, so four rounds note four controls and the fourth Tab
        // wraps back to e0.
        visited.push_back(Screen->ActiveControl());
        User.Tab();
    }
    EXPECT_EQ(visited, (std::vector<TWinControl*>{E[0], E[1], E[2], E[3]}));
    EXPECT_TRUE(E[0]->Focused());
    pages->SetActivePage(sheet2);
    EXPECT_FALSE(E[3]->CanFocus());
    // Going back from e0 wraps to the last control that can be focused, which is now the edit on
    // the second sheet.
    User.ShiftTab();
    EXPECT_EQ(Screen->ActiveControl(), hidden);
}

// A control that handles Tab itself, as a grid moving between its columns.
class TTabTaker : public TWinControl {
public:
    using TWinControl::TWinControl;
    int Tabs = 0;

protected:
    void KeyDown(uint16_t& key, TShiftState) override {
        if (key == VK_TAB) {
            ++Tabs;
            // Zero marks the key as consumed; otherwise the form would also use it to move the
            // focus.
            key = 0;
        }
    }
};

TEST_F(TabOrderTest, AControlThatConsumesTabKeepsTheFocus) {
    auto* taker = Make<TTabTaker>("taker");
    // Puts the taker ahead of e0 so that showing the form focuses it.
    taker->SetTabOrder(0);
    Form->Show();
    ASSERT_TRUE(taker->Focused());
    User.Tab();
    EXPECT_TRUE(taker->Focused());
    EXPECT_EQ(taker->Tabs, 1);
}

// Keeps Tab and Shift+Tab, leaves Ctrl+Tab (and Alt+Tab) to the form, as a grid with dgTabs does.
class TColumnTabber : public TWinControl {
public:
    using TWinControl::TWinControl;
    int Tabs = 0;

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override {
        // Shift is not tested, so Shift+Tab is taken as well.
        if (key == VK_TAB && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
            ++Tabs;
            key = 0;
        }
    }
};

struct TCtrlTabCase {
    const char* Name;
    TShiftState Shift;
    int Expected;  // index in e0, taker, e2; the taker is index 1
    int Tabs;  // how many Tabs the taker took for itself
    friend void PrintTo(const TCtrlTabCase& c, std::ostream* os) { *os << c.Name; }
};

class CtrlTabTest : public TabOrderTest, public ::testing::WithParamInterface<TCtrlTabCase> {};

// Detaching e1 and e3 leaves e0, taker and e2 on the form, which are the indexes the cases use.
// The key first goes to the taker; what it leaves alone is offered to the form's navigation.
TEST_P(CtrlTabTest, CtrlTabLeavesAControlThatKeepsTab) {
    const TCtrlTabCase& c = GetParam();
    auto* taker = Make<TColumnTabber>("taker");
    taker->SetTabOrder(1);
    E[3]->SetParent(nullptr);
    E[1]->SetParent(nullptr);
    Form->Show();
    ASSERT_TRUE(User.Focus(taker));
    // Returns what is left of the key, with 0 for a consumed one. Calling the control directly
    // gives the test this value to check.
    uint16_t left = taker->UserKeyDown(VK_TAB, c.Shift);
    TWinControl* order[] = {E[0], taker, E[2]};
    EXPECT_EQ(Screen->ActiveControl(), order[c.Expected]);
    EXPECT_EQ(taker->Tabs, c.Tabs);
    // VK_TAB comes back just when nobody used it: the focus stayed on the taker and its counter is
    // 0, as with Alt+Tab. A key taken by the control or by the form comes back as 0.
    EXPECT_EQ(left, c.Expected == 1 && c.Tabs == 0 ? VK_TAB : 0) << "a key that moved the focus is consumed";
}

// Alt rules out navigation even together with Ctrl, so Ctrl+Alt+Tab neither moves the focus nor
// counts as a Tab for the taker.
INSTANTIATE_TEST_SUITE_P(Keys, CtrlTabTest,
                         ::testing::Values(TCtrlTabCase{"Tab", {}, 1, 1}, TCtrlTabCase{"ShiftTab", {ssShift}, 1, 1},
                                           TCtrlTabCase{"CtrlTab", {ssCtrl}, 2, 0},
                                           TCtrlTabCase{"CtrlShiftTab", {ssCtrl, ssShift}, 0, 0},
                                           TCtrlTabCase{"AltTab", {ssAlt}, 1, 0},
                                           TCtrlTabCase{"CtrlAltTab", {ssCtrl, ssAlt}, 1, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TabOrderTest, CtrlTabMovesTheFocusFromAPlainControlToo) {
    Form->Show();
    ASSERT_TRUE(E[0]->Focused());
    User.Key(VK_TAB, TShiftState{ssCtrl});
    EXPECT_TRUE(E[1]->Focused());
    User.Key(VK_TAB, TShiftState{ssCtrl, ssShift});
    EXPECT_TRUE(E[0]->Focused());
}

TEST_F(TabOrderTest, EnterIsNoNavigationKey) {
    Form->Show();
    User.Key(VK_RETURN);
    EXPECT_TRUE(E[0]->Focused());
}

// ---- buttons that take no focus ---------------------------------------------------------------------------

TEST_F(FocusChainTest, ASpeedButtonClickRunsWithTheFocusWhereItIs) {
    // The button sits in the other branch, so taking the focus would log the exits of edtA and
    // both its panels.
    auto* sbt = Make<TSpeedButton>("sbt", pan3);
    edtA->SetFocus();
    Log.clear();
    TWinControl* focusedInHandler = nullptr;
    int clicks = 0;
    sbt->OnClick = [&](TObject*) {
        ++clicks;
        // Read inside the handler, because a focus that moved away and came back would look
        // unchanged after the click.
        focusedInHandler = Screen->ActiveControl();
    };
    User.Click(sbt);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(focusedInHandler, edtA);
    EXPECT_TRUE(edtA->Focused());
    EXPECT_TRUE(Log.empty());  // no exit, no enter
}

// Blocks the button in three ways: by itself, by a disabled parent and by a hidden parent. Each is
// undone before the next so that one cause is tested at a time, and the last click shows that the
// button does work.
TEST_F(FocusChainTest, AClickOnADisabledOrHiddenButtonDoesNothing) {
    auto* sbt = Make<TSpeedButton>("sbt", pan3);
    int clicks = 0;
    sbt->OnClick = [&](TObject*) { ++clicks; };
    sbt->SetEnabled(false);
    User.Click(sbt);
    sbt->SetEnabled(true);
    pan3->SetEnabled(false);
    User.Click(sbt);
    pan3->SetEnabled(true);
    pan3->SetVisible(false);
    User.Click(sbt);
    EXPECT_EQ(clicks, 0);
    pan3->SetVisible(true);
    User.Click(sbt);
    EXPECT_EQ(clicks, 1);
}

// Buttons with the same nonzero GroupIndex on one parent act as a set: pressing one releases the
// other. Clicking the one that is down releases it just when AllowAllUp is set.
TEST_F(FocusChainTest, GroupedSpeedButtonsKeepOneDown) {
    auto* b1 = Make<TSpeedButton>("b1", pan3);
    auto* b2 = Make<TSpeedButton>("b2", pan3);
    auto* other = Make<TSpeedButton>("other", pan3);
    b1->SetGroupIndex(1);
    b2->SetGroupIndex(1);
    other->SetGroupIndex(2);
    other->SetDown(true);
    User.Click(b1);
    EXPECT_TRUE(b1->Down());
    User.Click(b2);
    EXPECT_TRUE(b2->Down());
    EXPECT_FALSE(b1->Down());
    User.Click(b2);  // without AllowAllUp the down one stays down
    EXPECT_TRUE(b2->Down());
    EXPECT_TRUE(other->Down());  // another group is left alone
    b2->SetAllowAllUp(true);
    User.Click(b2);
    EXPECT_FALSE(b2->Down());
    auto* plain = Make<TSpeedButton>("plain", pan3);
    plain->SetDown(true);  // Down needs a group
    EXPECT_FALSE(plain->Down());
}

}  // namespace

namespace {

// ---- page changes ------------------------------------------------------------------------------------------

class PageChangeTest : public TFormTest {
protected:
    void SetUp() override {
        TFormTest::SetUp();
        Pages = Make<TPageControl>("pgc");
        // Loops over the addresses of the members so that each new sheet is stored in its own
        // pointer. The first sheet added becomes the active page.
        for (TTabSheet** sheet : {&Sheet1, &Sheet2, &Sheet3}) {
            *sheet = new TTabSheet(Form.get());
            (*sheet)->SetPageControl(Pages);
        }
        Sheet1->SetName("tsh1");
        Edit1 = Make<TEdit>("edt1", Sheet1);
        Edit2 = Make<TEdit>("edt2", Sheet2);
        // Shares the log with the focus events, so tests can check that exits come before the
        // change.
        Pages->OnChange = [this](TObject*) { Log.push_back("change"); };
        LogFocus(Pages, Log);
        LogFocus(Sheet1, Log);
        LogFocus(Edit1, Log);
        Form->Show();
        EXPECT_TRUE(Pages->Focused());  // a page control is a tab stop of its own
        // Tests start inside the first page, with an edit whose exit handler can refuse to leave.
        Edit1->SetFocus();
        Log.clear();
    }
    TPageControl* Pages;
    TTabSheet *Sheet1, *Sheet2, *Sheet3;
    TEdit *Edit1, *Edit2;
    TLog Log;
};

// The inactive sheet is invisible, and that is what keeps the edit on it from taking the focus.
TEST_F(PageChangeTest, OnlyTheActivePageShowsAndTheFirstSheetIsActive) {
    EXPECT_EQ(Pages->ActivePage(), Sheet1);
    EXPECT_TRUE(Sheet1->Visible());
    EXPECT_FALSE(Sheet2->Visible());
    EXPECT_FALSE(Edit2->CanFocus());
    EXPECT_TRUE(Edit1->Focused());
}

// The focus must leave the page before the page is hidden. It moves up to the page control, which
// was already entered as the parent, so neither an exit nor an enter of pgc is logged. OnChange
// comes last.
TEST_F(PageChangeTest, AUserPageChangeFromInsideThePageRunsTheExitsFirst) {
    User.SelectPage(Pages, Sheet2);
    EXPECT_EQ(Pages->ActivePage(), Sheet2);
    EXPECT_EQ(Log, (TLog{"edt1.exit", "tsh1.exit", "change"}));
    EXPECT_TRUE(Pages->Focused());
    EXPECT_TRUE(Edit2->CanFocus());
}

TEST_F(PageChangeTest, AnExitHandlerThatRaisesRefusesThePageChange) {
    Edit1->OnExit = [](TObject*) { throw Exception("Data deve ser informada"); };
    Dialogs.ExpectError("Data deve ser informada");
    User.SelectPage(Pages, Sheet2);
    EXPECT_EQ(Pages->ActivePage(), Sheet1);
    EXPECT_TRUE(Edit1->Focused());
    EXPECT_TRUE(Log.empty());  // no OnChange
}

// A user cannot select a page whose tab is hidden, so the first attempt has no effect.
// SetActivePage does change the page, but OnChange is kept for changes made by the user.
TEST_F(PageChangeTest, HiddenTabsAndCodeChangesRunNoOnChange) {
    Sheet3->SetTabVisible(false);
    User.SelectPage(Pages, Sheet3);
    EXPECT_EQ(Pages->ActivePage(), Sheet1);
    Pages->SetActivePage(Sheet2);
    EXPECT_EQ(Pages->ActivePage(), Sheet2);
    // Counts the change entries alone, since leaving the focused edit's page may log focus events
    // too.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "change"), 0);
}

TEST_F(PageChangeTest, ThePageControlsKeysChangePagesAsAClickDoes) {
    // Sheet2's tab hidden: the keys pass over it. Arrows stop at the ends, Ctrl+PageUp/Down go round.
    Sheet2->SetTabVisible(false);
    ASSERT_TRUE(User.Focus(Pages));
    // Moving the focus from the edit to the page control logs exits that do not belong to the key
    // steps.
    Log.clear();
    struct TStep {
        uint16_t Key;
        TShiftState Shift;
        TTabSheet* Active;
    };
    // Each step starts from the page the one before left active, so the order matters. From
    // Sheet1, Right goes to Sheet3 and the next Right stays there. Later, Ctrl+PageDown from
    // Sheet3 wraps to Sheet1. The last two steps, PageDown without Ctrl and Left with Alt, are not
    // page keys.
    const TStep steps[] = {
        {VK_RIGHT, {}, Sheet3},       {VK_RIGHT, {}, Sheet3},      {VK_LEFT, {}, Sheet1},
        {VK_LEFT, {}, Sheet1},        {VK_NEXT, {ssCtrl}, Sheet3}, {VK_NEXT, {ssCtrl}, Sheet1},
        {VK_PRIOR, {ssCtrl}, Sheet3}, {VK_NEXT, {}, Sheet3},       {VK_LEFT, {ssAlt}, Sheet3},
    };
    int changes = 0;
    for (const TStep& step : steps) {
        const TTabSheet* before = Pages->ActivePage();
        const uint16_t left = Pages->UserKeyDown(step.Key, step.Shift);
        EXPECT_EQ(Pages->ActivePage(), step.Active) << "key " << step.Key;
        // A page key is consumed even when it changes nothing, such as Right on the last page;
        // other keys come back as they were sent.
        const bool pageKey = !step.Shift.Contains(ssAlt) &&
            (((step.Key == VK_LEFT || step.Key == VK_RIGHT) && !step.Shift.Contains(ssCtrl)) ||
             ((step.Key == VK_PRIOR || step.Key == VK_NEXT) && step.Shift.Contains(ssCtrl)));
        EXPECT_EQ(left, pageKey ? 0 : step.Key) << "key " << step.Key;
        if (before != Pages->ActivePage()) ++changes;
        EXPECT_TRUE(Pages->Focused());
    }
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "change"), changes) << "OnChange after each change, as a click";
    // Pins the number of real changes, so the comparison above cannot pass with both counts at
    // zero.
    EXPECT_EQ(changes, 5);
}

// The keys go to the edit that has the focus, and the page control around it does not act on them,
// not even on Ctrl+PageDown.
TEST_F(PageChangeTest, PageKeysInsideThePageAreTheFocusedControls) {
    ASSERT_TRUE(Edit1->Focused());
    User.Key(VK_RIGHT);
    User.Key(VK_NEXT, TShiftState{ssCtrl});
    EXPECT_EQ(Pages->ActivePage(), Sheet1);
    EXPECT_TRUE(Edit1->Focused());
}

// Deleting the middle sheet makes the one after it active. When Sheet3 then leaves, nothing
// follows it, so the page before takes over.
TEST_F(PageChangeTest, WhenTheActivePageGoesTheNextTakesItsPlace) {
    Pages->SetActivePage(Sheet2);
    delete Sheet2;
    EXPECT_EQ(Pages->PageCount(), 2);
    EXPECT_EQ(Pages->ActivePage(), Sheet3);
    EXPECT_TRUE(Sheet3->Visible());
    // Detaches the sheet without destroying it: the form still owns it, so its parent and its
    // index of -1 can be checked afterwards.
    Sheet3->SetPageControl(nullptr);
    EXPECT_EQ(Pages->ActivePage(), Sheet1);
    EXPECT_EQ(Sheet3->Parent(), nullptr);
    EXPECT_EQ(Sheet1->PageIndex(), 0);
    EXPECT_EQ(Sheet3->PageIndex(), -1);
}

}  // namespace
