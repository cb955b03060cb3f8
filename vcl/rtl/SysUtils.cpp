// The run-time core: exceptions, dates, numbers in text, strings and files.
//
// Dates: a TDateTime counts days from 1899-12-30 (day 0); the calendar is the proleptic Gregorian one and
// the serial of a day comes from its distance to 1970-01-01 (days_from_civil), plus the 25569 days
// between 1899-12-30 and 1970-01-01. Dates are texts only through the process's short date format
// (FormatSettings), which InitFormatSettings fills from Qt's locale data for the user's locale, or for
// DefaultFormatLocale where the user has none.
//
// Numbers: FloatToStr takes the shortest round-trip digits from std::to_chars and lays them out with the
// process's decimal separator; StrToFloat checks the text against a strict grammar before std::from_chars
// reads it, so that neither the C library's locale nor a thousands separator can change what a text means.
#include "vcl/rtl/SysUtils.h"

#include "vcl/rtl/RtlConsts.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- exceptions ------------------------------------------------------------------------------------

Exception::Exception(String message) : FMessage(std::move(message)) {}
Exception::Exception(String message, String detail) : FMessage(std::move(message)), FDetail(std::move(detail)) {}

EAbort::EAbort() : Exception(SOperationAborted) {}

void Abort() { throw EAbort(); }

// ---- format settings -------------------------------------------------------------------------------

TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

namespace {

// "pt_BR.UTF-8@euro" -> "pt_BR": Qt's locale names carry neither the code set nor the modifier.
String BareLocaleName(const String& name) { return name.substr(0, name.find_first_of(".@")); }

bool IsCLocaleName(const String& bare) { return bare.empty() || bare == "C" || bare == "POSIX"; }

// The locale of one category as the C library picks it: LC_ALL, else the category's variable, else LANG;
// a variable that is set but empty counts as unset.
String LocaleOfCategory(const char* category) {
    for (const char* var : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return "C";
}

// Qt's locale for a name, or nothing when the name is the C locale or unknown to Qt (which then answers
// with its C locale).
bool QtLocaleFor(const String& name, QLocale& locale) {
    String bare = BareLocaleName(name);
    if (IsCLocaleName(bare)) return false;
    locale = QLocale(QString::fromStdString(bare));
    return locale.language() != QLocale::C;
}

}  // namespace

String FormatLocaleOf(const char* category) {
    QLocale locale;
    return QtLocaleFor(LocaleOfCategory(category), locale) ? locale.name().toStdString() : String(DefaultFormatLocale);
}

namespace {

bool IsAsciiPunct(QChar c) {
    return c.unicode() < 0x80 && c.unicode() > ' ' && !c.isLetterOrNumber() && c != QLatin1Char('\'');
}

// Brings a Qt date format ("dd/MM/yyyy", "M/d/yy", "yy. M. d.", "d.MM.yy 'г'.") to this layer's tokens:
// the day, month and year fields in the format's order, joined by the format's first ASCII separator.
// Weekday names (ddd, dddd) and quoted text are dropped; month names (MMM, MMMM) become month numbers.
// Returns false when the format lacks one of the three fields.
bool TranslateQtDateFormat(const QString& qt, String& format, char& separator) {
    std::vector<String> fields;
    separator = 0;
    bool haveDay = false, haveMonth = false, haveYear = false;
    for (qsizetype i = 0; i < qt.size();) {
        QChar c = qt[i];
        if (c == QLatin1Char('\'')) {  // quoted literal, '' being a quote
            qsizetype close = qt.indexOf(QLatin1Char('\''), i + 1);
            i = close < 0 ? qt.size() : close + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < qt.size() && qt[i + run] == c) ++run;
        if (c == QLatin1Char('d')) {
            if (run <= 2 && !haveDay) {
                fields.push_back(run == 1 ? "d" : "dd");
                haveDay = true;
            }
        } else if (c == QLatin1Char('M')) {
            if (!haveMonth) {
                fields.push_back(run == 1 ? "m" : "mm");
                haveMonth = true;
            }
        } else if (c == QLatin1Char('y')) {
            if (!haveYear) {
                fields.push_back(run >= 4 ? "yyyy" : "yy");
                haveYear = true;
            }
        } else if (separator == 0 && !fields.empty() && IsAsciiPunct(c)) {
            separator = static_cast<char>(c.unicode());
        }
        i += run;
    }
    if (!(haveDay && haveMonth && haveYear)) return false;
    if (separator == 0) separator = '/';
    format = fields[0] + separator + fields[1] + separator + fields[2];
    return true;
}

char SingleAsciiChar(const QString& text, char fallback) {
    if (text.size() == 1 && text[0].unicode() > ' ' && text[0].unicode() < 0x80)
        return static_cast<char>(text[0].unicode());
    return fallback;
}

void ApplyDateLocale(const String& name, TFormatSettings& settings) {
    const TFormatSettings defaults;
    settings.ShortDateFormat = defaults.ShortDateFormat;
    settings.DateSeparator = defaults.DateSeparator;
    QLocale locale;
    if (!QtLocaleFor(name, locale)) return;
    String format;
    char separator;
    if (TranslateQtDateFormat(locale.dateFormat(QLocale::ShortFormat), format, separator)) {
        settings.ShortDateFormat = format;
        settings.DateSeparator = separator;
    }
}

void ApplyNumericLocale(const String& name, TFormatSettings& settings) {
    settings.DecimalSeparator = TFormatSettings().DecimalSeparator;
    QLocale locale;
    if (!QtLocaleFor(name, locale)) return;
    settings.DecimalSeparator = SingleAsciiChar(locale.decimalPoint(), '.');
}

}  // namespace

void InitFormatSettings() {
    ApplyDateLocale(FormatLocaleOf("LC_TIME"), FormatSettings());
    ApplyNumericLocale(FormatLocaleOf("LC_NUMERIC"), FormatSettings());
}

void InitFormatSettings(const String& localeName) {
    ApplyDateLocale(localeName, FormatSettings());
    ApplyNumericLocale(localeName, FormatSettings());
}

// ---- the calendar ----------------------------------------------------------------------------------

namespace {

constexpr long long DaysFrom1899To1970 = 25569;

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (H. Hinnant's algorithm).
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

static_assert(DaysFromCivil(1899, 12, 30) == -DaysFrom1899To1970);

String DateValueText(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return String(buf, r.ptr);
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInAMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
    result = TDateTime(static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + DaysFrom1899To1970));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(Format(SInvalidDate, {std::to_string(year), std::to_string(month), std::to_string(day)}));
    return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    const double whole = std::trunc(value.Value);
    if (!std::isfinite(value.Value) || whole < MinDateTime || whole > std::trunc(MaxDateTime))
        throw EConvertError(Format(SDateOutOfRange, {DateValueText(value.Value)}));
    CivilFromDays(static_cast<long long>(whole) - DaysFrom1899To1970, year, month, day);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw EConvertError(
            Format(SInvalidTime,
                   {std::to_string(hour), std::to_string(minute), std::to_string(second), std::to_string(msec)}));
    return TDateTime((((hour * 60 + minute) * 60 + second) * 1000 + msec) / 86400000.0);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    double fraction = std::fabs(value.Value - std::trunc(value.Value));
    long long ms = std::llround(fraction * 86400000.0);
    if (ms >= 86400000) ms = 86399999;
    msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

namespace {

bool LocalNow(std::tm& parts, long& nanoseconds) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    nanoseconds = ts.tv_nsec;
    return localtime_r(&ts.tv_sec, &parts) != nullptr;
}

}  // namespace

TDateTime Date() {
    std::tm parts{};
    long ns = 0;
    LocalNow(parts, ns);
    return EncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

TDateTime Now() {
    std::tm parts{};
    long ns = 0;
    LocalNow(parts, ns);
    double seconds = (parts.tm_hour * 60 + parts.tm_min) * 60 + std::min(parts.tm_sec, 59) + ns / 1e9;
    return TDateTime(EncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday).Value +
                     std::min(seconds / 86400.0, 86399.999 / 86400.0));
}

// ---- dates as text ---------------------------------------------------------------------------------

namespace {

// One element of a short date format: a field (d, m or y, with the length of its run of letters) or a
// literal byte.
struct TDateElement {
    char Field;  // 'd', 'm', 'y', or 0 for a literal
    int Width;
    char Literal;
};

std::vector<TDateElement> ParseDateFormat(const String& format) {
    std::vector<TDateElement> elements;
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower == 'd' || lower == 'm' || lower == 'y') {
            size_t run = 1;
            while (i + run < format.size() &&
                   (format[i + run] == lower || format[i + run] == static_cast<char>(lower - 'a' + 'A')))
                ++run;
            elements.push_back({lower, static_cast<int>(run), 0});
            i += run;
        } else {
            elements.push_back({0, 0, c});
            ++i;
        }
    }
    return elements;
}

void AppendNumber(String& out, int value, int minDigits) {
    String digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), '0');
    out += digits;
}

// The full year for a two-digit year: the one from 50 years before the current year to 49 after it.
int WindowedYear(int twoDigits) {
    int year, month, day;
    DecodeDate(Date(), year, month, day);
    int candidate = year / 100 * 100 + twoDigits;
    if (candidate < year - 50) candidate += 100;
    if (candidate > year + 49) candidate -= 100;
    return candidate;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// yearDigits: how many digits a year followed directly by another field may take (2 or 4).
bool ParseDateAs(const String& text, const std::vector<TDateElement>& elements, size_t yearDigits, TDateTime& result) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    int year = -1, month = -1, day = -1;
    size_t pos = begin;
    for (size_t e = 0; e < elements.size(); ++e) {
        const TDateElement& element = elements[e];
        if (element.Field == 0) {
            if (pos >= end || text[pos] != element.Literal) return false;
            ++pos;
            continue;
        }
        const bool fieldFollows = e + 1 < elements.size() && elements[e + 1].Field != 0;
        const size_t maxDigits = element.Field != 'y' ? 2 : fieldFollows ? yearDigits : 4;
        size_t count = 0;
        int value = 0;
        while (pos < end && count < maxDigits && IsDigit(text[pos])) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++count;
        }
        if (count == 0) return false;
        switch (element.Field) {
        case 'd':
            if (day >= 0) return false;
            day = value;
            break;
        case 'm':
            if (month >= 0) return false;
            month = value;
            break;
        default:
            if (year >= 0 || (count != 2 && count != 4)) return false;
            year = count == 2 ? WindowedYear(value) : value;
            break;
        }
    }
    if (pos != end || year < 0 || month < 0 || day < 0) return false;
    return TryEncodeDate(year, month, day, result);
}

// A year with a separator after it ends where its digits end. One followed directly by another field
// ("yymmdd") is read as four digits first, as DateToStr writes it, and else as two.
bool ParseDate(const String& text, const String& format, TDateTime& result) {
    const std::vector<TDateElement> elements = ParseDateFormat(format);
    return ParseDateAs(text, elements, 4, result) || ParseDateAs(text, elements, 2, result);
}

}  // namespace

String DateToStr(TDateTime value) {
    int year, month, day;
    DecodeDate(value, year, month, day);
    String out;
    for (const TDateElement& element : ParseDateFormat(FormatSettings().ShortDateFormat)) {
        switch (element.Field) {
        case 'd': AppendNumber(out, day, element.Width >= 2 ? 2 : 1); break;
        case 'm': AppendNumber(out, month, element.Width >= 2 ? 2 : 1); break;
        case 'y': AppendNumber(out, year, 4); break;
        default: out += element.Literal; break;
        }
    }
    return out;
}

bool TryStrToDate(const String& text, TDateTime& result) {
    return ParseDate(text, FormatSettings().ShortDateFormat, result);
}

TDateTime StrToDate(const String& text) {
    TDateTime result;
    if (!TryStrToDate(text, result)) throw EConvertError(Format(SInvalidDateText, {text}));
    return result;
}

// ---- numbers as text -------------------------------------------------------------------------------

String FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const size_t e = sci.find('e');
    String digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view expText = sci.substr(e + 1);
    if (expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    const char sep = FormatSettings().DecimalSeparator;
    String out = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            out += '0';
            out += sep;
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else if (n <= exponent + 1) {
            out += digits;
            out.append(static_cast<size_t>(exponent + 1 - n), '0');
        } else {
            out += digits.substr(0, static_cast<size_t>(exponent + 1));
            out += sep;
            out += digits.substr(static_cast<size_t>(exponent + 1));
        }
    } else {
        out += digits[0];
        if (n > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += exponent < 0 ? "E-" : "E+";
        out += std::to_string(std::abs(exponent));
    }
    return out;
}

bool TryStrToFloat(const String& text, double& result) {
    const char sep = FormatSettings().DecimalSeparator;
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    // Checked and rewritten with '.' as the decimal point, in the grammar std::from_chars reads.
    String plain;
    size_t pos = begin;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
        if (text[pos] == '-') plain += '-';
        ++pos;
    }
    size_t mantissaDigits = 0;
    bool seenSeparator = false;
    for (; pos < end; ++pos) {
        char c = text[pos];
        if (IsDigit(c)) {
            plain += c;
            ++mantissaDigits;
        } else if (c == sep && !seenSeparator) {
            plain += '.';
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) return false;
    if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
        plain += 'e';
        ++pos;
        if (pos < end && (text[pos] == '+' || text[pos] == '-')) plain += text[pos++];
        size_t exponentDigits = 0;
        for (; pos < end && IsDigit(text[pos]); ++pos, ++exponentDigits) plain += text[pos];
        if (exponentDigits == 0) return false;
    }
    if (pos != end) return false;
    double value = 0;
    auto r = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(value)) return false;
    result = value;
    return true;
}

double StrToFloat(const String& text) {
    double result = 0;
    if (!TryStrToFloat(text, result)) throw EConvertError(Format(SInvalidFloatText, {text}));
    return result;
}

// ---- strings ---------------------------------------------------------------------------------------

String Trim(const String& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

String UpperCase(const String& text) {
    String out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

String LowerCase(const String& text) {
    String out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool SameText(const String& a, const String& b) { return a.size() == b.size() && UpperCase(a) == UpperCase(b); }

String QuotedStr(const String& text) {
    String quoted = "'";
    for (char ch : text) {
        quoted += ch;
        if (ch == '\'') quoted += '\'';
    }
    return quoted + "'";
}

String Format(const char* format, std::initializer_list<String> args) {
    String out;
    const String* next = args.begin();
    for (const char* p = format; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (*p == '%' && p[1] == 's' && next != args.end()) {
            out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// ---- the process and files -------------------------------------------------------------------------

namespace {

std::vector<String> CommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    String all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<String> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t stop = all.find('\0', start);
        if (stop == String::npos) stop = all.size();
        args.push_back(all.substr(start, stop - start));
        start = stop + 1;
    }
    return args;
}

}  // namespace

String ParamStr(int index) {
    if (index == 0) {
        String path(4096, '\0');
        for (;;) {
            ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
            if (n < 0) return String();
            if (static_cast<size_t>(n) < path.size()) {
                path.resize(static_cast<size_t>(n));
                return path;
            }
            path.resize(path.size() * 2);
        }
    }
    if (index < 0) return String();
    std::vector<String> args = CommandLine();
    return static_cast<size_t>(index) < args.size() ? args[static_cast<size_t>(index)] : String();
}

int ParamCount() {
    size_t n = CommandLine().size();
    return n == 0 ? 0 : static_cast<int>(n - 1);
}

String ExtractFileDir(const String& path) {
    size_t slash = path.rfind(PathDelim);
    if (slash == String::npos) return String();
    size_t end = slash;
    while (end > 0 && path[end - 1] == PathDelim) --end;
    if (end == 0) return String(1, PathDelim);  // the root keeps its delimiter
    return path.substr(0, end);
}

bool FileExists(const String& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const String& path) { return !path.empty() && unlink(path.c_str()) == 0; }
