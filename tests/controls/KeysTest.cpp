// Keys and typed text: handlers before the control's own handling, consumed keys, KeyPreview, the edit
// box's editing model, and keystrokes of the user driver.
#include "tests/controls/ControlsTestSupport.h"

#include <functional>

namespace {

// A control that logs its own key handling.
class TKeyLogger : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Handlers set by the tests may write here too, so one list shows which ran first, the handler
    // or the control.
    TLog Log;

protected:
    // The three overrides neither call the inherited methods nor touch the key. An entry therefore
    // means that the key got past the handlers, and what the User... calls return is what a
    // handler left of it.
    void KeyDown(uint16_t& key, TShiftState) override { Log.push_back("own.down " + std::to_string(key)); }
    void KeyPress(Char& key) override { Log.push_back("own.press " + std::to_string(static_cast<int>(key))); }
    void KeyUp(uint16_t& key, TShiftState) override { Log.push_back("own.up " + std::to_string(key)); }
};

class KeyTest : public TFormTest {
protected:
    // The control is made before the form is shown, and the test of whole keystrokes sends them
    // without setting the focus first, so it relies on the showing to give the focus to this
    // control.
    void SetUp() override {
        TFormTest::SetUp();
        Control = Make<TKeyLogger>("ctl");
        Form->Show();
    }
    TKeyLogger* Control;
};

struct TKeyDownCase {
    const char* Name;
    uint16_t SetTo;  // what OnKeyDown leaves of VK_F9
    TLog Expected;
    // What UserKeyDown gives back to its caller: the key as the handler left it, 0 when it was
    // consumed.
    uint16_t Returned;
    friend void PrintTo(const TKeyDownCase& c, std::ostream* os) { *os << c.Name; }
};

// KeyTest already brings the test base class, so the parameter comes through WithParamInterface;
// TestWithParam would add a second one.
class KeyDownTest : public KeyTest, public ::testing::WithParamInterface<TKeyDownCase> {};

TEST_P(KeyDownTest, TheHandlerRunsFirstAndAKeySetToZeroIsConsumed) {
    const TKeyDownCase& c = GetParam();
    Control->OnKeyDown = [&](TObject* sender, uint16_t& key, TShiftState shift) {
        EXPECT_EQ(sender, Control);
        EXPECT_TRUE(shift.Contains(ssCtrl));
        // Logged before the key is changed, so each case starts with "handler 120", the code of
        // VK_F9, whatever SetTo holds.
        Control->Log.push_back("handler " + std::to_string(key));
        key = c.SetTo;
    };
    EXPECT_EQ(Control->UserKeyDown(VK_F9, TShiftState{ssCtrl}), c.Returned);
    EXPECT_EQ(Control->Log, c.Expected);
}

// In "Changed" the control itself sees 113, the code of VK_F2, because handler and control work on
// the same variable. In "Consumed" the zero stops the key before KeyDown, so the handler's entry
// is alone in the log.
INSTANTIATE_TEST_SUITE_P(Handlers, KeyDownTest,
                         ::testing::Values(TKeyDownCase{"LeftAsItCame", VK_F9, {"handler 120", "own.down 120"}, VK_F9},
                                           TKeyDownCase{"Changed", VK_F2, {"handler 120", "own.down 113"}, VK_F2},
                                           TKeyDownCase{"Consumed", 0, {"handler 120"}, 0}),
                         [](const auto& info) { return String(info.param.Name); });

TEST_F(KeyTest, ACharacterSetToZeroInOnKeyPressNeverReachesTheControl) {
    // '+' is turned to 0 and leaves no entry. 'a' is replaced by 'b', so the control logs 98 and
    // the caller gets 'b' back, not the character it sent.
    Control->OnKeyPress = [](TObject*, Char& key) {
        if (key == U'+') key = 0;
        if (key == U'a') key = U'b';
    };
    EXPECT_EQ(Control->UserKeyPress(U'+'), Char(0));
    EXPECT_EQ(Control->UserKeyPress(U'a'), Char(U'b'));
    EXPECT_EQ(Control->Log, TLog{"own.press 98"});
}

TEST_F(KeyTest, WithKeyPreviewTheFormSeesTheKeyFirstAndMayConsumeIt) {
    TLog order;
    Form->SetKeyPreview(true);
    Form->OnKeyDown = [&](TObject* sender, uint16_t& key, TShiftState) {
        EXPECT_EQ(sender, Form.get());
        order.push_back("form");
        // Escape alone is consumed. F5 leaves the form's handler as it came and goes on to the
        // control, which gives the order "form", "control".
        if (key == VK_ESCAPE) key = 0;
    };
    Control->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { order.push_back("control"); };
    Control->UserKeyDown(VK_F5, {});
    EXPECT_EQ(order, (TLog{"form", "control"}));
    order.clear();
    EXPECT_EQ(Control->UserKeyDown(VK_ESCAPE, {}), 0);
    EXPECT_EQ(order, TLog{"form"});
    // The form's handler stays assigned; without KeyPreview it is no longer called for a key that
    // goes to the control.
    Form->SetKeyPreview(false);
    order.clear();
    Control->UserKeyDown(VK_F5, {});
    EXPECT_EQ(order, TLog{"control"});
}

TEST_F(KeyTest, AHandlerThatRaisesConsumesTheKeyAndItsMessageIsShown) {
    Control->OnKeyDown = [](TObject*, uint16_t&, TShiftState) { throw Exception("Data deve ser informada"); };
    Control->OnKeyPress = [](TObject*, Char&) { Abort(); };
    // The one expected message belongs to OnKeyDown. Abort in OnKeyPress raises as well and
    // consumes its character, but adds no message to expect.
    Dialogs.ExpectError("Data deve ser informada");
    EXPECT_EQ(Control->UserKeyDown(VK_DOWN, {}), 0);
    EXPECT_EQ(Control->UserKeyPress(U'1'), Char(0));  // the silent abort shows nothing
    EXPECT_TRUE(Control->Log.empty());
}

TEST_F(KeyTest, AControlThatIsDisabledOrNotShowingTakesNoKeys) {
    // A closed screen's widget may still hold a key for a moment: its handlers must not run.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> cases = {
        {"disabled", [this](bool on) { Control->SetEnabled(!on); }},
        {"hidden", [this](bool on) { Control->SetVisible(!on); }},
        {"on a hidden form", [this](bool on) { on ? Form->Hide() : Form->Show(); }},
    };
    for (const auto& [name, apply] : cases) {
        int handled = 0;
        // Both handlers are set anew in each round because they hold a reference to that round's
        // counter.
        Control->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++handled; };
        Control->OnKeyPress = [&](TObject*, Char&) { ++handled; };
        // Puts the control into the state under test. All three kinds of key must then return 0,
        // with neither the handlers nor the control's own methods run.
        apply(true);
        EXPECT_EQ(Control->UserKeyDown(VK_F9, {}), 0) << name;
        EXPECT_EQ(Control->UserKeyPress(U'x'), Char(0)) << name;
        EXPECT_EQ(Control->UserKeyUp(VK_F9, {}), 0) << name;
        EXPECT_EQ(handled, 0) << name;
        EXPECT_TRUE(Control->Log.empty()) << name;
        // Undoing the state must bring the keys back, which shows that it was the state that
        // stopped them and not the setup. Only a key down is sent here, so the counter ends at 1.
        apply(false);
        EXPECT_NE(Control->UserKeyDown(VK_F9, {}), 0) << name << ", back";
        EXPECT_EQ(handled, 1) << name << ", back";
        // The key that got through has left an "own.down" entry, and the next round expects an
        // empty log.
        Control->Log.clear();
    }
}

TEST_F(KeyTest, AKeystrokeIsKeyDownCharacterAndKeyUpAndAConsumedKeyDownTypesNothing) {
    // The letter x goes down and up as key 88, the code of 'X', and arrives in between as
    // character 120, its own lower-case code.
    User.Char(U'x');
    EXPECT_EQ(Control->Log, (TLog{"own.down 88", "own.press 120", "own.up 88"}));
    Control->Log.clear();
    // A consumed key down suppresses the character that would follow, but not the key up: the key
    // is still released.
    Control->OnKeyDown = [](TObject*, uint16_t& key, TShiftState) { key = 0; };
    User.Char(U'x');
    EXPECT_EQ(Control->Log, TLog{"own.up 88"});
}

// ---- the edit box ------------------------------------------------------------------------------------------

class EditTest : public TFormTest {
protected:
    void SetUp() override {
        TFormTest::SetUp();
        Edit = Make<TEdit>("edt");
        // The text is copied at the moment of each event, so Changes holds every intermediate
        // value and not only the last one.
        Edit->OnChange = [this](TObject*) { Changes.push_back(Edit->Text()); };
        Form->Show();
        // Typed keys go to the focused control. Without the focus each test on typing would fail
        // for a reason that has nothing to do with editing, so the setup stops here.
        ASSERT_TRUE(Edit->Focused());
    }
    TEdit* Edit;
    TLog Changes;
};

TEST_F(EditTest, TypingAppendsEachCharacterAndRunsOnChange) {
    User.Type("ação");
    EXPECT_EQ(Edit->Text(), "ação");
    EXPECT_EQ(Changes, (TLog{"a", "aç", "açã", "ação"}));
    // Typing sets Modified, whereas text set by code leaves it False.
    EXPECT_TRUE(Edit->Modified());
    User.Char(U'\b');
    EXPECT_EQ(Edit->Text(), "açã");  // Backspace takes a whole character, not a byte
    User.Char(U'\r');
    EXPECT_EQ(Edit->Text(), "açã");  // Enter inserts nothing
    User.ClearText();
    EXPECT_EQ(Edit->Text(), "");
}

TEST_F(EditTest, HandlersChangeOrDropTypedCharacters) {
    // The edit inserts what the handler leaves. From "1+2,5-" the two signs are dropped and the
    // comma becomes a point, which gives "12.5".
    Edit->OnKeyPress = [](TObject*, Char& key) {
        if (key == U'+' || key == U'-') key = 0;
        if (key == U',') key = U'.';
    };
    User.Type("1+2,5-");
    EXPECT_EQ(Edit->Text(), "12.5");
}

struct TEditRuleCase {
    const char* Name;
    TEditCharCase CharCase;
    // 0 sets no limit: the cases that pass 0 keep the whole typed text.
    int MaxLength;
    const char* Typed;
    const char* Expected;
    friend void PrintTo(const TEditRuleCase& c, std::ostream* os) { *os << c.Name; }
};

class EditRuleTest : public EditTest, public ::testing::WithParamInterface<TEditRuleCase> {};

TEST_P(EditRuleTest, TypedTextFollowsCharCaseAndMaxLength) {
    const TEditRuleCase& c = GetParam();
    Edit->SetCharCase(c.CharCase);
    Edit->SetMaxLength(c.MaxLength);
    User.Type(c.Typed);
    EXPECT_EQ(Edit->Text(), c.Expected);
    // What the presentation reports as a whole goes through the same rules.
    Edit->SetText("");
    Edit->UserSetText(c.Typed);
    EXPECT_EQ(Edit->Text(), c.Expected);
}

// The limit counts characters: "çãoé" has four of them in seven bytes, and a limit of 3 keeps
// "ção", which is five bytes long. In "Both" the rules work together, so "abc" becomes "AB".
INSTANTIATE_TEST_SUITE_P(Rules, EditRuleTest,
                         ::testing::Values(TEditRuleCase{"Normal", ecNormal, 0, "Ação", "Ação"},
                                           TEditRuleCase{"Upper", ecUpperCase, 0, "ação é", "AÇÃO É"},
                                           TEditRuleCase{"Lower", ecLowerCase, 0, "AÇÃO", "ação"},
                                           TEditRuleCase{"MaxLengthInCharacters", ecNormal, 3, "çãoé", "ção"},
                                           TEditRuleCase{"Both", ecUpperCase, 2, "abc", "AB"}),
                         [](const auto& info) { return String(info.param.Name); });

TEST_F(EditTest, AReadOnlyOrDisabledEditKeepsItsTextAndTellsThePeer) {
    Edit->SetText("fixo");
    // Setting the text from code ran OnChange as well. That entry is removed so that the check at
    // the end sees only what the refused changes caused.
    Changes.clear();
    TRecordingPeer peer;
    Edit->SetPeer(&peer);
    Edit->SetReadOnly(true);
    User.Type("x");
    Edit->UserSetText("outro");
    EXPECT_EQ(Edit->Text(), "fixo");
    EXPECT_GE(peer.Count(pcText), 1);  // the widget shows the model's text again
    // ReadOnly is lifted before the edit is disabled, so that each of the two states is shown to
    // refuse the change by itself.
    Edit->SetReadOnly(false);
    Edit->SetEnabled(false);
    Edit->UserSetText("outro");
    EXPECT_EQ(Edit->Text(), "fixo");
    EXPECT_TRUE(Changes.empty());
    EXPECT_FALSE(Edit->Modified());
    // The peer is a local of this test and goes before the edit does, so the edit must let go of
    // it here.
    Edit->SetPeer(nullptr);
}

TEST_F(EditTest, CodeSetsTheTextWithCharCaseButWithoutMaxLength) {
    Edit->SetCharCase(ecUpperCase);
    Edit->SetMaxLength(2);
    // The limit of 2 holds for the user's input only: all three characters stay. OnChange runs
    // once, with the text already in upper case, and Modified stays False because the user changed
    // nothing.
    Edit->SetText("abc");
    EXPECT_EQ(Edit->Text(), "ABC");
    EXPECT_EQ(Changes, TLog{"ABC"});
    EXPECT_FALSE(Edit->Modified());
    Edit->SetText("ABC");  // no change, no event
    EXPECT_EQ(Changes.size(), 1u);
}

// An edit whose dataset refuses the change, as a data-aware edit over a read-only dataset.
class TRefusingEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
    bool Raise = false;

protected:
    // There are two ways to refuse: False drops the change silently, while an exception drops it
    // and has its message shown.
    bool EditCanModify() override {
        if (Raise) throw Exception("O conjunto de dados não pode ser editado");
        return false;
    }
};

TEST_F(EditTest, EditCanModifyRefusesTheUsersChange) {
    auto* edit = Make<TRefusingEdit>("ref");
    // The form was shown with "edt" focused, so the new edit has to be given the focus before
    // anything typed can reach it.
    ASSERT_TRUE(User.Focus(edit));
    User.Type("x");
    EXPECT_EQ(edit->Text(), "");
    edit->Raise = true;
    Dialogs.ExpectError("O conjunto de dados não pode ser editado");
    edit->UserSetText("y");
    EXPECT_EQ(edit->Text(), "");
}

// ---- the driver's key mapping ------------------------------------------------------------------------------

TEST(UserDriverKeys, CharactersMapToTheirKeys) {
    // Both cases of a letter share the key code of the capital, and only Shift tells them apart.
    // Signs from the upper half of a key, such as '+' and '(', need Shift too.
    struct TCase {
        Char Ch;
        uint16_t Key;
        bool Shift;
    } cases[] = {{U'a', 'A', false},      {U'Z', 'Z', true},         {U'7', '7', false},
                 {U' ', VK_SPACE, false}, {U'+', VK_OEM_PLUS, true}, {U'-', VK_OEM_MINUS, false},
                 {U'/', VK_OEM_2, false}, {U'\b', VK_BACK, false},   {U'(', '9', true}};
    for (const TCase& c : cases) {
        uint16_t key = 0;
        TShiftState shift;
        // Stops the test when a character has no key, since key and shift would then hold nothing
        // worth comparing.
        ASSERT_TRUE(TUserDriver::KeyOfChar(c.Ch, key, shift)) << static_cast<int>(c.Ch);
        EXPECT_EQ(key, c.Key) << static_cast<int>(c.Ch);
        EXPECT_EQ(shift.Contains(ssShift), c.Shift) << static_cast<int>(c.Ch);
    }
    uint16_t key = 0;
    TShiftState shift;
    // A character without a key of its own is answered with False. It can still be typed: the edit
    // tests above enter "ação" through the same driver.
    EXPECT_FALSE(TUserDriver::KeyOfChar(U'ç', key, shift));
}

}  // namespace
