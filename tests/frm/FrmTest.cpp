// TfrmPadraoGrid: its composition from the definition, and its own handlers, on the base itself and on a
// derived screen whose handler of a name takes the base's place.
#include "host/frm/Frmpadrgrid.h"

#include "vcl/db/DBClient.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/UserDriver.h"

#include "vcl/rtl/Modules.h"

#include <gtest/gtest.h>

// The test program is a module of its own, so that CreateForm finds the derived screen's definition.
static TModuleRegistrar ThisModule("frm_tests");

// A derived screen as the host's screens are: its own definition on top of the base's, its own
// delete handler that runs the base's first.
class TfrmTesteGrid : public TfrmPadraoGrid {
    VCL_CLASS(TfrmTesteGrid)
public:
    explicit TfrmTesteGrid(TComponent* AOwner) : TfrmPadraoGrid(AOwner) {}
    // The two entries bracket the base's handler: the second appears only if the base returned
    // normally, without an exception passing through.
    void sbtExcluirClick(TObject* Sender) {
        Log.push_back("derived excluir");
        TfrmPadraoGrid::sbtExcluirClick(Sender);
        Log.push_back("derived excluir end");
    }
    std::vector<String> Log;
};

// Published under the same name as the base's handler, so the delete button set up by the base's
// definition calls this one on the derived screen.
VCL_PUBLISHED(TfrmTesteGrid, TfrmPadraoGrid) { c.Handler("sbtExcluirClick", &TfrmTesteGrid::sbtExcluirClick); }

namespace {

// Works on the base form alone, with no dataset behind it, so what is checked here comes from the
// base's definition.
class PadraoGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->CreateForm(FForm);
        ASSERT_NE(FForm, nullptr);
    }
    // The form is deleted after each test, so no test sees another's changes. If SetUp failed
    // before a form was made, the pointer is null and the delete does nothing.
    void TearDown() override { delete FForm; }
    TfrmPadraoGrid* FForm = nullptr;
};

TEST_F(PadraoGridTest, DefinitionMakesEveryComponentInItsPlace) {
    TfrmPadraoGrid& f = *FForm;
    EXPECT_EQ(f.Name(), "frmPadraoGrid");
    // Pairs each member with the name it should carry, to check that the member was filled, that
    // the component knows its name, and that a lookup by name gives the same object.
    const std::pair<TComponent*, const char*> components[] = {
        {f.panMenu, "panMenu"},           {f.sbtIncluir, "sbtIncluir"},       {f.sbtConfirmar, "sbtConfirmar"},
        {f.sbtExcluir, "sbtExcluir"},     {f.sbtVerificar, "sbtVerificar"},   {f.sbtSair, "sbtSair"},
        {f.lblCodTela, "lblCodTela"},     {f.pgcPadrao, "pgcPadrao"},         {f.tshPadrao, "tshPadrao"},
        {f.panDbgPadrao, "panDbgPadrao"}, {f.scbFolhaDados, "scbFolhaDados"}, {f.dbgPadrao, "dbgPadrao"},
        {f.panNavigator, "panNavigator"}, {f.dbnPadrao, "dbnPadrao"},         {f.dbtNome, "dbtNome"},
        {f.lblEstado, "lblEstado"},       {f.dtsPadrao, "dtsPadrao"},         {f.msgPadrao, "msgPadrao"}};
    for (const auto& [component, name] : components) {
        // Fatal rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(component, nullptr) << name;
        EXPECT_EQ(component->Name(), name);
        EXPECT_EQ(f.FindComponent(name), component);
    }

    // The casts give the list one element type; the members are of different classes, and a braced
    // list in a loop cannot mix them.
    for (TControl* c : {static_cast<TControl*>(f.sbtIncluir), static_cast<TControl*>(f.sbtConfirmar),
                        static_cast<TControl*>(f.sbtExcluir), static_cast<TControl*>(f.sbtVerificar),
                        static_cast<TControl*>(f.sbtSair), static_cast<TControl*>(f.lblCodTela)})
        EXPECT_EQ(c->Parent(), f.panMenu) << c->Name();
    EXPECT_EQ(f.tshPadrao->PageControl(), f.pgcPadrao);
    EXPECT_EQ(f.pgcPadrao->ActivePage(), f.tshPadrao);
    EXPECT_EQ(f.panDbgPadrao->Parent(), f.tshPadrao);
    EXPECT_EQ(f.scbFolhaDados->Parent(), f.panDbgPadrao);
    EXPECT_EQ(f.dbgPadrao->Parent(), f.scbFolhaDados);
    EXPECT_EQ(f.dbnPadrao->Parent(), f.panNavigator);
    EXPECT_EQ(f.dbtNome->Parent(), f.panNavigator);

    EXPECT_EQ(f.panMenu->Align(), alTop);
    EXPECT_EQ(f.pgcPadrao->Align(), alClient);
    EXPECT_EQ(f.panNavigator->Align(), alBottom);
    for (TControl* c : {static_cast<TControl*>(f.panDbgPadrao), static_cast<TControl*>(f.scbFolhaDados),
                        static_cast<TControl*>(f.dbgPadrao)})
        EXPECT_EQ(c->Align(), alClient) << c->Name();
    EXPECT_EQ(f.panMenu->Top(), 0);
    EXPECT_EQ(f.panMenu->Height(), 32);
    EXPECT_EQ(f.pgcPadrao->Top(), 32);
    // With the menu 32 high, the page must start at 32 and end where the navigator starts, and the
    // navigator must end at the form's lower edge. Together these leave no gap and no overlap.
    EXPECT_EQ(f.panNavigator->Top(), f.pgcPadrao->Top() + f.pgcPadrao->Height());  // the page fills the middle
    EXPECT_EQ(f.panNavigator->Top() + f.panNavigator->Height(), f.ClientHeight());
    EXPECT_GT(f.pgcPadrao->Height(), 200);

    EXPECT_EQ(f.dbgPadrao->DataSource(), f.dtsPadrao);
    EXPECT_EQ(f.dbnPadrao->DataSource(), f.dtsPadrao);
    EXPECT_EQ(f.dbtNome->DataSource(), f.dtsPadrao);
    EXPECT_EQ(f.msgPadrao->Msg("Excl"), "Confirma exclusão?");
}

// The grid stands 3 pixels inside its panel, in a scroll box without a border of its own, so the grid
// and the scroll box are one size and the panel's face shows as a frame around them.
TEST_F(PadraoGridTest, TheGridFillsItsPanelLessThePanelsMargin) {
    TfrmPadraoGrid& f = *FForm;
    EXPECT_EQ(f.panDbgPadrao->BorderWidth(), 3);
    EXPECT_EQ(f.panDbgPadrao->BevelOuter(), bvNone);
    EXPECT_EQ(f.panDbgPadrao->BevelInner(), bvNone);
    EXPECT_EQ(f.scbFolhaDados->BorderStyle(), bsNone);
    const TRect page{0, 0, f.tshPadrao->ClientWidth(), f.tshPadrao->ClientHeight()};
    // Left and Top are relative to the control's own parent, so each rectangle below is in a
    // different coordinate space.
    auto bounds = [](const TControl* c) {
        return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
    };
    EXPECT_EQ(bounds(f.panDbgPadrao), page);
    // For a page of 600 by 400 the scroll box runs from 3,3 to 597,397, which is 594 by 394. The
    // grid, measured inside the scroll box, then runs from 0,0 to 594,394, hence the 6 taken off
    // its right and bottom.
    EXPECT_EQ(bounds(f.scbFolhaDados), (TRect{3, 3, page.Right - 3, page.Bottom - 3}));
    EXPECT_EQ(bounds(f.dbgPadrao), (TRect{0, 0, page.Right - 6, page.Bottom - 6}));
    // and it follows the page when the form is resized
    f.SetBounds(f.Left(), f.Top(), f.Width() + 40, f.Height() + 30);
    // The page rectangle was taken before the resize and no longer holds, so these checks compare
    // the live sizes with one another.
    EXPECT_EQ(f.scbFolhaDados->Width(), f.panDbgPadrao->Width() - 6);
    EXPECT_EQ(f.dbgPadrao->Width(), f.scbFolhaDados->Width());
    EXPECT_EQ(f.dbgPadrao->Height(), f.panDbgPadrao->Height() - 6);
}

TEST_F(PadraoGridTest, ToolbarButtonsHaveHintsGlyphsAndHandlers) {
    const std::pair<TSpeedButton*, const char*> buttons[] = {{FForm->sbtIncluir, "Incluir"},
                                                             {FForm->sbtConfirmar, "Confirmar"},
                                                             {FForm->sbtExcluir, "Excluir"},
                                                             {FForm->sbtVerificar, "Verificar"},
                                                             {FForm->sbtSair, "Fechar"}};
    for (const auto& [button, hint] : buttons) {
        EXPECT_EQ(button->Hint(), hint);
        EXPECT_TRUE(button->ShowHint()) << hint;
        EXPECT_EQ(button->Glyph()->Width(), 16) << hint;
        EXPECT_EQ(button->Glyph()->Height(), 16) << hint;
        // Shows only that a handler of that name was found and attached; what the handlers do is
        // tested on the derived screen below.
        EXPECT_TRUE(static_cast<bool>(button->OnClick)) << hint;
    }
    EXPECT_TRUE(static_cast<bool>(FForm->dbgPadrao->OnKeyDown));
    EXPECT_TRUE(static_cast<bool>(FForm->dbgPadrao->OnKeyPress));
    EXPECT_TRUE(static_cast<bool>(FForm->dtsPadrao->OnStateChange));
    EXPECT_TRUE(static_cast<bool>(FForm->OnCreate));
    EXPECT_TRUE(static_cast<bool>(FForm->OnClose));
    EXPECT_TRUE(static_cast<bool>(FForm->OnCloseQuery));
}

// ---- the handlers, on a derived screen over a client dataset -------------------------------------------

class PadraoGridHandlersTest : public ::testing::Test {
protected:
    // Leaves each test with the form shown, the dataset open with rows A, B and C, and the cursor
    // on A.
    void SetUp() override {
        Application->CreateForm(FForm);
        ASSERT_NE(FForm, nullptr);
        // The dataset comes from the derived screen's definition and has no member in the class,
        // so it is looked up by name.
        FCds = dynamic_cast<TClientDataSet*>(FForm->FindComponent("cdsTeste"));
        ASSERT_NE(FCds, nullptr);
        FCode = dynamic_cast<TStringField*>(FCds->FindField("CODIGO"));
        ASSERT_NE(FCode, nullptr);
        // Closed as the definition leaves it: the grid and the navigator's text know their field already.
        EXPECT_EQ(FForm->dbgPadrao->TitleText(0), "Código");
        FCds->CreateDataSet();
        for (const char* code : {"A", "B", "C"}) FCds->AppendRecordValues(std::vector<Variant>{Variant(code)});
        // Appending leaves the cursor on C; the tests count on A being current.
        FCds->First();
        FForm->Show();
    }
    // The dataset and its field belong to the form and go with it, so FCds and FCode are not
    // deleted here. The dialogs and the user driver are members of the fixture and outlive the
    // form.
    void TearDown() override { delete FForm; }

    TScriptedDialogs FDialogs;
    TUserDriver FUser;
    TfrmTesteGrid* FForm = nullptr;
    TClientDataSet* FCds = nullptr;
    TStringField* FCode = nullptr;
};

// The caption, the message text and the dataset are the derived definition's, while the label,
// grid and navigator that show them are the base's. The last two checks show the rows reaching
// those controls through the data source.
TEST_F(PadraoGridHandlersTest, DerivedDefinitionAppliesOnTopOfTheBase) {
    EXPECT_EQ(FForm->Name(), "frmTesteGrid");
    EXPECT_EQ(FForm->Caption(), "Teste");
    EXPECT_EQ(FForm->lblCodTela->Caption(), "TST00001");
    EXPECT_EQ(FForm->msgPadrao->Msg("Excl"), "Apagar o registro?");
    EXPECT_EQ(FForm->dtsPadrao->DataSet(), FCds);
    EXPECT_EQ(FForm->dbgPadrao->DataSet(), FCds);
    EXPECT_EQ(FForm->dbgPadrao->CellText(0, 0), "A");
    EXPECT_EQ(FForm->dbtNome->Caption(), "A");
}

// The label changes through the data source's state event, so the test drives the dataset directly
// and touches no button.
TEST_F(PadraoGridHandlersTest, StateLabelFollowsTheDataset) {
    EXPECT_EQ(FForm->lblEstado->Caption(), "Consultando");
    FCds->Edit();
    EXPECT_EQ(FForm->lblEstado->Caption(), "Alterando");
    // Back to browse first, so that the insert starts from a clean state and not from a row still
    // being edited.
    FCds->Cancel();
    FCds->Insert();
    EXPECT_EQ(FForm->lblEstado->Caption(), "Incluindo");
    FCds->Cancel();
    // A closed dataset has no state to name, so the text becomes empty.
    FCds->Close();
    EXPECT_EQ(FForm->lblEstado->Caption(), "");
}

TEST_F(PadraoGridHandlersTest, ConfirmPostsThePendingRow) {
    FCds->Edit();
    FCode->SetAsString("Z");
    // The click has to post the edit: the state returns to browse and Z stays in the field, where
    // a cancel would have brought back A.
    FUser.Click(FForm->sbtConfirmar);
    EXPECT_EQ(FCds->State(), dsBrowse);
    EXPECT_EQ(FCode->AsString(), "Z");
    FUser.Click(FForm->sbtConfirmar);  // nothing pending: nothing happens
    EXPECT_EQ(FCds->State(), dsBrowse);
    EXPECT_TRUE(FDialogs.Shown().empty());
}

TEST_F(PadraoGridHandlersTest, DeleteAsksTheScreensMessageThroughTheDerivedHandler) {
    // Record numbers start at 1, so this is row B.
    FCds->SetRecNo(2);
    // The first answer is no, and all three rows must remain.
    FDialogs.ExpectConfirm(false, "Apagar o registro?");
    FUser.Click(FForm->sbtExcluir);
    EXPECT_EQ(FCds->RecordCount(), 3);

    FDialogs.ExpectConfirm(true, "Apagar o registro?");
    FUser.Click(FForm->sbtExcluir);
    EXPECT_EQ(FCds->RecordCount(), 2);
    // With B gone the cursor stands on C, the row that followed it.
    EXPECT_EQ(FCode->AsString(), "C");
    // Two clicks with two entries each. The first pair is complete although the user refused, so a
    // refusal returns normally to the derived handler.
    EXPECT_EQ(
        FForm->Log,
        (std::vector<String>{"derived excluir", "derived excluir end", "derived excluir", "derived excluir end"}));
    FDialogs.VerifyAllConsumed();
}

// Covers both ways of having no row: open but empty, then closed. Neither may bring up the
// question.
TEST_F(PadraoGridHandlersTest, DeleteAsksNothingWithoutARow) {
    FCds->EmptyDataSet();
    FUser.Click(FForm->sbtExcluir);
    FCds->Close();
    FUser.Click(FForm->sbtExcluir);
    EXPECT_TRUE(FDialogs.Shown().empty());
}

TEST_F(PadraoGridHandlersTest, IncluirStartsANewRow) {
    FUser.Click(FForm->sbtIncluir);
    EXPECT_EQ(FCds->State(), dsInsert);
}

// Closing must not free the form: FForm is used again right after it, and TearDown still has to
// delete it.
TEST_F(PadraoGridHandlersTest, ClosingHidesTheScreenAndKeepsIt) {
    FUser.Click(FForm->sbtSair);
    EXPECT_FALSE(FForm->Visible());
    EXPECT_EQ(Application->FindComponent("frmTesteGrid"), FForm);  // still there, to be shown again
    FForm->Show();
    EXPECT_TRUE(FForm->Visible());
}

// UserClose takes the path of a user closing the window, so the question comes before the form
// hides, and yes must post before it does.
TEST_F(PadraoGridHandlersTest, ClosingWithAPendingRowAsksAndPostsOnYes) {
    FCds->Edit();
    FCode->SetAsString("Y");
    FDialogs.ExpectQuestion(qaYes, "Gravar as alterações pendentes?");
    FForm->UserClose();
    EXPECT_FALSE(FForm->Visible());
    EXPECT_EQ(FCds->State(), dsBrowse);
    EXPECT_EQ(FCode->AsString(), "Y");
    FDialogs.VerifyAllConsumed();
}

// The new row has a value, so it counts as changed and the question is asked. No drops it, and the
// count stays at the three rows from SetUp.
TEST_F(PadraoGridHandlersTest, ClosingWithAPendingRowCancelsItOnNo) {
    FCds->Insert();
    FCode->SetAsString("N");
    FDialogs.ExpectQuestion(qaNo, "Gravar as alterações pendentes?");
    FForm->UserClose();
    EXPECT_FALSE(FForm->Visible());
    EXPECT_EQ(FCds->State(), dsBrowse);
    EXPECT_EQ(FCds->RecordCount(), 3);
}

// The same checks run for a changed existing row and for a changed new one, since a cancelled
// close has to keep either state as it was.
TEST_F(PadraoGridHandlersTest, CancelKeepsTheScreenTheRowAndItsStateAndAsksNothingMore) {
    for (TDataSetState state : {dsEdit, dsInsert}) {
        // Names the state in any failure message, as both passes run the same lines.
        SCOPED_TRACE(state == dsEdit ? "edit" : "insert");
        if (state == dsEdit)
            FCds->Edit();
        else
            FCds->Insert();
        FCode->SetAsString("K");
        FDialogs.ExpectQuestion(qaCancel, "Gravar as alterações pendentes?");
        FForm->UserClose();
        EXPECT_TRUE(FForm->Visible());
        EXPECT_EQ(FCds->State(), state);
        EXPECT_EQ(FCode->AsString(), "K");
        EXPECT_TRUE(FCds->Modified());
        EXPECT_EQ(FDialogs.Shown().size(), 1u) << "one question, nothing after it";
        FDialogs.VerifyAllConsumed();
        // The list of shown dialogs builds up, so it is emptied to let the next pass count its own
        // single question.
        FDialogs.ClearShown();
        // Drops the pending row, so that the next pass starts from browse and no row is left over
        // for the final count.
        FCds->Cancel();
    }
    EXPECT_EQ(FCds->RecordCount(), 3);
}

TEST_F(PadraoGridHandlersTest, CloseQueryAnswersWithoutClosing) {
    // What the main window asks before the program ends: the same question, and the form stays shown
    // whatever the answer.
    FCds->Edit();
    FCode->SetAsString("Q");
    FDialogs.ExpectQuestion(qaCancel, "Gravar as alterações pendentes?");
    // Cancel answers false and leaves the edit pending; it is this same edit that the yes below
    // posts.
    EXPECT_FALSE(FForm->CloseQuery());
    EXPECT_EQ(FCds->State(), dsEdit);
    FDialogs.ExpectQuestion(qaYes, "Gravar as alterações pendentes?");
    EXPECT_TRUE(FForm->CloseQuery());
    EXPECT_EQ(FCds->State(), dsBrowse);
    EXPECT_EQ(FCode->AsString(), "Q");
    EXPECT_TRUE(FForm->Visible());
    EXPECT_TRUE(FForm->CloseQuery()) << "nothing pending: no question";
    FDialogs.VerifyAllConsumed();
}

// A yes whose post fails must count as a refusal to close, otherwise the user's row would be lost
// behind a hidden screen.
TEST_F(PadraoGridHandlersTest, FailedPostKeepsTheScreenOpenWithTheRowPending) {
    // Abort raises the VCL's silent exception, so the post stops without an error message of its
    // own.
    FCds->BeforePost = [](TDataSet*) { Abort(); };  // a check that refuses the row
    FCds->Edit();
    FCode->SetAsString("X");
    FDialogs.ExpectQuestion(qaYes, "Gravar as alterações pendentes?");
    FForm->UserClose();
    EXPECT_TRUE(FForm->Visible());
    EXPECT_EQ(FCds->State(), dsEdit);
    EXPECT_EQ(FCode->AsString(), "X");
    FDialogs.VerifyAllConsumed();
}

// No field is set after Insert, so the row is not modified and there is nothing to ask about. The
// test for the answer no differs in that it sets a value first.
TEST_F(PadraoGridHandlersTest, UntouchedNewRowIsDroppedWithoutAQuestion) {
    FCds->Insert();
    FForm->UserClose();
    EXPECT_FALSE(FForm->Visible());
    EXPECT_EQ(FCds->State(), dsBrowse);
    EXPECT_TRUE(FDialogs.Shown().empty());
}

}  // namespace

// The program has its own main because the application object must be ready before the fixtures
// create forms through it.
int main(int argc, char** argv) {
    InitApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
