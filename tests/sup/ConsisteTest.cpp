// Consiste: the width rule of Ajusta, empty texts, weekday names, the error-and-abort and the column index.
#include "host/sup/Consiste.h"

#include "vcl/db/DBGrids.h"
#include "vcl/controls/Forms.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

// Feeds literal inputs to Consiste's helpers and compares what comes back. Two suites are
// table-driven: each row is a struct of literals, and a lambda turns its Name into the test's
// name. Weekdays and grid columns have plain tests that build their own values. The message tests
// share a fixture with scripted dialogs and keep a fixed order: expect the message, make the call,
// then verify that it was shown.
struct TAjustaCase {
    const char* Name;
    const char* Code;
    // Digit codes shorter than this get zeros in front; a longer one is not cut, and 0 turns the
    // padding off.
    int Width;
    const char* Expected;
};

class AjustaTest : public ::testing::TestWithParam<TAjustaCase> {};

TEST_P(AjustaTest, BringsTheCodeToItsStoredForm) {
    const TAjustaCase& c = GetParam();
    EXPECT_EQ(Consiste::Ajusta(c.Code, c.Width), c.Expected);
}

// Trimming comes before the digit check: "  12 " becomes "12", then "00012". A blank text stays
// empty instead of turning into "00000".
INSTANTIATE_TEST_SUITE_P(Cases, AjustaTest,
                         ::testing::Values(TAjustaCase{"ShortDigitsPadded", "3", 5, "00003"},
                                           TAjustaCase{"AlreadyAtWidth", "00003", 5, "00003"},
                                           TAjustaCase{"BlanksTrimmedThenPadded", "  12 ", 5, "00012"},
                                           TAjustaCase{"LongerCodeKeptWhole", "1234567", 5, "1234567"},
                                           TAjustaCase{"LettersOnlyTrimmed", " ab ", 5, "ab"},
                                           TAjustaCase{"LetterCaseKept", "aB1", 5, "aB1"},
                                           TAjustaCase{"InnerBlankIsNoDigitCode", "1 2", 5, "1 2"},
                                           TAjustaCase{"SignIsNoDigitCode", "-3", 5, "-3"},
                                           TAjustaCase{"EmptyStaysEmpty", "", 5, ""},
                                           TAjustaCase{"BlankBecomesEmpty", "   ", 5, ""},
                                           TAjustaCase{"ZeroWidthOnlyTrims", " 7 ", 0, "7"},
                                           TAjustaCase{"QuoteIsKept", "1'", 5, "1'"}),
                         [](const auto& info) { return String(info.param.Name); });

struct TEmptyCase {
    const char* Name;
    const char* Text;
    bool Empty;
};

class EmptyStringTest : public ::testing::TestWithParam<TEmptyCase> {};

TEST_P(EmptyStringTest, TellsWhetherTheTextHoldsAValue) {
    EXPECT_EQ(Consiste::EmptyString(GetParam().Text), GetParam().Empty);
}

// A date mask counts as empty while only its slashes are there; one filled part, as in "05/  /
// ", makes it a value.
INSTANTIATE_TEST_SUITE_P(Cases, EmptyStringTest,
                         ::testing::Values(TEmptyCase{"Empty", "", true}, TEmptyCase{"Blanks", "   ", true},
                                           TEmptyCase{"TabAndNewline", "\t\n", true},
                                           TEmptyCase{"EmptyDateMask", "  /  /    ", true},
                                           TEmptyCase{"Code", "00001", false}, TEmptyCase{"Zero", "0", false},
                                           TEmptyCase{"BlankAroundValue", " a ", false},
                                           TEmptyCase{"PartialDate", "05/  /    ", false}),
                         [](const auto& info) { return String(info.param.Name); });

TEST(NomeSemanaTest, NamesEveryWeekdayFromSunday) {
    // 2026-01-04 is a Sunday.
    const char* expected[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
    // The days run from 4 to 10 January, so i = 6 is the Saturday; the streamed i tells which day
    // failed.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Consiste::NomeSemana(EncodeDate(2026, 1, 4 + i)), expected[i]) << i;
}

TEST(NomeSemanaTest, TimeOfDayAndOldDatesKeepTheirDay) {
    // 0.99 is about 23:45, so rounding to the nearest day would wrongly give "Terça".
    EXPECT_EQ(Consiste::NomeSemana(TDateTime(EncodeDate(2026, 1, 5).Value + 0.99)), "Segunda");
    EXPECT_EQ(Consiste::NomeSemana(TDateTime(0)), "Sábado");  // 1899-12-30
    // In C++ -1 % 7 is -1, so a plain remainder would not do as an index for days before zero.
    EXPECT_EQ(Consiste::NomeSemana(TDateTime(-1)), "Sexta");  // 1899-12-29
    // The fraction has to be dropped toward zero: rounding down would give day -1, "Sexta".
    EXPECT_EQ(Consiste::NomeSemana(TDateTime(-0.5)), "Sábado");  // still 1899-12-30, at noon
}

class MensErroTest : public ::testing::Test {
protected:
    TScriptedDialogs FDialogs;  // installed while it lives
};

TEST_F(MensErroTest, ShowsTheMessageThenAbortsSilently) {
    FDialogs.ExpectError("Serviço não cadastrado");
    EXPECT_THROW(Consiste::MensErro("Serviço não cadastrado", true), EAbort);
    // The EAbort check alone would pass even if no message had appeared.
    FDialogs.VerifyAllShown();
}

TEST_F(MensErroTest, WithoutAbortOnlyShows) {
    FDialogs.ExpectError("Aviso");
    EXPECT_NO_THROW(Consiste::MensErro("Aviso", false));
    FDialogs.VerifyAllShown();
}

TEST(IndiceColTest, FindsTheColumnBoundToTheField) {
    TDBGrid grid(nullptr);
    // Columns take positions 0, 1 and 2 in the order added, which the results below rely on.
    for (const char* name : {"CDSERVFILI", "NMSERVICO", "QTCLIEEFET"}) grid.Columns()->Add()->SetFieldName(name);
    EXPECT_EQ(Consiste::IndiceCol(&grid, "CDSERVFILI"), 0);
    EXPECT_EQ(Consiste::IndiceCol(&grid, "QTCLIEEFET"), 2);
    EXPECT_EQ(Consiste::IndiceCol(&grid, "nmservico"), 1);  // field names ignore letter case
    // 0 is a valid position, so -1 reports both an unbound field and a null grid.
    EXPECT_EQ(Consiste::IndiceCol(&grid, "QTTOTEFET"), -1);
    EXPECT_EQ(Consiste::IndiceCol(nullptr, "CDSERVFILI"), -1);
}

}  // namespace
