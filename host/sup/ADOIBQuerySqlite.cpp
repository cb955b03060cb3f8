// Statements straight through SQLite's C interface on the handle that QtSql's SQLite driver holds
// (ADOIBQueryEngines.h).
#include "host/sup/ADOIBQueryEngines.h"

#include "host/sup/SqlSupport.h"
#include "host/sup/SupConsts.h"
#include "vcl/rtl/Utf8.h"

#include <QDateTime>

#include <algorithm>
#include <string_view>

namespace {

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
            SetError(error, sqlite3_extended_errcode(FDb));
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
            FFailureCode = sqlite3_extended_errcode(FDb);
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
    int RowsAffected() override { return FStep == SQLITE_DONE ? sqlite3_changes(FDb) : 0; }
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
        error.KeyTaken = code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE;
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

}  // namespace

std::unique_ptr<TQueryStatement> PrepareSqliteStatement(sqlite3* db, const String& text, TQueryError& error) {
    auto statement = std::make_unique<TSqliteStatement>(db);
    if (!statement->Prepare(text, error)) return nullptr;
    return statement;
}
