// The calendar (EncodeDate/DecodeDate), the locale's short date format and dates as text.
#include "tests/rtl/RtlTestSupport.h"
#include "vcl/rtl/SysUtils.h"

#include <QDate>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One calendar date and the serial that stands for it, checked in both directions. Serial is a
// double like the value it is compared with; whole numbers of this size are exact, so the tests
// need no tolerance.
struct TDateCase {
    int Year, Month, Day;
    double Serial;
};

// Serial 0 is 1899-12-30 and earlier days are negative. The rows around the end of February pin
// the century rule: 1900 goes from 28 February (60) straight to 1 March (61), while 2000 has 29
// February (36585) before 1 March (36586).
const TDateCase KnownDays[] = {
    {1899, 12, 30, 0},  {1899, 12, 31, 1},       {1900, 1, 1, 2},      {1900, 2, 28, 60},
    {1900, 3, 1, 61},   {1970, 1, 1, 25569},     {2000, 2, 29, 36585}, {2000, 3, 1, 36586},
    {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1899, 12, 29, -1},   {1600, 3, 1, -109511},
};

TEST(Calendar, KnownDaysEncodeAndDecode) {
    for (const TDateCase& c : KnownDays) {
        SCOPED_TRACE(std::to_string(c.Year) + "-" + std::to_string(c.Month) + "-" + std::to_string(c.Day));
        EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day).Value, c.Serial);
        int y, m, d;
        DecodeDate(TDateTime(c.Serial), y, m, d);
        EXPECT_EQ(y, c.Year);
        EXPECT_EQ(m, c.Month);
        EXPECT_EQ(d, c.Day);
    }
}

// Every day of years 1..9999: decoding gives the next calendar day of the day before, and encoding it
// gives the serial back; a fault anywhere in the calendar arithmetic shows here.
TEST(Calendar, EveryDayFromYear1To9999RoundTrips) {
    // The day before the first one, 0-12-31, so that the first serial has to decode to 1-1-1
    // through the new-year case below.
    int py = 0, pm = 12, pd = 31;
    for (long serial = static_cast<long>(MinDateTime); serial <= 2958465; ++serial) {
        int y, m, d;
        DecodeDate(TDateTime(static_cast<double>(serial)), y, m, d);
        // Three steps count as the next day: one day on in the same month, the first of the next
        // month after a full month, or 1 January after 31 December. After 2000-02-28 only the 29th
        // passes, because DaysInAMonth gives 29; after 1900-02-28 it gives 28, so 1 March passes.
        const bool nextDay = (y == py && m == pm && d == pd + 1) ||
            (y == py && m == pm + 1 && d == 1 && pd == DaysInAMonth(py, pm)) ||
            (y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31);
        // FAIL leaves the test at the first bad serial. One early fault would otherwise be
        // reported again for a large part of the more than 3.6 million days.
        if (!nextDay) FAIL() << "serial " << serial << " decodes to " << y << "-" << m << "-" << d;
        TDateTime back;
        if (!TryEncodeDate(y, m, d, back) || back.Value != serial)
            FAIL() << "serial " << serial << " does not encode back";
        py = y, pm = m, pd = d;
    }
    // Shows that the loop ran up to the last year; with an empty range py would still be 0.
    EXPECT_EQ(py, 9999);
}

TEST(Calendar, LeapYears) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_TRUE(IsLeapYear(2400));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2024, 4), 30);
    // A month outside 1..12 has no days: the answer is 0, not an exception.
    EXPECT_EQ(DaysInAMonth(2024, 13), 0);
}

TEST(Calendar, InvalidDatesAreRefused) {
    // The rows sit just past the limits: 29 February in a common year and in 1900, days 0 and 32,
    // months 0 and 13, years 0 and 10000.
    const int invalid[][3] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 2, 30}, {2024, 4, 31}, {2024, 1, 0}, {2024, 1, 32},
                              {2024, 0, 1},  {2024, 13, 1}, {0, 1, 1},     {-1, 1, 1},    {10000, 1, 1}};
    for (const auto& c : invalid) {
        SCOPED_TRACE(std::to_string(c[0]) + "-" + std::to_string(c[1]) + "-" + std::to_string(c[2]));
        // A start value other than zero also shows up a function that clears its result before
        // refusing.
        TDateTime result(123.0);
        EXPECT_FALSE(TryEncodeDate(c[0], c[1], c[2], result));
        EXPECT_EQ(result.Value, 123.0) << "a refused date must leave the result alone";
        EXPECT_THROW(EncodeDate(c[0], c[1], c[2]), EConvertError);
    }
}

TEST(Calendar, DecodeOutsideTheRangeRaises) {
    int y, m, d;
    // 2958466 is the first serial after 9999-12-31. NaN compares false with both limits, so a
    // check of the form "below or above" lets it through, and converting NaN, infinity or 1e300 to
    // an integer is undefined in C++; the range has to be settled first.
    for (double v : {MinDateTime - 1, 2958466.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(v);
        EXPECT_THROW(DecodeDate(TDateTime(v), y, m, d), EConvertError);
    }
}

// The date part is the integral part towards zero: a negative value with a time of day is still the day
// of its integral part.
TEST(Calendar, TimeOfDayDoesNotChangeTheDay) {
    int y, m, d;
    DecodeDate(TDateTime(-0.25), y, m, d);
    // The three fields are packed into one number, yyyymmdd. -0.25 truncates to day 0, which is
    // 1899-12-30; rounding down would give the 29th.
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
    DecodeDate(TDateTime(-1.75), y, m, d);
    // -1.75 truncates to -1, 1899-12-29, where rounding down would give -2.
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    // Less than nine seconds before midnight, so rounding to the nearest day would already give 1
    // March.
    DecodeDate(TDateTime(36585.9999), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
}

TEST(Calendar, EncodeAndDecodeTime) {
    // Half and quarter days are exact in binary, which is why plain equality works here.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0).Value, 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0).Value, 0.25);
    int h, n, s, ms;
    // Adding a date of this size costs the time its lowest bits, an error far below a millisecond.
    // Decoding has to round to the nearest millisecond, since cutting off could turn 999 into 998.
    DecodeTime(TDateTime(36585 + EncodeTime(23, 59, 58, 999).Value), h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235958999);
    // The fraction counts forward from midnight even when the value is negative: -0.25 is 06:00 on
    // day 0, not 18:00 on the day before.
    DecodeTime(TDateTime(-0.25), h, n, s, ms);
    EXPECT_EQ(h, 6);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(Calendar, TodayIsTheLocalDate) {
    // The date is read before and after the two calls under test. If it differs, the attempt
    // proves nothing and is repeated, so a run across midnight does not fail by chance.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QDate before = QDate::currentDate();
        TDateTime today = Date();
        TDateTime now = Now();
        if (QDate::currentDate() != before) continue;  // midnight passed in between
        EXPECT_EQ(today, EncodeDate(before.year(), before.month(), before.day()));
        EXPECT_GE(now.Value, today.Value);
        EXPECT_LT(now.Value, today.Value + 1);
        return;
    }
    FAIL() << "the date kept changing";
}

// ---- the locale ------------------------------------------------------------------------------------

struct TLocaleCase {
    const char* Name;
    const char* Format;
    char DateSeparator;
    char DecimalSeparator;
};

// A codeset or modifier after the name changes nothing: de_DE.UTF-8@euro gives what de_DE gives.
// C, POSIX, an empty name and an unknown one share the month-first format when passed explicitly,
// unlike the same values found in the environment.
const TLocaleCase Locales[] = {
    {"C", "MM/dd/yyyy", '/', '.'},     {"POSIX", "MM/dd/yyyy", '/', '.'},
    {"", "MM/dd/yyyy", '/', '.'},      {"xx_YY", "MM/dd/yyyy", '/', '.'},
    {"pt_BR", "dd/mm/yyyy", '/', ','}, {"pt_BR.UTF-8", "dd/mm/yyyy", '/', ','},
    {"en_US", "m/d/yy", '/', '.'},     {"en_US.utf8", "m/d/yy", '/', '.'},
    {"de_DE", "dd.mm.yy", '.', ','},   {"de_DE.UTF-8@euro", "dd.mm.yy", '.', ','},
    {"ko_KR", "yy.m.d", '.', '.'},     {"hu_HU", "yyyy.mm.dd", '.', ','},
    {"sv_SE", "yyyy-mm-dd", '-', ','}, {"bg_BG", "d.mm.yy", '.', ','},
    {"ar_EG", "d/m/yyyy", '/', '.'},  // right-to-left marks dropped; the Arabic decimal sign is not ASCII
};

TEST(FormatSettingsFromLocale, NamedLocales) {
    TFormatSettingsGuard keep;
    for (const TLocaleCase& c : Locales) {
        SCOPED_TRACE(c.Name);
        // Neighbouring rows often expect the same formats, so the settings are spoiled first;
        // otherwise a call that changed nothing would pass on what the previous row left behind.
        FormatSettings() = TFormatSettings{"?", '?', '?'};
        InitFormatSettings(c.Name);
        EXPECT_EQ(FormatSettings().ShortDateFormat, c.Format);
        EXPECT_EQ(FormatSettings().DateSeparator, c.DateSeparator);
        EXPECT_EQ(FormatSettings().DecimalSeparator, c.DecimalSeparator);
    }
}

struct TEnvCase {
    // Variables to set for the row, as name and value. The row with no pairs relies on a fresh
    // TLocaleEnvGuard leaving no locale variable in force.
    std::vector<std::pair<const char*, const char*>> Env;
    const char* Format;
    char DecimalSeparator;
};

// The variables as the C library ranks them: LC_ALL over the category's own variable over LANG; an empty
// variable counts as unset. Where the one that decides is no regional setting (C, POSIX, C.UTF-8, none
// at all, or a locale nobody knows) the Brazilian formats stand, not the C library's month-first ones.
TEST(FormatSettingsFromLocale, EnvironmentVariables) {
    // Date and decimal sign are decided separately: LANG=en_US with LC_TIME=de_DE gives German
    // dates and a decimal point. A deciding variable without a region does not fall back to LANG:
    // LC_NUMERIC=C beside LANG=en_US gives the comma, and LC_ALL=C gives Brazilian formats for
    // both.
    const TEnvCase cases[] = {
        {{}, "dd/mm/yyyy", ','},
        {{{"LANG", "C"}}, "dd/mm/yyyy", ','},
        {{{"LANG", "C.UTF-8"}}, "dd/mm/yyyy", ','},
        {{{"LANG", "POSIX"}}, "dd/mm/yyyy", ','},
        {{{"LANG", ""}, {"LC_ALL", ""}}, "dd/mm/yyyy", ','},
        {{{"LANG", "xx_YY.UTF-8"}}, "dd/mm/yyyy", ','},
        {{{"LANG", "pt_BR.UTF-8"}}, "dd/mm/yyyy", ','},
        {{{"LANG", "en_US.UTF-8"}}, "m/d/yy", '.'},
        {{{"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}}, "dd.mm.yy", '.'},
        {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, "m/d/yy", ','},
        {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "C"}}, "m/d/yy", ','},
        {{{"LANG", "C.UTF-8"}, {"LC_TIME", "en_US.UTF-8"}}, "m/d/yy", ','},
        {{{"LANG", "en_US.UTF-8"}, {"LC_TIME", "de_DE"}, {"LC_ALL", "pt_BR"}}, "dd/mm/yyyy", ','},
        {{{"LANG", "de_DE"}, {"LC_ALL", ""}}, "dd.mm.yy", ','},
        {{{"LANG", "en_US"}, {"LC_ALL", "C"}}, "dd/mm/yyyy", ','},
        {{{"LANG", "en_US"}, {"LC_ALL", "C.UTF-8"}}, "dd/mm/yyyy", ','},
    };
    TFormatSettingsGuard keep;
    for (const TEnvCase& c : cases) {
        // Created inside the loop so that the variables of one row do not leak into the next.
        TLocaleEnvGuard env;
        String trace;
        for (auto [var, value] : c.Env) {
            TLocaleEnvGuard::Set(var, value);
            trace += String(var) + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        // Without an argument the locale comes from the environment, so this has to follow the Set
        // calls.
        InitFormatSettings();
        EXPECT_EQ(FormatSettings().ShortDateFormat, c.Format);
        EXPECT_EQ(FormatSettings().DecimalSeparator, c.DecimalSeparator);
    }
}

struct TCategoryCase {
    std::vector<std::pair<const char*, const char*>> Env;
    const char* DateLocale;
    const char* NumberLocale;
};

// The locale each category takes, by Qt's name, for whoever must make Qt agree (the host's QLocale).
TEST(FormatSettingsFromLocale, EachCategoryNamesTheLocaleItTakes) {
    // Names come back without codeset or modifier, and the fallback is reported as pt_BR. With
    // LANG=en_US.UTF-8 and LC_NUMERIC=POSIX the two categories differ: en_US for dates, pt_BR for
    // numbers.
    const TCategoryCase cases[] = {
        {{}, "pt_BR", "pt_BR"},
        {{{"LANG", "C.UTF-8"}}, "pt_BR", "pt_BR"},
        {{{"LANG", "de_DE.UTF-8@euro"}}, "de_DE", "de_DE"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "POSIX"}}, "en_US", "pt_BR"},
        {{{"LANG", "C"}, {"LC_TIME", "sv_SE.utf8"}}, "sv_SE", "pt_BR"},
        {{{"LC_TIME", "sv_SE"}, {"LC_ALL", "en_US"}}, "en_US", "en_US"},
        {{{"LANG", "xx_YY"}}, "pt_BR", "pt_BR"},
    };
    for (const TCategoryCase& c : cases) {
        TLocaleEnvGuard env;
        String trace;
        for (auto [var, value] : c.Env) {
            TLocaleEnvGuard::Set(var, value);
            trace += String(var) + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        // FormatLocaleOf is asked without calling InitFormatSettings first, so this test leaves
        // the format settings alone.
        EXPECT_EQ(FormatLocaleOf("LC_TIME"), c.DateLocale);
        EXPECT_EQ(FormatLocaleOf("LC_NUMERIC"), c.NumberLocale);
    }
}

// What a user of a fresh machine types: the day first and a decimal comma.
TEST(FormatSettingsFromLocale, WithoutARegionalSettingTextsReadAsBrazilianOnes) {
    TFormatSettingsGuard keep;
    for (const char* lang : {"", "C", "C.UTF-8", "POSIX"}) {
        SCOPED_TRACE(String("LANG=") + lang);
        TLocaleEnvGuard env;
        TLocaleEnvGuard::Set("LANG", lang);
        InitFormatSettings();
        // Both fields are below 13, so the text is a valid date in either order; month first would
        // read it as 1 May.
        EXPECT_EQ(StrToDate("05/01/2026"), EncodeDate(2026, 1, 5));
        EXPECT_EQ(DateToStr(EncodeDate(2026, 1, 5)), "05/01/2026");
        EXPECT_EQ(StrToFloat("1,5"), 1.5);
        EXPECT_FALSE([] {
            double v;
            return TryStrToFloat("1.5", v);
        }()) << "a point is no decimal separator here";
        EXPECT_EQ(FloatToStr(1.5), "1,5");
    }
}

// ---- dates as text ---------------------------------------------------------------------------------

class DateText : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the guard spans one test and the bodies can
    // change the settings freely.
    TFormatSettingsGuard FKeep;
    // Taken from Date(), the same clock this file's other tests use, so that expectations relative
    // to today move with the calendar.
    static int CurrentYear() {
        int y, m, d;
        DecodeDate(Date(), y, m, d);
        return y;
    }
};

struct TTextCase {
    const char* Locale;
    const char* Text;  // 2024-03-05
};

TEST_F(DateText, WritesTheDayInTheLocalesOrderWithAFourDigitYear) {
    // 5 March shows swapped fields as well as missing or extra zeros. The en_US format is m/d/yy,
    // yet the year is written in full.
    const TTextCase cases[] = {
        {"C", "03/05/2024"}, {"pt_BR", "05/03/2024"}, {"en_US", "3/5/2024"}, {"de_DE", "05.03.2024"}};
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.Locale);
        InitFormatSettings(c.Locale);
        EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), c.Text);
        EXPECT_EQ(DateToStr(TDateTime(EncodeDate(2024, 3, 5).Value + 0.75)), c.Text) << "the time is not written";
    }
}

TEST_F(DateText, RoundTripsInEveryLocaleForDatesFarFromToday) {
    const int year = CurrentYear();
    // The dates relative to today lie on both sides of the two-digit year window: 51 years back
    // and 50 ahead fall just outside. Written with two digits they would come back a century off.
    std::vector<TDateTime> dates = {EncodeDate(1, 1, 1),
                                    EncodeDate(1899, 12, 30),
                                    EncodeDate(1900, 3, 1),
                                    EncodeDate(1950, 6, 15),
                                    EncodeDate(2000, 2, 29),
                                    EncodeDate(2024, 12, 31),
                                    EncodeDate(9999, 12, 31),
                                    EncodeDate(year - 51, 7, 1),
                                    EncodeDate(year - 50, 1, 1),
                                    EncodeDate(year + 49, 12, 31),
                                    EncodeDate(year + 50, 1, 1),
                                    EncodeDate(year + 120, 5, 9),
                                    Date(),
                                    TDateTime(-0.25)};
    for (const char* locale : {"C", "pt_BR", "en_US", "de_DE"}) {
        InitFormatSettings(locale);
        for (TDateTime d : dates) {
            String text = DateToStr(d);
            SCOPED_TRACE(String(locale) + " " + text);
            // The text carries no time, so the whole day is expected. For -0.25 that is minus
            // zero, which equals zero as a double.
            EXPECT_EQ(StrToDate(text), TDateTime(std::trunc(d.Value)));
        }
    }
}

struct TReadCase {
    const char* Locale;
    const char* Text;
    int Year, Month, Day;
};

TEST_F(DateText, ReadsDayAndMonthWithOrWithoutZerosAndBlanksAround) {
    // Reading is more lenient than writing: zeros may be missing and blanks or a tab may surround
    // the text. The year 0001 has four digits, so it means year 1 and is not moved into the
    // current century.
    const TReadCase cases[] = {
        {"pt_BR", "05/03/2024", 2024, 3, 5},   {"pt_BR", "5/3/2024", 2024, 3, 5},
        {"pt_BR", " 05/3/2024\t", 2024, 3, 5}, {"pt_BR", "31/12/9999", 9999, 12, 31},
        {"pt_BR", "01/01/0001", 1, 1, 1},      {"pt_BR", "29/02/2000", 2000, 2, 29},
        {"en_US", "3/5/2024", 2024, 3, 5},     {"en_US", "03/05/2024", 2024, 3, 5},
        {"en_US", "12/31/1999", 1999, 12, 31}, {"de_DE", "5.3.2024", 2024, 3, 5},
        {"de_DE", "05.03.2024", 2024, 3, 5},   {"C", "03/05/2024", 2024, 3, 5},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(String(c.Locale) + " '" + c.Text + "'");
        InitFormatSettings(c.Locale);
        EXPECT_EQ(StrToDate(c.Text), EncodeDate(c.Year, c.Month, c.Day));
    }
}

// A two-digit year is the one from 50 years back to 49 ahead of the current year, in every locale.
TEST_F(DateText, TwoDigitYearsFallInTheWindowAroundTheCurrentYear) {
    const int year = CurrentYear();
    for (const char* locale : {"pt_BR", "en_US", "de_DE"}) {
        InitFormatSettings(locale);
        // The window holds a hundred years, so two digits match exactly one of them. If the
        // current year were 2026 it would run from 1976 to 2075, and -50 and 49 test its ends.
        for (int offset : {-50, -49, -1, 0, 1, 48, 49}) {
            const int expected = year + offset;
            // The last two digits of the year as text, keeping a leading zero: 2005 gives '0' and
            // '5'. The final 0 ends the string.
            char yy[3] = {static_cast<char>('0' + expected % 100 / 10), static_cast<char>('0' + expected % 10), 0};
            String text = String(locale) == "en_US" ? String("7/4/") + yy
                : String(locale) == "de_DE"         ? String("4.7.") + yy
                                                    : String("04/07/") + yy;
            SCOPED_TRACE(String(locale) + " " + text);
            EXPECT_EQ(StrToDate(text), EncodeDate(expected, 7, 4));
        }
    }
}

TEST_F(DateText, BadTextsRaiseNamingTheText) {
    InitFormatSettings("pt_BR");
    // Besides impossible dates these cover wrong separators, missing or extra parts, signs, a
    // full-width digit, a blank inside a field, and years of one, three or five digits.
    const char* bad[] = {"",           "   ",        "abc",         "31/02/2024",    "29/02/2023",  "00/01/2024",
                         "01/13/2024", "01/00/2024", "01/01/2024x", "01/01/2024 12", "01-01-2024",  "01.01.2024",
                         "1/1",        "01/01/",     "/01/2024",    "01/01/202",     "01/01/20245", "001/01/2024",
                         "01/01/0000", "01//2024",   "+1/01/2024",  "01/01/-24",     "０1/01/2024", "01/01/2024/",
                         "1 /01/2024", "dd/mm/yyyy", "01/1a/2024",  "5/3/4"};
    for (const char* text : bad) {
        SCOPED_TRACE(String("'") + text + "'");
        TDateTime result(7.0);
        EXPECT_FALSE(TryStrToDate(text, result));
        EXPECT_EQ(result.Value, 7.0);
        // EXPECT_THROW would not give access to the message, which has to quote the text as
        // passed, blanks included.
        try {
            StrToDate(text);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), String("'") + text + "' não é uma data válida");
        }
    }
}

// The order of the fields is the format's: what is a valid day in one locale is no date in another.
TEST_F(DateText, FieldOrderAndSeparatorAreTheFormats) {
    InitFormatSettings("en_US");
    EXPECT_THROW(StrToDate("13/01/2024"), EConvertError);
    EXPECT_EQ(StrToDate("01/13/2024"), EncodeDate(2024, 1, 13));
    InitFormatSettings("de_DE");
    // 13/01 is in the right order for German, so the slash alone makes this text invalid.
    EXPECT_THROW(StrToDate("13/01/2024"), EConvertError);
    InitFormatSettings("pt_BR");
    EXPECT_THROW(StrToDate("01/13/2024"), EConvertError);
}

// Formats set by hand: token letters in either case, other characters literal.
TEST_F(DateText, HandWrittenFormats) {
    FormatSettings().ShortDateFormat = "yyyy-MM-DD";
    EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(StrToDate("2024-3-5"), EncodeDate(2024, 3, 5));
    // Without separators the widths divide the digits: 05032024 is 05, 03 and 2024.
    FormatSettings().ShortDateFormat = "ddmmyyyy";
    EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), "05032024");
    EXPECT_EQ(StrToDate("05032024"), EncodeDate(2024, 3, 5));
    // The year may take two or four digits here, and the length of the text tells which: 20240305
    // is 2024, 03, 05, while 240305 is 24, 03, 05.
    FormatSettings().ShortDateFormat = "yymmdd";
    EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), "20240305");
    EXPECT_EQ(StrToDate("20240305"), EncodeDate(2024, 3, 5)) << "what DateToStr wrote reads back";
    int year, month, day;
    DecodeDate(StrToDate("240305"), year, month, day);
    // The century depends on the current year, so just the last two digits of the year are
    // compared.
    EXPECT_EQ(year % 100 * 10000 + month * 100 + day, 240305);
    // Seven digits read as 2403, 05 and 1: a four-digit year, and a day of one digit at the end.
    EXPECT_EQ(StrToDate("2403051"), EncodeDate(2403, 5, 1));
    // Neither division gives a date: 24, 03, 0 has day zero, and 2403, 0 leaves nothing for the
    // day.
    EXPECT_THROW(StrToDate("24030"), EConvertError);
}

TEST_F(DateText, DateToStrOutsideTheRangeRaises) {
    InitFormatSettings("pt_BR");
    // 3000000 lies beyond the last serial, 2958465, so there is no four-digit year to write.
    EXPECT_THROW(DateToStr(TDateTime(3e6)), EConvertError);
}

}  // namespace
