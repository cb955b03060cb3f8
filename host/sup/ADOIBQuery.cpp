#include "host/sup/ADOIBQuery.h"

#include "host/sup/ADOIBQueryEngines.h"
#include "host/sup/SqlSupport.h"
#include "host/sup/SupConsts.h"
#include "vcl/classes/TypInfo.h"
#include "vcl/rtl/Utf8.h"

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
    if (PGconn* pg = FDirectAccess ? PgHandle(db) : nullptr) {
        // libpq numbers its placeholders; the text keeps every parameter where the SQL names it.
        std::vector<String> names;
        const String text = FParamCheck ? ConvertSqlParams(FSQL->Text(), names, true) : FDriverText;
        statement =
            PreparePgStatement(pg, text, static_cast<int>(FParamOrder.size()), FConnection->Deadline(), failure);
    } else if (sqlite3* lite = FDirectAccess ? SqliteHandle(db) : nullptr) {
        statement = PrepareSqliteStatement(lite, FDriverText, failure);
    } else {
        statement = PrepareQtSqlStatement(db, FConnection->Driver() == "QPSQL", FDriverText, failure);
    }
    if (!statement) return;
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

void TADOIBQuery::RaiseFailure(const TQueryError& error, bool writing) {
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
    if (!writing) OpenError(error.Text);
    const String message = Format(SQueryExecError, {DisplayName(), error.Text});
    if (error.KeyTaken) throw EKeyViolation(message, error.Text);
    throw EDatabaseError(message);
}

int TADOIBQuery::ExecSQL() {
    if (FTransaction && FTransaction->InTransaction() && FTransaction->ADOConnection() != FConnection)
        throw EDatabaseError(
            Format(SQueryExecError, {DisplayName(), Format(SQueryOtherSession, {FTransaction->Name()})}));
    TQueryError error;
    // A write is never run twice: on a session that went away the first run may have been carried
    // out. Inside a transaction the server rolled it back with the session; outside one, the caller
    // reads what is there before it tries again.
    if (!Execute(error)) RaiseFailure(error, true);
    FConnection->Answered();
    const int rows = FStatement->RowsAffected();
    FStatement->Finish();
    return rows;
}

void TADOIBQuery::InternalOpen() {
    TQueryError error;
    if (!Execute(error)) {
        // Both statements only read, so running one again on a new session is safe: a connection that
        // was lost (a server restarted, a fail-over) is reopened once, and the user never sees it. A
        // bound reached is not tried again: the user would wait twice.
        if (!error.Lost || error.Abandoned) RaiseFailure(error);
        ReleaseStatement(true);
        FConnection->Reopen();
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
