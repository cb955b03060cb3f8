// The host's settings; the table of names and the rules are at the top of HostSettings.h.
#include "host/app/HostSettings.h"

#include "host/app/HostConsts.h"

#include "vcl/rtl/QtText.h"
#include "vcl/rtl/SaveFile.h"
#include "vcl/rtl/Utf8.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int ParseTimeout(const String& text, const String& where) {
    int seconds = -1;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || ec != std::errc() || ptr != end || seconds < 0 || seconds > 600)
        throw ESettingsError(Format(SInvalidTimeout, {where, text}));
    return seconds;
}

String CheckCountsStore(const String& store, const String& where) {
    const String lower = LowerCase(Trim(store));
    if (lower != "file" && lower != "database") throw ESettingsError(Format(SInvalidCountsStore, {where, store}));
    return lower;
}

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

bool NamesPassword(const QString& key) {
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
        key.contains(QLatin1String("senha"), Qt::CaseInsensitive);
}

// Connection options as one text, "k=v;k=v" or "k=v k=v" (the driver takes both). A password among
// them is refused, as in the file's keys.
String CheckOptions(const String& text, const String& where) {
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    for (const QString& part : ToQString(text).split(separators, Qt::SkipEmptyParts)) {
        const QString key = part.section('=', 0, 0).trimmed();
        if (NamesPassword(key))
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
    for (size_t i = 0; i < chars.size(); ++i) {
        const Char c = chars[i];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
            throw ESettingsError(
                Format(SInvalidBranchCode, {where, Format(SBranchCodeControl, {hex, std::to_string(i + 1)})}));
        }
    }
}

std::vector<String> SplitList(const String& value) {
    std::vector<String> result;
    for (const QString& part : ToQString(value).split(','))
        if (!part.trimmed().isEmpty()) result.push_back(FromQString(part.trimmed()));
    return result;
}

// ---- the table of settings ---------------------------------------------------------------------------

using TApply = void (*)(THostSettings& s, const String& value, const String& where, bool fromCommandLine);

// One setting: its group and key in the file (nullptr for an option alone), its option (nullptr for a
// key alone), the most characters its value may have, how the parts of a value that QSettings split at
// its commas are joined back, and what it sets.
struct TSettingKey {
    const char* Group;
    const char* Key;
    const char* Option;
    size_t MaxChars;
    const char* ListJoin;
    TApply Apply;
};

const TSettingKey HostSettingKeys[] = {
    {"Branch", "Code", "--branch-code", BranchCodeMaxChars, ",",
     [](THostSettings& s, const String& v, const String& where, bool) {
         CheckBranchCode(v, where);
         s.BranchCode = v;
     }},
    {"Branch", "Name", "--branch-name", 100, ", ",
     [](THostSettings& s, const String& v, const String&, bool) { s.BranchName = v; }},
    {"Database", "Driver", "--db-driver", 16, ",",
     [](THostSettings& s, const String& v, const String& where, bool) { s.Driver = CheckDriver(v, where); }},
    {"Database", "Database", "--db-name", 4096, ",",
     [](THostSettings& s, const String& v, const String&, bool cmd) {
         s.Database = v;
         s.DatabaseFromCommandLine = cmd;
     }},
    {"Database", "Host", "--db-host", 1024, ",",
     [](THostSettings& s, const String& v, const String&, bool) { s.Host = v; }},
    {"Database", "Port", "--db-port", 5, ",",
     [](THostSettings& s, const String& v, const String& where, bool) { s.Port = ParsePort(Trim(v), where); }},
    {"Database", "User", "--db-user", 256, ",",
     [](THostSettings& s, const String& v, const String&, bool) { s.User = v; }},
    {"Database", "Options", "--db-options", 4096, ",",
     [](THostSettings& s, const String& v, const String& where, bool) { s.Options = CheckOptions(v, where); }},
    {"Database", "Timeout", "--db-timeout", 3, ",",
     [](THostSettings& s, const String& v, const String& where, bool) { s.Timeout = ParseTimeout(Trim(v), where); }},
    {"Counts", "Store", "--counts-store", 8, ",",
     [](THostSettings& s, const String& v, const String& where, bool) { s.CountsStore = CheckCountsStore(v, where); }},
    {"Packages", "Load", nullptr, 16384, ",",
     [](THostSettings& s, const String& v, const String&, bool) { s.Packages = SplitList(v); }},
    // A bare package name is one of the program's own packages; a path is the user's.
    {nullptr, nullptr, "--open", 4096, ",",
     [](THostSettings& s, const String& v, const String&, bool) {
         s.Open.push_back(v.find('/') == String::npos ? v : s.FromWorkingDir(v));
     }},
    {nullptr, nullptr, "--screenshot", 4096, ",",
     [](THostSettings& s, const String& v, const String&, bool) { s.Screenshot = s.FromWorkingDir(v); }},
    {nullptr, nullptr, "--settings", 4096, ",", nullptr},  // read first, by ReadHostSettings itself
};

String KeyName(const TSettingKey& k) { return String(k.Group) + "/" + k.Key; }

const TSettingKey* FindSetting(const String& name) {
    for (const TSettingKey& k : HostSettingKeys)
        if ((k.Option && name == k.Option) || (k.Group && name == KeyName(k))) return &k;
    return nullptr;
}

// ---- unknown groups and keys: the nearest known name -------------------------------------------------

// The edit distance between two names without letter case, a swap of two neighbours counting one.
size_t Distance(const String& a, const String& b) {
    const String x = LowerCase(a), y = LowerCase(b);
    std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
    for (size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= x.size(); ++i)
        for (size_t j = 1; j <= y.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[x.size()][y.size()];
}

// The candidate nearest to name, when it is near enough to be a slip of the keys ("" when none is).
String Nearest(const String& name, const std::vector<String>& candidates) {
    String best;
    size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
    for (const String& c : candidates) {
        const size_t d = Distance(name, c);
        if (d < bestDistance) best = c, bestDistance = d;
    }
    return best;
}

std::vector<String> KnownGroups() {
    std::vector<String> groups;
    for (const TSettingKey& k : HostSettingKeys)
        if (k.Group && std::find(groups.begin(), groups.end(), String(k.Group)) == groups.end())
            groups.push_back(k.Group);
    return groups;
}

std::vector<String> KnownKeys(const String& group) {
    std::vector<String> keys;
    for (const TSettingKey& k : HostSettingKeys)
        if (k.Group && group == k.Group) keys.push_back(k.Key);
    return keys;
}

String Joined(const std::vector<String>& names) {
    String text;
    for (const String& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// The warning for a key that the table does not know ("Group/Key", or "Key" outside any group).
String UnknownKeyWarning(const String& file, const String& fullKey, std::vector<String>& groupsWarned) {
    const size_t slash = fullKey.find('/');
    const std::vector<String> groups = KnownGroups();
    if (slash == String::npos) {
        // Outside any group: the group it may belong to, by its key.
        String hint;
        for (const String& g : groups) {
            const String near = Nearest(fullKey, KnownKeys(g));
            if (!near.empty()) {
                hint = Format(SSettingHintOtherGroup, {g, near});
                break;
            }
        }
        return Format(SSettingKeyOutsideGroup, {file, fullKey, hint});
    }
    const String group = fullKey.substr(0, slash), key = fullKey.substr(slash + 1);
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
        if (std::find(groupsWarned.begin(), groupsWarned.end(), group) != groupsWarned.end()) return {};
        groupsWarned.push_back(group);
        const String near = Nearest(group, groups);
        return Format(
            SSettingUnknownGroup,
            {file, group,
             near.empty() ? Format(SSettingHintKnownGroups, {Joined(groups)}) : Format(SSettingHintGroup, {near})});
    }
    String hint;
    if (const String near = Nearest(key, KnownKeys(group)); !near.empty()) {
        hint = Format(SSettingHintKey, {near});
    } else {
        for (const String& g : groups)
            if (g != group)
                if (const String other = Nearest(key, KnownKeys(g)); !other.empty()) {
                    hint = Format(SSettingHintOtherGroup, {g, other});
                    break;
                }
        if (hint.empty()) hint = Format(SSettingHintKnownKeys, {group, Joined(KnownKeys(group))});
    }
    return Format(SSettingUnknownKey, {file, group, key, hint});
}

// ---- the files ---------------------------------------------------------------------------------------

struct TValue {
    String Text;
    String Where;  // "'file' [Group] Key" or "--option"
    bool FromCommandLine = false;
};

// The file's bytes, at most MaxSettingsFileBytes of them. A file that is not there returns nullopt
// (mustExist: refused); one that cannot be read is refused with the system's cause.
std::optional<String> ReadSettingsBytes(const String& file, bool mustExist) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !mustExist) return std::nullopt;
        if (error == ENOENT) throw ESettingsError(Format(SSettingsFileMissing, {file}));
        throw ESettingsError(Format(SSettingsFileUnreadable, {file, SaveFile::CauseText(error)}));
    }
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw ESettingsError(Format(SSettingsFileUnreadable, {file, SaveFile::CauseText(errno)}));
    if (S_ISDIR(st.st_mode)) throw ESettingsError(Format(SSettingsFileUnreadable, {file, SaveFile::CauseText(EISDIR)}));
    if (!S_ISREG(st.st_mode)) throw ESettingsError(Format(SSettingsFileNotRegular, {file}));
    if (st.st_size > MaxSettingsFileBytes)
        throw ESettingsError(
            Format(SSettingsFileTooLarge, {file, std::to_string(st.st_size), std::to_string(MaxSettingsFileBytes)}));
    String bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ESettingsError(Format(SSettingsFileUnreadable, {file, SaveFile::CauseText(errno)}));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

bool ValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const TUtf8Char c = Utf8Next(text, i);
        if (!c.Valid) return false;
        i += c.Length;
    }
    return true;
}

// QSettings reads the file as UTF-8 and puts U+FFFD for a byte that is none, so the bytes are looked at
// first: a line that is no UTF-8 is refused, naming its key (the branch code with its own message).
void CheckFileText(const String& file, const String& bytes) {
    String group;
    size_t lineNo = 0;
    for (size_t from = 0; from < bytes.size();) {
        const size_t end = std::min(bytes.find('\n', from), bytes.size());
        const std::string_view line(bytes.data() + from, end - from);
        ++lineNo;
        const String trimmed = Trim(String(line));
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']' && ValidUtf8(trimmed))
            group = trimmed.substr(1, trimmed.size() - 2);
        if (!ValidUtf8(line)) {
            const size_t eq = line.find('=');
            const String key = eq == std::string_view::npos ? String() : Trim(String(line.substr(0, eq)));
            const String where = Format(SSettingWhere, {file, group, key});
            if (!key.empty() && ValidUtf8(key) && group + "/" + key == "Branch/Code")
                throw ESettingsError(Format(SInvalidBranchCode, {where, SBranchCodeNotUtf8}));
            throw ESettingsError(Format(SSettingsLineNotUtf8, {file, std::to_string(lineNo)}));
        }
        from = end + 1;
    }
}

// Reads one file into values (a later file's key replaces an earlier one's).
void ReadFile(const String& file, bool mustExist, THostSettings& s, std::map<String, TValue>& values) {
    const std::optional<String> bytes = ReadSettingsBytes(file, mustExist);
    if (!bytes) return;
    CheckFileText(file, *bytes);
    // QSettings parses the very bytes that were checked, from a copy of its own: the file may change
    // meanwhile, and QSettings keeps what it read of a path for the process (a file rewritten within the
    // same second at the same size would read as before). Where no copy can be written (a full
    // temporary folder), the file itself serves.
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/mdihost-XXXXXX.ini"));
    const bool copied = copy.open() &&
        copy.write(bytes->data(), static_cast<qint64>(bytes->size())) == static_cast<qint64>(bytes->size()) &&
        copy.flush();
    QSettings ini(copied ? copy.fileName() : ToQString(file), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) throw ESettingsError(Format(SSettingsNotIni, {file}));
    const QStringList keys = ini.allKeys();
    for (const QString& key : keys)
        if (NamesPassword(key))
            throw ESettingsError(Format(SSettingsHoldPassword, {file, FromQString(key), SPasswordsNotRead}));
    std::vector<String> groupsWarned;
    for (const QString& qkey : keys) {
        const String key = FromQString(qkey);
        const TSettingKey* k = FindSetting(key);
        if (!k || !k->Group) {
            if (String warning = UnknownKeyWarning(file, key, groupsWarned); !warning.empty())
                s.Warnings.push_back(warning);
            continue;
        }
        const QVariant value = ini.value(qkey);
        const String text = value.typeId() == QMetaType::QStringList
            ? FromQString(value.toStringList().join(QString::fromUtf8(k->ListJoin)))
            : FromQString(value.toString());
        const String where = Format(SSettingWhere, {file, k->Group, k->Key});
        if (String refused = CheckSettingText(key, text, where); !refused.empty()) throw ESettingsError(refused);
        values[key] = {text, where, false};
    }
    s.SettingsFiles.push_back(file);
}

}  // namespace

String CheckSettingText(const String& name, const String& value, const String& where) {
    const TSettingKey* k = FindSetting(name);
    const bool branchCode = k && k->Group && KeyName(*k) == "Branch/Code";
    if (!ValidUtf8(value))
        return branchCode ? Format(SInvalidBranchCode, {where, SBranchCodeNotUtf8}) : Format(SSettingNotUtf8, {where});
    const size_t chars = Utf8Length(value);
    const size_t most = k ? k->MaxChars : 4096;
    if (chars <= most) return {};
    // The value itself is quoted only in part: it may be megabytes long.
    const String shown = chars > 40 ? Utf8Left(value, 40) + "…" : value;
    if (branchCode)
        return Format(SInvalidBranchCode,
                      {where, Format(SBranchCodeTooLong, {shown, std::to_string(chars), std::to_string(most)})});
    return Format(SSettingTooLong, {where, std::to_string(chars), std::to_string(most)});
}

std::vector<String> HostValueOptionNames() {
    std::vector<String> names;
    for (const TSettingKey& k : HostSettingKeys)
        if (k.Option) names.push_back(String(k.Option).substr(2));
    return names;
}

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

std::vector<String> SettingsFilePlaces(const String& executableDir) {
    std::vector<String> places;
    // standardLocations: the user's folder first, then the system's in their order of weight.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        places.push_back(FromQString(QDir::cleanPath(*it + QStringLiteral("/efetivos/mdihost.ini"))));
    places.push_back(
        FromQString(QDir::cleanPath(QDir(ToQString(executableDir)).absoluteFilePath(QStringLiteral("mdihost.ini")))));
    return places;
}

THostSettings ReadHostSettings(const std::vector<String>& arguments, const String& executableDir,
                               const String& workingDir) {
    THostSettings s;
    s.ExecutableDir = executableDir;
    s.WorkingDir = workingDir.empty() ? executableDir : workingDir;

    struct TOption {
        String Name;
        String Value;
    };
    std::vector<TOption> options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const String& arg = arguments[i];
        if (arg == "--help" || arg == "-h") throw ESettingsError(HostUsage());
        if (arg.rfind("--", 0) != 0) throw ESettingsError(Format(SUnexpectedArgument, {arg}));
        String name = arg, value;
        bool hasValue = false;
        if (size_t eq = arg.find('='); eq != String::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        const TSettingKey* k = FindSetting(name);
        if (!k || !k->Option || name != k->Option) throw ESettingsError(Format(SUnknownOption, {name}));
        if (!hasValue) {
            if (i + 1 >= arguments.size()) throw ESettingsError(Format(SOptionNeedsValue, {name}));
            value = arguments[++i];
        }
        if (String refused = CheckSettingText(name, value, name); !refused.empty()) throw ESettingsError(refused);
        options.push_back({name, value});
    }

    // The files first: the command line goes over them, whatever the order of the options.
    std::map<String, TValue> values;
    String given;
    for (const TOption& o : options)
        if (o.Name == "--settings") given = s.FromWorkingDir(o.Value);
    if (!given.empty()) {
        s.SettingsPlaces = {given};
        ReadFile(given, true, s, values);
    } else {
        s.SettingsPlaces = SettingsFilePlaces(executableDir);
        for (const String& place : s.SettingsPlaces) ReadFile(place, false, s, values);
    }
    std::vector<TOption> repeated;  // options without a key in the file, applied in their order
    for (const TOption& o : options) {
        const TSettingKey* k = FindSetting(o.Name);
        if (k->Group)
            values[KeyName(*k)] = {o.Value, o.Name, true};
        else if (k->Apply)
            repeated.push_back(o);
    }
    for (const TSettingKey& k : HostSettingKeys)
        if (k.Group)
            if (auto it = values.find(KeyName(k)); it != values.end())
                k.Apply(s, it->second.Text, it->second.Where, it->second.FromCommandLine);
    for (const TOption& o : repeated) FindSetting(o.Name)->Apply(s, o.Value, o.Name, true);
    if (s.DatabaseFromCommandLine && s.Driver == "QSQLITE" && s.Database != ":memory:")
        s.Database = s.FromWorkingDir(s.Database);
    return s;
}

String HostUsage() { return SHostUsage; }
