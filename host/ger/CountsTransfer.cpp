/*
 * Copies counts between a file's dataset and a database table, reaching the table through a
 * TClientDataSet and its provider. Import reads the whole table, sorts the file's rows into
 * present, conflicting and new by a text made from their key values, and then posts and saves only
 * the new ones. Keys that the save reports as not added become conflicts too. Export goes the
 * other way and lends the caller's dataset the table's provider for the length of the load.
 */
#include "host/ger/CountsTransfer.h"

#include "host/ger/GerConsts.h"

#include <cstdio>
#include <map>

namespace {

// A dataset with the same fields as source (names, kinds, sizes), keyed as source is, over provider;
// the fields that a file of another version brought are the file's alone and stay out. fromSource: the
// source's index of each field.
std::unique_ptr<TClientDataSet> SameFields(const TClientDataSet& source, TTableProvider& provider,
                                           std::vector<int>& fromSource) {
    auto cds = std::make_unique<TClientDataSet>(nullptr);
    for (int f = 0; f < source.FieldCount(); ++f) {
        const TField* s = source.Fields(f);
        if (source.IsHiddenFileField(s)) continue;
        // Skipped fields make the positions differ: if field 1 of 4 is hidden, fromSource is {0,
        // 2, 3}, and field 1 of the new dataset takes its values from source index 2.
        fromSource.push_back(f);
        // Each field is created with the new dataset as its owner, so it is freed together with
        // it.
        TField* field = nullptr;
        switch (s->DataType()) {
        case ftDate:
        case ftDateTime: field = new TDateTimeField(cds.get()); break;
        case ftFloat: field = new TFloatField(cds.get()); break;
        case ftInteger: field = new TIntegerField(cds.get()); break;
        case ftBoolean: field = new TBooleanField(cds.get()); break;
        default: {
            auto* text = new TStringField(cds.get());
            text->SetSize(s->Size());
            field = text;
        }
        }
        field->SetFieldName(s->FieldName());
        field->SetDataSet(cds.get());
    }
    cds->SetKeyFields(source.KeyFields());
    cds->SetProvider(&provider);
    return cds;
}

// A key's values as one text, each kept apart by its kind (a date by its day number).
String KeyText(const std::vector<Variant>& values) {
    String key;
    for (const Variant& v : values) {
        char day[40];
        // Seventeen significant digits tell any two different doubles apart, so two unequal times
        // do not end up with the same text.
        if (v.VarType() == TVarType::DateTime) std::snprintf(day, sizeof day, "%.17g", v.AsDateTime().Value);
        key += v.IsNull()                       ? String("\x01N")
            : v.VarType() == TVarType::DateTime ? "\x01D" + String(day)
                                                : "\x01T" + v.AsString();
    }
    return key;
}

String KeyText(const std::vector<Variant>& row, const std::vector<int>& keys) {
    std::vector<Variant> values;
    for (int k : keys) values.push_back(row[static_cast<size_t>(k)]);
    return KeyText(values);
}

// The added ';' closes the last name: "A;B" becomes "A;B;" and is cut at positions 1 and 3. Blank
// names are skipped. The indexes follow the order of the names in KeyFields, not the order of the
// fields.
std::vector<int> KeyIndexes(const TClientDataSet& cds) {
    std::vector<int> keys;
    String names = cds.KeyFields() + ";";
    for (size_t from = 0, to; (to = names.find(';', from)) != String::npos; from = to + 1)
        if (const String name = Trim(names.substr(from, to - from)); !name.empty())
            keys.push_back(cds.FieldByName(name)->Index());
    return keys;
}

// Two nulls count as equal, a null and a value do not. When either side is a date, both are
// compared as dates.
bool SameRow(const std::vector<Variant>& a, const std::vector<Variant>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].IsNull() != b[i].IsNull()) return false;
        if (a[i].IsNull()) continue;
        if (a[i].VarType() == TVarType::DateTime || b[i].VarType() == TVarType::DateTime) {
            if (a[i].AsDateTime() != b[i].AsDateTime()) return false;
        } else if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// With five file rows, two already in the table with equal values and one there with other values,
// two are left to add. If the save then reports one of those as not added, the result is Added 1,
// Present 2 and two conflicts.
TImportResult ImportCounts(TClientDataSet& fileRows, TTableProvider& provider) {
    if (fileRows.KeyFields().empty()) fileRows.SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    std::vector<int> fromSource;
    auto table = SameFields(fileRows, provider, fromSource);
    table->LoadFromFile("");  // every row of the table
    const std::vector<int> keys = KeyIndexes(*table);
    std::map<String, std::vector<Variant>> held;
    // The row is moved inside emplace, after KeyText has read it; std::move by itself is only a
    // cast.
    for (std::vector<Variant>& row : table->RowValues()) held.emplace(KeyText(row, keys), std::move(row));

    TImportResult result;
    std::map<String, std::vector<Variant>> adding;
    for (const std::vector<Variant>& whole : fileRows.RowValues()) {
        // The row is put into the new dataset's field order first, since the key indexes and the
        // rows in held both use that order.
        std::vector<Variant> row;
        for (int f : fromSource) row.push_back(whole[static_cast<size_t>(f)]);
        const String key = KeyText(row, keys);
        auto it = held.find(key);
        if (it != held.end()) {
            if (SameRow(row, it->second))
                ++result.Present;
            else
                result.Conflicts.push_back({row, it->second});
            continue;
        }
        adding.emplace(key, row);  // the file holds a key once
    }
    // The rows to add go in as posts, so that the provider's save writes them.
    table->EmptyDataSet();
    // The map gives the rows in the order of their key texts, not in the order of the file.
    for (const auto& [key, row] : adding) {
        table->Append();
        for (int f = 0; f < table->FieldCount(); ++f) table->Fields(f)->SetValue(row[static_cast<size_t>(f)]);
        table->Post();
    }
    table->SaveToFile("");
    std::map<String, bool> notAdded;
    // The keys go through the same KeyText as the rows did, so that both sides can be matched.
    // Only a key's presence counts, not the bool.
    for (const std::vector<Variant>& key : table->RowsNotAdded()) notAdded[KeyText(key)] = true;
    for (const auto& [key, row] : adding) {
        if (notAdded.count(key))
            result.Conflicts.push_back({row, {}});
        else
            ++result.Added;
    }
    return result;
}

int ExportCounts(TClientDataSet& rows, TTableProvider& provider, const String& fileName) {
    if (FileExists(fileName)) throw EFileError(Format(SExportFileExists, {fileName}));
    TCustomProvider* before = rows.Provider();
    rows.SetProvider(&provider);
    try {
        rows.LoadFromFile(fileName);
    } catch (...) {
        rows.SetProvider(before);
        throw;
    }
    // The caller's provider goes back before the packet is written; the catch above does the same
    // when the load fails.
    rows.SetProvider(before);
    const String keys = rows.KeyFields();
    rows.SetKeyFields("");  // a new file: written whole, nothing to merge
    rows.SavePacketToFile(fileName, dfBinary);
    rows.SetKeyFields(keys);
    return rows.TotalRecordCount();
}
