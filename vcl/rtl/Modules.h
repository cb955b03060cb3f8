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
#include <cstdint>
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
// Returns its handle, or nullptr when there is none. A file that is there but is refused by
// CheckModuleFile, or does not load, is skipped with a notice (TakeModuleNotices) naming it, so the
// module's own resources serve.
void* LoadResourceModule(const String& moduleFile);
void* LoadResourceModule(const String& moduleFile, const String& localeName);
void FreeResourceModule(void* handle);

// ---- a module's file, checked before it is mapped ----------------------------------------------------
//
// Mapping a shared object whose segments pass the end of its file, or whose headers are damaged, stops
// the process when the dynamic loader or the code touches those bytes (a bus error), before any message
// could be written. So every object that this program maps by name (a package, a language resource
// module, a library that a package needs and that is not loaded yet) is first read and checked: an ELF
// shared object of this machine's kind (class, byte order, OS ABI, machine), whose header sizes are
// right, whose program header table and every segment's bytes lie inside the file, with at least one
// segment to load, each of them no larger in the file than in memory and aligned as the loader needs;
// whose section table, when it has one, lies inside the file; and whose dynamic table, when it has
// one, lies inside the file with the names it gives. Nothing of the file runs for that. What the machine
// code does once it runs is beyond any check of this kind.

// Why a module's file was refused: the message says what is wrong, without the file's name (the caller
// names the file in its own message).
class EModuleFileError : public Exception {
    using Exception::Exception;
};

// What the check learnt of the file.
struct TModuleFileFacts {
    bool HasSectionTable = false;
    std::vector<String> Needed;  // the libraries it needs (DT_NEEDED), in order
    std::vector<String> RunPaths;  // where it looks for them (DT_RUNPATH, else DT_RPATH), as written
    // The section asked for by name: how many sections carry that name, and the first one's type, size
    // and bytes (read only when it holds bytes of the file and is at most maxSectionSize long).
    int SectionCount = 0;
    uint32_t SectionType = 0;
    uint64_t SectionSize = 0;
    String SectionBytes;
};

// Checks the file as described above and raises EModuleFileError when it is refused. section: a
// section to look for and read ("" for none); a file without a section table then has none of it.
TModuleFileFacts CheckModuleFile(const String& path, const String& section = {}, uint64_t maxSectionSize = 65536);

// The libraries that the object at path needs (facts: its CheckModuleFile) and that no object loaded in
// the process provides already: each one that its run paths hold ($ORIGIN being the object's folder),
// the first found as the dynamic loader takes it, is checked with CheckModuleFile, and so are the
// libraries that those need in turn. Raises EModuleFileError naming the damaged library's file. A library
// that the run paths do not hold is left to the system's search (the system's own libraries).
void CheckNeededLibraries(const String& path, const TModuleFileFacts& facts);

// Notices of the module list that nobody has read yet, oldest first, and the list emptied: a language
// resource module that was refused and skipped. Each was written to stderr when it happened (libraries
// start before any program can ask); a program with a log of its own takes them there too.
std::vector<String> TakeModuleNotices();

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
