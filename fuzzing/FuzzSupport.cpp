/*
 * Builds the known dataset the fuzz targets work on and turns a dataset's content into text that
 * can be compared for equality. FuzzInit must run before ScratchDir is used, because it sets the
 * folder name and creates the folder. Snapshot and RowsInView both spell values through ValueText,
 * so that spelling decides which rows count as equal. Both switch the filter off to walk all the
 * rows and then put its flag back.
 */
#include "fuzzing/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

String& Scratch() {
    static String dir;
    return dir;
}

void RemoveScratch() {
    // The error_code form reports a failed removal instead of throwing; an exception leaving an
    // exit handler would terminate the process.
    std::error_code ec;
    if (!Scratch().empty()) fs::remove_all(Scratch(), ec);
}

// Comparing bits tells 0.0 (0000000000000000) from -0.0 (8000000000000000) and lets a NaN equal
// itself, neither of which == does.
String Bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
    return buf;
}

// Null is tested first, so a null text ("null") differs from an empty one ("s:0:"). The length
// before a text, as in "s:3:001", keeps a '|' or a line break inside it from passing for the
// separators of Snapshot.
String ValueText(TField* f) {
    if (f->IsNull()) return "null";
    switch (f->DataType()) {
    case ftString: return "s:" + std::to_string(f->AsString().size()) + ":" + f->AsString();
    case ftInteger: return "i:" + std::to_string(f->AsInteger());
    case ftFloat: return "f:" + Bits(f->AsFloat());
    case ftDate:
    case ftDateTime: return "d:" + Bits(f->AsDateTime().Value);
    case ftBoolean: return "b:" + f->AsString();
    default: return "?:" + f->AsString();
    }
}

}  // namespace

void FuzzInit() {
    static bool done = false;
    if (done) return;
    done = true;
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    FormatSettings().DateSeparator = '/';
    FormatSettings().DecimalSeparator = ',';
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id keeps fuzzers running side by side out of each other's files.
    Scratch() = (base / ("efv-fuzz-" + std::to_string(getpid()))).string();
    fs::create_directories(Scratch());
    // Registered after Scratch() was first called, so the handler runs before that static string
    // is destroyed.
    std::atexit(RemoveScratch);
}

const String& ScratchDir() { return Scratch(); }

TFuzzRows::TFuzzRows(bool persistentFields) {
    Cds = new TClientDataSet(Owner.get());
    Cds->SetName("cdsEfetivos");
    if (!persistentFields) return;
    auto add = [&](TField* f, const String& name) {
        f->SetFieldName(name);
        f->SetDataSet(Cds);
    };
    add(new TStringField(Owner.get()), "CDFILIAL");
    auto* shortText = new TStringField(Owner.get());
    shortText->SetSize(3);
    add(shortText, "CURTO");
    add(new TIntegerField(Owner.get()), "QTINT");
    add(new TFloatField(Owner.get()), "QTCLIEEFET");
    add(new TDateTimeField(Owner.get()), "DTEFETPLAN");
    add(new TBooleanField(Owner.get()), "ATIVO");
}

// Looks the fields up by name, so it needs a dataset built with persistentFields true. CURTO holds
// both "ab" and "AB" to give the case option something to tell apart, and day 46027 comes with and
// without a time of day.
void TFuzzRows::Fill() {
    Cds->CreateDataSet();
    const struct {
        const char* Filial;
        const char* Curto;
        int Int;
        double Float;
        double Date;
        bool Bool;
    } rows[] = {
        {"001", "abc", 1, 1.5, 46027, true},         {"002", "ab", -7, -2.25, 46030, false},
        {"00*", "*", 0, 0, 46027.5, true},           {"0'1", "'", 2147483647, 1e300, -700.25, false},
        {"Ação", "ção", -2147483647, -0.0, 2, true}, {"12345678901234567890", "xyz", 42, 3.0, 46027, true},
        {"ab", "AB", 5, 10, 46027.75, false},
    };
    for (const auto& r : rows) {
        Cds->Append();
        Cds->FieldByName("CDFILIAL")->SetAsString(r.Filial);
        Cds->FieldByName("CURTO")->SetAsString(r.Curto);
        Cds->FieldByName("QTINT")->SetAsInteger(r.Int);
        Cds->FieldByName("QTCLIEEFET")->SetAsFloat(r.Float);
        Cds->FieldByName("DTEFETPLAN")->SetAsDateTime(TDateTime(r.Date));
        Cds->FieldByName("ATIVO")->SetAsString(r.Bool ? "True" : "False");
        Cds->Post();
    }
    Cds->Append();  // a row without any value
    Cds->Post();
}

String Snapshot(TClientDataSet* ds) {
    if (!ds->Active()) return "";
    String out;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        out += f->FieldName() + ":" + std::to_string(f->DataType()) + ":" + std::to_string(f->Size()) + ";";
    }
    out += "\n";
    const bool filtered = ds->Filtered();
    ds->SetFiltered(false);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        for (int i = 0; i < ds->FieldCount(); ++i) out += ValueText(ds->Fields(i)) + "|";
        out += "\n";
    }
    ds->SetFiltered(filtered);
    return out;
}

// Matches each row in view to its index among all rows. Under the filter CDFILIAL = '001' OR QTINT
// IS NULL, the filled dataset gives 0 and 7: the first row and the one without values.
std::vector<int> RowsInView(TClientDataSet* ds) {
    // The rows are told apart by their exact text: the fixed rows are all different.
    std::vector<String> all;
    const bool filtered = ds->Filtered();
    auto rowText = [&] {
        String t;
        for (int i = 0; i < ds->FieldCount(); ++i) t += ValueText(ds->Fields(i)) + "|";
        return t;
    };
    ds->SetFiltered(false);
    for (ds->First(); !ds->Eof(); ds->Next()) all.push_back(rowText());
    ds->SetFiltered(filtered);
    std::vector<int> view;
    std::vector<bool> taken(all.size(), false);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const String t = rowText();
        // Stays -1 when a row in view matches no unused row of the full list.
        int index = -1;
        for (size_t i = 0; i < all.size(); ++i)
            if (!taken[i] && all[i] == t) {
                index = static_cast<int>(i);
                break;
            }
        // Each index is given out once, so equal rows would get different indexes.
        if (index >= 0) taken[static_cast<size_t>(index)] = true;
        view.push_back(index);
    }
    return view;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadBytes(const String& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const String& path, const uint8_t* data, size_t size) {
    // Truncating drops the tail of a longer earlier input under the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
