// Small guards the run-time core's tests share: they put the process's locale variables and format
// settings back as they were when a test ends.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <cstdlib>
#include <map>
#include <optional>

class TLocaleEnvGuard {
public:
    TLocaleEnvGuard() {
        for (const char* var : Vars) {
            const char* v = std::getenv(var);
            FSaved[var] = v ? std::optional<String>(v) : std::nullopt;
            unsetenv(var);
        }
    }
    ~TLocaleEnvGuard() {
        for (auto& [var, value] : FSaved) {
            if (value)
                setenv(var.c_str(), value->c_str(), 1);
            else
                unsetenv(var.c_str());
        }
    }
    static void Set(const char* var, const char* value) { setenv(var, value, 1); }

private:
    static constexpr const char* Vars[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LANG"};
    std::map<String, std::optional<String>> FSaved;
};

class TFormatSettingsGuard {
public:
    TFormatSettingsGuard() : FSaved(FormatSettings()) {}
    ~TFormatSettingsGuard() { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};
