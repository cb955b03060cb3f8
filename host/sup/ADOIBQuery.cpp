#include "ADOIBQuery.h"

#include "SqlSupport.h"
#include "TypInfo.h"
#include "Utf8.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <map>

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

QVariant ToQVariant(const TParam& param) {
    const Variant& v = param.Value();
    if (v.IsNull() || v.IsEmpty()) return NullOf(param.DataType());
    switch (param.DataType()) {
    case ftString: return QString::fromStdString(v.AsString());
    case ftDate:
    case ftDateTime: return DateTimeToQDateTime(v.AsDateTime());
    case ftInteger: return QVariant(static_cast<qlonglong>(v.AsInteger()));
    case ftFloat: return QVariant(v.AsFloat());
    case ftBoolean: return QVariant(v.AsBoolean());
    default: break;
    }
    switch (v.VarType()) {
    case TVarType::Boolean: return QVariant(v.AsBoolean());
    case TVarType::Integer: return QVariant(static_cast<qlonglong>(v.AsInteger()));
    case TVarType::Float: return QVariant(v.AsFloat());
    case TVarType::DateTime: return DateTimeToQDateTime(v.AsDateTime());
    default: return QString::fromStdString(v.AsString());
    }
}

// The kind of field made for a result column when the query has no persistent fields.
TFieldType FieldTypeOf(const QSqlField& column) {
    switch (column.metaType().id()) {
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
    if (!p) throw EDatabaseError("Parâmetro '" + name + "' não encontrado na consulta " + DisplayName());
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

void TADOIBQuery::ReleaseStatement() {
    FStatement.reset();
    FPreparedOn = nullptr;
    FColumnLengths.clear();
    FColumnLengthsRead = false;
}

const std::vector<int>& TADOIBQuery::ColumnLengths(const QSqlRecord& record) {
    if (FColumnLengthsRead && static_cast<int>(FColumnLengths.size()) == record.count()) return FColumnLengths;
    FColumnLengths.assign(record.count(), 0);
    // SQLite: the declared types of each table that result columns come from, by column name.
    std::map<QString, std::map<QString, int>> declared;
    const bool sqlite = FStatement->driver() && FStatement->driver()->dbmsType() == QSqlDriver::SQLite;
    for (int c = 0; c < record.count(); ++c) {
        const QSqlField column = record.field(c);
        if (column.length() > 0) {
            FColumnLengths[c] = column.length();
            continue;
        }
        if (!sqlite || column.tableName().isEmpty()) continue;
        auto table = declared.find(column.tableName());
        if (table == declared.end()) {
            table = declared.emplace(column.tableName(), std::map<QString, int>()).first;
            QSqlQuery info(FConnection->Database());
            QString name = column.tableName();
            name.replace(QLatin1Char('"'), QLatin1String("\"\""));
            if (info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(name)))
                while (info.next())
                    table->second[info.value(1).toString().toUpper()] = DeclaredTextLength(info.value(2).toString());
        }
        // A renamed column (AS) names no column of the table: its length stays unknown.
        if (auto it = table->second.find(column.name().toUpper()); it != table->second.end())
            FColumnLengths[c] = it->second;
    }
    FColumnLengthsRead = true;
    return FColumnLengths;
}

void TADOIBQuery::OpenError(const String& message) const {
    throw EDatabaseError("Erro ao abrir a consulta " + DisplayName() + ": " + message);
}

void TADOIBQuery::Prepare(QSqlError* failure) {
    if (!FConnection) OpenError("nenhuma conexão (ADOConnection) foi indicada");
    QSqlDatabase db;
    try {
        db = FConnection->Database();
    } catch (const EDatabaseError& e) {
        OpenError(e.Message());
    }
    if (FStatement && FPreparedOn == FConnection && FPreparedGeneration == FConnection->Generation() &&
        FPreparedText == FDriverText)
        return;
    ReleaseStatement();
    auto statement = std::make_unique<QSqlQuery>(db);
    statement->setForwardOnly(true);
    if (!statement->prepare(QString::fromStdString(FDriverText))) {
        if (!failure) OpenError(statement->lastError().text().toStdString());
        *failure = statement->lastError();
        return;
    }
    FStatement = std::move(statement);
    FPreparedText = FDriverText;
    FPreparedOn = FConnection;
    FPreparedGeneration = FConnection->Generation();
    ++FPrepareCount;
}

void TADOIBQuery::BindParams() {
    for (size_t i = 0; i < FParamOrder.size(); ++i) {
        TParam* p = FParams->FindParam(FParamOrder[i]);
        if (!p) OpenError("o parâmetro '" + FParamOrder[i] + "' não está em Params");
        FStatement->bindValue(static_cast<int>(i), ToQVariant(*p));
    }
}

// A failure that says the session is gone, not that the statement is wrong: QtSql's connection error;
// PostgreSQL's connection exceptions (SQLSTATE class 08) and a server that shuts down, restarts or is
// not yet accepting (57P01 to 57P03); and on PostgreSQL an error without SQLSTATE, which the client
// library reports itself only for a lost or unusable connection ("server closed the connection
// unexpectedly", "no connection to the server").
bool TADOIBQuery::ConnectionLost(const QSqlError& error) const {
    if (error.type() == QSqlError::ConnectionError) return true;
    const QString state = error.nativeErrorCode();
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02") ||
        state == QLatin1String("57P03"))
        return true;
    return state.isEmpty() && FConnection && FConnection->Driver() == "QPSQL";
}

bool TADOIBQuery::Execute(QSqlError& error) {
    Prepare(&error);
    if (error.isValid()) return false;
    BindParams();
    if (FStatement->exec()) return true;
    error = FStatement->lastError();
    FStatement->finish();
    return false;
}

void TADOIBQuery::InternalOpen() {
    QSqlError error;
    if (!Execute(error)) {
        // Both statements only read, so running one again on a new session is safe: a connection that
        // was lost (a server restarted, a fail-over) is reopened once, and the user never sees it.
        if (!ConnectionLost(error)) OpenError(error.text().toStdString());
        ReleaseStatement();
        FConnection->Close();
        try {
            FConnection->Open();
        } catch (const EDatabaseError& e) {
            // The next action opens the connection again (Database() opens a closed one).
            throw EDatabaseError(
                "A conexão com o banco de dados foi perdida e não pôde ser refeita; "
                "tente de novo em instantes.\n" +
                e.Message());
        }
        error = QSqlError();
        if (!Execute(error)) {
            if (ConnectionLost(error)) {
                ReleaseStatement();
                FConnection->Close();
                throw EDatabaseError(
                    "A conexão com o banco de dados foi perdida e não pôde ser refeita; "
                    "tente de novo em instantes.\n" +
                    error.text().toStdString());
            }
            OpenError(error.text().toStdString());
        }
    }
    QSqlQuery& q = *FStatement;

    const QSqlRecord record = q.record();
    if (HasDynamicFields()) DestroyDynamicFields();
    const bool dynamic = FieldCount() == 0;
    if (dynamic) {
        for (int c = 0; c < record.count(); ++c) {
            const QSqlField column = record.field(c);
            const TFieldType type = FieldTypeOf(column);
            CreateDynamicField(column.name().toStdString(), type, type == ftString ? DefaultTextSize : 0);
        }
    }

    const int count = FieldCount();
    std::vector<int> columns(count);
    std::vector<TColumnKind> kinds(count);
    for (int f = 0; f < count; ++f) {
        TField* field = Fields(f);
        columns[f] = record.indexOf(QString::fromStdString(field->FieldName()));
        if (columns[f] < 0) {
            q.finish();
            OpenError("o campo '" + field->FieldName() + "' não está no resultado");
        }
        kinds[f] = KindOf(field->DataType());
    }

    // Sizes from the columns' declared lengths; the fields of columns without one wait for the rows.
    std::vector<int> byLongest;
    const std::vector<int>& lengths = ColumnLengths(record);
    for (int f = 0; f < count; ++f) {
        TField* field = Fields(f);
        if (!FollowsColumn(field, dynamic)) continue;
        if (lengths[columns[f]] > 0)
            field->SetSize(lengths[columns[f]]);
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
    while (q.next()) {
        for (int f = 0; f < count; ++f) values[f] = ToVariant(q.value(columns[f]), kinds[f]);
        if (hold)
            held.push_back(values);
        else
            AppendRecordValues(values);
        if (FMaxRecords > 0 && ++rows >= FMaxRecords) break;
    }
    const bool failed = q.lastError().isValid();
    const String message = failed ? q.lastError().text().toStdString() : String();
    q.finish();
    if (failed) OpenError(message);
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
    if (FStatement) FStatement->finish();
    TDataSet::InternalClose();
}
