/*
 * Takes the host from its raw arguments to loaded packages with open screens, and back down again.
 * Parsing is a free function that returns an action and a text and prints nothing itself.
 * THostStartup then keeps the settings, the package loader and a problem count that its steps
 * share: ReadSettings must come first, because OpenDatabase, LoadPackages and AboutText work from
 * the stored settings. Each step catches standard exceptions, reports them through the
 * application's dialogs and tells its caller by the return value. Finish undoes the work in
 * reverse order and also runs from the destructor.
 */
#include "host/app/startup/HostStartup.h"

#include "host/app/HostConsts.h"

#include "vcl/controls/Dialogs.h"
#include "vcl/controls/Forms.h"

#include "host/ger/DBGeral.h"
#include "host/sup/Filial.h"
#include "vcl/rtl/Modules.h"
#include "vcl/rtl/QtText.h"
#include "vcl/rtl/SaveFile.h"
#include "vcl/rtl/Utf8.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt's own options (QGuiApplication, QApplication): accepted here and taken by the Qt application.
const char* const QtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry", "qwindowicon",  "qwindowtitle",
    "display",  "geometry",           "style",         "stylesheet", "session",         "qmljsdebugger"};
// These take no value, so TakesValue does not know them, and an argument after one of them is not
// treated as its value.
const char* const QtFlagOptions[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

}  // namespace

String HostVersionText() { return Format(SHostVersion, {EFV_VERSION}); }

namespace {

// The name comes without dashes, the form in which both lists hold it.
bool TakesValue(const String& name, const std::vector<String>& hostOptions) {
    for (const String& o : hostOptions)
        if (name == o) return true;
    for (const char* o : QtValueOptions)
        if (name == o) return true;
    return false;
}

// The option an argument belongs to, with two dashes ("--branch-code"), for "--name=value" and for the
// value after "--name"; "" for none.
String OptionOf(const std::vector<String>& arguments, size_t i, const std::vector<String>& hostOptions) {
    // Strips the leading dashes: "-platform" and "--platform" both give "platform". Text without a
    // dash, or made of dashes alone, gives "" and so is no option.
    auto bare = [](const String& option) {
        const size_t from = option.find_first_not_of('-');
        return from == String::npos || from == 0 ? String() : option.substr(from);
    };
    const String& arg = arguments[i];
    // The joined form is tried first. "a=b" has no dash and falls through to the test of the
    // argument before it.
    if (const size_t eq = arg.find('='); eq != String::npos && !bare(arg.substr(0, eq)).empty())
        return "--" + bare(arg.substr(0, eq));
    // An argument with "=" already carries its value, so it cannot claim the next one: after
    // "--db-port=5432" a following word belongs to no option.
    if (i > 0 && arguments[i - 1].find('=') == String::npos) {
        const String previous = bare(arguments[i - 1]);
        if (!previous.empty() && TakesValue(previous, hostOptions)) return "--" + previous;
    }
    return {};
}

// The raw bytes of the arguments, before Qt reads them: Qt puts U+FFFD for a byte that is no UTF-8, and
// the settings' own check would then see a valid text. The refusal names the option the value was for.
String RawArgumentRefusal(const std::vector<String>& arguments, const std::vector<String>& hostOptions) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Decoding and encoding again gives back the same bytes only if nothing had to be
        // replaced, so a difference marks an argument with bad bytes.
        if (Utf8Encode(Utf8Decode(arguments[i])) == arguments[i]) continue;
        const String option = OptionOf(arguments, i, hostOptions);
        // No option can be named here, so the message gives the position, counted from 1 after the
        // program's name.
        if (option.empty()) return Format(SArgumentNotUtf8, {std::to_string(i + 1)});
        // "--name=value" or the value after "--name": the value's own refusal, which names the option.
        const String& arg = arguments[i];
        // Only an argument that starts with a dash is split, at its first "=". In "--db-port"
        // followed by "a=b", the value is the whole "a=b".
        const bool joined = arg[0] == '-' && arg.find('=') != String::npos;
        const String value = joined ? arg.substr(arg.find('=') + 1) : arg;
        if (String refused = CheckSettingText(option, value, option); !refused.empty()) return refused;
        return Format(SArgumentNotUtf8, {std::to_string(i + 1)});  // the bad bytes are in the option's name
    }
    return {};
}

}  // namespace

// The order of the tests decides which answer wins: bad bytes, then parse errors, then help,
// version and stray words. So "--help --version" gives the help, while "--help" beside an unknown
// option gives the error. The parser's parse() is used because it neither prints nor exits and
// needs no application object.
THostCommandLine ParseHostCommandLine(const std::vector<String>& arguments) {
    THostCommandLine result;
    const std::vector<String> hostOptions = HostValueOptionNames();
    if (String refused = RawArgumentRefusal(arguments, hostOptions); !refused.empty()) {
        result.Action = THostCommandLine::caError;
        result.Text = refused;
        return result;
    }
    QCommandLineParser parser;
    // -platform offscreen, as Qt spells its options, and --db-port=5432 alike.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("help"), QStringLiteral("h")}));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    // The third argument, a value name, is what makes the parser expect a value; without it the
    // option would be a plain flag.
    for (const String& name : hostOptions)
        parser.addOption(QCommandLineOption(ToQString(name), {}, QStringLiteral("v")));
    for (const char* name : QtValueOptions)
        parser.addOption(QCommandLineOption(QLatin1String(name), {}, QStringLiteral("v")));
    for (const char* name : QtFlagOptions) parser.addOption(QCommandLineOption(QLatin1String(name)));

    // The parser skips the first entry as the program's name, and the arguments come without it,
    // so one is put in front.
    QStringList args{QStringLiteral("mdihost")};
    for (const String& a : arguments) args << ToQString(a);

    if (!parser.parse(args)) {
        result.Action = THostCommandLine::caError;
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().first();
            // The parser returns names without dashes; a single letter gets one back and a longer
            // name two.
            result.Text = Format(SUnknownOption, {(name.size() == 1 ? "-" : "--") + name.toStdString()});
        } else {
            // The parser's only other refusal is an option without its value.
            static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
            // The parser names the option only within its message, so the first text between
            // single quotes is taken, and "?" if there is none.
            const QRegularExpressionMatch m = quoted.match(parser.errorText());
            result.Text = Format(SOptionNeedsValue, {m.hasMatch() ? m.captured(1).toStdString() : String("?")});
        }
        return result;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        result.Action = THostCommandLine::caHelp;
        result.Text = HostUsage();
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.Action = THostCommandLine::caVersion;
        result.Text = HostVersionText();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.Action = THostCommandLine::caError;
        result.Text = Format(SUnexpectedArgument, {parser.positionalArguments().first().toStdString()});
        return result;
    }
    // Values come out grouped by option, in the order of hostOptions; repeats of one option keep
    // the order in which they were given. Qt's own options are not passed on.
    for (const String& name : hostOptions)
        for (const QString& value : parser.values(ToQString(name)))
            result.HostArguments.push_back("--" + name + "=" + FromQString(value));
    result.PlatformGiven = parser.isSet(QStringLiteral("platform"));
    return result;
}

THostStartup::~THostStartup() { Finish(); }

// Does not count the failure: the caller must raise FProblems itself or go through Problem.
// InitApplication comes first because a failure may be met before anything else has set up
// Application.
void THostStartup::Report(const String& message) {
    InitApplication();
    Application->Dialogs().Error(message);
}

void THostStartup::Problem(const String& message) {
    ++FProblems;
    Report(message);
}

void THostStartup::Warn(const String& message) {
    ++FProblems;
    InitApplication();
    Application->Dialogs().Message(message);
}

// FSettings is assigned only when reading succeeds, so a refusal leaves the former values in
// place. Warnings raise the problem count but do not change the result.
bool THostStartup::ReadSettings(const std::vector<String>& hostArguments, const String& executableDir,
                                const String& workingDir) {
    try {
        FSettings = ReadHostSettings(hostArguments, executableDir, workingDir);
    } catch (const std::exception& e) {
        Problem(e.what());
        return false;
    }
    for (const String& warning : FSettings.Warnings) Warn(warning);
    return true;
}

// Goes through the caller's function and not the dialogs, yet each notice still counts as a
// problem.
void THostStartup::ReportModuleNotices(const std::function<void(const String&)>& log) {
    for (const String& notice : TakeModuleNotices()) {
        ++FProblems;
        log(notice);
    }
}

namespace {

// Why an SQLite database file cannot be used, "" when it can be opened for reading: its real cause
// (missing, a folder on the way that cannot be searched, a file that cannot be read, a folder ...).
String SqliteFileProblem(const String& path) {
    // Without O_CREAT a missing file stays missing. O_NONBLOCK keeps the open from waiting for a
    // writer when the path is a named pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        return error == ENOENT ? Format(SStartDatabaseNotFound, {path})
                               : Format(SStartDatabaseUnreadable, {path, SaveFile::CauseText(error)});
    }
    struct stat st {};
    // A folder can be opened for reading too, so the type is tested as well, on the descriptor,
    // which is sure to be the file just opened.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return Format(SStartDatabaseNotAFile, {path});
    return {};
}

}  // namespace

// Every step throws into the one handler, so the first failure ends the opening and gives a single
// message. The data module stays in place after a failure; a further call configures it again, and
// Finish deletes it.
bool THostStartup::OpenDatabase() {
    SetFilialContext(FSettings.BranchCode, FSettings.BranchName);
    try {
        if (!FDataModule) {
            Application->CreateForm(dtmDBGeral);
            // Set only after CreateForm returns, so that Finish does not delete a module that was
            // never completed.
            FDataModule = true;
        }
        const String database = FSettings.DatabasePath();
        dtmDBGeral->Configure(FSettings.Driver, database, FSettings.Host, FSettings.Port, FSettings.User,
                              FSettings.Options, FSettings.Timeout);
        dtmDBGeral->SetCountsStore(FSettings.CountsStore == "database" ? csDatabase : csFile);
        // Must come before Connect, since SQLite creates a missing file when it opens one.
        // ":memory:" names no file and is not checked.
        if (FSettings.Driver == "QSQLITE" && database != ":memory:")
            if (const String problem = SqliteFileProblem(database); !problem.empty()) throw Exception(problem);
        dtmDBGeral->Connect();
        for (const char* table : DatabaseTables) dtmDBGeral->CheckTable(table);
        // The counts table is needed only when the counts are kept in the database; with the file
        // store its absence is no failure.
        if (dtmDBGeral->CountsStore() == csDatabase) dtmDBGeral->CheckTable(dtmDBGeral->prvEfetivos->TableName());
        return true;
    } catch (const std::exception& e) {
        Problem(Format(SDatabaseCannotOpen, {e.what()}));
        return false;
    }
}

// One failing package does not stop the others. Failures are counted locally and added to
// FProblems once at the end, which is why Report is used here and not Problem.
int THostStartup::LoadPackages(THostScreens& screens) {
    int failures = 0;
    auto load = [&](const String& file) -> TLoadedPackage* {
        try {
            const String path = FSettings.BesideExecutable(file);
            // Asked before Load, which would make the package known. A package named in both lists
            // gets its screen added once, on its first load.
            const bool fresh = FLoader.Find(path) == nullptr;
            TLoadedPackage& p = FLoader.Load(path);
            if (fresh) screens.AddScreen(p);
            return &p;
        } catch (const std::exception& e) {
            ++failures;
            Report(e.what());
            return nullptr;
        }
    };
    for (const String& file : FSettings.Packages) load(file);
    // A null result has already been reported and counted inside load, so it is passed over here.
    for (const String& file : FSettings.Open)
        if (TLoadedPackage* p = load(file)) {
            if (!p->HasIniProc()) {
                ++failures;
                Report(Format(SPackageNoScreen, {p->Name()}));
            } else if (!screens.OpenScreen(*p)) {
                ++failures;  // the screen's own error has been shown
            }
        }
    FProblems += failures;
    return failures;
}

String THostStartup::AboutText(const String& logFile) const {
    const THostSettings& s = FSettings;
    String database;
    if (s.Driver == "QSQLITE") {
        database = Format(SAboutSqlite, {s.DatabasePath()});
    } else {
        database = Format(SAboutPostgres, {s.Database.empty() ? String(SAboutClientDefault) : s.Database});
        // The port is shown only beside a host, and 0 counts as not set: host "db" with port 5432
        // reads "db:5432", with port 0 just "db".
        if (!s.Host.empty())
            database += Format(SAboutServer, {s.Host + (s.Port ? ":" + std::to_string(s.Port) : String())});
        if (!s.User.empty()) database += Format(SAboutUser, {s.User});
    }
    String text = Format(SAboutVersion, {EFV_VERSION}) + "\n" + Format(SAboutDatabase, {database}) + "\n";
    // What each package keeps, as it says.
    for (int i = 0; i < FLoader.Count(); ++i)
        for (const TPackageDataFile& f : FLoader.Packages(i).DataFiles()) {
            String where = f.Path;
            // The link is looked up on each call, so the text shows where it leads at that moment.
            const QFileInfo info(ToQString(f.Path));
            if (info.isSymLink()) where = Format(SAboutLink, {f.Path, FromQString(info.symLinkTarget())});
            text += Format(SAboutDataFile, {f.Description, where}) + "\n";
        }
    // With no file read, the places that were searched are listed instead, joined by commas, so an
    // operator can see where one may be put.
    if (s.SettingsFiles.empty()) {
        String places;
        for (const String& p : s.SettingsPlaces) places += (places.empty() ? "" : ", ") + p;
        text += Format(SAboutNoSettingsFile, {places}) + "\n";
    } else {
        for (const String& f : s.SettingsFiles) text += Format(SAboutSettingsFile, {f}) + "\n";
    }
    text += Format(SAboutLog, {logFile.empty() ? String(SAboutStderrOnly) : logFile});
    return text;
}

// Packages are unloaded while the data module still exists, as their code may use it. An error
// there is reported and the module is still deleted. Clearing FDataModule lets the destructor call
// this again without a second delete.
void THostStartup::Finish() {
    try {
        FLoader.UnloadAll();
    } catch (const std::exception& e) {
        Report(e.what());
    }
    if (FDataModule) {
        delete dtmDBGeral;
        FDataModule = false;
    }
}
