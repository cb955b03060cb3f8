// The host's settings: the current branch, the shared database and the packages to load.
//
// They come from settings files in QSettings' ini format, and the command line overrides them:
//
// | file                 | command line              | default            | at most       |
// |----------------------|---------------------------|--------------------|---------------|
// | [Branch] Code        | --branch-code CODE        | 001                | 20 characters |
// | [Branch] Name        | --branch-name NAME        | Filial Centro      | 100           |
// | [Database] Driver    | --db-driver QSQLITE|QPSQL | QSQLITE            | 16            |
// | [Database] Database  | --db-name NAME            | see below          | 4096          |
// | [Database] Host      | --db-host HOST            | (none)             | 1024          |
// | [Database] Port      | --db-port PORT            | 0 (driver default) | 5             |
// | [Database] User      | --db-user USER            | (none)             | 256           |
// | [Database] Options   | --db-options OPTIONS      | see below          | 4096          |
// | [Database] Timeout   | --db-timeout SECONDS      | 5 (0: no bound)    | 3             |
// | [Counts] Store       | --counts-store STORE      | file (or database) | 8             |
// | [Packages] Load      | (none)                    | PKG_EFV02600.bpl   | 16384         |
// |                      | --open FILE (repeatable)  | (none)             | 4096          |
// |                      | --screenshot FILE         | (none)             | 4096          |
// |                      | --settings FILE           | (see below)        | 4096          |
//
// The table is HostSettingKeys in HostSettings.cpp: a setting is added there, with the field it sets.
//
// [Packages] Load is a comma-separated list of packages that are loaded at start and offered in the
// "Telas" menu; each --open FILE is loaded too and its screen opened at start. --screenshot FILE writes
// a PNG picture of the main window once the screens are open, and the host then exits. Options take
// their value as the next argument or after '=' (--db-port=5432).
//
// The files. Without --settings, every one of these that exists is read, in this order, and a later
// file wins over an earlier one key by key: efetivos/mdihost.ini in the system's configuration folders
// (XDG_CONFIG_DIRS, else /etc/xdg; the first folder of the list wins over the others), then in the
// user's (XDG_CONFIG_HOME, else ~/.config), then mdihost.ini beside the executable. So a user's file
// that sets only [Branch] keeps the administrator's [Database]. None at all is no error. --settings FILE
// reads that file alone, and it must exist and be readable. A file that exists and cannot be read, is
// larger than MaxSettingsFileBytes, is not in UTF-8 (its raw bytes are checked: QSettings would replace a
// bad byte silently) or not in the ini format is refused naming it.
//
// Unknown groups and keys are not errors, but nothing of them is used: each is named in a warning
// (Warnings) with the nearest known name ("você quis dizer 'Options'?"), since a misspelt key leaves a
// setting at its default without a word otherwise (a misspelt Options drops sslmode=verify-full).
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
// Every value is text of at most the length above (in characters) and valid UTF-8; a longer one, or
// one with bytes that are no UTF-8, is refused naming where it came from, so that a stray file or
// argument of megabytes goes no further than this check.
//
// No password is ever read or kept: PostgreSQL takes it from its own password file or environment
// (PGPASSFILE, ~/.pgpass, PGPASSWORD). A settings file that holds a password key is refused, so that
// nobody believes it is used.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <vector>

struct THostSettings {
    std::vector<String> SettingsFiles;  // the files read, in the order read (a later one wins)
    std::vector<String> SettingsPlaces;  // where files were looked for (--settings: that file)
    std::vector<String> Warnings;  // unknown groups and keys, each named with its file
    String BranchCode = "001";
    String BranchName = "Filial Centro";
    String Driver = "QSQLITE";
    String Database;  // as given ("" for none); see DatabasePath()
    String Host;
    int Port = 0;
    String User;
    String Options;  // the driver's connection options, as given
    int Timeout = 5;  // the bound of every database statement, in seconds (0 to 600; 0: none)
    String CountsStore = "file";  // "file": EFETIVOS.cds; "database": the table EFETIVO
    std::vector<String> Packages{"PKG_EFV02600.bpl"};  // loaded and offered, as given
    std::vector<String> Open;  // loaded and opened, as given
    String Screenshot;  // as given ("" for none)

    String ExecutableDir;  // where relative paths of the file are taken from
    String WorkingDir;  // where relative paths of the command line are taken from
    bool DatabaseFromCommandLine = false;  // --db-name: a relative SQLite file starts in WorkingDir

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

inline constexpr long long MaxSettingsFileBytes = 64 * 1024;

// Reads the settings files and then the arguments (the program's arguments after its name, with Qt's
// own options already taken out by QApplication). Raises ESettingsError naming the option, key or value
// that is wrong: an unknown option, a missing value, a port that is no number from 0 to 65535, a driver
// other than QSQLITE or QPSQL, a password key in the file, a password among the connection options, a
// value too long or not in UTF-8, a --settings file that is missing or unreadable, a file refused as
// above. The branch code is refused when it has more than 20 characters (the rows' CDFILIAL), a control
// character, or is no valid UTF-8; the message names the setting it came from.
// workingDir is the current folder (empty: the executable's folder).
THostSettings ReadHostSettings(const std::vector<String>& arguments, const String& executableDir,
                               const String& workingDir = {});

// The files read without --settings, in the order they are read (the last one wins): the system's, the
// user's, the one beside the executable. They need not exist.
std::vector<String> SettingsFilePlaces(const String& executableDir);

// The host's options that take a value, without their dashes ("branch-code", "open" ...).
std::vector<String> HostValueOptionNames();

// "" when the text may be the value of the option or key `where` names; else the refusal's message.
// name is the option ("--branch-code") or the key ("Branch/Code") the value is for.
String CheckSettingText(const String& name, const String& value, const String& where);

// The usage text for --help.
String HostUsage();
