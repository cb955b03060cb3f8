// The branch and date header: the branch shown, the date search, the date check and the weekday.
#include "tests/efv02600/ScreenFixture.h"

#include "host/sup/ADOIBQuery.h"
#include "host/sup/BtnPesquisa.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "host/sup/DateEditPlus.h"
#include "host/sup/Filial.h"

namespace {

class HeaderTest : public TScreenTest {
protected:
    TBtnPesquisa* DateSearch() const { return Get<TBtnPesquisa>("btpPesqData"); }
    TADOIBQuery* DateQuery() const { return Get<TADOIBQuery>("qryDataEfe"); }

    // Counts the runs of the date query from here on.
    int* CountDateQueryRuns() {
        auto counter = std::make_shared<int>(0);
        DateQuery()->AfterOpen = [counter](TDataSet*) { ++*counter; };
        FCounter = counter;
        return counter.get();
    }

private:
    std::shared_ptr<int> FCounter;
};

TEST_P(HeaderTest, ShowsTheHostBranchAndAnEmptyDate) {
    EXPECT_EQ(Get<TDBEdit>("medCdFilial")->Text(), "001");
    EXPECT_EQ(Get<TDBEdit>("edtNmFilial")->Text(), "Filial Centro");
    EXPECT_EQ(DateEdit()->Text(), "");
    EXPECT_EQ(Weekday()->Text(), "");
    EXPECT_FALSE(DateQuery()->Active());
    EXPECT_FALSE(Rows()->Active());
}

TEST_P(HeaderTest, APickFillsTheDateAndItsWeekday) {
    Dialogs.ExpectPick(1, "Data Efetivos");
    User.Click(DateSearch());
    ASSERT_NE(Dialogs.Last(), nullptr);
    const TPickList& list = Dialogs.Last()->List;
    ASSERT_GE(list.Rows.size(), 3u);
    // The branch's withdrawal dates, each once, earliest first.
    EXPECT_EQ(list.Rows[0][0], "01/01/2026");
    EXPECT_EQ(list.Rows[1][0], "05/01/2026");
    EXPECT_EQ(list.Rows[2][0], "08/01/2026");
    EXPECT_EQ(DateEdit()->Text(), "05/01/2026");
    EXPECT_EQ(Weekday()->Text(), "Segunda");
    // A pick neither checks nor loads.
    EXPECT_FALSE(Rows()->Active());
}

TEST_P(HeaderTest, ASearchEndedWithoutAPickLeavesDateAndWeekdayEmpty) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    EXPECT_EQ(Weekday()->Text(), "Quinta");
    Dialogs.ExpectPickCancel("Data Efetivos");
    User.Click(DateSearch());
    EXPECT_EQ(DateEdit()->Text(), "");
    EXPECT_EQ(Weekday()->Text(), "");

    Dialogs.ExpectError("Data deve ser informada");
    User.Focus(DateEdit());
    EXPECT_FALSE(LeaveForGrid());
    EXPECT_EQ(TUserDriver::Focused(), DateEdit());
}

TEST_P(HeaderTest, ATypedWithdrawalDateIsAcceptedAndItsWeekdayShown) {
    EXPECT_TRUE(EnterDate("5/1/2026"));
    EXPECT_EQ(Weekday()->Text(), "Segunda");
    EXPECT_EQ(TUserDriver::Focused(), Grid());
    EXPECT_TRUE(DateQuery()->Active());
    EXPECT_EQ(DateQuery()->FieldByName("DTRETIRADA")->AsDateTime(), Day(2026, 1, 5));
}

TEST_P(HeaderTest, AWellFormedDateThatIsNoWithdrawalDateIsRefused) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    ASSERT_EQ(Weekday()->Text(), "Quinta");

    Dialogs.ExpectError("Data informada não é um período válido");
    EXPECT_FALSE(EnterDate("02/01/2026"));
    EXPECT_EQ(TUserDriver::Focused(), DateEdit());
    EXPECT_EQ(DateEdit()->Text(), "02/01/2026");
    EXPECT_EQ(Weekday()->Text(), "Quinta");  // the weekday keeps its last value
}

TEST_P(HeaderTest, TextThatIsNoDateStopsTheCheckBeforeTheQuery) {
    int* runs = CountDateQueryRuns();
    for (const char* text : {"31/02/2026", "abc", "12/13/2026"}) {
        SCOPED_TRACE(text);
        Dialogs.ExpectError("Data inválida");
        EXPECT_FALSE(EnterDate(text));
        EXPECT_EQ(TUserDriver::Focused(), DateEdit());
    }
    EXPECT_EQ(*runs, 0);
}

TEST_P(HeaderTest, LeavingTheDateEditorForTheGridRunsTheDateQueryTwice) {
    TypeDate("08/01/2026");
    int* runs = CountDateQueryRuns();
    ASSERT_TRUE(LeaveForGrid());
    EXPECT_EQ(*runs, 2);  // the editor's exit, then the header panel's
}

TEST_P(HeaderTest, EveryKeyInTheGridChecksTheDateAgain) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    int* runs = CountDateQueryRuns();
    User.Key(VK_F9);  // a key without a character: the key-down handler alone
    EXPECT_EQ(*runs, 1);
    User.Char(U'1');  // a character: key down and key press
    EXPECT_EQ(*runs, 3);
}

TEST_P(HeaderTest, TheSearchUsesTheHeadersBranchAndTheCheckTheBranchOfTheMoment) {
    SetFilialContext("003", "Filial Sul");  // the host changes branch while the screen is open
    Dialogs.ExpectPick(0, "Data Efetivos");
    User.Click(DateSearch());
    EXPECT_EQ(DateEdit()->Text(), "01/01/2026");  // a date of 001, the header's branch

    // Branch 003 has no withdrawal on that day (nor on any other).
    Dialogs.ExpectError("Data informada não é um período válido");
    User.Focus(DateEdit());
    EXPECT_FALSE(LeaveForGrid());
}

class HeaderOfABranchWithoutWithdrawals : public HeaderTest {
protected:
    void BeforeOpen() override { SetFilialContext("003", "Filial Sul"); }
};

TEST_P(HeaderOfABranchWithoutWithdrawals, TheSearchSaysThereIsNoDate) {
    EXPECT_EQ(Get<TDBEdit>("medCdFilial")->Text(), "003");
    Dialogs.ExpectError("Não há data cadastrada");
    User.Click(DateSearch());
    EXPECT_EQ(DateEdit()->Text(), "");
    EXPECT_EQ(Weekday()->Text(), "");
}

EFV_ON_BOTH_ENGINES(HeaderTest);
EFV_ON_BOTH_ENGINES(HeaderOfABranchWithoutWithdrawals);

// A withdrawal with a time of day is not the midnight of its day: the check compares date-times exactly.
// Only on SQLite, whose database belongs to this test alone.
class HeaderExactDates : public HeaderTest {};

TEST_P(HeaderExactDates, ADateIsFoundOnlyByExactEquality) {
    Exec(
        "INSERT INTO RETIRADA (CDFILIAL, CDSERVFILI, DTRETIRADA) VALUES ('001', '00001', "
        "'2026-01-02T10:30:00.000')");
    Dialogs.ExpectError("Data informada não é um período válido");
    EXPECT_FALSE(EnterDate("02/01/2026"));
}

INSTANTIATE_TEST_SUITE_P(Engines, HeaderExactDates, ::testing::Values(TTestEngine::Sqlite),
                         [](const auto& info) { return String(TestEngineName(info.param)); });

}  // namespace
