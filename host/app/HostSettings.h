// The host's settings: the current branch, the shared database and the packages to load.
//
// They come from one settings file in QSettings' ini format (--settings FILE, else the first that exists
// of the places below), and the command line overrides them:
//
// | file                 | command line              | default            |
// |----------------------|---------------------------|--------------------|
// | [Branch] Code        | --branch-code CODE        | 001                |
// | [Branch] Name        | --branch-name NAME        | Filial Centro      |
// | [Database] Driver    | --db-driver QSQLITE|QPSQL | QSQLITE            |
// | [Database] Database  | --db-name NAME            | see below          |
// | [Database] Host      | --db-host HOST            | (none)             |
// | [Database] Port      | --db-port PORT            | 0 (driver default) |
// | [Database] User      | --db-user USER            | (none)             |
// | [Database] Options   | --db-options OPTIONS      | see below          |
// | [Packages] Load      | (none)                    | PKG_EFV02600.bpl   |
// |                      | --open FILE (repeatable)  | (none)             |
// |                      | --screenshot FILE         | (none)             |
//
// [Packages] Load is a comma-separated list of packages that are loaded at start and offered in the
// "Telas" menu; each --open FILE is loaded too and its screen opened at start. --screenshot FILE writes
// a PNG picture of the main window once the screens are open, and the host then exits. Options take
// their value as the next argument or after '=' (--db-port=5432).
//
// Without --settings the file is looked up, in this order: mdihost.ini beside the executable, then
// efetivos/mdihost.ini in the user's configuration folder (XDG_CONFIG_HOME, ~/.config), then in the
// system's (XDG_CONFIG_DIRS, /etc/xdg). The first that exists is read; none is no error.
//
// Paths on the command line (--settings, --screenshot, --db-name for SQLite, --open with a folder) are
// taken from the current folder, as a shell user means them; a bare package name (--open PKG.bpl) is
// one of the program's own, beside the executable. Paths in the file (the SQLite database file,
// packages) are taken from the executable's folder, so the host finds its files however it is started. Without
// Database, SQLite opens efetivos.db beside the executable; PostgreSQL gets no name at all, so that the
// client library's own defaults apply (PGDATABASE, the user's name, a service of PGSERVICE or of the
// service option). For QPSQL, Database is the database's name and is left as it is.
//
// Options are the driver's connection options, "key=value" pairs separated by ';' or blanks (for PostgreSQL the
// client library's keywords: sslmode, sslrootcert, connect_timeout, application_name, keepalives,
// keepalives_idle, service, ...). They are given to the connection as written; the data module adds,
// for a PostgreSQL connection, a bounded connect timeout and TCP keep-alives where the options do not
// set them (DBGeral.h). A password option is refused like a password key. In the file a ';' starts a
// comment unless the value is in double quotes: Options="sslmode=require;application_name=caixa1", or
// with blanks, Options=sslmode=require application_name=caixa1.
//
// No password is ever read or kept: PostgreSQL takes it from its own password file or environment
// (PGPASSFILE, ~/.pgpass, PGPASSWORD). A settings file that holds a password key is refused, so that
// nobody believes it is used.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <vector>

struct THostSettings {
    String SettingsFile;  // the file that was read (it need not exist)
    String BranchCode = "001";
    String BranchName = "Filial Centro";
    String Driver = "QSQLITE";
    String Database;  // as given ("" for none); see DatabasePath()
    String Host;
    int Port = 0;
    String User;
    String Options;  // the driver's connection options, as given
    std::vector<String> Packages{"PKG_EFV02600.bpl"};  // loaded and offered, as given
    std::vector<String> Open;  // loaded and opened, as given
    String Screenshot;  // as given ("" for none)

    String ExecutableDir;  // where relative paths of the file are taken from
    String WorkingDir;  // where relative paths of the command line are taken from

    // The database as the connection takes it: the SQLite file's full path (efetivos.db without
    // Database), else Database unchanged ("" leaves the name to PostgreSQL's client library).
    String DatabasePath() const;
    // A path from the settings or the command line, made absolute against ExecutableDir.
    String BesideExecutable(const String& path) const;
    // A path from the command line, made absolute against WorkingDir.
    String FromWorkingDir(const String& path) const;
};

class ESettingsError : public Exception {
    using Exception::Exception;
};

// Reads the settings file and then the arguments (the program's arguments after its name, with Qt's
// own options already taken out by QApplication). Raises ESettingsError naming the option, key or value
// that is wrong: an unknown option, a missing value, a port that is no number from 0 to 65535, a driver
// other than QSQLITE or QPSQL, a password key in the file, a password among the connection options.
// The branch code is refused when it has more than 20 characters (the rows' CDFILIAL), a control
// character, or is no valid UTF-8; the message names the setting it came from.
// workingDir is the current folder (empty: the executable's folder).
THostSettings ReadHostSettings(const std::vector<String>& arguments, const String& executableDir,
                               const String& workingDir = {});

// The settings file read without --settings (the order above); beside the executable when none exists.
String LocateSettingsFile(const String& executableDir);

// The usage text for --help.
String HostUsage();
