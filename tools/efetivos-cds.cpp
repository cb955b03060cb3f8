// efetivos-cds: checks, lists and exports the counts file EFETIVOS.cds without the screen.
//
//   efetivos-cds verificar ARQUIVO   "ARQUIVO: íntegro, N linhas" (exit 0), else why it is refused
//   efetivos-cds listar ARQUIVO      the rows, one a line, in the user's date and number formats
//   efetivos-cds csv ARQUIVO [SAÍDA] the rows as CSV (UTF-8, a header line, ',' between fields, '.' in
//                                    numbers, dates as ISO days AAAA-MM-DD) to SAÍDA or stdout
//
// The file is read with the same fields as the screen's dataset (names and types), so a file that the
// screen refuses (damaged, foreign, of another layout) is refused here with the same message. Exit
// codes: 0 done, 1 the file is missing or refused (or SAÍDA cannot be written), 2 a wrong command line.
#include "tools/CdsConsts.h"
#include "vcl/db/DB.h"
#include "vcl/db/DBClient.h"
#include "vcl/rtl/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

// The screen's dataset: the same fields, names and types.
struct TCountsFile {
    std::unique_ptr<TClientDataSet> Data = std::make_unique<TClientDataSet>(nullptr);

    TCountsFile() {
        auto text = [this](const char* name) { Own(new TStringField(nullptr), name); };
        auto number = [this](const char* name) { Own(new TFloatField(nullptr), name); };
        text("CDFILIAL");
        Own(new TDateTimeField(nullptr), "DTEFETPLAN");
        text("CDSERVFILI");
        text("NMSERVICO");
        number("QTCLIEEFET");
        number("QTFUNEFET");
        number("QTDOAEFET");
        number("QTTOTEFET");
    }
    ~TCountsFile() { Data.reset(); }

    void Own(TField* field, const char* name) {
        field->SetFieldName(name);
        field->SetDataSet(Data.get());
        Fields.emplace_back(field);
    }
    std::vector<std::unique_ptr<TField>> Fields;
};

String IsoDay(TDateTime value) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

String PlainNumber(double value) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? String(text, end) : String();
}

String CsvField(const String& text) {
    if (text.find_first_of(",\"\r\n") == String::npos) return text;
    String quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

String CsvValue(TField* f) {
    if (f->IsNull()) return "";
    switch (f->DataType()) {
    case ftDate:
    case ftDateTime: return IsoDay(f->AsDateTime());
    case ftFloat: return PlainNumber(f->AsFloat());
    default: return CsvField(f->AsString());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<String> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(SCdsUsage, stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("%s\n", Format(SCdsVersion, {EFV_VERSION}).c_str());
        return 0;
    }
    const bool known = args.size() >= 2 && (args[0] == "verificar" || args[0] == "listar" || args[0] == "csv");
    if (!known || args.size() > (args[0] == "csv" ? 3u : 2u)) {
        std::fputs(SCdsUsage, stderr);
        return 2;
    }
    InitFormatSettings();
    const String& file = args[1];
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s\n", Format(SCdsFileNotFound, {file}).c_str());
        return 1;
    }
    TCountsFile counts;
    TClientDataSet& data = *counts.Data;
    try {
        data.LoadFromFile(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", Format(SCdsFileRefused, {file, e.what()}).c_str());
        return 1;
    }

    if (args[0] == "verificar") {
        const int rows = data.TotalRecordCount();
        std::printf("%s\n",
                    Format(rows == 1 ? SCdsFileIntactOne : SCdsFileIntact, {file, std::to_string(rows)}).c_str());
        return 0;
    }
    std::ostringstream out;
    const String separator = args[0] == "csv" ? "," : "\t";
    for (int i = 0; i < data.FieldCount(); ++i) out << (i ? separator : "") << data.Fields(i)->FieldName();
    out << "\n";
    for (data.First(); !data.Eof(); data.Next()) {
        for (int i = 0; i < data.FieldCount(); ++i) {
            TField* f = data.Fields(i);
            out << (i ? separator : "") << (args[0] == "csv" ? CsvValue(f) : f->AsString());
        }
        out << "\n";
    }
    if (args.size() == 3) {
        std::ofstream target(args[2], std::ios::binary | std::ios::trunc);
        target << out.str();
        target.close();
        if (!target) {
            std::fprintf(stderr, "%s\n", Format(SCdsCannotWrite, {args[2]}).c_str());
            return 1;
        }
        return 0;
    }
    std::fputs(out.str().c_str(), stdout);
    return 0;
}
