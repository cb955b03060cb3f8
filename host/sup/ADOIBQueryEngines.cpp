// What the query's three kinds of statement share: the values and field kinds that QtSql's drivers
// make, and what a failure says beyond the statement being wrong (ADOIBQueryEngines.h).
#include "host/sup/ADOIBQueryEngines.h"

#include "host/sup/SqlSupport.h"

#include <QDateTime>

#include <cstdio>

// The kind of field made for a result column when the query has no persistent fields, from the type of
// value that QtSql gives for it.
TFieldType FieldTypeOf(int metaType) {
    switch (metaType) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return ftInteger;
    case QMetaType::Double:
    case QMetaType::Float: return ftFloat;
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::QDate:
    case QMetaType::QDateTime: return ftDateTime;
    default: return ftString;
    }
}

Variant ToVariant(const QVariant& value, TColumnKind kind) {
    if (value.isNull()) return Variant::Null();
    switch (kind) {
    case ckDateTime: {
        TDateTime d;
        return SqlValueToDateTime(value, d) ? Variant(d) : Variant::Null();
    }
    case ckInteger: return Variant(static_cast<int64_t>(value.toLongLong()));
    case ckFloat: return Variant(value.toDouble());
    case ckBoolean: return Variant(value.toBool());
    case ckText: break;
    }
    return Variant(value.toString().toStdString());
}

// The length in a declared column type of SQLite's: the first number in parentheses of a type with
// text affinity ("VARCHAR(60)", "NVARCHAR( 12 )", "CHARACTER(7)"); 0 for "TEXT" and any other type.
int DeclaredTextLength(const QString& declaredType) {
    const QString type = declaredType.toUpper();
    if (!type.contains(QLatin1String("CHAR")) && !type.contains(QLatin1String("TEXT")) &&
        !type.contains(QLatin1String("CLOB")))
        return 0;
    const qsizetype open = type.indexOf(QLatin1Char('('));
    if (open < 0) return 0;
    const qsizetype close = type.indexOf(QLatin1Char(')'), open);
    if (close < 0) return 0;
    QString inside = type.mid(open + 1, close - open - 1);
    inside = inside.left(inside.indexOf(QLatin1Char(','))).trimmed();  // "(n, m)": n
    bool ok = false;
    const int n = inside.toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// A failure that says the session is gone, not that the statement is wrong: QtSql's connection error;
// PostgreSQL's connection exceptions (SQLSTATE class 08) and a server that shuts down, restarts or is
// not yet accepting (57P01 to 57P03); and on PostgreSQL an error without SQLSTATE, which the client
// library reports itself only for a lost or unusable connection ("server closed the connection
// unexpectedly", "no connection to the server").
bool SessionGone(const String& state, bool postgres) {
    if (state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03") return true;
    return state.empty() && postgres;
}

// The server's own reports of a bound reached: PostgreSQL's lock_timeout (55P03, lock_not_available)
// and statement_timeout (57014, query_canceled); SQLite's busy and locked codes, as QtSql reports them.
void ClassifyBound(const String& state, bool postgres, TQueryError& error) {
    if (postgres) {
        error.Locked = state == "55P03";
        error.NoAnswer = state == "57014";
        error.KeyTaken = state == "23505";
    } else {
        error.Locked = state == "5" || state == "6";
        error.KeyTaken = state == "19" || state == "1555" || state == "2067";
    }
}

// The wall-clock value of a date-time parameter as ISO text with milliseconds, the date and the time
// separated by sep: "2026-01-05T00:00:00.000", the form SQLite stores and QtSql binds.
QByteArray WallClockText(const QDateTime& value, char sep) {
    const QDate d = value.date();
    const QTime t = value.time();
    if (d.year() < 1 || d.year() > 9999) {
        QString text = QDateTime(d, t).toString(Qt::ISODateWithMs);
        if (sep != 'T') text.replace(QLatin1Char('T'), QLatin1Char(sep));
        return text.toUtf8();
    }
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                                sep, t.hour(), t.minute(), t.second(), t.msec());
    return QByteArray(text, n);
}
