// The host's settings; the table of names and the rules are at the top of HostSettings.h.
#include "host/app/HostSettings.h"

#include "host/app/HostConsts.h"

#include "vcl/rtl/Utf8.h"
#include "vcl/rtl/QtText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <charconv>
#include <cstdio>

namespace {

int ParsePort(const String& text, const String& where) {
    int port = -1;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, port);
    if (text.empty() || ec != std::errc() || ptr != end || port < 0 || port > 65535)
        throw ESettingsError(Format(SInvalidPort, {where, text}));
    return port;
}

String CheckDriver(const String& driver, const String& where) {
    const String upper = UpperCase(Trim(driver));
    if (upper != "QSQLITE" && upper != "QPSQL") throw ESettingsError(Format(SInvalidDriver, {where, driver}));
    return upper;
}

// Connection options as one text, "k=v;k=v" or "k=v k=v" (the driver takes both). QSettings reads an
// unquoted value with commas as a list; its parts are joined back as written. A password among them is
// refused, as in the file's keys.
String CheckOptions(const QVariant& value, const String& where) {
    const String text = value.typeId() == QMetaType::QStringList ? FromQString(value.toStringList().join(','))
                                                                 : FromQString(value.toString());
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    for (const QString& part : ToQString(text).split(separators, Qt::SkipEmptyParts)) {
        const QString key = part.section('=', 0, 0).trimmed();
        if (key.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
            key.contains(QLatin1String("senha"), Qt::CaseInsensitive))
            throw ESettingsError(Format(SOptionsHoldPassword, {where, FromQString(key), SPasswordsNotRead}));
    }
    return Trim(text);
}

// The branch code is written into every new row's CDFILIAL, which keeps 20 characters, and bound into
// the queries: a longer code would never see its own rows, and a control character (a NUL from the file
// ends the text in the database's client) breaks the queries. Such a code is refused at start.
constexpr size_t BranchCodeMaxChars = 20;

void CheckBranchCode(const String& code, const String& where) {
    const std::vector<Char> chars = Utf8Decode(code);
    auto bad = [&where](const String& why) { return ESettingsError(Format(SInvalidBranchCode, {where, why})); };
    if (Utf8Encode(chars) != code) throw bad(SBranchCodeNotUtf8);
    if (chars.size() > BranchCodeMaxChars)
        throw bad(Format(SBranchCodeTooLong, {code, std::to_string(chars.size()), std::to_string(BranchCodeMaxChars)}));
    for (size_t i = 0; i < chars.size(); ++i) {
        const Char c = chars[i];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
            throw bad(Format(SBranchCodeControl, {hex, std::to_string(i + 1)}));
        }
    }
}

std::vector<String> SplitList(const QVariant& value) {
    // QSettings reads "a, b" as a string list already; a single entry comes as a string.
    std::vector<String> result;
    const QStringList parts =
        value.typeId() == QMetaType::QStringList ? value.toStringList() : value.toString().split(',');
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty()) result.push_back(FromQString(part.trimmed()));
    return result;
}

void ReadFile(THostSettings& s) {
    if (!QFileInfo::exists(ToQString(s.SettingsFile))) return;
    QSettings ini(ToQString(s.SettingsFile), QSettings::IniFormat);
    if (ini.status() == QSettings::FormatError) throw ESettingsError(Format(SSettingsNotIni, {s.SettingsFile}));
    for (const QString& key : ini.allKeys())
        if (key.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
            key.contains(QLatin1String("senha"), Qt::CaseInsensitive))
            throw ESettingsError(Format(SSettingsHoldPassword, {s.SettingsFile, FromQString(key), SPasswordsNotRead}));
    const String where = "'" + s.SettingsFile + "'";
    s.BranchCode = FromQString(ini.value("Branch/Code", ToQString(s.BranchCode)).toString());
    s.BranchName = FromQString(ini.value("Branch/Name", ToQString(s.BranchName)).toString());
    s.Driver = CheckDriver(FromQString(ini.value("Database/Driver", ToQString(s.Driver)).toString()),
                           where + " [Database] Driver");
    s.Database = FromQString(ini.value("Database/Database", ToQString(s.Database)).toString());
    s.Host = FromQString(ini.value("Database/Host", ToQString(s.Host)).toString());
    if (ini.contains("Database/Port"))
        s.Port = ParsePort(Trim(FromQString(ini.value("Database/Port").toString())), where + " [Database] Port");
    s.User = FromQString(ini.value("Database/User", ToQString(s.User)).toString());
    if (ini.contains("Database/Options"))
        s.Options = CheckOptions(ini.value("Database/Options"), where + " [Database] Options");
    if (ini.contains("Packages/Load")) s.Packages = SplitList(ini.value("Packages/Load"));
}

}  // namespace

String THostSettings::BesideExecutable(const String& path) const {
    if (path.empty()) return path;
    if (QDir::isAbsolutePath(ToQString(path))) return FromQString(QDir::cleanPath(ToQString(path)));
    return FromQString(QDir::cleanPath(QDir(ToQString(ExecutableDir)).absoluteFilePath(ToQString(path))));
}

String THostSettings::DatabasePath() const {
    if (Driver == "QSQLITE" && Database != ":memory:")
        return BesideExecutable(Database.empty() ? "efetivos.db" : Database);
    return Database;
}

String THostSettings::FromWorkingDir(const String& path) const {
    if (path.empty()) return path;
    const QString base = ToQString(WorkingDir.empty() ? ExecutableDir : WorkingDir);
    return FromQString(QDir::cleanPath(QDir(base).absoluteFilePath(ToQString(path))));
}

String LocateSettingsFile(const String& executableDir) {
    const QString beside = QDir(ToQString(executableDir)).absoluteFilePath(QStringLiteral("mdihost.ini"));
    if (QFileInfo::exists(beside)) return FromQString(QDir::cleanPath(beside));
    // The user's configuration folder first, then the system's (XDG_CONFIG_HOME, XDG_CONFIG_DIRS).
    const QString found =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("efetivos/mdihost.ini"));
    return FromQString(QDir::cleanPath(found.isEmpty() ? beside : found));
}

THostSettings ReadHostSettings(const std::vector<String>& arguments, const String& executableDir,
                               const String& workingDir) {
    THostSettings s;
    s.ExecutableDir = executableDir;
    s.WorkingDir = workingDir.empty() ? executableDir : workingDir;
    bool settingsGiven = false;

    // --settings goes first, since the file is read before the other options apply.
    struct TOption {
        String Name;
        String Value;
    };
    std::vector<TOption> options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const String& arg = arguments[i];
        if (arg == "--help" || arg == "-h") {
            options.push_back({"--help", ""});
            continue;
        }
        if (arg.rfind("--", 0) != 0) throw ESettingsError(Format(SUnexpectedArgument, {arg}));
        String name = arg, value;
        bool hasValue = false;
        if (size_t eq = arg.find('='); eq != String::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        static const char* const known[] = {"--settings",   "--branch-code", "--branch-name", "--db-driver",
                                            "--db-name",    "--db-host",     "--db-port",     "--db-user",
                                            "--db-options", "--open",        "--screenshot"};
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || name == k;
        if (!isKnown) throw ESettingsError(Format(SUnknownOption, {name}));
        if (!hasValue) {
            if (i + 1 >= arguments.size()) throw ESettingsError(Format(SOptionNeedsValue, {name}));
            value = arguments[++i];
        }
        options.push_back({name, value});
    }
    for (const TOption& o : options)
        if (o.Name == "--settings") {
            s.SettingsFile = s.FromWorkingDir(o.Value);
            settingsGiven = true;
        }
    if (!settingsGiven) s.SettingsFile = LocateSettingsFile(executableDir);
    ReadFile(s);

    bool nameFromOption = false;

    for (const TOption& o : options) {
        if (o.Name == "--branch-code")
            s.BranchCode = o.Value;
        else if (o.Name == "--branch-name")
            s.BranchName = o.Value;
        else if (o.Name == "--db-driver")
            s.Driver = CheckDriver(o.Value, "--db-driver");
        else if (o.Name == "--db-name") {
            s.Database = o.Value;
            nameFromOption = true;
        } else if (o.Name == "--db-host")
            s.Host = o.Value;
        else if (o.Name == "--db-port")
            s.Port = ParsePort(o.Value, "--db-port");
        else if (o.Name == "--db-user")
            s.User = o.Value;
        else if (o.Name == "--db-options")
            s.Options = CheckOptions(ToQString(o.Value), "--db-options");
        // A bare package name is one of the program's own packages; a path is the user's.
        else if (o.Name == "--open")
            s.Open.push_back(o.Value.find('/') == String::npos ? o.Value : s.FromWorkingDir(o.Value));
        else if (o.Name == "--screenshot")
            s.Screenshot = s.FromWorkingDir(o.Value);
        else if (o.Name == "--help")
            throw ESettingsError(HostUsage());
    }
    if (nameFromOption && s.Driver == "QSQLITE" && s.Database != ":memory:") s.Database = s.FromWorkingDir(s.Database);
    bool codeFromOption = false;
    for (const TOption& o : options) codeFromOption = codeFromOption || o.Name == "--branch-code";
    CheckBranchCode(s.BranchCode, codeFromOption ? String("--branch-code") : "'" + s.SettingsFile + "' [Branch] Code");
    return s;
}

String HostUsage() { return SHostUsage; }
