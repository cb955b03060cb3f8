/*
 * Moves a client dataset's rows to and from a database table, building its SQL text from field
 * names and its values as parameters. LoadRows and ApplyUpdates are the ways in, and both call
 * CheckReady first because ReadRows and Write paste names straight into the SQL. A save goes from
 * pending changes plus the new Delta, through Write in one transaction, to ReadRows and
 * Reconciled, which decide what the dataset shows next. FStatements keeps queries by their text
 * and depends on the current connection, while FPending keeps unsaved changes by dataset address
 * until a write commits.
 */
#include "host/sup/TableProvider.h"

#include "host/sup/ADOIBQuery.h"
#include "host/sup/SupConsts.h"
#include "vcl/classes/TypInfo.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

// The setters only store values and drop outdated statements, so a form may set these properties
// in any order; whether they fit together is tested at use, in CheckReady.
VCL_PUBLISHED(TTableProvider, TCustomProvider) {
    c.Property("Active", &TTableProvider::SetActive);
    c.Property("TableName", &TTableProvider::SetTableName);
    c.Property("OrderBy", &TTableProvider::SetOrderBy);
    c.Property("ADOConnection", &TTableProvider::SetADOConnection);
    c.Property("Transaction", &TTableProvider::SetTransaction);
}

namespace {

// Accepts ASCII letters, digits and '_' with no digit first: "A1" passes; "1A", "A B" and the
// empty name do not. Names reach the SQL unquoted, so this test is what keeps other SQL text out
// of them.
bool IsIdentifier(const String& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::vector<String> SplitNames(const String& names) {
    std::vector<String> out;
    size_t from = 0;
    // The bound includes size() so that the last name is handled like the others. For "A; B;" the
    // passes give "A", "B" and an empty piece, which is skipped; from then becomes size() + 1 and
    // the loop ends.
    while (from <= names.size()) {
        size_t to = names.find(';', from);
        if (to == String::npos) to = names.size();
        const String name = Trim(names.substr(from, to - from));
        if (!name.empty()) out.push_back(name);
        from = to + 1;
    }
    return out;
}

// Binds a value to a parameter with the kind of the field it is for, so that every engine compares it
// with the column as the field's kind (a date as a date-time, never as its text).
void Bind(TParam& param, TFieldType type, const Variant& value) {
    // The kind is set before the value, so a null parameter still carries the column's kind. A
    // plain date goes as a date-time, which matches the date-time fields that Statement creates
    // for reading.
    param.SetDataType(type == ftDate ? ftDateTime : type);
    if (value.IsNull() || value.IsEmpty()) {
        param.SetValue(Variant::Null());
        return;
    }
    switch (type) {
    case ftDate:
    case ftDateTime: param.SetAsDateTime(value.AsDateTime()); break;
    case ftFloat: param.SetAsFloat(value.AsFloat()); break;
    case ftInteger: param.SetValue(Variant(static_cast<int64_t>(value.AsInteger()))); break;
    case ftBoolean: param.SetValue(Variant(value.AsBoolean())); break;
    default: param.SetAsString(value.AsString()); break;
    }
}

// Whether two lists of rows hold the same values in the same order (a date-time by its value).
bool SameRows(const std::vector<std::vector<Variant>>& a, const std::vector<std::vector<Variant>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size()) return false;
        for (size_t f = 0; f < a[r].size(); ++f) {
            const Variant &x = a[r][f], &y = b[r][f];
            // Nulls are settled first: two are equal, one alone is a difference. The conversions
            // and comparisons below therefore never receive a null.
            if (x.IsNull() || y.IsNull()) {
                if (x.IsNull() != y.IsNull()) return false;
            } else if (x.VarType() == TVarType::DateTime || y.VarType() == TVarType::DateTime) {
                if (x.AsDateTime() != y.AsDateTime()) return false;
            } else if (!(x == y)) {
                return false;
            }
        }
    }
    return true;
}

String Joined(const std::vector<String>& parts, const String& separator) {
    String out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : String()) + parts[i];
    return out;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// TADOIBQuery, and destroying the unique_ptr map needs the complete type.
TTableProvider::TTableProvider(TComponent* AOwner) : TCustomProvider(AOwner) {}
TTableProvider::~TTableProvider() { FStatements.clear(); }

void TTableProvider::SetTableName(const String& v) {
    FTableName = v;
    FStatements.clear();
}

void TTableProvider::SetOrderBy(const String& v) {
    FOrderBy = v;
    FStatements.clear();
}

void TTableProvider::SetADOConnection(TADOConnection* v) {
    if (FConnection == v) return;
    // Cached queries were given the old connection when made, so they go before it is replaced.
    // Setting the same connection again returns earlier and keeps them.
    FStatements.clear();
    if (FConnection) FConnection->RemoveFreeNotification(this);
    FConnection = v;
    // Free notification is what brings the component's destruction to Notification, where the raw
    // pointer is cleared; without it FConnection could dangle.
    if (v) v->FreeNotification(this);
}

void TTableProvider::SetTransaction(TIBTransaction* v) {
    if (FTransaction == v) return;
    if (FTransaction) FTransaction->RemoveFreeNotification(this);
    FTransaction = v;
    if (v) v->FreeNotification(this);
}

void TTableProvider::Notification(TComponent* component, TOperation operation) {
    TCustomProvider::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FConnection) {
        FStatements.clear();
        FConnection = nullptr;
    }
    if (component == FTransaction) FTransaction = nullptr;
    // A dataset that goes takes its unsaved changes with it (its owner asked first, if it cared).
    if (auto* dataSet = dynamic_cast<TClientDataSet*>(component)) FPending.erase(dataSet);
}

int TTableProvider::PendingCount(const TClientDataSet& dataSet) const {
    auto it = FPending.find(&dataSet);
    return it == FPending.end() ? 0 : static_cast<int>(it->second.size());
}

void TTableProvider::CheckReady(const TClientDataSet& dataSet) const {
    // OrderBy may be empty, but if given it must be an identifier like the table name, since
    // ReadRows appends it to the SELECT as text.
    if (!FConnection || !FTransaction || !IsIdentifier(FTableName) || (!FOrderBy.empty() && !IsIdentifier(FOrderBy)))
        throw EDatabaseError(Format(STableProviderNotReady, {Name(), FTableName}));
    for (int f = 0; f < dataSet.FieldCount(); ++f)
        if (!IsIdentifier(dataSet.Fields(f)->FieldName()))
            throw EDatabaseError(Format(STableColumnName, {FTableName, dataSet.Fields(f)->FieldName()}));
}

TADOIBQuery& TTableProvider::Statement(const TClientDataSet& dataSet, const String& sql, bool reads) {
    // The text alone is the key: a second call with the same SQL returns the same query, with the
    // field kinds of the dataset that first asked for it. Callers bind every parameter again
    // before each run.
    auto it = FStatements.find(sql);
    if (it != FStatements.end()) return *it->second;
    auto q = std::make_unique<TADOIBQuery>(nullptr);
    q->SetName("qry" + FTableName + std::to_string(FStatements.size() + 1));
    q->SetADOConnection(FConnection);
    q->SetTransaction(FTransaction);
    q->SQL()->SetLines({sql});
    if (reads) {
        // The dataset's own kinds, so that every engine's columns read back as the fields hold them.
        for (int f = 0; f < dataSet.FieldCount(); ++f) {
            // Each field is created with the query as its owner, which frees it, so the bare new
            // needs no matching delete here.
            const TField* source = dataSet.Fields(f);
            TField* field = nullptr;
            switch (source->DataType()) {
            case ftDate:
            case ftDateTime: field = new TADOIBDateTimeField(q.get()); break;
            case ftFloat: field = new TFloatField(q.get()); break;
            case ftInteger: field = new TIntegerField(q.get()); break;
            case ftBoolean: field = new TBooleanField(q.get()); break;
            default: {
                auto* text = new TADOIBStringField(q.get());
                text->SetGivenSize(source->Size());
                field = text;
            }
            }
            field->SetFieldName(source->FieldName());
            field->SetDataSet(q.get());
        }
    }
    // The reference is to the query itself, not to the map's entry, so moving the pointer into the
    // map leaves it valid. It lasts until FStatements is cleared.
    TADOIBQuery& result = *q;
    FStatements.emplace(sql, std::move(q));
    return result;
}

// Answers true without asking the database; an empty table shows itself later, as zero rows from
// ReadRows.
bool TTableProvider::HoldsRows(TClientDataSet&, const String&) { return true; }

std::vector<std::vector<Variant>> TTableProvider::ReadRows(TClientDataSet& dataSet) {
    std::vector<String> columns;
    for (int f = 0; f < dataSet.FieldCount(); ++f) columns.push_back(dataSet.Fields(f)->FieldName());
    const String select = "SELECT " + Joined(columns, ", ") + " FROM " + FTableName;
    const String order = FOrderBy.empty() ? String() : " ORDER BY " + FOrderBy;
    std::vector<String> where;
    TParams* params = dataSet.Params();
    // Each parameter name becomes a column in the WHERE text, so it must be an identifier and a
    // field of the dataset. The placeholder uses the position instead: a first parameter DT gives
    // "DT = :P0".
    for (int i = 0; i < params->Count(); ++i) {
        const String& column = params->Items(i)->Name();
        if (!IsIdentifier(column) || !dataSet.FindField(column))
            throw EDatabaseError(Format(STableColumnName, {FTableName, column}));
        where.push_back(column + " = :P" + std::to_string(i));
    }
    auto run = [&](const String& sql, bool restricted) {
        TADOIBQuery& q = Statement(dataSet, sql, true);
        // A run that threw skipped the Close at its end, so the kept query may still be open here;
        // it is closed before new values are bound.
        q.Close();
        if (restricted)
            for (int i = 0; i < params->Count(); ++i) {
                const TParam* p = params->Items(i);
                Bind(q.ParamByName("P" + std::to_string(i)), dataSet.FieldByName(p->Name())->DataType(), p->Value());
            }
        q.Open();
        // Read by position: no row of the query becomes current, so nothing scrolls.
        std::vector<std::vector<Variant>> rows(static_cast<size_t>(q.DisplayRowCount()));
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].resize(static_cast<size_t>(q.FieldCount()));
            for (int f = 0; f < q.FieldCount(); ++f)
                rows[r][static_cast<size_t>(f)] = q.DisplayValue(static_cast<int>(r), q.Fields(f));
        }
        q.Close();
        return rows;
    };
    try {
        if (where.empty()) return run(select + order, false);
        std::vector<std::vector<Variant>> rows = run(select + " WHERE " + Joined(where, " AND ") + order, true);
        // Empty exactly when the table is (see LOAD above).
        if (rows.empty()) rows = run(select + order + " LIMIT 1", false);
        return rows;
    } catch (const EDatabaseUnavailable&) {
        throw;
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(Format(STableNotRead, {FTableName, e.Message()}), e.Detail());
    }
}

void TTableProvider::Write(TClientDataSet& dataSet, const std::vector<TUpdateRecord>& changes,
                           std::vector<std::vector<Variant>>& notAdded) {
    const std::vector<String> keyNames = SplitNames(dataSet.KeyFields());
    // The key columns form both the ON CONFLICT target and the DELETE's WHERE, so no statement can
    // be built without them. This is thrown before the transaction starts.
    if (keyNames.empty()) throw EDatabaseError(Format(STableNoKey, {dataSet.Name(), FTableName}));
    std::vector<int> keyIndexes;
    for (const String& k : keyNames) keyIndexes.push_back(dataSet.FieldByName(k)->Index());
    std::vector<String> columns, values, updates;
    for (int f = 0; f < dataSet.FieldCount(); ++f) {
        const String& c = dataSet.Fields(f)->FieldName();
        columns.push_back(c);
        values.push_back(":P" + std::to_string(f));
        // Key columns stay out of the update list because the conflict already means they are
        // equal. With key ID and fields ID, NAME the upsert ends "ON CONFLICT (ID) DO UPDATE SET
        // NAME = excluded.NAME".
        if (std::find(keyNames.begin(), keyNames.end(), c) == keyNames.end()) updates.push_back(c + " = excluded." + c);
    }
    const String insert = "INSERT INTO " + FTableName + " (" + Joined(columns, ", ") + ") VALUES (" +
        Joined(values, ", ") + ") ON CONFLICT (" + Joined(keyNames, ", ") + ")";
    const String insertNew = insert + " DO NOTHING";
    // When every column belongs to the key there is nothing to update, and an empty SET list would
    // not be valid SQL, so the upsert falls back to DO NOTHING.
    const String upsert =
        insert + (updates.empty() ? String(" DO NOTHING") : " DO UPDATE SET " + Joined(updates, ", "));
    std::vector<String> keyWhere;
    for (size_t k = 0; k < keyNames.size(); ++k) keyWhere.push_back(keyNames[k] + " = :K" + std::to_string(k));
    const String remove = "DELETE FROM " + FTableName + " WHERE " + Joined(keyWhere, " AND ");

    // Parameter P0 takes the first value of the row, P1 the second and so on, so rows must be in
    // the dataset's field order. The result is the affected row count, where 0 after insertNew
    // means the key was already there.
    auto runRow = [&](const String& sql, const std::vector<Variant>& row) {
        TADOIBQuery& q = Statement(dataSet, sql, false);
        for (int f = 0; f < dataSet.FieldCount(); ++f)
            Bind(q.ParamByName("P" + std::to_string(f)), dataSet.Fields(f)->DataType(), row[static_cast<size_t>(f)]);
        return q.ExecSQL();
    };
    auto runKey = [&](const std::vector<Variant>& key) {
        TADOIBQuery& q = Statement(dataSet, remove, false);
        for (size_t k = 0; k < keyIndexes.size(); ++k)
            Bind(q.ParamByName("K" + std::to_string(k)), dataSet.Fields(keyIndexes[k])->DataType(), key[k]);
        q.ExecSQL();
    };
    // Values come out in KeyFields order, the order in which OldKey is compared with them and K0,
    // K1... are bound.
    auto keyOf = [&](const std::vector<Variant>& row) {
        std::vector<Variant> key;
        for (int i : keyIndexes) key.push_back(row[static_cast<size_t>(i)]);
        return key;
    };

    // Started outside the try, so a transaction that could not start is not rolled back.
    FTransaction->StartTransaction();
    try {
        for (const TUpdateRecord& c : changes) {
            switch (c.Kind) {
            case ukInsert:
                if (runRow(insertNew, c.Values) == 0) notAdded.push_back(keyOf(c.Values));
                break;
            case ukModify:
                // With key ID, a row now (7, "Ana") whose OldKey is 7 is upserted in one
                // statement; if OldKey is 5, row 5 is deleted first and row 7 then inserted.
                if (keyOf(c.Values) == c.OldKey) {
                    runRow(upsert, c.Values);
                } else {
                    runKey(c.OldKey);
                    if (runRow(insertNew, c.Values) == 0) notAdded.push_back(keyOf(c.Values));
                }
                break;
            case ukDelete: runKey(c.OldKey); break;
            }
        }
        FTransaction->Commit();
    } catch (...) {
        // A rollback often fails for the same reason as the write, such as a lost connection. Its
        // database error is dropped so that the rethrow below reports the first cause.
        try {
            FTransaction->Rollback();
        } catch (const EDatabaseError&) {}
        throw;
    }
}

std::vector<std::vector<Variant>> TTableProvider::Reconciled(TClientDataSet& dataSet,
                                                             const std::vector<std::vector<Variant>>& held,
                                                             std::vector<std::vector<Variant>> fresh) const {
    std::vector<int> keys;
    for (const String& k : SplitNames(dataSet.KeyFields())) keys.push_back(dataSet.FieldByName(k)->Index());
    std::vector<std::pair<int, Variant>> scope;
    TParams* params = dataSet.Params();
    for (int i = 0; i < params->Count(); ++i)
        scope.emplace_back(dataSet.FieldByName(params->Items(i)->Name())->Index(), params->Items(i)->Value());
    // A key as text: each value by its kind (a date-time by its number, exactly), kept apart.
    auto keyOf = [&](const std::vector<Variant>& row) {
        String key;
        // Each value starts with a marker, so neighbouring values cannot run together: ("1", "23")
        // and ("12", "3") give different keys. A null has a marker of its own and differs from an
        // empty text.
        for (int k : keys) {
            const Variant& v = row[static_cast<size_t>(k)];
            if (v.IsNull() || v.IsEmpty()) {
                key += "\x01N";
            } else if (v.VarType() == TVarType::DateTime) {
                const double day = v.AsDateTime().Value;
                key += "\x01D";
                // The raw bytes of the double are added with an explicit length, since they may
                // include zero bytes; no rounding to text can make two different moments equal.
                key.append(reinterpret_cast<const char*>(&day), sizeof day);
            } else {
                key += "\x01T" + v.AsString();
            }
        }
        return key;
    };
    auto inScope = [&](const std::vector<Variant>& row) {
        for (const auto& [field, value] : scope) {
            const Variant& v = row[static_cast<size_t>(field)];
            // Dates are compared as date-times even if the parameter holds another kind of value,
            // and a null on either side never matches. With no parameters the loop is empty and
            // every row is in scope.
            if (dataSet.Fields(field)->DataType() == ftDateTime || dataSet.Fields(field)->DataType() == ftDate) {
                if (v.IsNull() || value.IsNull() || v.AsDateTime() != value.AsDateTime()) return false;
            } else if (!(v == value)) {
                return false;
            }
        }
        return true;
    };
    // Indexes the rows just read by key. With no parameters, held rows A, B, C and fresh rows C,
    // D, A give A, C, D: A and C keep their places with fresh values, B is dropped, and D is added
    // last.
    std::unordered_map<String, size_t> freshByKey;
    for (size_t i = 0; i < fresh.size(); ++i) freshByKey.emplace(keyOf(fresh[i]), i);
    std::vector<bool> taken(fresh.size(), false);
    std::vector<std::vector<Variant>> rows;
    for (const std::vector<Variant>& row : held) {
        auto it = freshByKey.find(keyOf(row));
        if (it != freshByKey.end()) {
            // The fresh row is moved out, so taken guards it: a second held row with the same key
            // adds nothing, and the last loop does not append an emptied row.
            if (!taken[it->second]) rows.push_back(std::move(fresh[it->second]));
            taken[it->second] = true;
        } else if (!inScope(row) && !scope.empty()) {
            rows.push_back(row);  // outside what was read: left as it is
        }
    }
    for (size_t i = 0; i < fresh.size(); ++i)
        if (!taken[i]) rows.push_back(std::move(fresh[i]));
    return rows;
}

void TTableProvider::ApplyUpdates(TClientDataSet& dataSet, const String&) {
    CheckReady(dataSet);
    // Older pending changes come first, since later ones may build on them: two left from a failed
    // save and one new edit are written as three, in that order.
    std::vector<TUpdateRecord> changes = FPending[&dataSet];
    for (TUpdateRecord& c : dataSet.Delta()) changes.push_back(std::move(c));
    // From here on the changes are the provider's: a failed write keeps them for the next save, while
    // the dataset's rows stay as they are.
    FPending[&dataSet] = changes;
    // Clears the dataset's log once its changes are in FPending; otherwise the next save would
    // take the same changes from both places.
    dataSet.MergeChangeLog();
    std::vector<std::vector<Variant>> notAdded;
    try {
        if (!changes.empty()) Write(dataSet, changes, notAdded);
    } catch (const EDatabaseUnavailable& e) {
        throw ERowsNotSaved(Format(SRowsNotSaved, {e.Message()}), e.Detail());
    } catch (const EDatabaseStillUnavailable&) {
        throw ERowsNotSaved(Format(SRowsNotSaved, {SDatabaseStillAway}));
    } catch (const EDatabaseError& e) {
        // A database error that is not an outage names the table in its cause. If it has no
        // detail, its own message serves as the detail.
        const String cause = Format(STableNotWritten, {FTableName, e.Message()});
        throw ERowsNotSaved(Format(SRowsNotSaved, {cause}), e.Detail().empty() ? e.Message() : e.Detail());
    }
    // Reached only after the commit or when there was nothing to write. A failure in the read
    // below therefore does not cause the same changes to be written again.
    FPending.erase(&dataSet);
    const std::vector<std::vector<Variant>> held = dataSet.RowValues();
    std::vector<std::vector<Variant>> rows = Reconciled(dataSet, held, ReadRows(dataSet));
    if (!SameRows(rows, held)) dataSet.ProvideRows(rows);
    dataSet.SetRowsNotAdded(std::move(notAdded));
}

void TTableProvider::LoadRows(TClientDataSet& dataSet, const String& name) {
    CheckReady(dataSet);
    // Changes a failed save left are written before rows are read over them.
    if (PendingCount(dataSet) > 0) {
        // ApplyUpdates reads the dataset's Delta and rows, so a closed dataset is opened empty
        // first. It also ends by reading the table, hence the return without a second read; if the
        // write fails again, its exception leaves here and no rows are loaded.
        if (!dataSet.Active()) dataSet.CreateDataSet();
        ApplyUpdates(dataSet, name);
        return;
    }
    dataSet.ProvideRows(ReadRows(dataSet));
}
