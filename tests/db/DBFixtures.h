// Shared pieces of the dataset tests: the effective-count row, a recorder of events and notifications,
// a folder of its own per test, and the process's formats set and restored.
#pragma once

#include "vcl/db/DB.h"
#include "vcl/db/DBClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The process's number and date formats, set for one test and put back afterwards.
class TFormatScope {
public:
    TFormatScope(const String& shortDateFormat, char dateSeparator, char decimalSeparator) : FSaved(FormatSettings()) {
        FormatSettings().ShortDateFormat = shortDateFormat;
        FormatSettings().DateSeparator = dateSeparator;
        FormatSettings().DecimalSeparator = decimalSeparator;
    }
    ~TFormatScope() { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

// A client dataset with the effective-count row's eight persistent fields, owned by one component.
struct TEfetivos {
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
    TClientDataSet* Cds = new TClientDataSet(Owner.get());

    explicit TEfetivos(const String& name = "cdsEfetivos") {
        Cds->SetName(name);
        AddString("CDFILIAL");
        Add<TDateTimeField>("DTEFETPLAN");
        AddString("CDSERVFILI");
        AddString("NMSERVICO");
        Add<TFloatField>("QTCLIEEFET")->SetDisplayLabel("Clientes");
        Add<TFloatField>("QTFUNEFET");
        Add<TFloatField>("QTDOAEFET");
        Add<TFloatField>("QTTOTEFET");
    }

    template <class F>
    F* Add(const String& fieldName) {
        auto* f = new F(Owner.get());
        f->SetFieldName(fieldName);
        f->SetDataSet(Cds);
        return f;
    }
    TStringField* AddString(const String& fieldName) { return Add<TStringField>(fieldName); }

    TField* F(const String& name) const { return Cds->FieldByName(name); }

    // Appends and posts one row; a count of -1 leaves that count without value.
    void Row(const String& branch, TDateTime date, const String& service, const String& name, double clients,
             double employees = 0, double donations = -1) {
        Cds->Append();
        F("CDFILIAL")->SetAsString(branch);
        F("DTEFETPLAN")->SetAsDateTime(date);
        F("CDSERVFILI")->SetAsString(service);
        F("NMSERVICO")->SetAsString(name);
        if (clients >= 0) F("QTCLIEEFET")->SetAsFloat(clients);
        if (employees >= 0) F("QTFUNEFET")->SetAsFloat(employees);
        if (donations >= 0) F("QTDOAEFET")->SetAsFloat(donations);
        Cds->Post();
    }

    // The services of the rows in view, in order, joined by ",".
    String ServicesInView() const {
        String out;
        Cds->DisableControls();
        int keep = Cds->RecNo();
        for (Cds->First(); !Cds->Eof(); Cds->Next()) {
            if (!out.empty()) out += ",";
            out += F("CDSERVFILI")->AsString();
        }
        if (keep > 0) Cds->SetRecNo(keep);
        Cds->EnableControls();
        return out;
    }
};

// Every value of every row in view, as text, one line per row: what a load must reproduce exactly.
inline std::vector<String> Dump(TDataSet* ds) {
    std::vector<String> lines;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        String line;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            Variant v = ds->DisplayValue(r, ds->Fields(i));
            line += (v.IsNull() ? String("<null>")
                                : v.AsString() + (v.IsDateTime() ? "@" + std::to_string(v.AsDateTime().Value) : "")) +
                "|";
        }
        lines.push_back(line);
    }
    return lines;
}

// A data link that writes what it hears into a shared log.
class TRecordingLink : public TDataLink {
public:
    TRecordingLink(std::vector<String>& log, String name) : FLog(log), FName(std::move(name)) {}
    void ActiveChanged() override { FLog.push_back(FName + ".ActiveChanged"); }
    void DataSetChanged() override { FLog.push_back(FName + ".DataSetChanged"); }
    void RecordChanged(TField* field) override {
        FLog.push_back(FName + ".RecordChanged(" + (field ? field->FieldName() : String("nil")) + ")");
    }
    void EditingChanged() override { FLog.push_back(FName + ".EditingChanged"); }
    void UpdateData() override {
        FLog.push_back(FName + ".UpdateData");
        if (OnUpdateData) OnUpdateData();
    }
    bool FocusField(TField* field) override {
        FLog.push_back(FName + ".FocusField(" + field->FieldName() + ")");
        return TakesFocus;
    }
    std::function<void()> OnUpdateData;
    bool TakesFocus = false;

private:
    std::vector<String>& FLog;
    String FName;
};

inline const char* StateName(TDataSetState s) { return TEnumNames<TDataSetState>::Names()[s]; }

// Hooks every dataset event, the data source's two events and one link to a log.
struct TEventLog {
    std::vector<String> Log;
    TDataSource* Source = nullptr;
    std::unique_ptr<TRecordingLink> Link;

    void Attach(TDataSet* ds, TComponent* owner) {
        auto hook = [this](TDataSetNotifyEvent& e, const char* name) {
            e = [this, name](TDataSet*) { Log.push_back(name); };
        };
        hook(ds->BeforeOpen, "BeforeOpen");
        hook(ds->AfterOpen, "AfterOpen");
        hook(ds->BeforeClose, "BeforeClose");
        hook(ds->AfterClose, "AfterClose");
        hook(ds->BeforeInsert, "BeforeInsert");
        hook(ds->AfterInsert, "AfterInsert");
        hook(ds->BeforeEdit, "BeforeEdit");
        hook(ds->AfterEdit, "AfterEdit");
        hook(ds->BeforePost, "BeforePost");
        hook(ds->AfterPost, "AfterPost");
        hook(ds->BeforeCancel, "BeforeCancel");
        hook(ds->AfterCancel, "AfterCancel");
        hook(ds->BeforeDelete, "BeforeDelete");
        hook(ds->AfterDelete, "AfterDelete");
        hook(ds->BeforeScroll, "BeforeScroll");
        hook(ds->AfterScroll, "AfterScroll");
        hook(ds->OnNewRecord, "OnNewRecord");
        Source = new TDataSource(owner);
        Source->OnStateChange = [this](TObject* s) {
            Log.push_back(String("StateChange:") + StateName(static_cast<TDataSource*>(s)->State()));
        };
        Source->OnDataChange = [this](TObject*, TField* f) {
            Log.push_back("DataChange(" + (f ? f->FieldName() : String("nil")) + ")");
        };
        Link = std::make_unique<TRecordingLink>(Log, "link");
        Link->SetDataSource(Source);
        Source->SetDataSet(ds);
        Log.clear();
    }
    std::vector<String> Take() {
        std::vector<String> out;
        out.swap(Log);
        return out;
    }
};

// A folder of its own under the system's temporary folder, removed at the end.
class TTempDir {
public:
    TTempDir() {
        static int counter = 0;
        FPath = std::filesystem::temp_directory_path() /
            ("db_tests-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(FPath);
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    String File(const String& name) const { return (FPath / name).string(); }
    const std::filesystem::path& Path() const { return FPath; }
    std::vector<String> Names() const {
        std::vector<String> names;
        for (const auto& e : std::filesystem::directory_iterator(FPath)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path FPath;
};

inline std::string ReadBytes(const String& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const String& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs f and returns the message of the exception of type E it raises; fails the test when it raises
// nothing or something else.
template <class E, class Fn>
String MessageOf(Fn&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return "";
    }
    ADD_FAILURE() << "no exception raised";
    return "";
}
