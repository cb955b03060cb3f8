// Statements straight through libpq on the PGconn that QtSql's PostgreSQL driver holds, and the bounded
// round trip that every one of their waits takes (ADOIBQueryEngines.h).
#include "host/sup/ADOIBQueryEngines.h"

#include "host/sup/SqlSupport.h"

#include <QDateTime>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace {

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
    int RowsAffected() override { return FResult ? std::atoi(PQcmdTuples(FResult)) : 0; }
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

}  // namespace

std::unique_ptr<TQueryStatement> PreparePgStatement(PGconn* connection, const String& text, int params,
                                                    TDeadline deadline, TQueryError& error) {
    auto statement = std::make_unique<TPgStatement>(connection);
    if (!statement->Prepare(text, params, deadline, error)) {
        if (error.Lost) statement->Abandon();
        return nullptr;
    }
    return statement;
}
