// The date editor and the search button on a form, driven as a user would.
#include "host/sup/ADOIBQuery.h"
#include "host/sup/BtnPesquisa.h"
#include "host/sup/DateEditPlus.h"
#include "vcl/controls/Forms.h"
#include "tests/sup/SupDb.h"

#include "tests/support/ScriptedDialogs.h"
#include "tests/support/UserDriver.h"

#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

namespace {

// A form with the date editor, another edit box and the search button, in the Brazilian date format.
class ControlsTest : public ::testing::Test {
protected:
    // FSavedFormat copies the process-wide format settings in the initialiser list, before
    // InitFormatSettings overwrites them, so the destructor can put the old ones back. The
    // controls take FForm as owner, and so do the components that derived fixtures add, so
    // deleting the form is the only clean-up needed.
    ControlsTest() : FSavedFormat(FormatSettings()) {
        InitFormatSettings("pt_BR");
        InitApplication();
        FForm = new TForm(Application);
        FForm->SetBounds(0, 0, 400, 200);
        FDate = new TDateEditPlus(FForm);
        FDate->SetName("dbdData");
        FDate->SetParent(FForm);
        FDate->SetBounds(51, 37, 100, 21);
        FOther = new TEdit(FForm);
        FOther->SetName("edtOutro");
        FOther->SetParent(FForm);
        FOther->SetBounds(51, 70, 100, 21);
        FButton = new TBtnPesquisa(FForm);
        FButton->SetName("btpPesqData");
        FButton->SetParent(FForm);
        FButton->SetBounds(162, 37, 21, 21);
        FForm->Show();
        // The focus starts on the other edit box, so a later check can tell whether the code under
        // test moved it: CheckValidDate must pull it to the date editor on bad text, while good
        // text and a click on the search button must leave it here.
        FOther->SetFocus();
    }
    ~ControlsTest() override {
        // This body runs before the members are destroyed, so FDialogs and FUser still exist while
        // the form and its controls go down.
        delete FForm;
        FormatSettings() = FSavedFormat;
    }

    TFormatSettings FSavedFormat;
    TScriptedDialogs FDialogs;
    TUserDriver FUser;
    TForm* FForm = nullptr;
    TDateEditPlus* FDate = nullptr;
    TEdit* FOther = nullptr;
    TBtnPesquisa* FButton = nullptr;
};

// ---- the date editor -----------------------------------------------------------------------------------

class CheckValidDateBadTest : public ControlsTest, public ::testing::WithParamInterface<const char*> {};

// The scripted error is registered first because CheckValidDate shows its message during the call.
// EAbort is the VCL's silent exception: it unwinds the caller without a second message, so the one
// scripted dialog is the whole report.
TEST_P(CheckValidDateBadTest, TakesTheFocusShowsTheMessageAndStopsTheCaller) {
    FDate->SetText(GetParam());
    FDialogs.ExpectError("Data inválida");
    EXPECT_THROW(FDate->CheckValidDate(), EAbort);
    EXPECT_TRUE(FDate->Focused());
    EXPECT_EQ(FDate->Text(), GetParam());  // the user's text stays
    FDialogs.VerifyAllConsumed();
}

// The texts fail for different reasons: days that the month lacks (29/02/2025 is no leap day), a
// letter after a full date, a wrong separator, a missing year, a half-filled mask. 05/13/2026
// shows that the order is fixed as day, month, year: it is refused for its month 13, not reread as
// 13 May.
INSTANTIATE_TEST_SUITE_P(Texts, CheckValidDateBadTest,
                         ::testing::Values("31/02/2026", "32/01/2026", "05/13/2026", "ab/cd/efgh", "05/01/2026x",
                                           "05-01-2026", "05/01", "  /01/2026", "29/02/2025", "0/0/0"),
                         [](const auto& info) { return CaseName(info.index, info.param); });

class CheckValidDateGoodTest : public ControlsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CheckValidDateGoodTest, ReturnsWithoutAWord) {
    FDate->SetText(GetParam());
    EXPECT_NO_THROW(FDate->CheckValidDate());
    EXPECT_TRUE(FOther->Focused());
    EXPECT_TRUE(FDialogs.Shown().empty());
}

// A mask with nothing filled in counts as "no date" and passes, unlike the half-filled one among
// the bad texts. One-digit days and months, a two-digit year and blanks around the date are
// accepted too.
INSTANTIATE_TEST_SUITE_P(Texts, CheckValidDateGoodTest,
                         ::testing::Values("05/01/2026", "5/1/2026", " 05/01/2026 ", "05/01/26", "29/02/2024", "",
                                           "  /  /    "),
                         [](const auto& info) { return CaseName(info.index, info.param); });

// Expected is a TDateTime value, the count of days since 30/12/1899, so 5 January 2026 is 46027
// and a result without a date is 0.
struct TGetDateCase {
    const char* Text;
    double Expected;
};

class GetDateTest : public ControlsTest, public ::testing::WithParamInterface<TGetDateCase> {};

// GetDate doesn't raise on bad text: 31/02/2026 gives 0 just as an unfilled mask does. A caller
// that must tell the two apart needs CheckValidDate, which stops on the first and lets the second
// pass.
TEST_P(GetDateTest, IsTheDayOfTheTextOrZero) {
    FDate->SetText(GetParam().Text);
    EXPECT_EQ(FDate->GetDate().Value, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, GetDateTest,
                         ::testing::Values(TGetDateCase{"05/01/2026", 46027}, TGetDateCase{"5/1/26", 46027},
                                           TGetDateCase{"", 0}, TGetDateCase{"  /  /    ", 0},
                                           TGetDateCase{"31/02/2026", 0}, TGetDateCase{"amanhã", 0}),
                         [](const auto& info) { return CaseName(info.index, info.param.Text); });

TEST_F(ControlsTest, SetDateWritesTheDayAndDropsTheTimeUnlessSaveTime) {
    // Day 46027 plus half a day is 46027.5. The default editor must give back 46027, and one with
    // SaveTime must give back 46027.5 although its text has no room for the time.
    const TDateTime noon(EncodeDate(2026, 1, 5).Value + 0.5);
    FDate->SetDate(noon);
    EXPECT_EQ(FDate->Text(), "05/01/2026");
    EXPECT_EQ(FDate->GetDate(), EncodeDate(2026, 1, 5));

    FDate->SetSaveTime(true);
    FDate->SetDate(noon);
    EXPECT_EQ(FDate->GetDate(), noon);  // kept while the text shows that day
    // Typing another day discards the held half day: the result is 46028, not 46028.5.
    FDate->SetText("06/01/2026");
    EXPECT_EQ(FDate->GetDate(), EncodeDate(2026, 1, 6));
}

// A pick from the calendar goes through the same path as typing: it rewrites the text, fires
// OnChange once if the text differs, and is ignored while the editor is disabled.
TEST_F(ControlsTest, CalendarPickIsTypedText) {
    int changes = 0;
    FDate->OnChange = [&](TObject*) { ++changes; };
    FDate->UserPickDate(EncodeDate(2026, 3, 9));
    EXPECT_EQ(FDate->Text(), "09/03/2026");
    EXPECT_EQ(FDate->GetDate(), EncodeDate(2026, 3, 9));
    EXPECT_EQ(changes, 1);
    FDate->UserPickDate(EncodeDate(2026, 3, 9));  // the same text: no change
    EXPECT_EQ(changes, 1);

    FDate->SetEnabled(false);
    FDate->UserPickDate(EncodeDate(2026, 3, 10));  // a disabled editor takes no input
    EXPECT_EQ(FDate->Text(), "09/03/2026");
    EXPECT_EQ(changes, 1);
}

// The valid-date colour needs a real date in the text; otherwise the font's own colour is used.
// The two colours are set apart first so that the checks can tell which one was taken.
TEST_F(ControlsTest, TextColourTellsAValidDate) {
    FDate->SetValidDateColor(clBlue);
    FDate->Font()->SetColor(clWindowText);
    FDate->SetText("05/01/2026");
    EXPECT_EQ(FDate->TextColor(), clBlue);
    FDate->SetText("31/02/2026");
    EXPECT_EQ(FDate->TextColor(), clWindowText);
    FDate->SetText("");
    EXPECT_EQ(FDate->TextColor(), clWindowText);
}

TEST_F(ControlsTest, WeekdayNamesComeFromNomeSemana) {
    EXPECT_EQ(FDate->DayName(EncodeDate(2026, 1, 4)), "Domingo");
    // The lines run from Sunday to Saturday. Monday 5 January 2026 takes the second line, "Seg",
    // and Saturday 10 January the seventh, "Sáb". Before the lines are set, the Portuguese names
    // serve as defaults.
    FDate->NomeSemana()->SetLines({"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"});
    EXPECT_EQ(FDate->DayName(EncodeDate(2026, 1, 5)), "Seg");
    EXPECT_EQ(FDate->DayName(EncodeDate(2026, 1, 10)), "Sáb");
}

// ---- the search button -----------------------------------------------------------------------------------

class BtnPesquisaTest : public ControlsTest {
protected:
    // Builds the chain that a search walks: button, data source, query, connection. The SQL is set
    // before ParamByName because the parameters come from parsing the text. The three handlers
    // write to FLog, so a test can compare the order of the steps with one vector.
    void SetUp() override {
        FConnection = new TADOConnection(FForm);
        ASSERT_TRUE(ConfigureTestConnection(*FConnection, TTestEngine::Sqlite));
        FQuery = new TADOIBQuery(FForm);
        FQuery->SetName("qryDataEfe");
        FQuery->SetADOConnection(FConnection);
        FQuery->SQL()->SetLines({"SELECT DISTINCT RET.DTRETIRADA FROM RETIRADA RET", "WHERE CDFILIAL = :P_CDFILIAL",
                                 "ORDER BY RET.DTRETIRADA"});
        FQuery->ParamByName("P_CDFILIAL").SetDataType(ftString);
        // A field attached to the query before it opens; its display label "Data" is what the pick
        // list shows as the column heading.
        auto* field = new TADOIBDateTimeField(FForm);
        field->SetFieldName("DTRETIRADA");
        field->SetDisplayLabel("Data");
        field->SetDataSet(FQuery);
        FSource = new TDataSource(FForm);
        FSource->SetDataSet(FQuery);

        FButton->SetDataSource(FSource);
        FButton->SetTitle("Data Efetivos");
        FButton->SetFieldCodigo("DTRETIRADA");
        FButton->SetAssociate(FDate);
        FButton->SetEmptyError("Não há data cadastrada");
        // Stands in for a screen's handler: it closes the query, which an earlier search may have
        // left open, and binds the branch held in FBranch at the time of the click. It leaves the
        // flag alone, so the search goes on. The dialog count taken here is the baseline for the
        // next two handlers.
        FButton->OnBeforePesq = [this](TObject* sender, bool&) {
            FLog.push_back("before");
            FShownAtBefore = FDialogs.Shown().size();
            EXPECT_EQ(sender, FButton);
            FQuery->Close();
            FQuery->ParamByName("P_CDFILIAL").SetAsString(FBranch);
        };
        FQuery->AfterOpen = [this](TDataSet*) {
            FLog.push_back("open");
            EXPECT_EQ(FDialogs.Shown().size(), FShownAtBefore) << "the list came before the dataset opened";
        };
        // Exactly one dialog more than the baseline means that the list was shown and answered
        // before this ran. FPicked is read from the query's current row, so it also shows that the
        // pick moved the dataset.
        FButton->OnAfterPesq = [this](TObject* sender) {
            FLog.push_back("after");
            EXPECT_EQ(sender, FButton);
            EXPECT_EQ(FDialogs.Shown().size(), FShownAtBefore + 1) << "the after-search ran without a list";
            FPicked = FQuery->FieldByName("DTRETIRADA")->AsDateTime();
        };
    }

    TADOConnection* FConnection = nullptr;
    TADOIBQuery* FQuery = nullptr;
    TDataSource* FSource = nullptr;
    // Read again at each search by the before-search handler, so changing it between two clicks
    // sends the next search to another branch.
    String FBranch = "001";
    std::vector<String> FLog;
    size_t FShownAtBefore = 0;
    TDateTime FPicked;
};

// Pick indexes count from 0, so 2 is the third row: the dates of branch 001 start with 1, 5 and 8
// January.
TEST_F(BtnPesquisaTest, RunsBeforeOpensListsAndOnlyAfterAPickRunsAfter) {
    FDialogs.ExpectPick(2, "Data Efetivos");
    FUser.Click(FButton);
    EXPECT_EQ(FLog, (std::vector<String>{"before", "open", "after"}));
    EXPECT_EQ(FPicked, EncodeDate(2026, 1, 8));  // the third date of branch 001
    const TPickList& list = FDialogs.Last()->List;
    EXPECT_EQ(list.Columns, (std::vector<String>{"Data"}));
    EXPECT_EQ(list.Rows.size(), 105u);
    EXPECT_EQ(list.Rows[0], (std::vector<String>{"01/01/2026"}));
    EXPECT_TRUE(FOther->Focused());  // a search button takes no focus
    FDialogs.VerifyAllConsumed();
}

// The query has been opened by the time the user cancels; only the after-search step is skipped,
// so code that uses the picked row doesn't run.
TEST_F(BtnPesquisaTest, CancelledListRunsNoAfterSearch) {
    FDialogs.ExpectPickCancel("Data Efetivos");
    FUser.Click(FButton);
    EXPECT_EQ(FLog, (std::vector<String>{"before", "open"}));
}

// The query still opens, since only its result tells that there are no rows. The message then
// takes the place of the list, which leaves one dialog in total and no after-search.
TEST_F(BtnPesquisaTest, NoRowsShowsTheEmptyListMessageInstead) {
    FBranch = "003";  // a branch without withdrawals
    FDialogs.ExpectError("Não há data cadastrada");
    FUser.Click(FButton);
    EXPECT_EQ(FLog, (std::vector<String>{"before", "open"}));
    EXPECT_EQ(FDialogs.Shown().size(), 1u);

    FButton->SetEmptyError("");
    FLog.clear();
    FDialogs.ExpectError("Nenhum registro encontrado");
    FUser.Click(FButton);
    FDialogs.VerifyAllConsumed();
}

TEST_F(BtnPesquisaTest, OpensTheDatasetAfreshEachTime) {
    FDialogs.ExpectPick(0);
    FUser.Click(FButton);
    EXPECT_EQ(FPicked, EncodeDate(2026, 1, 1));
    FBranch = "002";
    FQuery->ParamByName("P_CDFILIAL").SetAsString("002");
    FDialogs.ExpectPick(0);
    FUser.Click(FButton);  // open already and left open by the first search: closed and run again
    // The second "open" is the proof: AfterOpen fires only when the dataset really opens, so a
    // search that reused the open rows would leave it out of the log.
    EXPECT_EQ(FLog, (std::vector<String>{"before", "open", "after", "before", "open", "after"}));
}

TEST_F(BtnPesquisaTest, FalseFlagCancelsTheSearch) {
    // Assigning replaces the handler from SetUp, so the query isn't closed or bound here. With the
    // flag false the button stops before opening, which leaves the query inactive.
    FButton->OnBeforePesq = [this](TObject*, bool& flag) {
        FLog.push_back("before");
        flag = false;
    };
    FUser.Click(FButton);
    EXPECT_EQ(FLog, (std::vector<String>{"before"}));
    EXPECT_FALSE(FQuery->Active());
    EXPECT_TRUE(FDialogs.Shown().empty());
}

TEST_F(BtnPesquisaTest, DisabledOrUnboundButtonDoesNothing) {
    FButton->SetEnabled(false);
    // Click is called on the button itself rather than through the user driver, so the button's
    // own code has to refuse while disabled.
    FButton->Click();
    EXPECT_TRUE(FLog.empty());

    FButton->SetEnabled(true);
    // Without a data source the before-search handler still runs, since it comes first; the search
    // then ends with no dialog and no error.
    FButton->SetDataSource(nullptr);
    FUser.Click(FButton);
    EXPECT_EQ(FLog, (std::vector<String>{"before"}));
    EXPECT_TRUE(FDialogs.Shown().empty());
}

TEST_F(BtnPesquisaTest, ADatabaseErrorReachesTheUserAsItsMessage) {
    // The statement keeps :P_CDFILIAL because the before-search handler binds it, and ParamByName
    // raises for a name that the text lacks. The missing table is then the only fault, and it
    // shows up on opening.
    FQuery->SQL()->SetLines({"SELECT DTRETIRADA FROM NAO_EXISTE WHERE CDFILIAL = :P_CDFILIAL"});
    FDialogs.ExpectErrorContaining("Erro ao abrir a consulta qryDataEfe");
    FUser.Click(FButton);
    EXPECT_EQ(FLog, (std::vector<String>{"before"}));
    FDialogs.VerifyAllConsumed();
}

}  // namespace
