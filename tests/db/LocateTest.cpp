// Locate: a table of searches (one and several fields, letter case, partial keys, dates compared
// exactly, keys converted to the field's kind, rows hidden by the filter), and what it does to the
// current row.
#include "tests/db/DBFixtures.h"

namespace {

// Runs searches against one small in-memory table and checks both the answer and the row the
// dataset ends on. Fill builds five rows and stops on the last, so a search that fails must leave
// RecNo at 5 when no filter is on. The table-driven suite and the error suite share this data
// through inheritance, and GoogleTest builds a new fixture object for each test, so no case sees
// another's filter or edits. Expected row numbers follow the order of the Row calls, so inserting
// or reordering rows means renumbering the cases.
class LocateFixture {
protected:
    // The cases with text keys depend on these formats: "06/03/2024" must read as 6 March and
    // "2,5" as 2.5.
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TEfetivos E;
    const TDateTime D5 = EncodeDate(2024, 3, 5);
    const TDateTime D6 = EncodeDate(2024, 3, 6);
    void Fill() {
        E.Cds->CreateDataSet();
        E.Row("01", D5, "00001", "Limpeza", 1);
        E.Row("01", D6, "00001", "Limpeza", 2.5);
        E.Row("02", D5, "00002", "AÇÃO social", 3);
        // Noon on D5: a search for plain D5 must miss this row, while D5 + 0.5 must find it. Its
        // quantity of -1 is what the null-key case expects to match.
        E.Row("01", TDateTime(D5.Value + 0.5), "00003", "Meio-dia", -1);
        E.Row("ab", D6, "00004", "limpeza fina", 4);
        E.Cds->Last();
    }
};

struct TLocateCase {
    const char* Name;
    String Fields;
    // One plain value for a single field, or an array with one value per name in Fields, in the
    // same order.
    Variant Values;
    TLocateOptions Options;
    String Filter;  // applied (and switched on) first when not empty
    int ExpectedRow;  // RecNo of the found row among the rows in view; 0: not found
};

class LocateCases : public LocateFixture, public ::testing::TestWithParam<TLocateCase> {
protected:
    void SetUp() override { Fill(); }
};

TEST_P(LocateCases, FindTheFirstMatchingRowInView) {
    const TLocateCase& c = GetParam();
    if (!c.Filter.empty()) {
        E.Cds->SetFilter(c.Filter);
        E.Cds->SetFiltered(true);
        // Moves to the last row in view, so that the starting position is counted under the
        // filter: with CDFILIAL = '01' three rows remain and RecNo is 3.
        E.Cds->Last();
    }
    const int before = E.Cds->RecNo();
    const bool found = E.Cds->Locate(c.Fields, c.Values, c.Options);
    EXPECT_EQ(found, c.ExpectedRow != 0);
    // A miss must keep the starting row. A hit is numbered among the visible rows, so the fourth
    // row filled is expected at 3 under the '01' filter.
    EXPECT_EQ(E.Cds->RecNo(), found ? c.ExpectedRow : before);
}

// The suite's values are built outside the fixture, where its members of the same names can't be
// reached; keep both pairs equal.
const TDateTime D5 = EncodeDate(2024, 3, 5);
const TDateTime D6 = EncodeDate(2024, 3, 6);

// The Name of each case becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocateCases,
    ::testing::Values(
        TLocateCase{"OneField", "CDSERVFILI", Variant("00002"), {}, "", 3},
        TLocateCase{"FirstOfSeveral", "CDSERVFILI", Variant("00001"), {}, "", 1},
        TLocateCase{"FieldNameWithoutCase", "cdservfili", Variant("00003"), {}, "", 4},
        TLocateCase{"OneElementArray", "CDFILIAL", VarArrayOf({Variant("02")}), {}, "", 3},
        TLocateCase{"WholeValueOnly", "CDSERVFILI", Variant("0000"), {}, "", 0},
        TLocateCase{"CaseCounts", "NMSERVICO", Variant("limpeza"), {}, "", 0},
        TLocateCase{"CaseInsensitive", "NMSERVICO", Variant("limpeza"), {loCaseInsensitive}, "", 1},
        TLocateCase{"CaseInsensitiveAccents", "NMSERVICO", Variant("ação SOCIAL"), {loCaseInsensitive}, "", 3},
        TLocateCase{"ScreenAfterPost", "CDFILIAL", VarArrayOf({Variant("AB")}), {loCaseInsensitive}, "", 5},
        TLocateCase{"Partial", "NMSERVICO", Variant("Lim"), {loPartialKey}, "", 1},
        TLocateCase{"PartialCaseCounts", "NMSERVICO", Variant("limpeza f"), {loPartialKey}, "", 5},
        TLocateCase{"PartialWithoutCase", "NMSERVICO", Variant("AÇÃO"), {loPartialKey, loCaseInsensitive}, "", 3},
        TLocateCase{"TwoFields", "CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant("00001"), Variant(D6)}), {}, "", 2},
        TLocateCase{"TwoFieldsBlanksAroundNames",
                    " CDSERVFILI ; DTEFETPLAN ",
                    VarArrayOf({Variant("00001"), Variant(D5)}),
                    {},
                    "",
                    1},
        TLocateCase{
            "TwoFieldsNoMatch", "CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant("00002"), Variant(D6)}), {}, "", 0},
        TLocateCase{"DateIsExact", "CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant("00003"), Variant(D5)}), {}, "", 0},
        TLocateCase{"DateWithTimeExact", "DTEFETPLAN", Variant(TDateTime(D5.Value + 0.5)), {}, "", 4},
        TLocateCase{"DateFromText", "DTEFETPLAN", Variant("06/03/2024"), {}, "", 2},
        TLocateCase{"FloatFromText", "QTCLIEEFET", Variant("2,5"), {}, "", 2},
        TLocateCase{"FloatFromInteger", "QTCLIEEFET", Variant(3), {}, "", 3},
        TLocateCase{"NullKeyFindsNoValue", "QTCLIEEFET", Variant::Null(), {}, "", 4},
        TLocateCase{"HiddenByFilter", "CDSERVFILI", Variant("00002"), {}, "CDFILIAL = '01'", 0},
        TLocateCase{"AmongRowsInView",
                    "CDSERVFILI;DTEFETPLAN",
                    VarArrayOf({Variant("00001"), Variant(D6)}),
                    {},
                    "CDFILIAL = '01'",
                    2},
        TLocateCase{"FilteredPositions", "CDSERVFILI", Variant("00003"), {}, "CDFILIAL = '01'", 3}),
    [](const auto& info) { return String(info.param.Name); });

class LocateErrors : public LocateFixture, public ::testing::Test {
protected:
    void SetUp() override { Fill(); }
};

TEST_F(LocateErrors, UnknownFieldsWrongCountsAndUnconvertibleKeysRaise) {
    EXPECT_THROW(E.Cds->Locate("XPTO", Variant("1"), {}), EDatabaseError);
    EXPECT_THROW(E.Cds->Locate("CDSERVFILI;DTEFETPLAN", Variant("00001"), {}), EDatabaseError);
    EXPECT_THROW(E.Cds->Locate("CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant("00001")}), {}), EDatabaseError);
    // Too many values are refused as well as too few, though a one-element array for one field is
    // accepted.
    EXPECT_THROW(E.Cds->Locate("CDSERVFILI", VarArrayOf({Variant("00001"), Variant("x")}), {}), EDatabaseError);
    EXPECT_THROW(E.Cds->Locate("QTCLIEEFET", Variant("abc"), {}), EConvertError);
    EXPECT_EQ(E.Cds->RecNo(), 5) << "a refused search does not move";
}

TEST_F(LocateErrors, APendingEditIsPostedFirst) {
    E.Cds->Edit();
    E.F("NMSERVICO")->SetAsString("Novo nome");
    // No filled row has this name, so only the edited row can match.
    EXPECT_TRUE(E.Cds->Locate("NMSERVICO", Variant("Novo nome"), {}));
    EXPECT_EQ(E.Cds->State(), dsBrowse);
    EXPECT_EQ(E.Cds->RecNo(), 5);
}

}  // namespace
