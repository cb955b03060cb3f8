// The launch (IniProc) and the screen's composition, through the real package loader.
#include "tests/efv02600/ScreenFixture.h"

#include "efv02600/EfetivosLayout.h"

#include "host/sup/ADOIBQuery.h"
#include "host/sup/BtnPesquisa.h"
#include "vcl/controls/ComCtrls.h"
#include "vcl/db/DBCtrls.h"
#include "host/ger/DBGeral.h"
#include "vcl/db/DBGrids.h"
#include "host/sup/DateEditPlus.h"
#include "vcl/controls/ExtCtrls.h"
#include "host/sup/Messages.h"
#include "vcl/classes/Reader.h"

namespace {

// Drives the screen through the package's IniProc and checks first how launching behaves, then
// what the opened form is made of. LaunchTest keeps set-up from opening the screen, so each test
// chooses when to load the package, call IniProc, hide, close or unload, and then looks the form
// up by its global name. CompositionTest leaves that choice to the fixture and reads properties of
// a form that is already open. The launch tests depend on the order of their steps; the
// composition tests mostly compare the form with tables of expected values, and only the column
// test enters a date first.
class LaunchTest : public TScreenTest {
protected:
    // The tests must act before the first IniProc call, for example to set the cursor or rename
    // the data module, so set-up has to leave the form unopened.
    bool OpensAtSetUp() const override { return false; }
    // Searches by name on each call instead of relying on Form, so a null result shows that no
    // such form exists. The trailing underscore keeps this method from hiding the global Screen
    // inside the class.
    TCustomForm* Screen_() const { return dynamic_cast<TCustomForm*>(FindGlobalComponent("frmEfetivos")); }
};

TEST_P(LaunchTest, TheFirstCallCreatesShowsAndLeavesTheDefaultCursor) {
    std::vector<TCursor> cursors;
    Screen->SetCursor(crHourGlass);  // the host's own, before the call
    // Hooked after the hourglass is set, so the list holds only changes made by the launch. The
    // lambda refers to a local vector, so the hook has to be removed before the test returns.
    Screen->OnCursorChange = [&](TCursor c) { cursors.push_back(c); };
    OpenScreen();
    Screen->OnCursorChange = nullptr;

    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(cursors.back(), crDefault);
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Form->Owner(), Application);
    EXPECT_EQ(Form->FormStyle(), fsMDIChild);
    EXPECT_TRUE(Form->Visible());
    EXPECT_EQ(Screen->ActiveForm(), Form);
    EXPECT_EQ(Get<TDBEdit>("medCdFilial")->Text(), "001");  // FormCreate ran
}

TEST_P(LaunchTest, ALaterCallCreatesNothingAndBringsTheSameScreenToTheFront) {
    OpenScreen();
    TCustomForm* first = Form;
    Get<TDBEdit>("medCdFilial")->SetText("marca");  // FormCreate would write the branch again
    // With the form hidden, the visibility and active-form checks below can pass only if the
    // second IniProc call does something.
    Form->Hide();

    Package->IniProc();
    EXPECT_EQ(Screen_(), first);
    EXPECT_TRUE(first->Visible());
    EXPECT_EQ(Screen->ActiveForm(), first);
    EXPECT_EQ(Get<TDBEdit>("medCdFilial")->Text(), "marca");
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_P(LaunchTest, ClosingHidesTheScreenAndTheNextCallShowsItAgain) {
    OpenScreen();
    TCustomForm* first = Form;
    // The pointer is used again after Close, which is valid because closing only hides the form;
    // the lookup below confirms that the same object is still registered.
    Form->Close();
    EXPECT_FALSE(first->Visible());
    ASSERT_EQ(Screen_(), first);
    Package->IniProc();
    EXPECT_EQ(Screen_(), first);
    EXPECT_TRUE(first->Visible());
}

TEST_P(LaunchTest, AFailedConstructionIsTriedAgainOnTheNextCall) {
    // Without the data module the queries' references cannot be resolved: the construction fails.
    TdtmDBGeral* module = dtmDBGeral;
    // Only the name changes: the module stays alive, and the saved pointer lets the test give the
    // name back later.
    module->SetName("dtmOutroNome");
    // Loading is kept apart from the call, so the exception expected below comes from building the
    // form and not from loading the package.
    LoadPackage();
    Screen->SetCursor(crHourGlass);
    // The error must reach the caller, leave no half-built form under the global name, and still
    // put the cursor back from the hourglass to the default.
    EXPECT_THROW(Package->IniProc(), EReadError);
    EXPECT_EQ(Screen_(), nullptr);
    EXPECT_EQ(Screen->Cursor(), crDefault);

    // The package is not reloaded here, so the failed attempt must not have left it believing that
    // its screen exists.
    module->SetName("dtmDBGeral");
    Package->IniProc();
    EXPECT_NE(Screen_(), nullptr);
}

TEST_P(LaunchTest, UnloadingAndLoadingAgainCreatesANewScreen) {
    OpenScreen();
    // Marks the old form's text: finding "001" after the second opening proves that a new form was
    // built and initialised.
    Get<TDBEdit>("medCdFilial")->SetText("marca");
    CloseScreen();
    EXPECT_EQ(Screen_(), nullptr);  // the package's screen went with it

    OpenScreen();
    EXPECT_EQ(Get<TDBEdit>("medCdFilial")->Text(), "001");
}

TEST_P(LaunchTest, ThePackageSaysWhatItIsWhatItNeedsAndWhatItHolds) {
    LoadPackage();
    const TPackageInfoDesc& info = Package->Info();
    // Flags, required packages and contained units are compared exactly, order included, so
    // adding, dropping or reordering an entry fails this test.
    EXPECT_EQ(info.Flags, 0x4C000005u);
    EXPECT_EQ(info.Requires, (std::vector<String>{"_sup", "_rtl", "_qr", "_lib", "_ger", "_frm", "_db", "_vcl"}));
    EXPECT_EQ(info.Contains,
              (std::vector<TPackageUnitDesc>{
                  {"Pkg_EFV02600", ufMainUnit | ufPackageUnit}, {"Cli_EFV02600", 0}, {"SysInit", 0}}));
    auto version = FindModuleResource(Package->Module(), "VERSIONINFO");
    ASSERT_TRUE(version.has_value());
    const TVersionInfo parsed = ParseVersionInfo(*version);
    EXPECT_EQ(parsed.Language, 0x0416);
    EXPECT_EQ(parsed.CodePage, 1252);
    EXPECT_TRUE(Package->HasIniProc());
}

// A TEST_P body runs only for parameters its suite is instantiated with, so a new fixture here
// needs a line like this one.
EFV_ON_BOTH_ENGINES(LaunchTest);

// ---- composition --------------------------------------------------------------------------------------

class CompositionTest : public TScreenTest {};

TEST_P(CompositionTest, TheFormAndItsHeader) {
    EXPECT_EQ(Form->Caption(), "Efetivos");
    EXPECT_EQ(Form->Left(), 394);
    EXPECT_EQ(Form->Top(), 181);
    EXPECT_EQ(Form->Width(), 569);
    EXPECT_EQ(Form->Height(), 436);
    EXPECT_EQ(Get<TLabel>("lblCodTela")->Caption(), "EFV02600");

    auto* header = Get<TPanel>("panFiliServ");
    EXPECT_EQ(header->Align(), alTop);
    EXPECT_EQ(header->Top(), 32);
    EXPECT_EQ(header->Height(), 65);
    EXPECT_EQ(Get<TTabSheet>("tshPadrao")->Caption(), "Efetivos do Planejamento");

    // The branch comes from the host, so its search button and edits are disabled; the date is the
    // part of the header the user can set.
    EXPECT_FALSE(Get<TBtnPesquisa>("btnPesqFili")->Enabled());
    EXPECT_TRUE(Get<TBtnPesquisa>("btpPesqData")->Enabled());
    for (const char* name : {"medCdFilial", "edtNmFilial", "dbeData"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Get<TDBEdit>(name)->Enabled());
        EXPECT_FALSE(Get<TDBEdit>(name)->CanFocus());
    }
    EXPECT_TRUE(DateEdit()->CanFocus());
    EXPECT_EQ(DateEdit()->Color(), clInfoBk);
    EXPECT_EQ(DateEdit()->ValidDateColor(), clBlue);
    EXPECT_EQ(Get<TDBEdit>("medCdFilial")->Color(), clScrollBar);
    // The trailing space belongs to the caption and is compared too.
    EXPECT_EQ(Get<TLabel>("Label2")->Caption(), "Data ");
    EXPECT_TRUE(Get<TLabel>("Label1")->Font()->Style().Contains(fsBold));
}

// The grid's frame as the screen's definition draws it: the scroll box and the grid 547 x 241, inside
// the 553 x 247 panel that fills the page.
TEST_P(CompositionTest, TheGridAndItsFrameHaveTheirDesignedSizes) {
    struct Size {
        const char* Name;
        int Left, Top, Width, Height;
    };
    // Positions are relative to the parent. The scroll box at 3, 3 leaves a margin of 3 on every
    // side: 553 - 2 * 3 = 547 and 247 - 2 * 3 = 241. The grid then fills it from 0, 0.
    const Size expected[] = {
        {"panDbgPadrao", 0, 0, 553, 247}, {"scbFolhaDados", 3, 3, 547, 241}, {"dbgPadrao", 0, 0, 547, 241}};
    for (const Size& e : expected) {
        SCOPED_TRACE(e.Name);
        auto* c = Get<TControl>(e.Name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Left(), e.Left);
        EXPECT_EQ(c->Top(), e.Top);
        EXPECT_EQ(c->Width(), e.Width);
        EXPECT_EQ(c->Height(), e.Height);
    }
}

TEST_P(CompositionTest, TheGridShowsSixColumnsWithTheirTitlesWidthsAndReadOnlyFlags) {
    struct Column {
        const char* Field;
        int Width;
        bool ReadOnly;
        const char* Title;
    };
    // The row order is the column order, since one index reads both this table and the grid. The
    // service's name and the last column refuse typing; the other four accept it.
    const Column expected[] = {
        {"CDSERVFILI", 91, false, "Serviço"},  {"NMSERVICO", 161, true, "Nome do Serviço"},
        {"QTCLIEEFET", 69, false, "Clientes"}, {"QTFUNEFET", 68, false, "Funcionários"},
        {"QTDOAEFET", 69, false, "Doações"},   {"QTTOTEFET", 68, true, "Efetivos"},
    };
    TDBGrid* grid = Grid();
    // The titles are the fields' labels from the start, while the working set is still closed.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(grid->TitleText(i), expected[i].Title);
    // Entering a valid date lets the same titles be checked again after the grid has been put to
    // use, together with the columns' own properties.
    ASSERT_TRUE(EnterDate("08/01/2026"));
    ASSERT_EQ(grid->Columns()->Count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].Field);
        TColumn* column = grid->Columns()->Items(i);
        EXPECT_EQ(column->FieldName(), expected[i].Field);
        EXPECT_EQ(column->Width(), expected[i].Width);
        EXPECT_EQ(column->ReadOnly(), expected[i].ReadOnly);
        EXPECT_TRUE(column->Visible());
        EXPECT_EQ(grid->TitleText(i), expected[i].Title);
    }
    // These two fields are in the working set but not in the grid, which is why eight fields give
    // six columns.
    for (const char* hidden : {"CDFILIAL", "DTEFETPLAN"}) EXPECT_FALSE(Rows()->FieldByName(hidden)->Visible());
    EXPECT_EQ(Get<TDBText>("dbtNome")->DataField(), "NMSERVICO");
}

TEST_P(CompositionTest, TheWorkingSetAndTheSnapshotHaveTheEightFieldsInOrder) {
    const char* names[] = {"CDFILIAL",   "DTEFETPLAN", "CDSERVFILI", "NMSERVICO",
                           "QTCLIEEFET", "QTFUNEFET",  "QTDOAEFET",  "QTTOTEFET"};
    // Both sets are held to one list of names, so a field added to or moved in one of them has to
    // change in the other as well.
    for (const char* set : {"cdsEfetivos", "cdsAux"}) {
        SCOPED_TRACE(set);
        auto* cds = Get<TClientDataSet>(set);
        // The sets are closed, so the fields counted below come from the screen's definition and
        // not from opened data.
        EXPECT_FALSE(cds->Active());
        ASSERT_EQ(cds->FieldCount(), 8);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(cds->Fields(i)->FieldName(), names[i]);
        // Indexes 0, 2 and 3 are the text fields CDFILIAL, CDSERVFILI and NMSERVICO. Their size of
        // 20 is separate from the display width: CDSERVFILI shows 15 and NMSERVICO 40.
        for (int i : {0, 2, 3}) EXPECT_EQ(cds->Fields(i)->Size(), 20);
    }
    EXPECT_EQ(Rows()->FieldByName("CDSERVFILI")->DisplayWidth(), 15);
    EXPECT_EQ(Rows()->FieldByName("NMSERVICO")->DisplayWidth(), 40);
}

// What the tool, the tests and the fuzzing seeds make their rows of is the working set's own layout, read
// from the same definition: every field in the same order, name, kind, size, label and width.
TEST_P(CompositionTest, TheRowLayoutOutsideTheScreenIsTheWorkingSets) {
    TClientDataSet layout(nullptr);
    AddEfetivosFields(layout);
    TClientDataSet* screen = Rows();
    // The loop indexes both sets by the screen's count, so unequal counts must stop the test here.
    ASSERT_EQ(layout.FieldCount(), screen->FieldCount());
    for (int i = 0; i < screen->FieldCount(); ++i) {
        const TField* a = layout.Fields(i);
        const TField* b = screen->Fields(i);
        SCOPED_TRACE(b->FieldName());
        EXPECT_EQ(a->FieldName(), b->FieldName());
        EXPECT_EQ(a->DataType(), b->DataType());
        EXPECT_EQ(a->Size(), b->Size());
        EXPECT_EQ(a->DisplayLabel(), b->DisplayLabel());
        EXPECT_EQ(a->DisplayWidth(), b->DisplayWidth());
    }
    EXPECT_FALSE(layout.BeforeInsert) << "none of the screen's events";
    EXPECT_EQ(layout.Provider(), nullptr);
    // Creating the set with no provider shows that the field definitions alone are enough to hold
    // rows.
    layout.CreateDataSet();
    EXPECT_TRUE(layout.Active());
}

TEST_P(CompositionTest, TheQueriesCarryTheirStatementsLineByLine) {
    auto* dates = Get<TADOIBQuery>("qryDataEfe");
    const std::vector<std::pair<String, size_t>> dateLines = {{"SELECT  DISTINCT RET.DTRETIRADA", 31},
                                                              {" FROM RETIRADA RET", 18},
                                                              {"WHERE CDFILIAL       =  :P_CDFILIAL", 35},
                                                              {" ORDER BY RET.DTRETIRADA", 24},
                                                              {"", 0},
                                                              {" ", 1},
                                                              {" ", 1}};
    ASSERT_EQ(dates->SQL()->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ((*dates->SQL())[i], dateLines[i].first);
        EXPECT_EQ((*dates->SQL())[i].size(), dateLines[i].second);
    }
    // The service query's first condition names the branch column of RETIRADA: both tables carry it, and
    // both engines refuse the bare name as ambiguous. The line keeps its length.
    auto* services = Get<TADOIBQuery>("qryServ");
    // The join needs both branch and service code to match, so a withdrawal whose service is not
    // in SERVICO for that branch yields no row. The date is compared by equality, so a time of day
    // counts.
    const std::vector<std::pair<String, size_t>> serviceLines = {
        {"SELECT   RET.DTRETIRADA, RET.CDSERVFILI, SERV.NMSERVICO", 55},
        {" FROM RETIRADA RET, SERVICO SERV", 32},
        {"WHERE RET.CDFILIAL         =  :P_CDFILIAL", 41},
        {"  AND RET.CDFILIAL         = SERV.CDFILIAL", 42},
        {"  AND RET.CDSERVFILI    = SERV.CDSERVFILI", 41},
        {"  AND RET.DTRETIRADA = :P_DTRETIRADA", 36}};
    ASSERT_EQ(services->SQL()->Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ((*services->SQL())[i], serviceLines[i].first);
        EXPECT_EQ((*services->SQL())[i].size(), serviceLines[i].second);
    }
    // A string parameter keeps the leading zeros of a branch such as "001".
    EXPECT_EQ(dates->ParamByName("P_CDFILIAL").DataType(), ftString);
    EXPECT_EQ(services->ParamByName("P_DTRETIRADA").DataType(), ftDateTime);
    EXPECT_EQ(services->FieldByName("CDSERVFILI")->DisplayLabel(), "Código");
    EXPECT_FALSE(services->FieldByName("DTRETIRADA")->Visible());
    EXPECT_EQ(dates->FieldByName("DTRETIRADA")->DisplayLabel(), "Data");
    EXPECT_FALSE(dates->Active());
    EXPECT_FALSE(services->Active());
}

TEST_P(CompositionTest, TheMessageTable) {
    auto* messages = Get<TMessages>("msgPadrao");
    // Texts are compared exactly, accents and final stops included. Header tests await some of
    // them word for word, such as the one under DATA_INV, so rewording a message means changing
    // those tests too.
    const std::pair<const char*, const char*> lines[] = {
        {"Excl", "Confirma exclusão?"},          {"Servico", "Serviço"},
        {"data_inf", "Data deve ser informada"}, {"Serv_Inf", "Serviço deve ser informado."},
        {"Serv_NCad", "Serviço não cadastrado"}, {"DATA_INV", "Data informada não é um período válido"},
        {"Serv_JCad", "Serviço ja cadastrado"},  {"Nao_Dados", "Não há dados a serem inseridos"},
    };
    for (const auto& [key, text] : lines) EXPECT_EQ(messages->Msg(key), text) << key;
}

TEST_P(CompositionTest, TheEventsAreBoundToTheScreensHandlers) {
    // These checks show only that some handler is attached, not which one. The panel and the date
    // editor each have an exit handler, which is why leaving the date for the grid runs the date
    // query twice.
    EXPECT_TRUE(Get<TPanel>("panFiliServ")->OnExit);
    EXPECT_TRUE(Get<TBtnPesquisa>("btpPesqData")->OnBeforePesq);
    EXPECT_TRUE(Get<TBtnPesquisa>("btpPesqData")->OnAfterPesq);
    EXPECT_TRUE(DateEdit()->OnExit);
    EXPECT_TRUE(Grid()->OnColExit);
    EXPECT_TRUE(Grid()->OnEditButtonClick);
    EXPECT_TRUE(Grid()->OnKeyDown);
    EXPECT_TRUE(Grid()->OnKeyPress);
    EXPECT_TRUE(Rows()->BeforeInsert);
    EXPECT_TRUE(Rows()->BeforePost);
    EXPECT_TRUE(Rows()->AfterPost);
    EXPECT_FALSE(Get<TBtnPesquisa>("btnPesqFili")->OnBeforePesq);
    // The snapshot shares the working set's fields but not its insert handler, so inserting into
    // it does not run the screen's checks.
    EXPECT_FALSE(Get<TClientDataSet>("cdsAux")->BeforeInsert);
    EXPECT_EQ(Get<TDataSource>("dtsPadrao")->DataSet(), Rows());
    EXPECT_EQ(Get<TDataSource>("dtsServ")->DataSet(), Get<TADOIBQuery>("qryServ"));
}

EFV_ON_BOTH_ENGINES(CompositionTest);

}  // namespace
