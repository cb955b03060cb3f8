#include "SqlSupport.h"

#include <cmath>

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
bool ParseIsoText(const QString& text, TDateTime& result) {
    const qsizetype n = text.size();
    auto digits = [&](qsizetype at, int count, int& value) {
        if (at + count > n) return false;
        value = 0;
        for (int k = 0; k < count; ++k) {
            const char16_t ch = text[at + k].unicode();
            if (ch < u'0' || ch > u'9') return false;
            value = value * 10 + (ch - u'0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (n < 10 || !digits(0, 4, y) || text[4] != u'-' || !digits(5, 2, mo) || text[7] != u'-' || !digits(8, 2, d))
        return false;
    qsizetype at = 10;
    if (at < n) {
        if ((text[at] != u'T' && text[at] != u' ') || !digits(at + 1, 2, h) || at + 3 >= n || text[at + 3] != u':' ||
            !digits(at + 4, 2, mi))
            return false;
        at += 6;
        if (at < n) {
            if (text[at] != u':' || !digits(at + 1, 2, s)) return false;
            at += 3;
            if (at < n) {
                if (text[at] != u'.') return false;
                const qsizetype count = n - at - 1;
                if (count < 1 || count > 3 || !digits(at + 1, static_cast<int>(count), ms)) return false;
                for (qsizetype k = count; k < 3; ++k) ms *= 10;
            }
        }
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, s, ms);
    if (!date.isValid() || !time.isValid()) return false;
    result = FromParts(date, time);
    return true;
}
}  // namespace

String ConvertSqlParams(const String& sql, std::vector<String>& names) {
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
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QDateTime DateTimeToQDateTime(TDateTime value) {
    // The class library's day is the integral part towards zero; the fraction is the time of day
    // whatever the sign (-0.25 is 1899-12-30 06:00).
    double dayPart = std::trunc(value.Value);
    qint64 msecs = std::llround(std::fabs(value.Value - dayPart) * MsecsPerDay);
    if (msecs >= MsecsPerDay) msecs = MsecsPerDay - 1;
    const QDate date = BaseDate().addDays(static_cast<qint64>(dayPart));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

TDateTime QDateTimeToDateTime(const QDateTime& value) { return FromParts(value.date(), value.time()); }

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
