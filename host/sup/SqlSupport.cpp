#include "host/sup/SqlSupport.h"

#include <cmath>
#include <string>

namespace {
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

const QDate& BaseDate() {
    static const QDate base(1899, 12, 30);
    return base;
}
constexpr qint64 MsecsPerDay = 86400000;

TDateTime FromParts(const QDate& date, const QTime& time) {
    const qint64 days = BaseDate().daysTo(date);
    const qint64 msecs = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    if (msecs == 0) return TDateTime(static_cast<double>(days));
    const double fraction = static_cast<double>(msecs) / MsecsPerDay;
    // Before the base date the fraction still counts forwards from the day's start.
    return TDateTime(days >= 0 ? days + fraction : days - fraction);
}

// Reads "yyyy-MM-dd", optionally followed by 'T' or ' ' and "HH:mm", ":ss", ".zzz" (one to three digits),
// straight into a day count and a time of day: the stored form of a date, without a time-zone lookup.
// Text is a QString or the UTF-8 bytes of one; both are read the same, unit by unit.
char32_t UnitAt(const QString& text, qsizetype i) { return text[i].unicode(); }
char32_t UnitAt(std::string_view text, qsizetype i) { return static_cast<unsigned char>(text[static_cast<size_t>(i)]); }

template <class Text>
bool ParseIsoText(const Text& text, TDateTime& result) {
    const qsizetype n = static_cast<qsizetype>(text.size());
    auto at = [&](qsizetype i) { return UnitAt(text, i); };
    auto digits = [&](qsizetype from, int count, int& value) {
        if (from + count > n) return false;
        value = 0;
        for (int k = 0; k < count; ++k) {
            const char32_t ch = at(from + k);
            if (ch < U'0' || ch > U'9') return false;
            value = value * 10 + static_cast<int>(ch - U'0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (n < 10 || !digits(0, 4, y) || at(4) != U'-' || !digits(5, 2, mo) || at(7) != U'-' || !digits(8, 2, d))
        return false;
    qsizetype i = 10;
    if (i < n) {
        if ((at(i) != U'T' && at(i) != U' ') || !digits(i + 1, 2, h) || i + 3 >= n || at(i + 3) != U':' ||
            !digits(i + 4, 2, mi))
            return false;
        i += 6;
        if (i < n) {
            if (at(i) != U':' || !digits(i + 1, 2, s)) return false;
            i += 3;
            if (i < n) {
                if (at(i) != U'.') return false;
                const qsizetype count = n - i - 1;
                if (count < 1 || count > 3 || !digits(i + 1, static_cast<int>(count), ms)) return false;
                for (qsizetype k = count; k < 3; ++k) ms *= 10;
            }
        }
    }
    // The checks of QDate and QTime (no year 0, the month's days, leap years of the Gregorian calendar),
    // and the day count since the base date straight from the civil date, as QDate counts it.
    static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y == 0 || mo < 1 || mo > 12 || d < 1 || d > MonthDays[mo - 1] + (mo == 2 && leap)) return false;
    if (h > 23 || mi > 59 || s > 59) return false;
    const int ya = mo <= 2 ? y - 1 : y;  // the year of a calendar that starts in March
    const int era = ya / 400;
    const int yoe = ya - era * 400;
    const int doy = (153 * (mo > 2 ? mo - 3 : mo + 9) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr qint64 BaseFromCivilZero = 693899;  // 1899-12-30 counted from 0000-03-01
    const qint64 days = static_cast<qint64>(era) * 146097 + doe - BaseFromCivilZero;
    const qint64 msecs = ((h * 60 + mi) * 60 + s) * 1000 + ms;
    if (msecs == 0)
        result = TDateTime(static_cast<double>(days));
    else {
        const double fraction = static_cast<double>(msecs) / MsecsPerDay;
        result = TDateTime(days >= 0 ? days + fraction : days - fraction);
    }
    return true;
}
}  // namespace

String ConvertSqlParams(const String& sql, std::vector<String>& names, bool numbered) {
    names.clear();
    String out;
    out.reserve(sql.size());
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {  // a quoted literal or identifier; a doubled quote stays inside
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const size_t end = j < n ? j + 1 : n;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            if (j == String::npos) j = n;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            j = (j == String::npos) ? n : j + 2;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            out += "::";
            i += 2;
        } else if (c == ':' && i + 1 < n && IsNameStart(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && IsNameChar(sql[j])) ++j;
            names.push_back(sql.substr(i + 1, j - i - 1));
            if (numbered)
                out += '$' + std::to_string(names.size());
            else
                out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The class library's day is the integral part towards zero; the fraction is the time of day whatever
// the sign (-0.25 is 1899-12-30 06:00).
static QDate DateOf(TDateTime value) { return BaseDate().addDays(static_cast<qint64>(std::trunc(value.Value))); }
static QTime TimeOf(TDateTime value) {
    qint64 msecs = std::llround(std::fabs(value.Value - std::trunc(value.Value)) * MsecsPerDay);
    if (msecs >= MsecsPerDay) msecs = MsecsPerDay - 1;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
}

QDateTime DateTimeToQDateTime(TDateTime value) { return QDateTime(DateOf(value), TimeOf(value), Qt::LocalTime); }
QDateTime DateTimeToWallClock(TDateTime value) { return QDateTime(DateOf(value), TimeOf(value), Qt::UTC); }

TDateTime QDateTimeToDateTime(const QDateTime& value) { return FromParts(value.date(), value.time()); }

bool SqlTextToDateTime(std::string_view text, TDateTime& result) { return ParseIsoText(text, result); }

bool SqlValueToDateTime(const QVariant& value, TDateTime& result) {
    if (value.isNull() || !value.isValid()) return false;
    const int type = value.metaType().id();
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) return false;
        result = QDateTimeToDateTime(dt);
        return true;
    }
    if (type == QMetaType::QDate) {
        const QDate d = value.toDate();
        if (!d.isValid()) return false;
        result = FromParts(d, QTime(0, 0));
        return true;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return false;
    if (ParseIsoText(text, result)) return true;
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid()) dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid()) return false;
        dt = QDateTime(d, QTime(0, 0));
    }
    result = QDateTimeToDateTime(dt);
    return true;
}
