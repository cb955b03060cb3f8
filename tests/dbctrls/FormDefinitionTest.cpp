// The data-aware controls declared in a form definition: every published property and event the screens
// use is read onto the controls.
#include "vcl/db/DBClient.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "vcl/controls/Forms.h"
#include "vcl/classes/Reader.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

// Builds a form from a text definition and checks that the properties, columns and event links
// named there arrive on the data source, grid, navigator, edit and text. The form class supplies
// the event handlers, which append to Calls, and its published table ties them to the names the
// definition uses. The test reads the definition first, looks the components up by name and
// compares their properties while the dataset is still closed. It then opens the dataset, adds a
// row, drives the controls and compares Calls with the expected sequence.
class TfrmDbTeste : public TForm {
    VCL_CLASS(TfrmDbTeste)
public:
    using TForm::TForm;
    void dbgColExit(TObject*) { Calls.push_back("colexit"); }
    void dbgEditButtonClick(TObject*) { Calls.push_back("editbutton"); }
    void dbnBeforeAction(TObject*, TNavigateBtn b) {
        Calls.push_back(String("before ") + TEnumNames<TNavigateBtn>::Names()[b]);
    }
    void dbnClick(TObject*, TNavigateBtn b) {
        Calls.push_back(String("click ") + TEnumNames<TNavigateBtn>::Names()[b]);
    }
    std::vector<String> Calls;
};

// The strings are what event lines such as OnColExit = dbgColExit are matched against, so renaming
// a handler means changing the string here and the definition text together.
VCL_PUBLISHED(TfrmDbTeste, TForm) {
    c.Handler("dbgColExit", &TfrmDbTeste::dbgColExit);
    c.Handler("dbgEditButtonClick", &TfrmDbTeste::dbgEditButtonClick);
    c.Handler("dbnBeforeAction", &TfrmDbTeste::dbnBeforeAction);
    c.Handler("dbnClick", &TfrmDbTeste::dbnClick);
}

namespace {

// The values below are repeated as literals in the test's expectations, so the two have to change
// together. What is left out matters too: the CODE item has no Title and no ReadOnly, and the test
// checks the defaults that result.
const char* const FormDefinitionText = R"(object frmDbTeste: TfrmDbTeste
  Left = 0
  Top = 0
  Width = 500
  Height = 400
  object cds: TClientDataSet
    object cdsCODE: TStringField
      DisplayLabel = 'Código'
      DisplayWidth = 15
      FieldName = 'CODE'
    end
    object cdsQTY: TFloatField
      FieldName = 'QTY'
    end
  end
  object dts: TDataSource
    DataSet = cds
  end
  object dbg: TDBGrid
    Left = 0
    Top = 0
    Width = 400
    Height = 200
    DataSource = dts
    Options = [dgEditing, dgTitles, dgIndicator, dgTabs, dgConfirmDelete]
    ReadOnly = False
    TabOrder = 0
    TitleFont.Charset = DEFAULT_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -11
    TitleFont.Name = 'MS Sans Serif'
    TitleFont.Style = [fsBold]
    FixedColor = clBtnFace
    OnColExit = dbgColExit
    OnEditButtonClick = dbgEditButtonClick
    Columns = <
      item
        Expanded = False
        FieldName = 'CODE'
        Width = 91
        Visible = True
      end
      item
        Alignment = taCenter
        ButtonStyle = cbsEllipsis
        Expanded = False
        FieldName = 'QTY'
        PickList.Strings = (
          'um'
          'dois')
        ReadOnly = True
        Title.Caption = 'Quantidade'
        Title.Alignment = taRightJustify
        Color = clInfoBk
        Width = 69
        Visible = False
      end>
  end
  object dbn: TDBNavigator
    Left = 0
    Top = 210
    Width = 240
    Height = 25
    DataSource = dts
    VisibleButtons = [nbFirst, nbPrior, nbNext, nbLast, nbPost]
    Flat = True
    ConfirmDelete = False
    Hints.Strings = ()
    ShowHint = True
    BeforeAction = dbnBeforeAction
    OnClick = dbnClick
  end
  object dbe: TDBEdit
    Left = 0
    Top = 240
    Width = 100
    Height = 21
    DataSource = dts
    DataField = 'CODE'
    MaxLength = 5
    CharCase = ecUpperCase
    ReadOnly = True
    Color = clInfoBk
    TabOrder = 1
  end
  object dbt: TDBText
    Left = 0
    Top = 270
    Width = 100
    Height = 17
    DataSource = dts
    DataField = 'CODE'
    Transparent = True
    AutoSize = True
    Font.Style = [fsBold]
  end
end
)";

TEST(FormDefinitionTest, ReadsTheDataAwareControls) {
    InitApplication();
    TScriptedDialogs dialogs;
    auto* form = new TfrmDbTeste(Application);
    ReadComponent(ParseFormDefinition(FormDefinitionText, "TFRMDBTESTE"), form, "TFRMDBTESTE");

    auto* cds = dynamic_cast<TClientDataSet*>(form->FindComponent("cds"));
    auto* dts = dynamic_cast<TDataSource*>(form->FindComponent("dts"));
    auto* dbg = dynamic_cast<TDBGrid*>(form->FindComponent("dbg"));
    auto* dbn = dynamic_cast<TDBNavigator*>(form->FindComponent("dbn"));
    auto* dbe = dynamic_cast<TDBEdit*>(form->FindComponent("dbe"));
    auto* dbt = dynamic_cast<TDBText*>(form->FindComponent("dbt"));
    // A null here means either a missing name or a component of another class, since dynamic_cast
    // gives null for both. The test stops because the lines below dereference these pointers.
    ASSERT_TRUE(cds && dts && dbg && dbn && dbe && dbt);

    EXPECT_EQ(dbg->DataSource(), dts);
    EXPECT_EQ(dbg->Options(), (TDBGridOptions{dgEditing, dgTitles, dgIndicator, dgTabs, dgConfirmDelete}));
    EXPECT_EQ(dbg->TitleFont()->Style(), TFontStyles{fsBold});
    ASSERT_EQ(dbg->ColumnCount(), 2);
    // Columns listed in the definition replace the ones a grid derives from the visible fields, so
    // the grid reports that it isn't using default columns.
    EXPECT_FALSE(dbg->DefaultColumns());
    TColumn* code = dbg->Columns()->Items(0);
    TColumn* qty = dbg->Columns()->Items(1);
    EXPECT_EQ(code->FieldName(), "CODE");
    EXPECT_EQ(code->Width(), 91);
    EXPECT_TRUE(code->Visible());
    EXPECT_FALSE(code->ReadOnly());
    // The title has no caption of its own, which is why TitleText(0) can later give the field's
    // DisplayLabel, Código.
    EXPECT_FALSE(code->Title()->CaptionAssigned());
    EXPECT_EQ(qty->ButtonStyle(), cbsEllipsis);
    EXPECT_EQ(qty->PickList()->Lines(), (std::vector<String>{"um", "dois"}));
    EXPECT_TRUE(qty->ReadOnly());
    EXPECT_FALSE(qty->Visible());
    EXPECT_EQ(qty->Width(), 69);
    EXPECT_EQ(qty->Alignment(), taCenter);
    EXPECT_EQ(qty->Color(), clInfoBk);
    EXPECT_EQ(qty->Title()->Caption(), "Quantidade");
    EXPECT_EQ(qty->Title()->Alignment(), taRightJustify);

    EXPECT_EQ(dbn->DataSource(), dts);
    EXPECT_EQ(dbn->VisibleButtons(), (TButtonSet{nbFirst, nbPrior, nbNext, nbLast, nbPost}));
    EXPECT_TRUE(dbn->Flat());
    EXPECT_FALSE(dbn->ConfirmDelete());
    EXPECT_EQ(dbn->Hints()->Count(), 0);
    // Hints.Strings = () leaves no text for a button, so the hint comes from the navigator itself.
    EXPECT_EQ(dbn->ButtonHint(nbPost), "Gravar alterações");

    EXPECT_EQ(dbe->DataSource(), dts);
    EXPECT_EQ(dbe->DataField(), "CODE");
    EXPECT_EQ(dbe->MaxLength(), 5);
    EXPECT_EQ(dbe->CharCase(), ecUpperCase);
    EXPECT_TRUE(dbe->ReadOnly());
    EXPECT_EQ(dbt->DataSource(), dts);
    EXPECT_EQ(dbt->DataField(), "CODE");
    EXPECT_TRUE(dbt->Transparent());
    EXPECT_TRUE(dbt->AutoSize());

    // Opened, the controls show the rows; the title comes from the field's label.
    cds->CreateDataSet();
    cds->Append();
    cds->FieldByName("CODE")->SetAsString("ab");
    cds->Post();
    EXPECT_EQ(dbg->TitleText(0), "Código");
    EXPECT_EQ(dbg->CellText(0, 0), "ab");
    EXPECT_EQ(dbe->Text(), "AB");  // brought to the edit's CharCase
    EXPECT_EQ(dbe->MaxLength(), 5);  // the one given stays
    // CharCase belongs to the edit: the field still holds ab, and the text control shows it
    // unchanged.
    EXPECT_EQ(dbt->Caption(), "ab");

    // The events reach the form's handlers.
    form->Show();
    dbg->SetFocus();
    dbg->SetSelectedIndex(0);
    // QTY is declared with Visible = False. It is shown here so that the Tab from CODE has another
    // column to enter; its cbsEllipsis style then gives the edit button click something to fire
    // on.
    qty->SetVisible(true);
    dbg->UserKeyDown(VK_TAB, {});
    dbg->UserEditButtonClick();
    cds->First();
    dbn->UserClickButton(nbFirst);  // disabled at the first row: nothing
    dbn->UserClickButton(nbPost);  // disabled in browse: nothing
    // Append puts the dataset into insert state, which enables nbPost. BeforeAction is recorded
    // ahead of OnClick, and the post brings the count from one row to two.
    cds->Append();
    dbn->UserClickButton(nbPost);
    EXPECT_EQ(form->Calls, (std::vector<String>{"colexit", "editbutton", "before nbPost", "click nbPost"}));
    EXPECT_EQ(cds->RecordCount(), 2);
    delete form;
}

}  // namespace
