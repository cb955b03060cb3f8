// efetivos-cds: checks, lists and exports the counts file EFETIVOS.cds without the screen.
//
//   efetivos-cds verificar ARQUIVO          "ARQUIVO: íntegro, N linhas" (exit 0), else why it is refused
//   efetivos-cds listar ARQUIVO             the rows, one a line, in the user's date and number formats
//   efetivos-cds csv ARQUIVO [SAÍDA]        CSV for programs: UTF-8, a header line, ',' between fields,
//                                           '.' in numbers, dates as ISO days AAAA-MM-DD
//   efetivos-cds planilha ARQUIVO [SAÍDA]   CSV for a Brazilian spreadsheet (below)
//   efetivos-cds importar ARQUIVO           the file's rows into the table EFETIVO (host/ger/CountsTransfer.h)
//   efetivos-cds exportar ARQUIVO           the table's rows into a new counts file
//   efetivos-cds COMANDO --help             the command's own help; --help, --version for the tool
//
// importar and exportar reach the database that the host's settings name, read as the host reads them
// (HostSettings.h: mdihost.ini beside the program, then the user's and the system's; --settings FILE
// another).
//
// The commands are one table (Commands below): a name, the operands it takes, its help and the function
// that runs it; the usage is made from the table, so a command is added in one place. Options come
// before "--"; after it every word is a file name, so a file may be called "--help".
//
// The file is read with the same fields as the screen's dataset (names and types), so a file that the
// screen refuses (damaged, foreign, of another layout) is refused here with the same message. Only a
// regular file is opened: a pipe or a device in its place would block the read or never end.
//
// The spreadsheet form: a spreadsheet set for Brazil reads a CSV with ';' between fields and a decimal
// comma, takes UTF-8 only when the file starts with a byte order mark, and turns every field that looks
// like a number into one, so the codes 001 and 00008 would become 1 and 8. Every text field is
// therefore written as a formula that yields the text (="001"): the cell holds the text as it is, with
// its zeros, and a service name that starts with '=' or '+' is never run as a formula. Dates are
// DD/MM/AAAA, which the spreadsheet reads as dates; counts are plain numbers.
//
// Exit codes: 0 done; 1 the file missing, unreadable or refused, or the output (SAÍDA or the standard
// output) that could not be written, each with its cause; 2 a wrong command line, said before the usage.
#include "tools/CdsConsts.h"
#include "efv02600/EfetivosLayout.h"
#include "host/app/HostSettings.h"
#include "host/ger/CountsTransfer.h"
#include "host/ger/DBGeral.h"
#include "vcl/controls/Forms.h"
#include "vcl/db/DB.h"
#include "vcl/db/DBClient.h"
#include "vcl/rtl/SaveFile.h"
#include "vcl/rtl/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// The screen's dataset: the row's fields as the screen's form definition declares them.
struct TCountsFile {
    std::unique_ptr<TClientDataSet> Data = std::make_unique<TClientDataSet>(nullptr);

    TCountsFile() { AddEfetivosFields(*Data); }
};

// A failure that ends the command with exit 1; the message is the whole line for the user.
struct EToolFailure {
    String Message;
};

void PutLine(const String& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Writes all of text to fd; the errno of the write that failed, else 0.
int WriteAll(int fd, const String& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

void WriteStdout(const String& text) {
    if (const int e = WriteAll(STDOUT_FILENO, text))
        throw EToolFailure{Format(SCdsCannotWrite, {SCdsStdout, SaveFile::CauseText(e)})};
}

// The counts file at path, loaded; EToolFailure saying why not. The identity of what was read goes to st.
TCountsFile& Load(TCountsFile& counts, const String& file, struct stat& st) {
    if (::stat(file.c_str(), &st) != 0) {
        const int e = errno;
        throw EToolFailure{e == ENOENT ? Format(SCdsFileNotFound, {file})
                                       : Format(SCdsFileUnreadable, {file, SaveFile::CauseText(e)})};
    }
    if (!S_ISREG(st.st_mode)) throw EToolFailure{Format(SCdsNotRegularFile, {file})};
    try {
        counts.Data->LoadFromFile(file);
    } catch (const std::exception& e) {
        throw EToolFailure{Format(SCdsFileRefused, {file, e.what()})};
    }
    return counts;
}

String IsoDay(TDateTime value) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

String BrazilianDay(TDateTime value) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", d, m, y);
    return text;
}

// The shortest digits that read back as value, in plain notation; decimal the separator to write.
String PlainNumber(double value, char decimal) {
    char text[512];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (ec != std::errc()) return String();
    String result(text, end);
    for (char& c : result)
        if (c == '.') c = decimal;
    return result;
}

// A CSV field: in double quotes, every quote doubled, when it holds the separator, a quote or a line end.
String CsvField(const String& text, char separator) {
    if (text.find_first_of(String(1, separator) + "\"\r\n") == String::npos) return text;
    String quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

struct TCsvForm {
    char Separator;
    String Start;  // written before the header (the byte order mark)
    String LineEnd;
    String (*Value)(TField* f);
};

String ProgramValue(TField* f) {
    if (f->IsNull()) return "";
    switch (f->DataType()) {
    case ftDate:
    case ftDateTime: return IsoDay(f->AsDateTime());
    case ftFloat: return PlainNumber(f->AsFloat(), '.');
    default: return CsvField(f->AsString(), ',');
    }
}

String SpreadsheetValue(TField* f) {
    if (f->IsNull()) return "";
    switch (f->DataType()) {
    case ftDate:
    case ftDateTime: return BrazilianDay(f->AsDateTime());
    case ftFloat: return PlainNumber(f->AsFloat(), ',');
    default: {
        String formula = "=\"";
        for (char c : f->AsString()) {
            if (c == '"') formula += '"';
            formula += c;
        }
        return CsvField(formula + "\"", ';');
    }
    }
}

const TCsvForm ProgramCsv{',', "", "\n", ProgramValue};
// Lines end in CR LF, as spreadsheets write CSV themselves.
const TCsvForm SpreadsheetCsv{';', "\xEF\xBB\xBF", "\r\n", SpreadsheetValue};

String CsvText(TClientDataSet& data, const TCsvForm& form) {
    String out = form.Start;
    for (int i = 0; i < data.FieldCount(); ++i) {
        if (i) out += form.Separator;
        out += data.Fields(i)->FieldName();
    }
    out += form.LineEnd;
    for (data.First(); !data.Eof(); data.Next()) {
        for (int i = 0; i < data.FieldCount(); ++i) {
            if (i) out += form.Separator;
            out += form.Value(data.Fields(i));
        }
        out += form.LineEnd;
    }
    return out;
}

// Writes text to the file output, or to the standard output when none is given or it is "-". The counts file that
// was read (identity in input) is never the output: an export over it would destroy it.
void WriteOutput(const std::vector<String>& operands, const struct stat& input, const String& text) {
    if (operands.size() < 2 || operands[1] == "-") return WriteStdout(text);
    const String& output = operands[1];
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0 && st.st_dev == input.st_dev && st.st_ino == input.st_ino)
        throw EToolFailure{Format(SCdsOutputIsInput, {output})};
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EToolFailure{Format(SCdsCannotWrite, {output, SaveFile::CauseText(errno)})};
    int e = WriteAll(fd, text);
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e) throw EToolFailure{Format(SCdsCannotWrite, {output, SaveFile::CauseText(e)})};
}

int Verificar(const std::vector<String>& operands) {
    TCountsFile counts;
    struct stat st {};
    TClientDataSet& data = *Load(counts, operands[0], st).Data;
    const int rows = data.TotalRecordCount();
    WriteStdout(Format(rows == 1 ? SCdsFileIntactOne : SCdsFileIntact, {operands[0], std::to_string(rows)}) + "\n");
    return ExitDone;
}

int Listar(const std::vector<String>& operands) {
    TCountsFile counts;
    struct stat st {};
    TClientDataSet& data = *Load(counts, operands[0], st).Data;
    String out;
    for (int i = 0; i < data.FieldCount(); ++i) out += (i ? "\t" : "") + data.Fields(i)->FieldName();
    out += "\n";
    for (data.First(); !data.Eof(); data.Next()) {
        for (int i = 0; i < data.FieldCount(); ++i) out += (i ? "\t" : "") + data.Fields(i)->AsString();
        out += "\n";
    }
    WriteStdout(out);
    return ExitDone;
}

int Export(const std::vector<String>& operands, const TCsvForm& form) {
    TCountsFile counts;
    struct stat st {};
    TClientDataSet& data = *Load(counts, operands[0], st).Data;
    WriteOutput(operands, st, CsvText(data, form));
    return ExitDone;
}

// The settings file that --settings named ("" for the host's own places).
String GSettingsFile;

// The host's database, from the host's settings, with the counts in its table.
TdtmDBGeral& OpenDatabase() {
    std::vector<String> arguments;
    if (!GSettingsFile.empty()) arguments = {"--settings", GSettingsFile};
    try {
        char cwd[4096];
        const THostSettings s = ReadHostSettings(arguments, ExtractFileDir(ParamStr(0)),
                                                 ::getcwd(cwd, sizeof cwd) ? String(cwd) : String());
        InitApplication();
        if (!dtmDBGeral) Application->CreateForm(dtmDBGeral);
        dtmDBGeral->Configure(s.Driver, s.DatabasePath(), s.Host, s.Port, s.User, s.Options, s.Timeout);
        dtmDBGeral->SetCountsStore(csDatabase);
        dtmDBGeral->Connect();
        dtmDBGeral->CheckTable(dtmDBGeral->prvEfetivos->TableName());
    } catch (const std::exception& e) {
        throw EToolFailure{Format(SCdsDatabaseFailed, {e.what()})};
    }
    return *dtmDBGeral;
}

String RowText(const std::vector<Variant>& row) {
    String text;
    for (const Variant& v : row) {
        if (!text.empty()) text += " ";
        text += v.IsNull() ? String("-") : v.VarType() == TVarType::DateTime ? IsoDay(v.AsDateTime()) : v.AsString();
    }
    return text;
}

int Importar(const std::vector<String>& operands) {
    struct stat st {};
    TCountsFile counts;
    Load(counts, operands[0], st);
    TdtmDBGeral& db = OpenDatabase();
    TImportResult result;
    try {
        result = ImportCounts(*counts.Data, *db.prvEfetivos);
    } catch (const std::exception& e) {
        throw EToolFailure{Format(SCdsDatabaseFailed, {e.what()})};
    }
    for (const TImportConflict& c : result.Conflicts)
        PutLine(Format(SCdsConflict,
                       {RowText(c.InFile), c.InTable.empty() ? String(SCdsAddedMeanwhile) : RowText(c.InTable)}));
    WriteStdout(Format(SCdsImported,
                       {operands[0], std::to_string(result.Added), std::to_string(result.Present),
                        std::to_string(result.Conflicts.size())}) +
                "\n");
    return result.Conflicts.empty() ? ExitDone : ExitFailed;
}

int Exportar(const std::vector<String>& operands) {
    TdtmDBGeral& db = OpenDatabase();
    TCountsFile counts;
    int rows = 0;
    try {
        rows = ExportCounts(*counts.Data, *db.prvEfetivos, operands[0]);
    } catch (const std::exception& e) {
        throw EToolFailure{Format(SCdsCannotWrite, {operands[0], e.what()})};
    }
    WriteStdout(Format(SCdsExported, {operands[0], std::to_string(rows)}) + "\n");
    return ExitDone;
}

int Csv(const std::vector<String>& operands) { return Export(operands, ProgramCsv); }
int Planilha(const std::vector<String>& operands) { return Export(operands, SpreadsheetCsv); }

struct TCommand {
    const char* Name;
    const char* Arguments;  // as the usage shows them
    const char* Help;
    size_t MinOperands, MaxOperands;
    int (*Run)(const std::vector<String>& operands);
};

const TCommand Commands[] = {
    {"verificar", SCdsVerificarArgs, SCdsVerificarHelp, 1, 1, Verificar},
    {"listar", SCdsListarArgs, SCdsListarHelp, 1, 1, Listar},
    {"csv", SCdsCsvArgs, SCdsCsvHelp, 1, 2, Csv},
    {"planilha", SCdsPlanilhaArgs, SCdsPlanilhaHelp, 1, 2, Planilha},
    {"importar", SCdsImportarArgs, SCdsImportarHelp, 1, 1, Importar},
    {"exportar", SCdsExportarArgs, SCdsExportarHelp, 1, 1, Exportar},
};

String Usage() {
    String text = SCdsUsageHead;
    for (const TCommand& c : Commands) text += Format(SCdsUsageLine, {c.Name, c.Arguments});
    return text + SCdsUsageTail;
}

int BadCommandLine(const String& what) {
    std::fputs((Format(SCdsBadCommandLine, {what}) + Usage()).c_str(), stderr);
    return ExitUsage;
}

bool IsHelp(const String& arg) { return arg == "--help" || arg == "-h"; }
bool IsOption(const String& arg) { return arg.size() > 1 && arg[0] == '-'; }

int Run(const std::vector<String>& args) {
    if (args.empty()) return BadCommandLine(SCdsNoCommand);
    if (IsHelp(args[0])) {
        WriteStdout(Usage());
        return ExitDone;
    }
    if (args[0] == "--version") {
        WriteStdout(Format(SCdsVersion, {EFV_VERSION}) + "\n");
        return ExitDone;
    }
    if (IsOption(args[0])) return BadCommandLine(Format(SCdsUnknownOption, {args[0]}));
    const TCommand* command = nullptr;
    for (const TCommand& c : Commands)
        if (args[0] == c.Name) command = &c;
    if (!command) return BadCommandLine(Format(SCdsUnknownCommand, {args[0]}));

    std::vector<String> operands;
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const String& a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (a == "--settings" || a.rfind("--settings=", 0) == 0)) {
            if (a == "--settings" && i + 1 >= args.size()) return BadCommandLine(Format(SCdsUnknownOption, {a}));
            GSettingsFile = a == "--settings" ? args[++i] : a.substr(11);
        } else if (!optionsEnded && IsHelp(a)) {
            WriteStdout(Format(SCdsCommandHelp, {command->Name, command->Arguments, command->Help}));
            return ExitDone;
        } else if (!optionsEnded && IsOption(a)) {
            return BadCommandLine(Format(SCdsUnknownOption, {a}));
        } else {
            operands.push_back(a);
        }
    }
    // A --help after the operands still asks for help, so every word is looked at before the count.
    if (operands.size() < command->MinOperands) return BadCommandLine(Format(SCdsMissingFile, {command->Name}));
    if (operands.size() > command->MaxOperands)
        return BadCommandLine(Format(SCdsExtraArgument, {command->Name, operands[command->MaxOperands]}));
    InitFormatSettings();
    return command->Run(operands);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<String>(argv + 1, argv + argc));
    } catch (const EToolFailure& failure) {
        PutLine(failure.Message);
        return ExitFailed;
    }
}
