// Statements through QtSql: any driver; the direct kinds are measured against it (ADOIBQueryEngines.h).
#include "host/sup/ADOIBQueryEngines.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

namespace {

// Runs a prepared statement through QSqlQuery, so that any QtSql driver can serve the interface
// that the direct kinds implement on client handles. The factory at the end prepares it once; then
// each Run binds and executes, Next and Value read the rows forward, and Finish releases the
// result. Run keeps the result's QSqlRecord, and the column methods answer from that copy rather
// than from the query. Failures of preparing, running and reading all pass through SetError, which
// sorts them by the driver's native code.
class TQtSqlStatement final : public TQueryStatement {
public:
    TQtSqlStatement(const QSqlDatabase& db, bool postgres) : FDb(db), FQuery(db), FPostgres(postgres) {
        // Must be set before the query executes; the driver then need not keep rows already
        // passed, and Next is the only movement used here.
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
        // The lengths are kept across runs, since the text stays the same, and read again only
        // when the number of columns differs.
        if (!FLengthsRead || static_cast<int>(FLengths.size()) != FRecord.count()) ReadLengths();
        return FLengths[column];
    }
    bool Next() override { return FQuery.next(); }
    Variant Value(int column, TColumnKind kind) override { return ToVariant(FQuery.value(column), kind); }
    bool ReadError(TQueryError& error) override {
        // Next returns false both at the end and on a failure; only a valid lastError tells them
        // apart.
        if (!FQuery.lastError().isValid()) return false;
        SetError(FQuery.lastError(), error);
        return true;
    }
    // Ask before Finish: QtSql answers -1 for a query that is no longer active, or when the driver
    // cannot tell the count.
    int RowsAffected() override { return FQuery.numRowsAffected(); }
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
            // A driver that knows no length gives -1, so zero and below fall through to the
            // declared type.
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
                // A quote inside a quoted SQL name is doubled: a"b goes out as "a""b".
                name.replace(QLatin1Char('"'), QLatin1String("\"\""));
                // In table_info's rows, value 1 is the column's name and value 2 its declared
                // type. Names are matched in upper case because SQLite ignores their case: nome
                // VARCHAR(60) is stored as NOME with 60.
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

}  // namespace

std::unique_ptr<TQueryStatement> PrepareQtSqlStatement(const QSqlDatabase& db, bool postgres, const String& text,
                                                       TQueryError& error) {
    auto statement = std::make_unique<TQtSqlStatement>(db, postgres);
    if (!statement->Prepare(text, error)) return nullptr;
    return statement;
}
