// The process's list of modules and their named resources.
//
// A module is one shared object (a library, a package, or the program itself) that has made itself known
// with RegisterModule, usually through one static TModuleRegistrar of its own. Its handle (Instance) is
// the object's link map, which is the handle dlopen gives for that object; taking it does not change the
// object's reference count, so a registered package can still be unloaded.
//
// Resources are byte blocks with a name (a form definition, a package descriptor), embedded at build time
// by efv_add_resources (cmake/Resources.cmake). Its generated source holds a static TResourceRegistrar,
// which attaches the entries to the shared object it is linked into, found from the entries' own address;
// they stay attached until that object is unloaded. Because resources belong to the object and a module
// finds them through its handle, it does not matter whether a library's module registers before or after
// its resources: static objects of one library run in link order, which nobody has to keep in mind.
//
// Language resource modules: beside a module's file "<dir>/<name>.<ext>" there may be "<dir>/<name>.PTB"
// (or another three-letter language code of the user's locale, else its two-letter language: ".PT"). Such
// a file is a shared object that holds only resources. InitModule loads it (LoadResourceModule) and makes
// it the module's ResInstance: the module's resources are then looked up there first, and in the module
// itself for names the language module does not have. DoneModule frees it again.
//
// Lookups compare resource and module names without letter case (ASCII). Every function here may be
// called from any thread; the list is guarded by one lock, which is never held while a library loads.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

struct TLibModule {
    String Name;  // the module's name: "_vcl", "PKG_EFV02600"
    String FileName;  // full path of its shared object (of the program, for the executable)
    void* Instance = nullptr;  // the object's handle; its resources are attached to it
    void* ResInstance = nullptr;  // where its resources are looked up first: the language resource
        // module's handle, or Instance when there is none
    String ResFileName;  // full path of the language resource module; empty when none is loaded
    bool IsLibrary = false;  // a shared library, not the program
    bool IsPackage = false;  // a package (a library with a package descriptor and unit table)
};

// Adds a module to the list (nothing happens when it is there already) / takes it out again.
void RegisterModule(TLibModule* module);
void UnregisterModule(TLibModule* module);
// A snapshot of the list, the module registered last first (the order in which lookups search).
std::vector<TLibModule*> LibModuleList();
TLibModule* FindModule(const String& name);  // by name, without case; nullptr when none
TLibModule* FindModuleByAddress(const void* address);  // the module whose object holds the address

// The handle of the shared object (or the program) that holds an address, and an object's full path;
// nullptr / "" when the address lies in no loaded object.
void* ModuleHandleFromAddress(const void* address);
String ModuleFileName(void* handle);

struct TResourceEntry {
    const char* Name;
    const unsigned char* Data;
    size_t Size;
};

// Attaches the entries to the object that holds them for as long as the registrar lives; the entries
// must outlive it (they are static data of the same object).
class TResourceRegistrar {
public:
    TResourceRegistrar(const TResourceEntry* entries, size_t count);
    ~TResourceRegistrar();
    TResourceRegistrar(const TResourceRegistrar&) = delete;
    TResourceRegistrar& operator=(const TResourceRegistrar&) = delete;

private:
    const TResourceEntry* FEntries;
    void* FHandle;
};

// The first resource of that name: FindResource asks every module in list order, FindModuleResource one
// module (its language resource module first, then the module itself). The view refers to the static
// bytes of the object and stays valid while that object is loaded.
std::optional<std::string_view> FindResource(const String& name);
std::optional<std::string_view> FindModuleResource(TLibModule* module, const String& name);

// The three-letter language code of a locale name ("pt_BR.UTF-8" -> "PTB", "en_US" -> "ENU",
// "de_DE" -> "DEU"); "" for the C locale.
String LocaleLanguageCode(const String& localeName);
// Loads the language resource module beside moduleFile for the user's locale (LC_ALL, LC_MESSAGES, LANG)
// or for the locale given: "<file without extension>.<three-letter code>", else ".<two-letter language>".
// Returns its handle, or nullptr when there is none (a file that is there but does not load is reported
// on the log and skipped, so the module's own resources serve).
void* LoadResourceModule(const String& moduleFile);
void* LoadResourceModule(const String& moduleFile, const String& localeName);
void FreeResourceModule(void* handle);

// The start-up and shut-down of a library's module, as its library entry runs them on load and unload.
// InitModule records the handle and file name of the object that holds anyAddressInModule, marks the
// module as a library and a package, takes a language resource module when one is found beside the file,
// and registers the module. DoneModule unregisters it and frees the language resource module.
void InitModule(TLibModule& module, const char* name, const void* anyAddressInModule);
void DoneModule(TLibModule& module);

// The module of the library it is declared in, once per library:
//     static TModuleRegistrar ThisModule("_vcl");
// runs InitModule when the library is loaded and DoneModule when it is unloaded.
class TModuleRegistrar {
public:
    explicit TModuleRegistrar(const char* name);
    ~TModuleRegistrar();
    TModuleRegistrar(const TModuleRegistrar&) = delete;
    TModuleRegistrar& operator=(const TModuleRegistrar&) = delete;
    TLibModule& Module() { return FModule; }

private:
    TLibModule FModule;
};
