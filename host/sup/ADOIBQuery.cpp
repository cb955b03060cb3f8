#include "host/sup/ADOIBQuery.h"

#include "host/sup/ADOIBQueryEngines.h"
#include "host/sup/SqlSupport.h"
#include "host/sup/SupConsts.h"
#include "vcl/classes/TypInfo.h"
#include "vcl/rtl/Utf8.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

VCL_PUBLISHED(TCheckConstraint, TCollectionItem) {
    c.Property("CustomConstraint", &TCheckConstraint::SetCustomConstraint);
    c.Property("ErrorMessage", &TCheckConstraint::SetErrorMessage);
    c.Property("FromDictionary", &TCheckConstraint::SetFromDictionary);
    c.Property("ImportedConstraint", &TCheckConstraint::SetImportedConstraint);
}

VCL_PUBLISHED(TADOIBStringField, TStringField) { c.Property("Size", &TADOIBStringField::SetGivenSize); }
VCL_PUBLISHED(TADOIBDateTimeField, TDateTimeField) {}

VCL_PUBLISHED(TADOIBQuery, TDataSet) {
    c.Property("Active", &TDataSet::SetActive);
    c.Property("AutoCalcFields", &TDataSet::SetAutoCalcFields);
    c.Object("SQL", &TADOIBQuery::SQL);
    c.Object("Params", &TADOIBQuery::Params);
    c.Object("Parameters", &TADOIBQuery::Params);
    c.Property("ParamCheck", &TADOIBQuery::SetParamCheck);
    c.Property("ADOConnection", &TADOIBQuery::SetADOConnection);
    c.Property("ADOCacheSize", &TADOIBQuery::SetADOCacheSize);
    c.Property("ADOCursorLocation", &TADOIBQuery::SetADOCursorLocation);
    c.Property("ADOCursorType", &TADOIBQuery::SetADOCursorType);
    c.Property("ADOLockType", &TADOIBQuery::SetADOLockType);
    c.Property("ADOEnableBCD", &TADOIBQuery::SetADOEnableBCD);
    c.Property("ADOExecuteOptions", &TADOIBQuery::SetADOExecuteOptions);
    c.Property("ADOFiltered", &TADOIBQuery::SetADOFiltered);
    c.Property("ADOMarshalOptions", &TADOIBQuery::SetADOMarshalOptions);
    c.Property("ADOMaxRecords", &TADOIBQuery::SetADOMaxRecords);
    c.Property("ADOPrepared", &TADOIBQuery::SetADOPrepared);
    c.Property("DataBase", &TADOIBQuery::SetDataBase);
    c.Property("Transaction", &TADOIBQuery::SetTransaction);
    c.Property("CachedUpdates", &TADOIBQuery::SetCachedUpdates);
    c.Property("ObjectView", &TADOIBQuery::SetObjectView);
    c.Object("Constraints", &TADOIBQuery::Constraints);
}

namespace {

QVariant NullOf(TFieldType type) {
    switch (type) {
    case ftInteger: return QVariant(QMetaType::fromType<qlonglong>());
    case ftFloat: return QVariant(QMetaType::fromType<double>());
    case ftBoolean: return QVariant(QMetaType::fromType<bool>());
    case ftDate:
    case ftDateTime: return QVariant(QMetaType::fromType<QDateTime>());
    default: return QVariant(QMetaType::fromType<QString>());
    }
}

// A date-time parameter: for QtSql the local QDateTime of its wall-clock value; for the engines' own
// clients, which take text, the same wall-clock value in UTC (no zone to look up), which costs no
// time-zone lookup.
QVariant DateTimeParam(TDateTime value, bool direct) {
    return direct ? DateTimeToWallClock(value) : DateTimeToQDateTime(value);
}

QVariant ToQVariant(const TParam& param, bool direct) {
    const Variant& v = param.Value();
    if (v.IsNull() || v.IsEmpty()) return NullOf(param.DataType());
    switch (param.DataType()) {
    case ftString: return QString::fromStdString(v.AsString());
    case ftDate:
    case ftDateTime: return DateTimeParam(v.AsDateTime(), direct);
    case ftInteger: return QVariant(static_cast<qlonglong>(v.AsInteger()));
    case ftFloat: return QVariant(v.AsFloat());
    case ftBoolean: return QVariant(v.AsBoolean());
    default: break;
    }
    switch (v.VarType()) {
    case TVarType::Boolean: return QVariant(v.AsBoolean());
    case TVarType::Integer: return QVariant(static_cast<qlonglong>(v.AsInteger()));
    case TVarType::Float: return QVariant(v.AsFloat());
    case TVarType::DateTime: return DateTimeParam(v.AsDateTime(), direct);
    default: return QString::fromStdString(v.AsString());
    }
}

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

// How a result column's values become field values.
enum TColumnKind { ckText, ckDateTime, ckInteger, ckFloat, ckBoolean };

TColumnKind KindOf(TFieldType type) {
    switch (type) {
    case ftDate:
    case ftDateTime: return ckDateTime;
    case ftInteger: return ckInteger;
    case ftFloat: return ckFloat;
    case ftBoolean: return ckBoolean;
    default: return ckText;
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

// The text fields whose Size follows their result column: the query's own without a given Size, and
// the fields made per column.
bool FollowsColumn(const TField* field, bool dynamic) {
    if (field->DataType() != ftString) return false;
    if (dynamic) return true;
    const auto* own = dynamic_cast<const TADOIBStringField*>(field);
    return own && !own->SizeGiven();
}

// The string fields' default size: the least that a field following a column without a length gets.
constexpr int DefaultTextSize = 20;

}  // namespace

// ---- statements ----------------------------------------------------------------------------------------
//
// A statement is prepared once on one session and run again and again: bound by position, run, its rows
// read forward once, finished. Three kinds: through QtSql (any driver), and straight through the engine's
// client library on the handle that the QtSql driver holds (libpq's PGconn for QPSQL, sqlite3 for
// QSQLITE), which skips QtSql's per-row work (PostgreSQL's driver makes a local QDateTime of every
// timestamp; both go through QString for every text). The direct kinds give every value exactly as the
// QtSql path would after its conversion to the field's kind: the common pairs of column type and field
// kind are converted in place (text to text, a stored date-time text to TDateTime, numbers to numbers),
// and every other pair builds the QVariant that QtSql's driver would have built and converts that.

// A failure of a statement, and what it says beyond the statement being wrong: the session is gone
// (Lost: a read may run again on a new one), no answer came within the bound (NoAnswer; Abandoned when
// the client gave up waiting and the session is unusable), or a lock outlasted the bound (Locked).
struct TQueryError {
    bool Failed = false;
    bool Lost = false;
    bool NoAnswer = false;
    bool Abandoned = false;
    bool Locked = false;
    String Text;
};

class TQueryStatement {
public:
    virtual ~TQueryStatement() = default;
    virtual bool Direct() const = 0;
    // Binds the values to the placeholders in order and runs, waiting for the answer at most until the
    // deadline; false with error when it fails.
    virtual bool Run(const std::vector<QVariant>& values, TDeadline deadline, TQueryError& error) = 0;
    virtual int ColumnCount() = 0;
    virtual String ColumnName(int column) = 0;
    virtual TFieldType ColumnType(int column) = 0;
    // The declared length of a text column (0: not known).
    virtual int ColumnLength(int column) = 0;
    // Moves to the next row; false at the end, or on a failure that ReadError then holds.
    virtual bool Next() = 0;
    virtual Variant Value(int column, TColumnKind kind) = 0;
    virtual bool ReadError(TQueryError& error) = 0;
    // Drops the result of the run; the statement stays prepared.
    virtual void Finish() = 0;
    // The session is gone: the destructor says nothing to the server.
    virtual void Abandon() {}
};

namespace {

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
    } else {
        error.Locked = state == "5" || state == "6";
    }
}

// ---- through QtSql ---------------------------------------------------------------------------------------

class TQtSqlStatement final : public TQueryStatement {
public:
    TQtSqlStatement(const QSqlDatabase& db, bool postgres) : FDb(db), FQuery(db), FPostgres(postgres) {
        FQuery.setForwardOnly(true);
    }
    bool Prepare(const String& text, TQueryError& error) {
        if (FQuery.prepare(QString::fromStdString(text))) return true;
        SetError(FQuery.lastError(), error);
        return false;
    }
    bool Direct() const override { return false; }
    // Bounded by the server (PostgreSQL's session limits, SQLite's busy timeout), not by a deadline of
    // its own: QtSql waits in the driver.
    bool Run(const std::vector<QVariant>& values, TDeadline, TQueryError& error) override {
        for (size_t i = 0; i < values.size(); ++i) FQuery.bindValue(static_cast<int>(i), values[i]);
        if (FQuery.exec()) {
            FRecord = FQuery.record();
            return true;
        }
        SetError(FQuery.lastError(), error);
        return false;
    }
    int ColumnCount() override { return FRecord.count(); }
    String ColumnName(int column) override { return FRecord.fieldName(column).toStdString(); }
    TFieldType ColumnType(int column) override { return FieldTypeOf(FRecord.field(column).metaType().id()); }
    int ColumnLength(int column) override {
        if (!FLengthsRead || static_cast<int>(FLengths.size()) != FRecord.count()) ReadLengths();
        return FLengths[column];
    }
    bool Next() override { return FQuery.next(); }
    Variant Value(int column, TColumnKind kind) override { return ToVariant(FQuery.value(column), kind); }
    bool ReadError(TQueryError& error) override {
        if (!FQuery.lastError().isValid()) return false;
        SetError(FQuery.lastError(), error);
        return true;
    }
    void Finish() override { FQuery.finish(); }

private:
    void SetError(const QSqlError& e, TQueryError& error) const {
        error.Failed = true;
        error.Text = e.text().toStdString();
        const String state = e.nativeErrorCode().toStdString();
        error.Lost = e.type() == QSqlError::ConnectionError || SessionGone(state, FPostgres);
        ClassifyBound(state, FPostgres, error);
    }
    // The declared lengths: the driver's where it tells one (PostgreSQL); for SQLite, which tells none,
    // the declared type of the table column of the same name, read with PRAGMA table_info.
    void ReadLengths() {
        FLengths.assign(FRecord.count(), 0);
        std::map<QString, std::map<QString, int>> declared;
        const bool sqlite = FQuery.driver() && FQuery.driver()->dbmsType() == QSqlDriver::SQLite;
        for (int c = 0; c < FRecord.count(); ++c) {
            const QSqlField column = FRecord.field(c);
            if (column.length() > 0) {
                FLengths[c] = column.length();
                continue;
            }
            if (!sqlite || column.tableName().isEmpty()) continue;
            auto table = declared.find(column.tableName());
            if (table == declared.end()) {
                table = declared.emplace(column.tableName(), std::map<QString, int>()).first;
                QSqlQuery info(FDb);
                QString name = column.tableName();
                name.replace(QLatin1Char('"'), QLatin1String("\"\""));
                if (info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(name)))
                    while (info.next())
                        table->second[info.value(1).toString().toUpper()] =
                            DeclaredTextLength(info.value(2).toString());
            }
            // A renamed column (AS) names no column of the table: its length stays unknown.
            if (auto it = table->second.find(column.name().toUpper()); it != table->second.end())
                FLengths[c] = it->second;
        }
        FLengthsRead = true;
    }

    QSqlDatabase FDb;
    QSqlQuery FQuery;
    bool FPostgres;
    QSqlRecord FRecord;
    std::vector<int> FLengths;
    bool FLengthsRead = false;
};

// ---- straight through libpq ------------------------------------------------------------------------------

// The type OIDs of PostgreSQL's built-in types that the conversions tell apart (pg_type.oid).
enum : Oid {
    PgBool = 16,
    PgBytea = 17,
    PgInt8 = 20,
    PgInt2 = 21,
    PgInt4 = 23,
    PgRegproc = 24,
    PgOid = 26,
    PgXid = 28,
    PgCid = 29,
    PgFloat4 = 700,
    PgFloat8 = 701,
    PgAbstime = 702,
    PgReltime = 703,
    PgBpchar = 1042,
    PgVarchar = 1043,
    PgDate = 1082,
    PgTime = 1083,
    PgTimestamp = 1114,
    PgTimestampTz = 1184,
    PgTimeTz = 1266,
    PgNumeric = 1700,
};

// The type of value that QtSql's PostgreSQL driver gives for a column type.
int PgMetaType(Oid type) {
    switch (type) {
    case PgBool: return QMetaType::Bool;
    case PgInt8: return QMetaType::LongLong;
    case PgInt2:
    case PgInt4:
    case PgOid:
    case PgRegproc:
    case PgXid:
    case PgCid: return QMetaType::Int;
    case PgNumeric:
    case PgFloat4:
    case PgFloat8: return QMetaType::Double;
    case PgAbstime:
    case PgReltime:
    case PgDate: return QMetaType::QDate;
    case PgTime:
    case PgTimeTz: return QMetaType::QTime;
    case PgTimestamp:
    case PgTimestampTz: return QMetaType::QDateTime;
    case PgBytea: return QMetaType::QByteArray;
    default: return QMetaType::QString;
    }
}

// A number in the text form the server sends; false when the whole text is not one.
bool ParseDouble(const char* text, int length, double& value) {
    const auto [end, ec] = std::from_chars(text, text + length, value);
    return ec == std::errc() && end == text + length;
}
bool ParseInt64(const char* text, int length, int64_t& value) {
    const auto [end, ec] = std::from_chars(text, text + length, value);
    return ec == std::errc() && end == text + length;
}

// The value that QtSql's PostgreSQL driver makes of a column's text: numbers, booleans, dates, times and
// date-times of their own type (a date-time with a zone offset in local time), bytea unescaped, every other
// type as UTF-8 text.
QVariant PgQtValue(const char* text, int length, Oid type) {
    switch (PgMetaType(type)) {
    case QMetaType::Bool: return QVariant(text[0] == 't');
    case QMetaType::LongLong: return QByteArray(text, length).toLongLong();
    case QMetaType::Int: return static_cast<int>(std::strtol(text, nullptr, 10));
    case QMetaType::Double: {
        double d = 0;
        if (ParseDouble(text, length, d)) return d;
        if (qstricmp(text, "NaN") == 0) return qQNaN();
        if (qstricmp(text, "Infinity") == 0) return qInf();
        if (qstricmp(text, "-Infinity") == 0) return -qInf();
        return QVariant();
    }
    case QMetaType::QDate: return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case QMetaType::QTime: return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case QMetaType::QDateTime: {
        QString s = QString::fromLatin1(text, length);
        // "+03" and "-03" are offsets that ISO text writes "+03:00".
        const bool zoned = s.size() > 3 && (s[s.size() - 3] == u'+' || s[s.size() - 3] == u'-');
        if (zoned) s += QLatin1String(":00");
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        return dt.toLocalTime();
    }
    case QMetaType::QByteArray: {
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
        if (!bytes) return QVariant(QMetaType::fromType<QByteArray>());
        QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
        PQfreemem(bytes);
        return out;
    }
    default: return QString::fromUtf8(text, length);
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

// A bound value in the text form the server reads for the parameter's type, which the server infers from
// the statement. A date-time goes as its wall-clock value: compared with a timestamp column it is that
// value; with a timestamptz one, the instant it names in the session's zone, which is the local one.
QByteArray PgParamText(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: return WallClockText(value.toDateTime(), ' ');
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::Bool: return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::QByteArray: return value.toByteArray();
    default: return value.toString().toUtf8();
    }
}

}  // namespace

String PgTrimmedMessage(const char* message) {
    String text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

TPgOutcome PgAwait(PGconn* connection, TDeadline deadline, PGresult*& result) {
    result = nullptr;
    if (!connection) return pgFailed;
    // Waits until libpq holds a whole result without blocking: false when the deadline came first or
    // the connection broke.
    auto ready = [&](bool& timedOut) {
        timedOut = false;
        while (PQisBusy(connection)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                timedOut = true;
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd p{PQsocket(connection), POLLIN, 0};
            if (p.fd < 0) return false;
            const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 60 * 60 * 1000)));
            if (r < 0 && errno != EINTR) return false;
            if (r > 0 && !PQconsumeInput(connection)) return false;
        }
        return true;
    };
    PGresult* failed = nullptr;
    for (;;) {
        bool timedOut = false;
        if (!ready(timedOut)) {
            PQclear(result);
            result = failed;
            if (timedOut) {
                PQclear(failed);
                result = nullptr;
                return pgNoAnswer;
            }
            return pgFailed;
        }
        PGresult* r = PQgetResult(connection);
        if (!r) break;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
            if (!failed)
                failed = r;
            else
                PQclear(r);
            continue;
        }
        PQclear(result);
        result = r;
    }
    if (failed) {
        PQclear(result);
        result = failed;
        return pgFailed;
    }
    return pgOk;
}

TPgOutcome PgDrain(PGconn* connection, TDeadline deadline) {
    // What QtSql's driver left in progress on the shared session (it reads row by row and may stop
    // early) is read to its end and dropped, as libpq's own synchronous calls do before they send.
    if (!connection) return pgFailed;
    if (PQtransactionStatus(connection) != PQTRANS_ACTIVE) return pgOk;
    PGresult* rest = nullptr;
    const TPgOutcome outcome = PgAwait(connection, deadline, rest);
    PQclear(rest);
    return outcome == pgNoAnswer ? pgNoAnswer : pgOk;
}

TPgOutcome PgSend(PGconn* connection, TDeadline deadline, const std::function<int()>& send) {
    const TPgOutcome drained = PgDrain(connection, deadline);
    if (drained != pgOk) return drained;
    return send() == 1 ? pgOk : pgFailed;
}

TPgOutcome PgExecBounded(PGconn* connection, TDeadline deadline, const std::function<int()>& send, String& message) {
    const TPgOutcome sent = connection ? PgSend(connection, deadline, send) : pgFailed;
    if (sent == pgNoAnswer) return sent;
    if (sent != pgOk) {
        message = PgTrimmedMessage(connection ? PQerrorMessage(connection) : "");
        return pgFailed;
    }
    PGresult* result = nullptr;
    const TPgOutcome outcome = PgAwait(connection, deadline, result);
    if (outcome == pgFailed) {
        const char* text = result ? PQresultErrorMessage(result) : nullptr;
        message = PgTrimmedMessage(text && *text ? text : PQerrorMessage(connection));
    }
    PQclear(result);
    return outcome;
}

namespace {

class TPgStatement final : public TQueryStatement {
public:
    explicit TPgStatement(PGconn* connection) : FConnection(connection) {
        static std::atomic<unsigned> counter{0};
        FName = "efv_qry_" + std::to_string(++counter);
    }
    ~TPgStatement() override {
        Finish();
        // A statement of a session that lives on is dropped there too (a screen opened and closed all
        // day would otherwise leave its statements behind on the server); that too waits a bounded time.
        if (FPrepared && !FAbandoned && PQstatus(FConnection) == CONNECTION_OK &&
            PQtransactionStatus(FConnection) == PQTRANS_IDLE) {
            const String sql = "DEALLOCATE " + FName;
            String message;
            PgExecBounded(
                FConnection, std::chrono::steady_clock::now() + std::chrono::seconds(2),
                [&] { return PQsendQuery(FConnection, sql.c_str()); }, message);
        }
    }
    bool Prepare(const String& text, int params, TDeadline deadline, TQueryError& error) {
        PGresult* r = nullptr;
        TPgOutcome outcome = PgSend(FConnection, deadline, [&] {
            return PQsendPrepare(FConnection, FName.c_str(), text.c_str(), params, nullptr);
        });
        if (outcome == pgOk) outcome = PgAwait(FConnection, deadline, r);
        const bool ok = outcome == pgOk && r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) SetError(r, outcome, error);
        PQclear(r);
        FPrepared = ok;
        return ok;
    }
    bool Direct() const override { return true; }
    bool Run(const std::vector<QVariant>& values, TDeadline deadline, TQueryError& error) override {
        Finish();
        std::vector<QByteArray> texts(values.size());
        std::vector<const char*> pointers(values.size(), nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i].isNull()) continue;
            texts[i] = PgParamText(values[i]);
            pointers[i] = texts[i].constData();
        }
        PGresult* r = nullptr;
        TPgOutcome outcome = PgSend(FConnection, deadline, [&] {
            return PQsendQueryPrepared(FConnection, FName.c_str(), static_cast<int>(values.size()), pointers.data(),
                                       nullptr, nullptr, 0);
        });
        if (outcome == pgOk) outcome = PgAwait(FConnection, deadline, r);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (outcome != pgOk || (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)) {
            SetError(r, outcome, error);
            PQclear(r);
            return false;
        }
        FResult = r;
        FRows = PQntuples(r);
        FRow = -1;
        FTypes.resize(PQnfields(r));
        for (size_t c = 0; c < FTypes.size(); ++c) FTypes[c] = PQftype(r, static_cast<int>(c));
        return true;
    }
    int ColumnCount() override { return FResult ? PQnfields(FResult) : 0; }
    String ColumnName(int column) override { return PQfname(FResult, column); }
    TFieldType ColumnType(int column) override { return FieldTypeOf(PgMetaType(FTypes[column])); }
    // As QtSql's driver tells it: the type's size where it has one, else the declared length
    // (varchar(n), char(n): the type modifier less its four-byte header), a numeric's precision.
    int ColumnLength(int column) override {
        const int size = PQfsize(FResult, column);
        const int modifier = PQfmod(FResult, column);
        if (FTypes[column] == PgNumeric) return modifier != -1 ? modifier >> 16 : std::max(size, 0);
        if (size == -1 && modifier >= 4) return modifier - 4;
        return std::max(size, 0);
    }
    bool Next() override { return FResult && ++FRow < FRows; }
    Variant Value(int column, TColumnKind kind) override {
        if (PQgetisnull(FResult, FRow, column)) return Variant::Null();
        const char* text = PQgetvalue(FResult, FRow, column);
        const int length = PQgetlength(FResult, FRow, column);
        const Oid type = FTypes[column];
        switch (kind) {
        case ckText:
            if (PgMetaType(type) == QMetaType::QString) return Variant(String(text, length));
            break;
        case ckDateTime:
            if (type == PgTimestamp || type == PgDate) {
                TDateTime d;
                if (SqlTextToDateTime(std::string_view(text, length), d)) return Variant(d);
            }
            break;
        case ckInteger:
            if (type == PgInt2 || type == PgInt4 || type == PgInt8) {
                int64_t n = 0;
                if (ParseInt64(text, length, n)) return Variant(n);
            }
            break;
        case ckFloat:
            if (type == PgFloat8 || type == PgFloat4 || type == PgNumeric) {
                double d = 0;
                if (ParseDouble(text, length, d)) return Variant(d);
            }
            break;
        case ckBoolean:
            if (type == PgBool) return Variant(text[0] == 't');
            break;
        }
        return ToVariant(PgQtValue(text, length, type), kind);
    }
    bool ReadError(TQueryError&) override { return false; }
    void Finish() override {
        if (FResult) PQclear(FResult);
        FResult = nullptr;
        FRows = 0;
        FRow = -1;
    }
    void Abandon() override { FAbandoned = true; }

private:
    void SetError(const PGresult* r, TPgOutcome outcome, TQueryError& error) {
        error.Failed = true;
        if (outcome == pgNoAnswer) {
            // The client gave up waiting: what the server still sends would be taken for the next
            // command's answer, so the session is given up.
            error.NoAnswer = error.Abandoned = true;
            FAbandoned = true;
            error.Text = PgTrimmedMessage(PQerrorMessage(FConnection));
            return;
        }
        const char* message = r ? PQresultErrorMessage(r) : nullptr;
        error.Text = PgTrimmedMessage(message && *message ? message : PQerrorMessage(FConnection));
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        error.Lost = PQstatus(FConnection) == CONNECTION_BAD || SessionGone(state ? state : "", true);
        ClassifyBound(state ? state : "", true, error);
    }

    PGconn* FConnection;
    String FName;
    bool FPrepared = false;
    bool FAbandoned = false;
    PGresult* FResult = nullptr;
    int FRows = 0;
    int FRow = -1;
    std::vector<Oid> FTypes;
};

// ---- straight through the SQLite C interface -------------------------------------------------------------

// The type of value that QtSql's SQLite driver reports for a column: from its declared type, else from
// the storage class of the first row's value.
int SqliteMetaType(const char* declared, int firstRowType) {
    if (declared && *declared) {
        const QString type = QString::fromUtf8(declared).toLower();
        if (type == QLatin1String("integer") || type == QLatin1String("int")) return QMetaType::Int;
        if (type == QLatin1String("double") || type == QLatin1String("float") || type == QLatin1String("real") ||
            type.startsWith(QLatin1String("numeric")))
            return QMetaType::Double;
        if (type == QLatin1String("blob")) return QMetaType::QByteArray;
        if (type == QLatin1String("boolean") || type == QLatin1String("bool")) return QMetaType::Bool;
        return QMetaType::QString;
    }
    switch (firstRowType) {
    case SQLITE_INTEGER: return QMetaType::Int;
    case SQLITE_FLOAT: return QMetaType::Double;
    case SQLITE_BLOB: return QMetaType::QByteArray;
    case SQLITE_TEXT: return QMetaType::QString;
    default: return QMetaType::UnknownType;
    }
}

bool IsBlank(const char* text) {
    for (; text && *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r' && *text != '\f' && *text != '\v')
            return false;
    return true;
}

bool ValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const TUtf8Char ch = Utf8Next(text, i);
        if (!ch.Valid) return false;
        i += ch.Length;
    }
    return true;
}

// The date query walks its branch's part of the (CDFILIAL, DTRETIRADA) index, some 2 MiB per 50,000
// withdrawals, which SQLite's default page cache of 2 MiB no longer holds beside the pages of the other
// tables: every run would read those pages from the file again. A connection still at that default
// gets a cache of 16 MiB (an upper bound; pages are taken as they are read).
void EnlargePageCache(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &st, nullptr) != SQLITE_OK) return;
    const bool atDefault = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == -2000;
    sqlite3_finalize(st);
    if (atDefault) sqlite3_exec(db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
}

class TSqliteStatement final : public TQueryStatement {
public:
    explicit TSqliteStatement(sqlite3* db) : FDb(db) { EnlargePageCache(db); }
    ~TSqliteStatement() override {
        StopWatch();
        sqlite3_finalize(FStatement);
    }
    bool Prepare(const String& text, TQueryError& error) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(FDb, text.c_str(), static_cast<int>(text.size()), &FStatement, &tail) != SQLITE_OK) {
            SetError(error);
            return false;
        }
        // One statement at a time, as QtSql's driver has it: what follows the first must be blank.
        if (!IsBlank(tail)) {
            error.Failed = true;
            error.Text = SQueryManyStatements;
            return false;
        }
        return true;
    }
    bool Direct() const override { return true; }
    bool Run(const std::vector<QVariant>& values, TDeadline deadline, TQueryError& error) override {
        sqlite3_reset(FStatement);
        sqlite3_clear_bindings(FStatement);
        for (size_t i = 0; i < values.size(); ++i)
            if (Bind(static_cast<int>(i) + 1, values[i]) != SQLITE_OK) {
                SetError(error);
                return false;
            }
        // The statement is interrupted when it still runs at the deadline (its rows read included).
        FDeadline = deadline;
        if (deadline != TDeadline::max()) {
            sqlite3_progress_handler(FDb, 1000, &TSqliteStatement::PastDeadline, this);
            FWatching = true;
        }
        FStep = sqlite3_step(FStatement);
        if (FStep != SQLITE_ROW && FStep != SQLITE_DONE) {
            SetError(error, FStep);
            sqlite3_reset(FStatement);
            StopWatch();
            return false;
        }
        FPending = FStep == SQLITE_ROW;
        FTypesRead = false;
        return true;
    }
    int ColumnCount() override { return sqlite3_column_count(FStatement); }
    String ColumnName(int column) override {
        String name = sqlite3_column_name(FStatement, column);
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        return name;
    }
    TFieldType ColumnType(int column) override {
        if (!FTypesRead) {
            // Read before the first row is taken: that row's storage classes type the undeclared columns.
            FTypes.resize(ColumnCount());
            for (int c = 0; c < static_cast<int>(FTypes.size()); ++c)
                FTypes[c] = SqliteMetaType(sqlite3_column_decltype(FStatement, c),
                                           FPending ? sqlite3_column_type(FStatement, c) : -1);
            FTypesRead = true;
        }
        return FieldTypeOf(FTypes[column]);
    }
    // The length in the declared type of the table column that the result column reads, renamed or not.
    int ColumnLength(int column) override {
        const char* declared = sqlite3_column_decltype(FStatement, column);
        return declared ? DeclaredTextLength(QString::fromUtf8(declared)) : 0;
    }
    bool Next() override {
        if (FPending) {
            FPending = false;
            return true;
        }
        if (FStep != SQLITE_ROW) return false;
        FStep = sqlite3_step(FStatement);
        if (FStep == SQLITE_ROW) return true;
        if (FStep != SQLITE_DONE) {
            FFailure = sqlite3_errmsg(FDb);
            FFailureCode = FStep;
        }
        return false;
    }
    Variant Value(int column, TColumnKind kind) override {
        const int type = sqlite3_column_type(FStatement, column);
        if (type == SQLITE_NULL) return Variant::Null();
        switch (kind) {
        case ckText:
            if (type == SQLITE_TEXT) {
                const std::string_view text = Text(column);
                if (ValidUtf8(text)) return Variant(String(text));
            }
            break;
        case ckDateTime:
            if (type == SQLITE_TEXT) {
                TDateTime d;
                if (SqlTextToDateTime(Text(column), d)) return Variant(d);
            }
            break;
        case ckInteger:
            if (type == SQLITE_INTEGER) return Variant(static_cast<int64_t>(sqlite3_column_int64(FStatement, column)));
            break;
        case ckFloat:
            if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
                return Variant(sqlite3_column_double(FStatement, column));
            break;
        case ckBoolean: break;
        }
        return ToVariant(QtValue(column, type), kind);
    }
    bool ReadError(TQueryError& error) override {
        if (FFailure.empty()) return false;
        error.Failed = true;
        error.Text = FFailure;
        Classify(FFailureCode, error);
        return true;
    }
    void Finish() override {
        sqlite3_reset(FStatement);  // ends the read, so that writers are not held up
        StopWatch();
        FPending = false;
        FStep = SQLITE_DONE;
        FFailure.clear();
        FFailureCode = SQLITE_OK;
    }

private:
    std::string_view Text(int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, column));
        return std::string_view(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(FStatement, column)));
    }
    // The value that QtSql's SQLite driver makes of a column's value: by its storage class.
    QVariant QtValue(int column, int type) {
        switch (type) {
        case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(FStatement, column)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(FStatement, column));
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_column_blob(FStatement, column);
            return QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(FStatement, column));
        }
        default: {
            const void* text = sqlite3_column_text16(FStatement, column);
            return QString(static_cast<const QChar*>(text), sqlite3_column_bytes16(FStatement, column) / 2);
        }
        }
    }
    // Binds as QtSql's driver does: by the value's type, date-times as ISO text with milliseconds.
    int Bind(int index, const QVariant& value) {
        if (value.isNull()) return sqlite3_bind_null(FStatement, index);
        switch (value.metaType().id()) {
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return sqlite3_bind_blob(FStatement, index, bytes.constData(), static_cast<int>(bytes.size()),
                                     SQLITE_TRANSIENT);
        }
        case QMetaType::Int:
        case QMetaType::Bool: return sqlite3_bind_int(FStatement, index, value.toInt());
        case QMetaType::Double: return sqlite3_bind_double(FStatement, index, value.toDouble());
        case QMetaType::UInt:
        case QMetaType::LongLong: return sqlite3_bind_int64(FStatement, index, value.toLongLong());
        case QMetaType::QDateTime: {
            const QByteArray text = WallClockText(value.toDateTime(), 'T');
            return sqlite3_bind_text(FStatement, index, text.constData(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
        }
        case QMetaType::QTime: return BindText(index, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        default: return BindText(index, value.toString());
        }
    }
    int BindText(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        return sqlite3_bind_text(FStatement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void SetError(TQueryError& error, int code = SQLITE_OK) const {
        error.Failed = true;
        error.Text = sqlite3_errmsg(FDb);
        Classify(code, error);
    }
    static void Classify(int code, TQueryError& error) {
        const int primary = code & 0xFF;
        error.Locked = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        error.NoAnswer = primary == SQLITE_INTERRUPT;
    }
    static int PastDeadline(void* self) {
        return std::chrono::steady_clock::now() >= static_cast<TSqliteStatement*>(self)->FDeadline ? 1 : 0;
    }
    void StopWatch() {
        if (!FWatching) return;
        sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
        FWatching = false;
    }

    sqlite3* FDb;
    TDeadline FDeadline = TDeadline::max();
    bool FWatching = false;
    int FFailureCode = SQLITE_OK;
    sqlite3_stmt* FStatement = nullptr;
    int FStep = SQLITE_DONE;
    bool FPending = false;  // the first row, stepped to by Run, not yet taken
    bool FTypesRead = false;
    std::vector<int> FTypes;
    String FFailure;
};

// The native handle of the QtSql connection when it is one of the engines read directly, by the name
// that the driver gives its type ("pg_conn*" for libpq's PGconn, "sqlite3*").
template <class T>
T* NativeHandle(const QSqlDatabase& db, std::initializer_list<const char*> typeNames) {
    if (!db.driver()) return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid()) return nullptr;
    for (const char* name : typeNames)
        if (qstrcmp(handle.typeName(), name) == 0) return *static_cast<T* const*>(handle.constData());
    return nullptr;
}

}  // namespace

TADOIBQuery::TADOIBQuery(TComponent* AOwner)
    : TDataSet(AOwner),
      FSQL(std::make_unique<TStrings>()),
      FParams(std::make_unique<TParams>()),
      FConstraints(std::make_unique<TCheckConstraints>()) {
    FSQL->OnChange = [this](TObject*) { SQLChanged(); };
}

TADOIBQuery::~TADOIBQuery() {
    ReleaseStatement();
    if (FConnection) FConnection->RemoveClient(this);
}

void TADOIBQuery::SetParamCheck(bool v) {
    if (FParamCheck == v) return;
    FParamCheck = v;
    SQLChanged();
}

void TADOIBQuery::SQLChanged() {
    const String text = FSQL->Text();
    if (!FParamCheck) {
        FDriverText = text;
        FParamOrder.clear();
        return;
    }
    FDriverText = ConvertSqlParams(text, FParamOrder);

    // The parameters the text names, each once, in order of first occurrence; the ones already there
    // keep their type, kind and value.
    struct TKept {
        TFieldType DataType;
        TParamType ParamType;
        Variant Value;
    };
    std::map<String, TKept, TNameLess> kept;
    for (int i = 0; i < FParams->Count(); ++i) {
        TParam* p = FParams->Items(i);
        kept.emplace(p->Name(), TKept{p->DataType(), p->ParamType(), p->Value()});
    }
    FParams->Clear();
    for (const String& name : FParamOrder) {
        if (FParams->FindParam(name)) continue;
        TParam* p = FParams->Add();
        p->SetName(name);
        auto it = kept.find(name);
        if (it != kept.end()) {
            p->SetDataType(it->second.DataType);
            p->SetParamType(it->second.ParamType);
            p->SetValue(it->second.Value);
        }
    }
}

TParam& TADOIBQuery::ParamByName(const String& name) const {
    TParam* p = FParams->FindParam(name);
    if (!p) throw EDatabaseError(Format(SQueryParamNotFound, {name, DisplayName()}));
    return *p;
}

void TADOIBQuery::SetADOConnection(TADOConnection* v) {
    if (FConnection == v) return;
    ReleaseStatement();
    if (FConnection) {
        FConnection->RemoveClient(this);
        FConnection->RemoveFreeNotification(this);
    }
    FConnection = v;
    if (v) {
        v->AddClient(this);
        v->FreeNotification(this);
    }
}

void TADOIBQuery::SetDataBase(TIBDatabase* v) {
    if (FDataBase == v) return;
    if (FDataBase) FDataBase->RemoveFreeNotification(this);
    FDataBase = v;
    if (v) v->FreeNotification(this);
}

void TADOIBQuery::SetTransaction(TIBTransaction* v) {
    if (FTransaction == v) return;
    if (FTransaction) FTransaction->RemoveFreeNotification(this);
    FTransaction = v;
    if (v) v->FreeNotification(this);
}

void TADOIBQuery::Notification(TComponent* component, TOperation operation) {
    TDataSet::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FConnection) {
        ReleaseStatement();
        FConnection = nullptr;
    }
    if (component == FDataBase) FDataBase = nullptr;
    if (component == FTransaction) FTransaction = nullptr;
}

void TADOIBQuery::SetDirectAccess(bool v) {
    if (FDirectAccess == v) return;
    FDirectAccess = v;
    ReleaseStatement();
}

bool TADOIBQuery::ReadsDirectly() const { return FStatement && FStatement->Direct(); }

void TADOIBQuery::ReleaseStatement(bool sessionLost) {
    if (FStatement && sessionLost) FStatement->Abandon();
    FStatement.reset();
    FPreparedOn = nullptr;
}

void TADOIBQuery::OpenError(const String& message) const {
    throw EDatabaseError(Format(SQueryOpenError, {DisplayName(), message}));
}

void TADOIBQuery::Prepare(TQueryError& failure) {
    if (!FConnection) OpenError(SQueryNoConnection);
    QSqlDatabase db;
    try {
        db = FConnection->Database();
    } catch (const EDatabaseError& e) {
        // A connection that served before and cannot be made now is an outage; one never made is a
        // setting to correct.
        if (FConnection->HasServed()) FConnection->Unavailable(uaUnreachable, e.Message());
        OpenError(e.Message());
    }
    if (FStatement && FPreparedOn == FConnection && FPreparedGeneration == FConnection->Generation() &&
        FPreparedText == FDriverText)
        return;
    ReleaseStatement();
    std::unique_ptr<TQueryStatement> statement;
    bool prepared = false;
    if (PGconn* pg = FDirectAccess ? NativeHandle<PGconn>(db, {"pg_conn*", "PGconn*"}) : nullptr) {
        // libpq numbers its placeholders; the text keeps every parameter where the SQL names it.
        std::vector<String> names;
        const String text = FParamCheck ? ConvertSqlParams(FSQL->Text(), names, true) : FDriverText;
        auto st = std::make_unique<TPgStatement>(pg);
        prepared = st->Prepare(text, static_cast<int>(FParamOrder.size()), FConnection->Deadline(), failure);
        statement = std::move(st);
    } else if (sqlite3* lite = FDirectAccess ? NativeHandle<sqlite3>(db, {"sqlite3*"}) : nullptr) {
        auto st = std::make_unique<TSqliteStatement>(lite);
        prepared = st->Prepare(FDriverText, failure);
        statement = std::move(st);
    } else {
        auto st = std::make_unique<TQtSqlStatement>(db, FConnection->Driver() == "QPSQL");
        prepared = st->Prepare(FDriverText, failure);
        statement = std::move(st);
    }
    if (!prepared) {
        if (failure.Lost) statement->Abandon();
        return;
    }
    FStatement = std::move(statement);
    FPreparedText = FDriverText;
    FPreparedOn = FConnection;
    FPreparedGeneration = FConnection->Generation();
    ++FPrepareCount;
}

void TADOIBQuery::CheckParamValues() const {
    // A text is bound whole or not at all: a client library that takes C strings (libpq) would end it
    // at a NUL and run the statement with what stands before it.
    for (int i = 0; i < FParams->Count(); ++i) {
        const TParam* p = FParams->Items(i);
        const Variant& v = p->Value();
        if (v.IsNull() || v.IsEmpty()) continue;
        const bool text = p->DataType() == ftString || (p->DataType() == ftUnknown && v.VarType() == TVarType::String);
        if (text && v.AsString().find('\0') != String::npos)
            throw EDatabaseError(Format(SQueryParamHoldsNul, {p->Name(), DisplayName()}));
    }
}

bool TADOIBQuery::Execute(TQueryError& error) {
    CheckParamValues();
    Prepare(error);
    if (error.Failed) return false;
    std::vector<QVariant> values(FParamOrder.size());
    for (size_t i = 0; i < FParamOrder.size(); ++i) {
        TParam* p = FParams->FindParam(FParamOrder[i]);
        if (!p) OpenError(Format(SQueryParamNotInParams, {FParamOrder[i]}));
        values[i] = ToQVariant(*p, FStatement->Direct());
    }
    if (FStatement->Run(values, FConnection->Deadline(), error)) return true;
    FStatement->Finish();
    return false;
}

void TADOIBQuery::RaiseFailure(const TQueryError& error) {
    if (error.Abandoned || error.Lost) {
        // The session is given up (gone, or in an unknown state after a wait cut short); the next
        // action connects anew (Database() opens a closed connection).
        ReleaseStatement(true);
        FConnection->Close();
    }
    if (error.Locked) FConnection->Unavailable(uaLocked, error.Text);
    if (error.NoAnswer) {
        const String detail =
            Format(SNoAnswerDetail, {std::to_string(FConnection->TimeoutMs()), FConnection->Description()});
        FConnection->Unavailable(uaNoAnswer, error.Text.empty() ? detail : error.Text);
    }
    if (error.Lost) FConnection->Unavailable(uaUnreachable, error.Text);
    OpenError(error.Text);
}

void TADOIBQuery::InternalOpen() {
    TQueryError error;
    if (!Execute(error)) {
        // Both statements only read, so running one again on a new session is safe: a connection that
        // was lost (a server restarted, a fail-over) is reopened once, and the user never sees it. A
        // bound reached is not tried again: the user would wait twice.
        if (!error.Lost || error.Abandoned) RaiseFailure(error);
        ReleaseStatement(true);
        FConnection->Close();
        try {
            FConnection->Open();
        } catch (const EDatabaseError& e) {
            FConnection->Unavailable(uaUnreachable, e.Message());
        }
        error = TQueryError();
        if (!Execute(error)) RaiseFailure(error);
    }
    FConnection->Answered();
    TQueryStatement& q = *FStatement;

    const int columnCount = q.ColumnCount();
    if (HasDynamicFields()) DestroyDynamicFields();
    const bool dynamic = FieldCount() == 0;
    if (dynamic) {
        for (int c = 0; c < columnCount; ++c) {
            const TFieldType type = q.ColumnType(c);
            CreateDynamicField(q.ColumnName(c), type, type == ftString ? DefaultTextSize : 0);
        }
    }

    const int count = FieldCount();
    std::vector<int> columns(count, -1);
    std::vector<TColumnKind> kinds(count);
    std::vector<String> names(columnCount);
    for (int c = 0; c < columnCount; ++c) names[c] = q.ColumnName(c);
    for (int f = 0; f < count; ++f) {
        TField* field = Fields(f);
        for (int c = 0; c < columnCount && columns[f] < 0; ++c)
            if (SameText(names[c], field->FieldName())) columns[f] = c;
        if (columns[f] < 0) {
            q.Finish();
            OpenError(Format(SQueryFieldNotInResult, {field->FieldName()}));
        }
        kinds[f] = KindOf(field->DataType());
    }

    // Sizes from the columns' declared lengths; the fields of columns without one wait for the rows.
    std::vector<int> byLongest;
    for (int f = 0; f < count; ++f) {
        TField* field = Fields(f);
        if (!FollowsColumn(field, dynamic)) continue;
        const int length = q.ColumnLength(columns[f]);
        if (length > 0)
            field->SetSize(length);
        else
            byLongest.push_back(f);
    }

    // Rows go straight into the dataset, or, while a size waits for the longest value, are held until
    // every size is known: the dataset takes its fields' sizes when it opens.
    const bool hold = !byLongest.empty();
    std::vector<std::vector<Variant>> held;
    if (!hold) TDataSet::InternalOpen();
    std::vector<Variant> values(count);
    int rows = 0;
    while (q.Next()) {
        for (int f = 0; f < count; ++f) values[f] = q.Value(columns[f], kinds[f]);
        if (hold)
            held.push_back(values);
        else
            AppendRecordValues(values);
        if (FMaxRecords > 0 && ++rows >= FMaxRecords) break;
    }
    TQueryError readError;
    const bool failed = q.ReadError(readError);
    q.Finish();
    if (failed) OpenError(readError.Text);
    if (!hold) return;
    for (int f : byLongest) {
        size_t longest = DefaultTextSize;
        for (const auto& row : held)
            if (row[f].VarType() == TVarType::String) longest = std::max(longest, Utf8Length(row[f].AsString()));
        Fields(f)->SetSize(static_cast<int>(longest));
    }
    TDataSet::InternalOpen();
    for (const auto& row : held) AppendRecordValues(row);
}

void TADOIBQuery::InternalClose() {
    if (FStatement) FStatement->Finish();
    TDataSet::InternalClose();
}
