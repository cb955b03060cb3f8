// The test support itself: scripted dialogs fail the test on what nobody expected, and the user driver's
// typers.
#include "tests/controls/ControlsTestSupport.h"

#include <gtest/gtest-spi.h>

namespace {

// Expectations form one queue, answered in the order they were added, so the calls further down
// must follow the same sequence: two confirmations, two picks, an error, a message, two questions.
TEST(ScriptedDialogsTest, AnswersFromTheQueueAndRecordsWhatWasShown) {
    TScriptedDialogs dialogs;
    dialogs.ExpectConfirm(true, "Confirma exclusão?");
    // An expectation without a text accepts whatever the dialog says; one with a text also checks
    // it.
    dialogs.ExpectConfirm(false);
    dialogs.ExpectPick(1, "Serviço");
    dialogs.ExpectPickCancel();
    dialogs.ExpectErrorContaining("não cadastrado");
    dialogs.ExpectMessage();
    dialogs.ExpectQuestion(qaNo, "Gravar as alterações pendentes?");
    dialogs.ExpectQuestion(qaYes);
    TDialogs& d = Application->Dialogs();
    EXPECT_TRUE(d.Confirm("Confirma exclusão?"));
    EXPECT_FALSE(d.Confirm("Outra pergunta"));
    TPickList list{"Serviço", {"Código", "Nome"}, {5, 20}, {{"00001", "Lavagem"}, {"00002", "Coleta"}}, 0};
    // The answer of a pick is the row's index from zero, so 1 is "Coleta"; a cancelled pick gives
    // -1.
    EXPECT_EQ(d.Pick(list), 1);
    EXPECT_EQ(d.Pick(list), -1);
    d.Error("Serviço não cadastrado");
    d.Message("Gravado");
    EXPECT_EQ(d.Question("Gravar as alterações pendentes?"), qaNo);
    EXPECT_EQ(d.Question("Outra pergunta"), qaYes);
    ASSERT_EQ(dialogs.Shown().size(), 8u);
    // Shown() keeps one entry for each dialog in calling order: index 2 is the first pick, index 6
    // the first question.
    EXPECT_EQ(dialogs.Shown()[6].Kind, TScriptedDialogs::dkQuestion);
    EXPECT_EQ(dialogs.Shown()[6].Answer, qaNo);
    EXPECT_EQ(dialogs.Shown()[2].List.Rows[1][1], "Coleta");
    EXPECT_EQ(dialogs.Shown()[2].Answer, 1);
    // Errors() holds the error texts alone: the message "Gravado" is not among them.
    EXPECT_EQ(dialogs.Errors(), std::vector<String>{"Serviço não cadastrado"});
    EXPECT_EQ(dialogs.Last()->Text, "Outra pergunta");
    EXPECT_EQ(dialogs.Pending(), 0);
}

TEST(ScriptedDialogsTest, ADialogNobodyExpectedFailsTheTestAndIsAnsweredNo) {
    TScriptedDialogs dialogs;
    // Starts as true so that the false checked below can come only from the dialog's answer;
    // picked and reply likewise start at values that a refusal does not give.
    bool answer = true;
    EXPECT_NONFATAL_FAILURE(answer = Application->Dialogs().Confirm("Sair?"),
                            "diálogo inesperado: confirmação \"Sair?\"");
    EXPECT_FALSE(answer);
    int picked = 0;
    EXPECT_NONFATAL_FAILURE(picked = Application->Dialogs().Pick(TPickList{"Datas", {}, {}, {{"a"}}, 0}), "lista");
    EXPECT_EQ(picked, -1);
    // A question nobody expected is cancelled: a test that forgot it never drops or saves anything.
    TQuestionAnswer reply = qaYes;
    EXPECT_NONFATAL_FAILURE(reply = Application->Dialogs().Question("Gravar?"), "diálogo inesperado: pergunta");
    EXPECT_EQ(reply, qaCancel);
    dialogs.ExpectConfirm(true);
    EXPECT_NONFATAL_FAILURE(reply = Application->Dialogs().Question("Gravar?"), "esperava-se confirmação");
    EXPECT_EQ(reply, qaCancel) << "a confirmation does not answer a question";
    EXPECT_TRUE(Application->Dialogs().Confirm("Sair?")) << "the confirmation stayed for its own dialog";
    // The five are a confirmation, a pick, two questions and the last confirmation, the only one
    // that was expected.
    ASSERT_EQ(dialogs.Shown().size(), 5u);  // recorded all the same
}

TEST(ScriptedDialogsTest, AWrongKindKeepsTheExpectationAndAWrongTextUsesItUp) {
    TScriptedDialogs dialogs;
    dialogs.ExpectError("Data deve ser informada");
    // The kinds differ, so the expected error stays in the queue for a later dialog.
    EXPECT_NONFATAL_FAILURE(Application->Dialogs().Message("Olá"), "esperava-se erro");
    EXPECT_EQ(dialogs.Pending(), 1);
    // The kind is right and only the text differs: the expectation is spent, and the pending count
    // falls from 1 to 0.
    EXPECT_NONFATAL_FAILURE(Application->Dialogs().Error("Outra coisa"), "texto inesperado");
    EXPECT_EQ(dialogs.Pending(), 0);
    dialogs.ExpectPick(5);
    // The list has one row, so row 5 cannot be picked and the answer is -1. The macro wants
    // exactly one failure: another answer would add a second one from the inner EXPECT_EQ and be
    // noticed.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Application->Dialogs().Pick(TPickList{"L", {}, {}, {{"a"}}, 0}), -1),
                            "não há a linha 5");
}

TEST(ScriptedDialogsTest, ExpectationsLeftOverFailAndTheDialogsInstalledBeforeComeBack) {
    InitApplication();
    // Kept as a reference because the checks compare addresses: the very same object has to come
    // back, not an equal one.
    TDialogs& before = Application->Dialogs();
    {
        TScriptedDialogs outer;
        {
            // Scripted dialogs nest like a stack: each installs itself when built and puts back
            // the one it found when destroyed, so they must end in reverse order.
            TScriptedDialogs inner;
            EXPECT_EQ(&Application->Dialogs(), &inner);
            inner.ExpectError("nunca mostrado");
            EXPECT_NONFATAL_FAILURE(inner.VerifyAllConsumed(),
                                    "diálogo esperado e não mostrado: erro \"nunca mostrado\"");
        }
        EXPECT_EQ(&Application->Dialogs(), &outer);
    }
    EXPECT_EQ(&Application->Dialogs(), &before);
}

TEST(ScriptedDialogsTest, HandledExceptionsArriveAsErrors) {
    TScriptedDialogs dialogs;
    dialogs.ExpectError("Serviço ja cadastrado");
    // Dispatch catches what the handler throws and shows its text through Error; otherwise the
    // exception would leave the test body.
    Application->Dispatch([] { throw Exception("Serviço ja cadastrado"); });
    EXPECT_EQ(dialogs.Errors().size(), 1u);
}

// A control that takes typed characters through an entry point of its own, as the grid's cell editor.
class TCellControl : public TWinControl {
    VCL_CLASS(TCellControl)
public:
    using TWinControl::TWinControl;
    String Cell;
    // Replaces the whole text; joining the new character to the old text is the typer's work.
    void UserSetCellText(const String& text) { Cell = text; }
};

}  // namespace

VCL_PUBLISHED(TCellControl, TWinControl) {}

namespace {

class TyperTest : public TFormTest {
protected:
    // Typers are registered on the driver's class, not on User, so one left behind would still
    // serve this class in later tests.
    void TearDown() override {
        TUserDriver::UnregisterTyper(TCellControl::StaticClass());
        TFormTest::TearDown();
    }
};

TEST_F(TyperTest, ARegisteredTyperTakesTheCharactersOfItsClass) {
    auto* cell = Make<TCellControl>("cell");
    Form->Show();
    ASSERT_TRUE(cell->Focused());
    int keyDowns = 0;
    cell->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++keyDowns; };
    // These two characters send key-downs and key presses but leave Cell empty, as nothing calls
    // UserSetCellText yet.
    User.Type("12");  // without a typer: key press alone
    EXPECT_EQ(cell->Cell, "");
    TUserDriver::RegisterTyper(TCellControl::StaticClass(), [](TWinControl* control, Char ch) {
        auto* c = static_cast<TCellControl*>(control);
        // The key press comes first and returns the character still to be typed, or zero when
        // nothing is left of it. TypedText then works out the new text from the current one.
        if (Char left = c->UserKeyPress(ch)) c->UserSetCellText(TUserDriver::TypedText(c->Cell, left));
    });
    // The text goes "3", "34", back to "3" at the backspace, then "35".
    User.Type("34\b5");
    EXPECT_EQ(cell->Cell, "35");
    // Two from "12", typed before the typer existed, and four from "34\b5", where the backspace
    // counts too.
    EXPECT_EQ(keyDowns, 6);  // every keystroke had its key-down
}

TEST_F(TyperTest, KeysOnAControlThatCannotTakeTheFocusFail) {
    auto* edt = Make<TEdit>("edt");
    auto* off = Make<TEdit>("off");
    off->SetEnabled(false);
    Form->Show();
    ASSERT_TRUE(edt->Focused());
    // A disabled control refuses the focus, so the driver reports it instead of sending the key to
    // edt, which still has the focus.
    EXPECT_NONFATAL_FAILURE(User.Key(off, VK_F9), "não recebeu o foco");
    EXPECT_TRUE(edt->Focused());
}

}  // namespace
