// The run-time core: strings, exceptions, dates, numbers and file functions.
//
// Strings are UTF-8 std::string everywhere. Dates are TDateTime: days since 1899-12-30 as a double, the
// fraction being the time of day; two values are equal only when their doubles are equal. The process's
// short date format and decimal separator come from the user's locale (InitFormatSettings, run once at
// start-up by whoever owns the process; until then the "C" defaults hold). Without a regional setting
// the program's own language decides: Brazilian Portuguese formats, as its texts are.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

using String = std::string;
using Char = char32_t;  // one typed character, as key-press handlers receive it

// The one error model: every user or data fault raises an Exception with a message a user can act on.
class Exception : public std::exception {
public:
    explicit Exception(String message);
    // detail: what lies behind the message (a driver's own text, say), for the log and for a dialog's
    // detail; the message alone is what the user reads first.
    Exception(String message, String detail);
    const String& Message() const noexcept { return FMessage; }
    const String& Detail() const noexcept { return FDetail; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    String FMessage;
    String FDetail;
};

// The silent abort: ends the operation in progress; the application's exception handler shows nothing.
class EAbort : public Exception {
public:
    EAbort();
};
class EConvertError : public Exception {
    using Exception::Exception;
};
class EFileError : public Exception {
    using Exception::Exception;
};

[[noreturn]] void Abort();

struct TDateTime {
    double Value = 0.0;
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Value(v) {}
    friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.Value == b.Value; }
    friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.Value <=> b.Value; }
};

struct TFormatSettings {
    String ShortDateFormat = "MM/dd/yyyy";  // tokens: d, dd, m, mm, yy, yyyy; any other character is literal
        // (token letters in either case; InitFormatSettings writes
        // them in lower case with DateSeparator as the literal)
    char DateSeparator = '/';
    char DecimalSeparator = '.';
};

TFormatSettings& FormatSettings();
// The locale whose formats stand where the user has no regional setting.
inline constexpr const char* DefaultFormatLocale = "pt_BR";
// The locale that InitFormatSettings() takes for one category, "LC_TIME" (the date format) or
// "LC_NUMERIC" (the decimal separator), by Qt's name for it ("de_DE.UTF-8" is "de_DE"): the first
// of LC_ALL, the category's own variable and LANG that is set and not empty, as POSIX ranks them. Where
// that is no regional setting (none of them set, "C", "POSIX", "C.UTF-8") or a locale that Qt's data
// does not know, DefaultFormatLocale: a fresh machine without a locale reads "05/01/2026" as the 5th
// of January and "1,5" as one and a half, beside the program's Portuguese texts.
String FormatLocaleOf(const char* category);
// Takes the short date format and the decimal separator from the locales FormatLocaleOf names.
void InitFormatSettings();
// The same from a named locale ("pt_BR", "en_US.UTF-8", "de_DE", "C"), read from Qt's own locale data,
// so the result does not depend on which C-library locales the machine has installed. The locale's short
// date format is brought to this layer's tokens in the locale's order with its separator (pt_BR
// "dd/mm/yyyy", en_US "m/d/yy", de_DE "dd.mm.yy"); day names, month names and other text are dropped,
// and month names become month numbers. "C", "POSIX", an empty or an unknown name give the defaults.
void InitFormatSettings(const String& localeName);

// Dates run from 0001-01-01 to 9999-12-31 in the proleptic Gregorian calendar. The date part of a value is
// its integral part taken towards zero (-0.25 is 1899-12-30 at 06:00, as the class library counts).
inline constexpr double MinDateTime = -693593.0;  // 0001-01-01
inline constexpr double MaxDateTime = 2958465.99999999;  // 9999-12-31, end of the day
TDateTime EncodeDate(int year, int month, int day);  // raises EConvertError on an invalid date
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);  // EConvertError outside the range
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);  // 0 for a month outside 1..12
TDateTime EncodeTime(int hour, int minute, int second, int msec);  // raises EConvertError when invalid
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
TDateTime Date();  // today, without time of day
TDateTime Now();
// The day alone, in FormatSettings().ShortDateFormat. Where the format asks for a two-digit year (yy) a
// four-digit year is written all the same, so that every text DateToStr writes reads back through
// StrToDate as the same day, whichever century it lies in.
String DateToStr(TDateTime value);
// Reads a day in FormatSettings().ShortDateFormat: the fields in the order of the format, each literal of
// the format (the separator) as it stands there, day and month with or without a leading zero, the year
// with two or four digits; a two-digit year is the one within 50 years of the current year (from 50 years
// back to 49 ahead). Blanks around the text are ignored. Anything else (an empty text, trailing text, a
// day that does not exist such as 31/02) raises EConvertError naming the text.
TDateTime StrToDate(const String& text);
bool TryStrToDate(const String& text, TDateTime& result);

// Numbers in text use FormatSettings().DecimalSeparator and no thousands separators. FloatToStr writes the
// shortest text that reads back as the same double, in plain notation for exponents from -5 to 14 and as
// mantissa and exponent otherwise ("1,5E+20"); NaN and the infinities are "NAN", "INF" and "-INF".
// StrToFloat reads an optional sign, digits with at most one decimal separator (at least one digit), and
// an optional exponent (E or e, optional sign, digits); blanks around the text are ignored.
String FloatToStr(double value);  // shortest text that reads back as the same double
double StrToFloat(const String& text);  // raises EConvertError naming the text
bool TryStrToFloat(const String& text, double& result);

String Trim(const String& text);  // drops the blanks and control characters (<= ' ') at both ends
String UpperCase(const String& text);  // ASCII letters only, like the class library's UpperCase
String LowerCase(const String& text);
bool SameText(const String& a, const String& b);  // ASCII letters compared without case
// The text between single quotes, every quote inside doubled: a literal that reads back as exactly the
// text in quoted-string syntax (filter expressions, SQL), whatever the text holds.
String QuotedStr(const String& text);
// The message texts of each layer are format strings (the S... constants of its ...Consts.h): Format puts
// the arguments in place of the %s in the text, in order, and writes %% as one %. Arguments are taken as
// they are, never read as formats themselves. A text with more %s than arguments keeps the surplus %s as
// written, and surplus arguments are left out, so that a message under construction is never lost to its
// own format; any other % stays as it stands.
String Format(const char* format, std::initializer_list<String> args);

String ParamStr(int index);  // 0: the running executable's full path
int ParamCount();  // the number of arguments after the program name
String ExtractFileDir(const String& path);  // the folder part, without a trailing delimiter
bool FileExists(const String& path);
bool DeleteFile(const String& path);
inline constexpr char PathDelim = '/';
