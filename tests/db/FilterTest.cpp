// The filter: a table of expressions over a fixed set of rows (letter case, quotes, dates in two
// locales, AND/OR/NOT, IS NULL, partial texts), a table of texts that must be refused with where, and
// the rows in view kept right as rows come and go.
#include "tests/db/DBFixtures.h"

namespace {

// Seven rows: three branches, two days, a row with a time of day and one without date, name or counts.
class FilterFixture {
protected:
    TEfetivos E;
    // CDFILIAL, the date and the counts vary independently of each other, so a wrongly grouped
    // AND, OR or NOT shows up as a different list of services. The expected lists in every test
    // below depend on these values and on this order of insertion.
    void Fill() {
        TFormatScope formats("dd/mm/yyyy", '/', ',');
        E.Cds->CreateDataSet();
        const TDateTime d5 = EncodeDate(2024, 3, 5), d6 = EncodeDate(2024, 3, 6);
        // A last argument of -1 leaves QTDOAEFET without value, while 0 is stored as a count: the
        // IsNull case expects 00001 and 00004 but not 00003.
        E.Row("01", d5, "00001", "Limpeza", 1, 0, -1);
        E.Row("01", d5, "00002", "D'Ávila", 6, 1, 2);
        E.Row("01", d6, "00003", "Lavanderia", 2.5, 0, 0);
        E.Row("02", d5, "00004", "Limpeza", 10, 0, -1);
        E.Row("AB", d5, "00005", "ação", 3, 0, 1);
        // 13.5 / 24 of a day is 13:30, so this row equals '05/03/2024 13:30', comes after
        // '05/03/2024', and is left out when the filter asks for the bare date.
        E.Row("01", TDateTime(d5.Value + 13.5 / 24), "00006", "Tarde", 4, 0, 0);
        // Passed as plain values so that the date and the name can stay null. The two 0.0 counts
        // are real zeros: the row passes QTCLIEEFET < 2, yet fails QTCLIEEFET > QTFUNEFET because
        // 0 is not greater than 0.
        E.Cds->AppendRecordValues(
            {Variant("01"), Variant(), Variant("00007"), Variant(), Variant(0.0), Variant(0.0), Variant(), Variant()});
    }
    // Sets options and text while the filter is off, then switches it on, so the old text is not
    // evaluated under the new options in between. Options left out go back to the empty set, so
    // nothing carries over from an earlier call. A text that is refused raises its exception out
    // of here.
    String Apply(const String& filter, TFilterOptions options = {}) {
        E.Cds->SetFiltered(false);
        E.Cds->SetFilterOptions(options);
        E.Cds->SetFilter(filter);
        E.Cds->SetFiltered(true);
        return E.ServicesInView();
    }
};

enum TLocale { lcPtBr, lcEnUs, lcDe };

struct TFilterCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* Name;
    String Filter;
    TFilterOptions Options;
    TLocale Locale;
    // Codes in dataset order, joined by commas without blanks, and empty when no row is admitted.
    // The test also derives the expected row count from this text, so its punctuation matters.
    String Expected;  // services in view
};

// The rows come from one base and the parameter from the other, which lets the same rows serve the
// plain tests further down. Each case runs on a new object, so no case sees another's filter.
class FilterCases : public FilterFixture, public ::testing::TestWithParam<TFilterCase> {
protected:
    void SetUp() override { Fill(); }
};

TEST_P(FilterCases, AdmitTheExpectedRows) {
    const TFilterCase& c = GetParam();
    // Only the chosen scope is built, directly in this variable, and it lasts until the test ends.
    // The filter is therefore both read and evaluated under the case's own separators: '3/5/2024'
    // is 5 March under lcEnUs.
    const TFormatScope formats = c.Locale == lcPtBr ? TFormatScope("dd/mm/yyyy", '/', ',')
        : c.Locale == lcEnUs                        ? TFormatScope("m/d/yyyy", '/', '.')
                                                    : TFormatScope("dd.mm.yyyy", '.', ',');
    EXPECT_EQ(Apply(c.Filter, c.Options), c.Expected) << c.Filter;
    // One comma separates two codes, so "00001,00002" gives 1 + 1 = 2 rows. The empty text needs
    // its own branch, as the same sum would give 1.
    EXPECT_EQ(E.Cds->RecordCount(),
              c.Expected.empty() ? 0 : static_cast<int>(std::count(c.Expected.begin(), c.Expected.end(), ',')) + 1);
    // The total ignores the filter: hidden rows stay in the dataset.
    EXPECT_EQ(E.Cds->TotalRecordCount(), 7);
}

const String All = "00001,00002,00003,00004,00005,00006,00007";

// Some results need working out. A comparison with a null is false even for <>, so 00007, which
// has no name, is missing from NMSERVICO <> 'Limpeza'. By code point 'ação' sorts after 'M', as
// lower case follows upper case, and it enters the list only when case is ignored. 0.5e1 is 5,
// which leaves out the counts 6 and 10. NestedNots hides the '01' rows whose count is from 2 to 5,
// that is 00003 (2.5) and 00006 (4).
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterCases,
    ::testing::Values(
        TFilterCase{"Empty", "", {}, lcPtBr, All}, TFilterCase{"Blanks", "   ", {}, lcPtBr, All},
        TFilterCase{"Branch", "CDFILIAL = '01'", {}, lcPtBr, "00001,00002,00003,00006,00007"},
        TFilterCase{"ScreenFilterPtBr", "CDFILIAL   = '01' AND DTEFETPLAN = '05/03/2024'", {}, lcPtBr, "00001,00002"},
        TFilterCase{"ScreenFilterEnUs", "CDFILIAL   = '01' AND DTEFETPLAN = '3/5/2024'", {}, lcEnUs, "00001,00002"},
        TFilterCase{"DateDe", "DTEFETPLAN = '05.03.2024'", {}, lcDe, "00001,00002,00004,00005"},
        TFilterCase{"DateTwoDigitDayMonthEnUs", "DTEFETPLAN = '03/05/2024'", {}, lcEnUs, "00001,00002,00004,00005"},
        TFilterCase{"DateWithTime", "DTEFETPLAN = '05/03/2024 13:30'", {}, lcPtBr, "00006"},
        TFilterCase{"DateAfterMidnight", "DTEFETPLAN > '05/03/2024'", {}, lcPtBr, "00003,00006"},
        TFilterCase{"CaseCounts", "CDFILIAL = 'ab'", {}, lcPtBr, ""},
        TFilterCase{"CaseInsensitive", "CDFILIAL = 'ab'", {foCaseInsensitive}, lcPtBr, "00005"},
        TFilterCase{"AccentsCaseInsensitive", "NMSERVICO = 'AÇÃO'", {foCaseInsensitive}, lcPtBr, "00005"},
        TFilterCase{"AccentsCaseCounts", "NMSERVICO = 'AÇÃO'", {}, lcPtBr, ""},
        TFilterCase{"DoubledQuote", "NMSERVICO = 'D''Ávila'", {}, lcPtBr, "00002"},
        TFilterCase{"AndBindsTighterThanOr",
                    "CDFILIAL = '01' OR CDFILIAL = '02' AND QTCLIEEFET > 5",
                    {},
                    lcPtBr,
                    "00001,00002,00003,00004,00006,00007"},
        TFilterCase{
            "Parentheses", "(CDFILIAL = '01' OR CDFILIAL = '02') AND QTCLIEEFET > 5", {}, lcPtBr, "00002,00004"},
        TFilterCase{"Not", "NOT CDFILIAL = '01'", {}, lcPtBr, "00004,00005"},
        TFilterCase{"NotOfGroup", "NOT (CDFILIAL = '01' OR CDFILIAL = '02')", {}, lcPtBr, "00005"},
        TFilterCase{"IsNull", "QTDOAEFET IS NULL", {}, lcPtBr, "00001,00004,00007"},
        TFilterCase{"IsNotNull", "QTDOAEFET IS NOT NULL", {}, lcPtBr, "00002,00003,00005,00006"},
        TFilterCase{"DateIsNull", "DTEFETPLAN IS NULL", {}, lcPtBr, "00007"},
        TFilterCase{"ComparisonWithNoValueIsFalse", "NMSERVICO <> 'Limpeza'", {}, lcPtBr, "00002,00003,00005,00006"},
        TFilterCase{"NumberFromTextInLocale", "QTCLIEEFET >= '2,5'", {}, lcPtBr, "00002,00003,00004,00005,00006"},
        TFilterCase{"NumberLiteralWithPoint", "QTCLIEEFET >= 2.5", {}, lcPtBr, "00002,00003,00004,00005,00006"},
        TFilterCase{"NegativeAndExponent",
                    "QTCLIEEFET > -1 AND QTCLIEEFET < 0.5e1",
                    {},
                    lcPtBr,
                    "00001,00003,00005,00006,00007"},
        TFilterCase{"PartialText", "NMSERVICO = 'Lim*'", {}, lcPtBr, "00001,00004"},
        TFilterCase{"PartialTextNegated", "NMSERVICO <> 'Lim*'", {}, lcPtBr, "00002,00003,00005,00006"},
        TFilterCase{"NoPartialCompare", "NMSERVICO = 'Lim*'", {foNoPartialCompare}, lcPtBr, ""},
        TFilterCase{"PartialCaseInsensitive", "NMSERVICO = 'lim*'", {foCaseInsensitive}, lcPtBr, "00001,00004"},
        TFilterCase{"KeywordsAndNamesInAnyCase", "cdfilial = '01' and qtclieefet < 2", {}, lcPtBr, "00001,00007"},
        TFilterCase{"BracketedName", "[CDFILIAL] = '02'", {}, lcPtBr, "00004"},
        TFilterCase{"TextOrderIsCodePointOrder", "NMSERVICO < 'M'", {}, lcPtBr, "00001,00002,00003,00004"},
        TFilterCase{"TextOrderCaseInsensitive",
                    "NMSERVICO < 'M'",
                    {foCaseInsensitive},
                    lcPtBr,
                    "00001,00002,00003,00004,00005"},
        TFilterCase{"FieldWithField", "QTCLIEEFET > QTFUNEFET", {}, lcPtBr, "00001,00002,00003,00004,00005,00006"},
        TFilterCase{"LiteralOnTheLeft", "'02' = CDFILIAL", {}, lcPtBr, "00004"},
        TFilterCase{"Constants", "'a' = 'a' AND 1 < 2", {}, lcPtBr, All},
        TFilterCase{"NotNot", "NOT NOT CDFILIAL = '02'", {}, lcPtBr, "00004"},
        TFilterCase{"NotBindsTighterThanAnd", "NOT CDFILIAL = '01' AND QTCLIEEFET > 5", {}, lcPtBr, "00004"},
        TFilterCase{
            "OrAfterAnAndThatFails", "CDFILIAL = '02' AND QTCLIEEFET < 5 OR CDFILIAL = 'AB'", {}, lcPtBr, "00005"},
        TFilterCase{
            "AndAfterAnOrThatHolds", "(CDFILIAL = '02' OR CDFILIAL = 'AB') AND QTCLIEEFET < 5", {}, lcPtBr, "00005"},
        TFilterCase{"NestedNots",
                    "NOT (CDFILIAL = '01' AND NOT (QTCLIEEFET > 5 OR QTCLIEEFET < 2))",
                    {},
                    lcPtBr,
                    "00001,00002,00004,00005,00007"},
        TFilterCase{"StarWithoutPartialCompare", "CDFILIAL = '0*'", {foNoPartialCompare}, lcPtBr, ""},
        TFilterCase{"StarWithoutPartialCompareNegated", "CDFILIAL <> '0*'", {foNoPartialCompare}, lcPtBr, All}),
    [](const auto& info) { return String(info.param.Name); });

struct TErrorCase {
    const char* Name;
    String Filter;
    // Compared whole, so the position and the wording are both part of what is checked.
    String Message;
};

class FilterErrors : public FilterFixture, public ::testing::TestWithParam<TErrorCase> {
protected:
    void SetUp() override { Fill(); }
};

// A refused text must change nothing. The filter is already on when the bad text is set, so both
// the stored text and the rows in view can be compared with what they were before.
TEST_P(FilterErrors, AreRefusedWithWhereAndKeepTheFilterInForce) {
    const TErrorCase& c = GetParam();
    TFormatScope formats("dd/mm/yyyy", '/', ',');
    // Gives the refusal something to preserve: a single row, which would differ visibly from an
    // unfiltered or an emptied view.
    EXPECT_EQ(Apply("CDFILIAL = '02'"), "00004");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { E.Cds->SetFilter(c.Filter); }), c.Message);
    EXPECT_EQ(E.Cds->Filter(), "CDFILIAL = '02'");
    EXPECT_EQ(E.ServicesInView(), "00004");
}

// Positions start at 1 and count characters. "CDFILIAL = " has 11, so a missing operand is
// reported at 12, one past the end. In "NMSERVICO = 'ação' AND #" the '#' is character 24, where
// counting UTF-8 bytes would give 26. A value that does not suit its field is reported at the
// value, not at the field: the invalid date is at 34, its opening quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterErrors,
    ::testing::Values(
        TErrorCase{"EndsAfterOperator", "CDFILIAL = ",
                   "Filtro inválido na posição 12: a expressão termina antes do fim: esperava-se um campo, um texto ou "
                   "um número"},
        TErrorCase{"UnclosedText", "CDFILIAL = 'abc",
                   "Filtro inválido na posição 12: texto sem as aspas de fechamento"},
        TErrorCase{"UnclosedParenthesis", "(CDFILIAL = '01'",
                   "Filtro inválido na posição 17: esperava-se ')' para fechar o '(' da posição 1"},
        TErrorCase{"DoubleEquals", "CDFILIAL == '01'",
                   "Filtro inválido na posição 11: esperava-se um campo, um texto ou um número em vez de '='"},
        TErrorCase{"TrailingText", "CDFILIAL = '01' XYZ",
                   "Filtro inválido na posição 17: texto a mais depois do fim da expressão"},
        TErrorCase{"UnknownCharacter", "CDFILIAL # '01'", "Filtro inválido na posição 10: caractere inesperado '#'"},
        TErrorCase{
            "NoOperator", "CDFILIAL",
            "Filtro inválido na posição 9: a expressão termina antes do fim: esperava-se um operador de comparação"},
        TErrorCase{"IsWithoutNull", "CDFILIAL IS '01'", "Filtro inválido na posição 13: esperava-se NULL depois de IS"},
        TErrorCase{"PositionCountsCharacters", "NMSERVICO = 'ação' AND #",
                   "Filtro inválido na posição 24: caractere inesperado '#'"},
        TErrorCase{"UnknownField", "XPTO = 1",
                   "Filtro inválido na posição 1: campo 'XPTO' não encontrado em 'cdsEfetivos'"},
        TErrorCase{"InvalidDate", "CDFILIAL = '01' AND DTEFETPLAN = '31/02/2024'",
                   "Filtro inválido na posição 34: '31/02/2024' não é uma data válida para o campo 'DTEFETPLAN'"},
        TErrorCase{
            "TextFieldWithNumber", "CDFILIAL = 5",
            "Filtro inválido na posição 12: o campo 'CDFILIAL' é um texto e não pode ser comparado com o número 5"},
        TErrorCase{"NumberFieldWithText", "QTCLIEEFET = 'abc'",
                   "Filtro inválido na posição 14: 'abc' não é um número válido para o campo 'QTCLIEEFET'"}),
    [](const auto& info) { return String(info.param.Name); });

// Texts nested or chained far deeper than any stack of calls per level would hold: each is read, bound,
// evaluated and freed, or refused with its position.
class FilterDepth : public FilterFixture, public ::testing::Test {
protected:
    void SetUp() override { Fill(); }
    // Reserves the full length first, since the longest text here is 100000 pieces of 22
    // characters, about 2.2 MB. Zero times gives an empty text.
    static String Repeat(const String& piece, size_t times) {
        String out;
        out.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i) out += piece;
        return out;
    }
};

TEST_F(FilterDepth, TextsOfAnyDepthAdmitWhatTheySay) {
    TFormatScope formats("dd/mm/yyyy", '/', ',');
    // The value of deep must stay even: the test of nested NOTs relies on them cancelling out, and
    // the one after it adds one to get an odd number.
    const size_t deep = 22000, chain = 100000;
    EXPECT_EQ(Apply(Repeat("(", deep) + "CDFILIAL = '02'" + Repeat(")", deep)), "00004");
    EXPECT_EQ(Apply(Repeat("NOT (", deep) + "CDFILIAL = '01'" + Repeat(")", deep)), "00001,00002,00003,00006,00007")
        << "an even number of NOTs";
    // 22001 NOTs without parentheses amount to a single one, so the rows outside branch '01'
    // remain.
    EXPECT_EQ(Apply(Repeat("NOT ", deep + 1) + "CDFILIAL = '01'"), "00004,00005");
    // The 100000 leading terms are false for every row, so the answer depends on reaching the last
    // one.
    EXPECT_EQ(Apply(Repeat("CDFILIAL = 'x' OR ", chain) + "CDFILIAL = '02'"), "00004");
    EXPECT_EQ(Apply("CDFILIAL = '02'" + Repeat(" OR CDFILIAL = 'x'", chain)), "00004") << "true at its first term";
    // Each count is above -100, including the 0 of 00007, so the leading terms all hold and the
    // last one decides. A null count would have failed them.
    EXPECT_EQ(Apply(Repeat("QTCLIEEFET > -100 AND ", chain) + "CDFILIAL = '02'"), "00004");
    EXPECT_EQ(Apply("CDFILIAL = 'x'" + Repeat(" AND QTCLIEEFET > -100", chain)), "") << "false at its first term";
    // Right-nested: a OR (b OR (c ...)).
    EXPECT_EQ(Apply(Repeat("CDFILIAL = 'x' OR (", deep) + "CDFILIAL = 'AB'" + Repeat(")", deep)), "00005");
}

// Covers three kinds of fault at depth: a parenthesis left open, a name that is no field, and an
// operand that never comes.
TEST_F(FilterDepth, DeepTextsThatAreWrongAreRefusedWithThePosition) {
    TFormatScope formats("dd/mm/yyyy", '/', ',');
    const size_t deep = 30000;
    EXPECT_EQ(Apply("CDFILIAL = '02'"), "00004");
    // 30000 parentheses and 15 characters make 30015, so the end is at 30016, or deep + 16. The
    // parenthesis named is the innermost one still open, at position 30000, not the first.
    const String unclosed = Repeat("(", deep) + "CDFILIAL = '01'";
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { E.Cds->SetFilter(unclosed); }),
              "Filtro inválido na posição " + std::to_string(deep + 16) +
                  ": esperava-se ')' para fechar o '(' da posição " + std::to_string(deep));
    // Each piece has 19 characters, which puts XPTO at 30000 * 19 + 1 = 570001. The text is well
    // formed, so only the look-up of the field name can refuse it.
    const String unknown = Repeat("CDFILIAL = '01' OR ", deep) + "XPTO = 1";
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { E.Cds->SetFilter(unknown); }),
              "Filtro inválido na posição " + std::to_string(deep * 19 + 1) +
                  ": campo 'XPTO' não encontrado em 'cdsEfetivos'");
    // Four characters a piece, so the missing operand is reported at 120001, just past the last
    // blank.
    const String dangling = Repeat("NOT ", deep);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { E.Cds->SetFilter(dangling); }),
              "Filtro inválido na posição " + std::to_string(deep * 4 + 1) +
                  ": a expressão termina antes do fim: esperava-se um campo, um texto ou um número");
    EXPECT_EQ(E.ServicesInView(), "00004") << "the filter in force stays";
}

class FilterView : public FilterFixture, public ::testing::Test {
protected:
    void SetUp() override { Fill(); }
};

// The steps build on one another: each expected list includes the rows deleted and added before
// it, so moving or removing a step changes those that follow.
TEST_F(FilterView, FollowsRowsThatComeAndGo) {
    TFormatScope formats("dd/mm/yyyy", '/', ',');
    EXPECT_EQ(Apply("CDFILIAL = '01'"), "00001,00002,00003,00006,00007");
    // Delete a row in view that has rows after it, in view and hidden.
    ASSERT_TRUE(E.Cds->Locate("CDSERVFILI", Variant("00002"), {}));
    E.Cds->Delete();
    // The cursor lands on the next row in view after the deleted one.
    EXPECT_EQ(E.F("CDSERVFILI")->AsString(), "00003");
    EXPECT_EQ(E.ServicesInView(), "00001,00003,00006,00007");
    // Insert before 00006, which has a hidden row (00004, 00005) before it in the dataset's order.
    ASSERT_TRUE(E.Cds->Locate("CDSERVFILI", Variant("00006"), {}));
    // In the whole dataset 00006 now follows 00001, 00003, 00004 and 00005, but in the view it is
    // third. The new row has to take its place by the dataset's order, which the unfiltered list
    // further down confirms by showing 0000X right after 00005.
    E.Cds->Insert();
    E.F("CDFILIAL")->SetAsString("01");
    E.F("CDSERVFILI")->SetAsString("0000X");
    E.Cds->Post();
    EXPECT_EQ(E.ServicesInView(), "00001,00003,0000X,00006,00007");
    // This row belongs to '02', so it is stored but stays out of view, while the '01' row appended
    // next appears at the end.
    E.Cds->AppendRecordValues(
        {Variant("02"), Variant(), Variant("0000Y"), Variant(), Variant(), Variant(), Variant(), Variant()});
    E.Cds->AppendRecordValues(
        {Variant("01"), Variant(), Variant("0000Z"), Variant(), Variant(), Variant(), Variant(), Variant()});
    EXPECT_EQ(E.ServicesInView(), "00001,00003,0000X,00006,00007,0000Z");
    E.Cds->SetFiltered(false);
    EXPECT_EQ(E.ServicesInView(), "00001,00003,00004,00005,0000X,00006,00007,0000Y,0000Z");
    // Switching it on again, and changing its options, rebuild the view from every row.
    E.Cds->SetFiltered(true);
    EXPECT_EQ(E.ServicesInView(), "00001,00003,0000X,00006,00007,0000Z");
    // Setting a text while the filter is on takes effect at once. No row has 'ab' in lower case,
    // so the view empties, and the change of options alone then brings 00005 back through its
    // 'AB'.
    E.Cds->SetFilter("CDFILIAL = 'ab'");
    EXPECT_EQ(E.ServicesInView(), "");
    EXPECT_TRUE(E.Cds->IsEmpty());
    E.Cds->SetFilterOptions({foCaseInsensitive});
    EXPECT_EQ(E.ServicesInView(), "00005");
}

// With no fields yet, a text can be accepted without its names being checked. The check then falls
// to SetData, which must refuse the data and leave the dataset closed, and the same object must
// still open once its filter is corrected.
TEST(FilterBinding, AFilterSetBeforeTheFieldsExistIsCheckedWhenTheDataSetOpens) {
    TEfetivos source;
    source.Cds->CreateDataSet();
    source.Row("01", EncodeDate(2024, 3, 5), "00001", "Limpeza", 1);
    source.Row("02", EncodeDate(2024, 3, 5), "00002", "Limpeza", 1);
    TComponent owner(nullptr);
    // Belongs to owner, which frees it at the end of the test, so it is not deleted here.
    auto* bare = new TClientDataSet(&owner);
    bare->SetName("cdsSemCampos");
    bare->SetFilter("XPTO = '01'");  // nothing to check against yet
    bare->SetFiltered(true);
    String message = MessageOf<EDatabaseError>([&] { bare->SetData(source.Cds->Data()); });
    EXPECT_EQ(message, "Filtro inválido na posição 1: campo 'XPTO' não encontrado em 'cdsSemCampos'");
    EXPECT_FALSE(bare->Active());
    bare->SetFilter("CDFILIAL = '02'");
    // Uses the dataset that was just refused, not a new one, which shows that the failed opening
    // left nothing behind that blocks the next. Of the two source rows only the '02' one is in
    // view.
    bare->SetData(source.Cds->Data());
    EXPECT_EQ(bare->RecordCount(), 1);
    EXPECT_EQ(bare->FieldByName("CDSERVFILI")->AsString(), "00002");
}

}  // namespace
