// The host's start-up, headless: the command line, the settings, the branch, the data module's
// connection, the packages and their screens, and what failed on the way.
//
// main() parses the command line (ParseHostCommandLine) before it makes the Qt application, so that
// --help and --version answer without a display; Qt's own options (-platform offscreen, -style ...)
// are accepted and left to the Qt application. Then, with the application made, THostStartup runs in
// this order:
//  1. ReadSettings: the settings file and the host's options (HostSettings.h); paths on the command
//     line are taken from the current folder. A wrong setting stops the host (exit code 2).
//  2. OpenDatabase: the branch context, the data module dtmDBGeral configured from the settings and
//     connected (an SQLite file that does not exist is refused rather than created empty).
//  3. LoadPackages: each package of [Packages] Load is loaded and offered on the desktop, each --open
//     package loaded, offered and its screen opened.
//  4. Finish: the packages unloaded (their forms first), then the data module.
// A failure in 2 and 3 is reported and the host goes on with what works. Every failure is shown
// through Application's dialogs seam (Report), where the host's logging dialogs write it to the log
// and show it where there is a display.
#pragma once

#include "host/app/HostSettings.h"
#include "host/app/PackageLoader.h"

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

    // False when the settings are refused (reported).
    bool ReadSettings(const std::vector<String>& hostArguments, const String& executableDir, const String& workingDir);
    const THostSettings& Settings() const { return FSettings; }

    // False when the database cannot be used (reported); the host goes on without it.
    bool OpenDatabase();
    // The number of packages that failed (each reported).
    int LoadPackages(THostScreens& screens);
    void Finish();

    TPackageLoader& Loader() { return FLoader; }

    // What the about box adds for an operator, one item a line: the version, the database in use, the
    // counts file beside the executable (and where its link leads) and the log file.
    String AboutText(const String& logFile) const;

    // A failure, shown through Application's dialogs.
    static void Report(const String& message);

private:
    THostSettings FSettings;
    TPackageLoader FLoader;
    bool FDataModule = false;
};
