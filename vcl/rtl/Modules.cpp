// The module list and the resources attached to loaded objects; the model is described in Modules.h.
//
// Two tables, under one lock:
// - the registered modules, in registration order (lookups walk it from the end);
// - for each object handle, the resource tables attached to it, in attachment order.
// Both live in a registry that is never destroyed: libraries detach their resources and unregister their
// modules from their own static destructors, which may run after this library's at process exit.
// The lock is never held while dlopen or dlclose runs, because those run the static constructors and
// destructors of the object, which come back here.
#include "vcl/rtl/Modules.h"

#include "vcl/rtl/RtlConsts.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>

namespace {

struct TResourceTable {
    const TResourceEntry* Entries;
    size_t Count;
};

struct TRegistry {
    std::mutex Lock;
    std::vector<TLibModule*> Modules;
    std::map<void*, std::vector<TResourceTable>> Resources;
};

TRegistry& Registry() {
    static TRegistry* registry = new TRegistry;
    return *registry;
}

const TResourceEntry* FindInHandle(TRegistry& registry, void* handle, const String& name) {
    auto it = registry.Resources.find(handle);
    if (it == registry.Resources.end()) return nullptr;
    for (const TResourceTable& table : it->second)
        for (size_t i = 0; i < table.Count; ++i)
            if (table.Entries[i].Name && SameText(table.Entries[i].Name, name)) return &table.Entries[i];
    return nullptr;
}

// Called with the lock held.
std::optional<std::string_view> FindInModule(TRegistry& registry, const TLibModule* module, const String& name) {
    const TResourceEntry* entry = nullptr;
    if (module->ResInstance) entry = FindInHandle(registry, module->ResInstance, name);
    if (!entry && module->Instance && module->Instance != module->ResInstance)
        entry = FindInHandle(registry, module->Instance, name);
    if (!entry) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(entry->Data), entry->Size);
}

String RealPath(const String& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    return path;
}

}  // namespace

// ---- the module list -------------------------------------------------------------------------------

void RegisterModule(TLibModule* module) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    if (std::find(r.Modules.begin(), r.Modules.end(), module) == r.Modules.end()) r.Modules.push_back(module);
}

void UnregisterModule(TLibModule* module) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    std::erase(r.Modules, module);
}

std::vector<TLibModule*> LibModuleList() {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    return std::vector<TLibModule*>(r.Modules.rbegin(), r.Modules.rend());
}

TLibModule* FindModule(const String& name) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    for (auto it = r.Modules.rbegin(); it != r.Modules.rend(); ++it)
        if (SameText((*it)->Name, name)) return *it;
    return nullptr;
}

TLibModule* FindModuleByAddress(const void* address) {
    void* handle = ModuleHandleFromAddress(address);
    if (!handle) return nullptr;
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    for (auto it = r.Modules.rbegin(); it != r.Modules.rend(); ++it)
        if ((*it)->Instance == handle) return *it;
    return nullptr;
}

void* ModuleHandleFromAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return nullptr;
    return map;
}

String ModuleFileName(void* handle) {
    if (!handle) return String();
    const link_map* map = static_cast<const link_map*>(handle);
    // The program's own link map has an empty name.
    if (!map->l_name || !*map->l_name) return ParamStr(0);
    return RealPath(map->l_name);
}

// ---- resources -------------------------------------------------------------------------------------

TResourceRegistrar::TResourceRegistrar(const TResourceEntry* entries, size_t count)
    : FEntries(entries), FHandle(ModuleHandleFromAddress(entries)) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    r.Resources[FHandle].push_back({entries, count});
}

TResourceRegistrar::~TResourceRegistrar() {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    auto it = r.Resources.find(FHandle);
    if (it == r.Resources.end()) return;
    std::erase_if(it->second, [this](const TResourceTable& t) { return t.Entries == FEntries; });
    if (it->second.empty()) r.Resources.erase(it);
}

std::optional<std::string_view> FindResource(const String& name) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    for (auto it = r.Modules.rbegin(); it != r.Modules.rend(); ++it)
        if (auto found = FindInModule(r, *it, name)) return found;
    return std::nullopt;
}

std::optional<std::string_view> FindModuleResource(TLibModule* module, const String& name) {
    if (!module) return std::nullopt;
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    return FindInModule(r, module, name);
}

// ---- language resource modules ---------------------------------------------------------------------

String LocaleLanguageCode(const String& localeName) {
    String bare = localeName.substr(0, localeName.find_first_of(".@"));
    if (bare.empty() || bare == "C" || bare == "POSIX") return String();
    std::replace(bare.begin(), bare.end(), '-', '_');
    // The usual three-letter codes; for other locales the language and the first letter of the country.
    static const std::map<String, String> codes = {
        {"pt_BR", "PTB"}, {"pt_PT", "PTG"}, {"en_US", "ENU"}, {"en_GB", "ENG"}, {"en_AU", "ENA"}, {"en_CA", "ENC"},
        {"en_NZ", "ENZ"}, {"en_IE", "ENI"}, {"es_ES", "ESP"}, {"es_MX", "ESM"}, {"fr_FR", "FRA"}, {"fr_CA", "FRC"},
        {"fr_BE", "FRB"}, {"fr_CH", "FRS"}, {"de_DE", "DEU"}, {"de_AT", "DEA"}, {"de_CH", "DES"}, {"it_IT", "ITA"},
        {"nl_NL", "NLD"}, {"nl_BE", "NLB"}, {"ja_JP", "JPN"}, {"zh_CN", "CHS"}, {"zh_TW", "CHT"}, {"ko_KR", "KOR"},
        {"ru_RU", "RUS"}, {"pl_PL", "PLK"}, {"sv_SE", "SVE"}, {"da_DK", "DAN"}, {"fi_FI", "FIN"}, {"nb_NO", "NOR"},
        {"cs_CZ", "CSY"}, {"hu_HU", "HUN"}, {"tr_TR", "TRK"}, {"el_GR", "ELL"},
    };
    if (auto it = codes.find(bare); it != codes.end()) return it->second;
    size_t underscore = bare.find('_');
    String language = UpperCase(bare.substr(0, underscore));
    if (underscore == String::npos || underscore + 1 >= bare.size()) return language;
    return language + UpperCase(bare.substr(underscore + 1, 1));
}

namespace {

String UserMessagesLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return "C";
}

}  // namespace

void* LoadResourceModule(const String& moduleFile) { return LoadResourceModule(moduleFile, UserMessagesLocale()); }

void* LoadResourceModule(const String& moduleFile, const String& localeName) {
    const String code = LocaleLanguageCode(localeName);
    if (code.empty() || moduleFile.empty()) return nullptr;
    // "<dir>/<name>.<ext>" -> "<dir>/<name>"; a path without a folder is taken from the current one, never
    // from the library search path.
    String base = moduleFile.find(PathDelim) == String::npos ? "./" + moduleFile : moduleFile;
    size_t slash = base.rfind(PathDelim);
    size_t dot = base.rfind('.');
    if (dot != String::npos && dot > slash + 1) base.resize(dot);
    std::vector<String> candidates = {base + "." + code};
    if (code.size() > 2) candidates.push_back(base + "." + code.substr(0, 2));
    for (const String& candidate : candidates) {
        if (!FileExists(candidate)) continue;
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        const char* error = dlerror();
        qWarning("%s", Format(SLanguageModuleIgnored, {candidate, error ? error : SUnknownError}).c_str());
    }
    return nullptr;
}

void FreeResourceModule(void* handle) {
    if (handle) dlclose(handle);
}

// ---- a library's module ----------------------------------------------------------------------------

void InitModule(TLibModule& module, const char* name, const void* anyAddressInModule) {
    module.Name = name ? name : "";
    module.Instance = ModuleHandleFromAddress(anyAddressInModule);
    module.FileName = ModuleFileName(module.Instance);
    module.IsLibrary = true;
    module.IsPackage = true;
    module.ResInstance = module.Instance;
    module.ResFileName.clear();
    if (void* resources = LoadResourceModule(module.FileName)) {
        module.ResInstance = resources;
        module.ResFileName = ModuleFileName(resources);
    }
    RegisterModule(&module);
}

void DoneModule(TLibModule& module) {
    UnregisterModule(&module);
    if (module.ResInstance && module.ResInstance != module.Instance) FreeResourceModule(module.ResInstance);
    module.ResInstance = module.Instance;
    module.ResFileName.clear();
}

TModuleRegistrar::TModuleRegistrar(const char* name) { InitModule(FModule, name, &FModule); }

TModuleRegistrar::~TModuleRegistrar() { DoneModule(FModule); }

// The run-time core is a module like any other: packages name it among the modules they require.
static TModuleRegistrar RtlModule("_rtl");
