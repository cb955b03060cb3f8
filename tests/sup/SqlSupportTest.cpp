// The statement's parameters and the conversion of dates between the class library and QtSql.
#include "host/sup/SqlSupport.h"

#include <gtest/gtest.h>

namespace {

// Table-driven checks of the three conversions the queries rest on: named parameters to question
// marks, dates to and from day numbers, and a stored SQL value to a date. Each table row is a
// struct whose Name becomes the test's name, and a parameterised test runs the same expectations
// over all rows. The expectations compare doubles and texts exactly, with no tolerance.
struct TParamCase {
    const char* Name;
    const char* Sql;
    const char* Converted;
    std::vector<String> Params;
};

class ConvertSqlParamsTest : public ::testing::TestWithParam<TParamCase> {};

TEST_P(ConvertSqlParamsTest, ReplacesOnlyRealParameters) {
    const TParamCase& c = GetParam();
    std::vector<String> names;
    // The names come back in the order of the question marks, one for each mark, so values can be
    // bound by position.
    EXPECT_EQ(ConvertSqlParams(c.Sql, names), c.Converted);
    EXPECT_EQ(names, c.Params);
}

// A colon starts a parameter only before a letter or underscore-style name outside literals,
// quoted identifiers and comments. Thus :P_D::date becomes ?::date, and :1 stays. A repeated name
// is listed twice because each mark needs its own value, and the case of a name is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertSqlParamsTest,
    ::testing::Values(
        TParamCase{"Plain", "WHERE CDFILIAL = :P_CDFILIAL", "WHERE CDFILIAL = ?", {"P_CDFILIAL"}},
        TParamCase{"TwoInOrder", "A = :P_A AND B = :p_b", "A = ? AND B = ?", {"P_A", "p_b"}},
        TParamCase{"RepeatedNameOncePerOccurrence", ":X + :X", "? + ?", {"X", "X"}},
        TParamCase{"ColonInStringLiteral", "A = 'x:P_NOT' AND B = :P_B", "A = 'x:P_NOT' AND B = ?", {"P_B"}},
        TParamCase{"DoubledQuoteInsideLiteral", "A = 'it''s :no' AND :P", "A = 'it''s :no' AND ?", {"P"}},
        TParamCase{"QuotedIdentifier", "SELECT \":NOT\" FROM T WHERE :P", "SELECT \":NOT\" FROM T WHERE ?", {"P"}},
        TParamCase{"PostgresCast", "WHERE D = :P_D::date", "WHERE D = ?::date", {"P_D"}},
        TParamCase{"CastAlone", "SELECT x::text", "SELECT x::text", {}},
        TParamCase{"LineComment", "-- :NOT here\nWHERE A = :P", "-- :NOT here\nWHERE A = ?", {"P"}},
        TParamCase{"BlockComment", "/* :NOT */ :P", "/* :NOT */ ?", {"P"}},
        TParamCase{"ColonBeforeDigitIsNoParameter", "SELECT '12:30', :1", "SELECT '12:30', :1", {}},
        TParamCase{"UnterminatedLiteralKeptWhole", "A = 'abc :P", "A = 'abc :P", {}},
        TParamCase{"MultiLineStatement",
                   "SELECT  DISTINCT RET.DTRETIRADA\n FROM RETIRADA RET\nWHERE CDFILIAL       =  :P_CDFILIAL\n",
                   "SELECT  DISTINCT RET.DTRETIRADA\n FROM RETIRADA RET\nWHERE CDFILIAL       =  ?\n",
                   {"P_CDFILIAL"}}),
    [](const auto& info) { return String(info.param.Name); });

struct TDateCase {
    const char* Name;
    QDateTime Qt;
    double Value;
};

class DateConversionTest : public ::testing::TestWithParam<TDateCase> {};

TEST_P(DateConversionTest, RoundTripsExactly) {
    const TDateCase& c = GetParam();
    // Exact comparison works because the values are whole days, halves and quarters, which a
    // double holds exactly.
    EXPECT_EQ(QDateTimeToDateTime(c.Qt).Value, c.Value);
    EXPECT_EQ(DateTimeToQDateTime(TDateTime(c.Value)), c.Qt);
}

// Day 0 is 30 December 1899. Before it, the time is still counted forward but takes the sign of
// the day: 29 December 06:00 is day -1 with a fraction of 0.25, written -1.25 and not -0.75.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateConversionTest,
    ::testing::Values(TDateCase{"BaseDate", QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
                      TDateCase{"MidnightIsIntegral", QDateTime(QDate(2026, 1, 5), QTime(0, 0)), 46027.0},
                      TDateCase{"Noon", QDateTime(QDate(2026, 1, 5), QTime(12, 0)), 46027.5},
                      TDateCase{"BeforeTheBaseTimeCountsForward", QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
                      TDateCase{"LeapDay", QDateTime(QDate(2024, 2, 29), QTime(0, 0)), 45351.0}),
    [](const auto& info) { return String(info.param.Name); });

TEST(DateConversionTest, MatchesEncodeDate) {
    for (int year : {1900, 1999, 2000, 2020, 2024, 2026, 2099})
        for (int month = 1; month <= 12; ++month)
            EXPECT_EQ(QDateTimeToDateTime(QDateTime(QDate(year, month, 1), QTime(0, 0))), EncodeDate(year, month, 1))
                << year << "-" << month;
}

TEST(DateConversionTest, MillisecondsSurvive) {
    const QDateTime t(QDate(2026, 3, 1), QTime(23, 59, 59, 999));
    // A millisecond is no exact fraction of a day in a double, so the way back has to round to the
    // nearest one; cutting off could give 998.
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(t)), t);
}

struct TSqlValueCase {
    const char* Name;
    QVariant Value;
    bool Ok;
    // Read only when Ok is true; the failing rows just fill it with 0.
    double Expected;
};

class SqlValueToDateTimeTest : public ::testing::TestWithParam<TSqlValueCase> {};

TEST_P(SqlValueToDateTimeTest, ReadsTheStoredForms) {
    const TSqlValueCase& c = GetParam();
    // Starts at a value no row expects, so a success that leaves the result untouched is noticed.
    TDateTime result(-99);
    EXPECT_EQ(SqlValueToDateTime(c.Value, result), c.Ok);
    if (c.Ok) {
        EXPECT_EQ(result.Value, c.Expected);
    }
}

// Text with a T, with a blank or without a time is accepted, as are Qt's own date values. 30
// February is refused, not rolled over into March, and a null of string type is no date.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlValueToDateTimeTest,
    ::testing::Values(
        TSqlValueCase{"SqliteStoredForm", QVariant(QStringLiteral("2026-01-05T00:00:00.000")), true, 46027.0},
        TSqlValueCase{"BlankSeparator", QVariant(QStringLiteral("2026-01-05 12:00:00")), true, 46027.5},
        TSqlValueCase{"DateOnly", QVariant(QStringLiteral("2026-01-05")), true, 46027.0},
        TSqlValueCase{"QDateTimeValue", QVariant(QDateTime(QDate(2026, 1, 5), QTime(0, 0))), true, 46027.0},
        TSqlValueCase{"QDateValue", QVariant(QDate(2026, 1, 5)), true, 46027.0},
        TSqlValueCase{"NoDate", QVariant(QStringLiteral("amanhã")), false, 0},
        TSqlValueCase{"ImpossibleDay", QVariant(QStringLiteral("2026-02-30T00:00:00.000")), false, 0},
        TSqlValueCase{"Null", QVariant(QMetaType::fromType<QString>()), false, 0}),
    [](const auto& info) { return String(info.param.Name); });

}  // namespace
