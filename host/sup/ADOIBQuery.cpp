#include "ADOIBQuery.h"

#include "SqlSupport.h"
#include "TypInfo.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <map>

VCL_PUBLISHED(TCheckConstraint, TCollectionItem) {
    c.Property("CustomConstraint", &TCheckConstraint::SetCustomConstraint);
    c.Property("ErrorMessage", &TCheckConstraint::SetErrorMessage);
    c.Property("FromDictionary", &TCheckConstraint::SetFromDictionary);
    c.Property("ImportedConstraint", &TCheckConstraint::SetImportedConstraint);
}

VCL_PUBLISHED(TADOIBStringField, TStringField) {}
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
}

void TADOIBQuery::OpenError(const String& message) const {
    throw EDatabaseError("Erro ao abrir a consulta " + DisplayName() + ": " + message);
}

void TADOIBQuery::Prepare() {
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
    if (!statement->prepare(QString::fromStdString(FDriverText))) OpenError(statement->lastError().text().toStdString());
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

void TADOIBQuery::InternalOpen() {
    Prepare();
    BindParams();
    QSqlQuery& q = *FStatement;
    if (!q.exec()) {
        const String message = q.lastError().text().toStdString();
        q.finish();
        OpenError(message);
    }

    const QSqlRecord record = q.record();
    if (HasDynamicFields()) DestroyDynamicFields();
    if (FieldCount() == 0) {
        for (int c = 0; c < record.count(); ++c) {
            const QSqlField column = record.field(c);
            const TFieldType type = FieldTypeOf(column);
            const int size = type == ftString ? (column.length() > 0 ? column.length() : 255) : 0;
            CreateDynamicField(column.name().toStdString(), type, size);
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

    TDataSet::InternalOpen();
    std::vector<Variant> values(count);
    int rows = 0;
    while (q.next()) {
        for (int f = 0; f < count; ++f) values[f] = ToVariant(q.value(columns[f]), kinds[f]);
        AppendRecordValues(values);
        if (FMaxRecords > 0 && ++rows >= FMaxRecords) break;
    }
    const bool failed = q.lastError().isValid();
    const String message = failed ? q.lastError().text().toStdString() : String();
    q.finish();
    if (failed) OpenError(message);
}

void TADOIBQuery::InternalClose() {
    if (FStatement) FStatement->finish();
    TDataSet::InternalClose();
}
