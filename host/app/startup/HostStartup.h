// The host's start-up, headless: the command line, the settings, the branch, the data module's
// connection, the packages and their screens, and what failed on the way.
//
// main() parses the command line (ParseHostCommandLine) before it makes the Qt application, so that
// --help and --version answer without a display; Qt's own options (-platform offscreen, -style ...)
// are accepted and left to the Qt application. The raw bytes of every argument are checked there for
// UTF-8, before Qt would replace a bad byte. Then, with the application made, THostStartup runs in this
// order:
//  1. ReadSettings: the settings files and the host's options (HostSettings.h); paths on the command
//     line are taken from the current folder. A wrong setting stops the host (exit code 2); an unknown
//     group or key is a warning, shown and logged.
//  2. ReportModuleNotices: what the module list skipped while the libraries started (a damaged
//     language resource module), written to the log; again after the packages have loaded.
//  3. OpenDatabase: the branch context, the data module dtmDBGeral configured from the settings and
//     connected (an SQLite file that does not exist, or cannot be read, is refused with its cause
//     rather than created empty), and the tables the screens read (DatabaseTables) checked, each missing
//     one named.
//  4. LoadPackages: each package of [Packages] Load is loaded and offered on the desktop, each --open
//     package loaded, offered and its screen opened.
//  5. Finish: the packages unloaded (their forms first), then the data module.
// A failure in 2 to 4 is reported and the host goes on with what works; Problems() counts every error
// and warning of the start-up, so that a smoke test (--screenshot) can exit non-zero. Every failure is
// shown through Application's dialogs seam (Report, Warn), where the host's logging dialogs write it to
// the log and show it where there is a display.
#pragma once

#include "host/app/HostSettings.h"
#include "host/app/PackageLoader.h"

#include <functional>
#include <vector>

// What the command line asks for. Help and Version carry the text to print; Error the message.
struct THostCommandLine {
    enum TAction { caRun, caHelp, caVersion, caError };
    TAction Action = caRun;
    String Text;
    std::vector<String> HostArguments;  // the host's options as "--name=value", in the order given
    bool PlatformGiven = false;  // -platform was among Qt's options
};

// arguments: the program's arguments after its name (Qt's options included).
THostCommandLine ParseHostCommandLine(const std::vector<String>& arguments);

// The tables that the screens read, checked when the database opens.
inline constexpr const char* DatabaseTables[] = {"RETIRADA", "SERVICO"};

// "mdihost (Efetivos) 1.0.0".
String HostVersionText();

// The desktop that receives the packages' screens (the main window on the real host).
class THostScreens {
public:
    virtual ~THostScreens() = default;
    virtual void AddScreen(const TLoadedPackage& package) = 0;
    virtual bool OpenScreen(const TLoadedPackage& package) = 0;  // false when the screen raised
};

class THostStartup {
public:
    THostStartup() = default;
    ~THostStartup();  // Finish
    THostStartup(const THostStartup&) = delete;
    THostStartup& operator=(const THostStartup&) = delete;

    // False when the settings are refused (reported); the warnings are shown as warnings.
    bool ReadSettings(const std::vector<String>& hostArguments, const String& executableDir, const String& workingDir);
    const THostSettings& Settings() const { return FSettings; }

    // Each notice of the module list (TakeModuleNotices) as a warning written to the log only: it went to
    // stderr when it happened.
    void ReportModuleNotices(const std::function<void(const String&)>& log);
    // False when the database cannot be used (reported); the host goes on without it.
    bool OpenDatabase();
    // The number of packages that failed (each reported).
    int LoadPackages(THostScreens& screens);
    void Finish();

    TPackageLoader& Loader() { return FLoader; }

    // The errors and warnings met since the start-up began.
    int Problems() const { return FProblems; }

    // What the about box adds for an operator, one item a line: the version, the database in use, the
    // data files that the loaded packages keep (and where a link leads), each settings file read and the
    // log file.
    String AboutText(const String& logFile) const;

    // A failure, shown through Application's dialogs.
    static void Report(const String& message);

private:
    void Problem(const String& message);  // Report, counted
    void Warn(const String& message);  // a warning shown and logged, counted

    THostSettings FSettings;
    TPackageLoader FLoader;
    bool FDataModule = false;
    int FProblems = 0;
};
