/*
 * Turns the program's arguments into an action, then carries a start-up through settings, database
 * and packages, and undoes it at the end. ParseHostCommandLine keeps no state; the strings it
 * hands back go through ReadSettings into FSettings, which the later steps read, so ReadSettings
 * has to come first. Exceptions caught on the way become a dialog through Report and a false or a
 * count, which leaves it to the caller whether to go on.
 */
#include "host/app/startup/HostStartup.h"

#include "host/app/HostConsts.h"

#include "vcl/controls/Dialogs.h"
#include "vcl/controls/Forms.h"

#include "host/ger/DBGeral.h"
#include "host/sup/Filial.h"
#include "vcl/rtl/QtText.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The host's options that take a value, as HostSettings reads them.
const char* const HostValueOptions[] = {"settings", "branch-code", "branch-name", "db-driver", "db-name",   "db-host",
                                        "db-port",  "db-user",     "db-options",  "open",      "screenshot"};
// Qt's own options (QGuiApplication, QApplication): accepted here and taken by the Qt application.
const char* const QtValueOptions[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry", "qwindowicon",  "qwindowtitle",
    "display",  "geometry",           "style",         "stylesheet", "session",         "qmljsdebugger"};
const char* const QtFlagOptions[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

}  // namespace

String HostVersionText() { return Format(SHostVersion, {EFV_VERSION}); }

THostCommandLine ParseHostCommandLine(const std::vector<String>& arguments) {
    QCommandLineParser parser;
    // -platform offscreen, as Qt spells its options, and --db-port=5432 alike.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("help"), QStringLiteral("h")}));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    for (const char* name : HostValueOptions)
        parser.addOption(QCommandLineOption(QLatin1String(name), {}, QStringLiteral("v")));
    for (const char* name : QtValueOptions)
        parser.addOption(QCommandLineOption(QLatin1String(name), {}, QStringLiteral("v")));
    for (const char* name : QtFlagOptions) parser.addOption(QCommandLineOption(QLatin1String(name)));

    // Qt takes the first entry for the program's name and skips it, so without this one the first
    // real argument would be lost.
    QStringList args{QStringLiteral("mdihost")};
    for (const String& a : arguments) args << ToQString(a);

    THostCommandLine result;
    // parse is used rather than process, since process would print and exit by itself; here each
    // outcome goes back to the caller in the result.
    if (!parser.parse(args)) {
        result.Action = THostCommandLine::caError;
        if (!parser.unknownOptionNames().isEmpty()) {
            // Only the first unknown name is reported, and its dashes are put back by its length:
            // x becomes -x, colour becomes --colour, even when it was typed with a single dash.
            const QString name = parser.unknownOptionNames().first();
            result.Text = Format(SUnknownOption, {(name.size() == 1 ? "-" : "--") + name.toStdString()});
        } else {
            // The parser's only other refusal is an option without its value.
            static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
            const QRegularExpressionMatch m = quoted.match(parser.errorText());
            result.Text = Format(SOptionNeedsValue, {m.hasMatch() ? m.captured(1).toStdString() : String("?")});
        }
        return result;
    }
    // Help is looked at before version and stray arguments, so --help --version extra gives the
    // usage. An unknown option has already been refused above, even beside --help.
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
    // The result follows the table, not the command line: --open=b --settings=a --open=c gives
    // --settings=a, --open=b, --open=c. Repeated values of one option keep their order.
    for (const char* name : HostValueOptions)
        for (const QString& value : parser.values(QLatin1String(name)))
            result.HostArguments.push_back(String("--") + name + "=" + value.toStdString());
    result.PlatformGiven = parser.isSet(QStringLiteral("platform"));
    return result;
}

THostStartup::~THostStartup() { Finish(); }

void THostStartup::Report(const String& message) {
    InitApplication();
    Application->Dialogs().Error(message);
}

bool THostStartup::ReadSettings(const std::vector<String>& hostArguments, const String& executableDir,
                                const String& workingDir) {
    try {
        // FSettings is assigned only once reading has succeeded, so a refusal leaves the earlier
        // values in place.
        FSettings = ReadHostSettings(hostArguments, executableDir, workingDir);
        return true;
    } catch (const std::exception& e) {
        Report(e.what());
        return false;
    }
}

bool THostStartup::OpenDatabase() {
    SetFilialContext(FSettings.BranchCode, FSettings.BranchName);
    try {
        // The flag is raised after CreateForm returns, so Finish does not delete a module whose
        // creation failed, and a second call configures the same module again.
        if (!FDataModule) {
            Application->CreateForm(dtmDBGeral);
            FDataModule = true;
        }
        const String database = FSettings.DatabasePath();
        dtmDBGeral->Configure(FSettings.Driver, database, FSettings.Host, FSettings.Port, FSettings.User,
                              FSettings.Options);
        // The name :memory: stands for no file and skips the test. The exception lands in the
        // catch below, so a missing file is reported in the same frame as a failed connection.
        if (FSettings.Driver == "QSQLITE" && database != ":memory:" && !QFileInfo::exists(ToQString(database)))
            throw Exception(Format(SStartDatabaseNotFound, {database}));
        dtmDBGeral->Connect();
        return true;
    } catch (const std::exception& e) {
        Report(Format(SDatabaseCannotOpen, {e.what()}));
        return false;
    }
}

int THostStartup::LoadPackages(THostScreens& screens) {
    int failures = 0;
    auto load = [&](const String& file) -> TLoadedPackage* {
        try {
            const String path = FSettings.BesideExecutable(file);
            // Asked before Load, since afterwards the package would be found either way. A package
            // named in both lists thus gets its screen added once.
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
    for (const String& file : FSettings.Open)
        if (TLoadedPackage* p = load(file)) {
            if (!p->HasIniProc()) {
                ++failures;
                Report(Format(SPackageNoScreen, {p->Name()}));
            } else if (!screens.OpenScreen(*p)) {
                ++failures;  // the screen's own error has been shown
            }
        }
    return failures;
}

String THostStartup::AboutText(const String& logFile) const {
    const THostSettings& s = FSettings;
    String database;
    if (s.Driver == "QSQLITE") {
        database = Format(SAboutSqlite, {s.DatabasePath()});
    } else {
        database = Format(SAboutPostgres, {s.Database.empty() ? String(SAboutClientDefault) : s.Database});
        // A port of 0 is left out: host db with port 5432 reads db:5432, with port 0 just db.
        if (!s.Host.empty())
            database += Format(SAboutServer, {s.Host + (s.Port ? ":" + std::to_string(s.Port) : String())});
        if (!s.User.empty()) database += Format(SAboutUser, {s.User});
    }
    String counts = s.BesideExecutable("EFETIVOS.cds");
    const QFileInfo info(ToQString(counts));
    if (info.isSymLink()) counts = Format(SAboutLink, {counts, info.symLinkTarget().toStdString()});
    return Format(SAboutText,
                  {EFV_VERSION, database, counts, s.SettingsFile,
                   QFileInfo::exists(ToQString(s.SettingsFile)) ? "" : SAboutNoSettingsFile,
                   logFile.empty() ? String(SAboutStderrOnly) : logFile});
}

void THostStartup::Finish() {
    // The destructor runs this as well, and an exception leaving a destructor would end the
    // program; a failed unload is therefore reported, and the data module is still deleted.
    try {
        FLoader.UnloadAll();
    } catch (const std::exception& e) {
        Report(e.what());
    }
    // Cleared after the delete, so that a second Finish, from the destructor, does not delete
    // again.
    if (FDataModule) {
        delete dtmDBGeral;
        FDataModule = false;
    }
}
