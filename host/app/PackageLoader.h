// The host's package loader: loads a package module (.bpl), checks what it says of itself, runs its
// package entries, offers its screen entry, and unloads it again. Headless: no Qt widgets here, so tests
// use the same loader as the host.
//
// Loading a file, in this order; each failure raises EPackageError with a message that names the file
// and what is wrong, and leaves nothing loaded. Steps 1 to 4 read the file and run nothing of it:
//  1. the file must exist;
//  2. it must be an ELF shared object of this machine's kind (class, byte order, OS ABI, machine) whose
//     program header table, every segment's bytes, its dynamic table and its section table lie inside
//     the file (CheckModuleFile, Modules.h): a file cut short or damaged there is refused here, where
//     mapping it would stop the process; and so must every library it needs that no loaded object
//     provides and that its run path holds (CheckNeededLibraries), the refusal naming that library;
//  3. its section .packageinfo must hold the descriptor PACKAGEINFO (PackageInfo.h), which must parse
//     (ParsePackageInfo: sizes, names and the checksum);
//  4. the descriptor must say that the object is a package (pfPackage) and a run-time one (pfRunOnly,
//     not pfDesignOnly);
//  5. dlopen(RTLD_NOW | RTLD_LOCAL) must succeed (a package whose own libraries are missing fails here;
//     the message carries dlerror's text); the package's static constructors run here;
//  6. every required module must be in the process's module list (FindModule), in the descriptor's
//     order (the package's own libraries have been loaded with it by now);
//  7. the package must export the plain function Initialize; it is called, and an exception from it
//     unloads the package again.
// IniProc, the screen entry, is optional: a package without it loads but offers no screen; so is
// GetPackageDataFiles, by which a package names the data files it keeps (PackageInfo.h).
//
// Loading a file that is loaded already returns the package that is there.
//
// Damaged machine code is beyond these checks: while a package's code runs for the loader (dlopen,
// Initialize, IniProc, Finalize, dlclose) a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE) writes which
// package and which step to stderr and to the file SetPackageFatalNoticeFile names, before the process
// stops as it would have.
//
// Unloading: first every component owned by Application whose class lives in the package's object is
// destroyed (a form of the package cannot outlive its code), then Finalize runs, then dlclose. Packages
// are unloaded in the reverse order of loading when the loader goes.
#pragma once

#include "vcl/rtl/PackageInfo.h"
#include "vcl/rtl/SysUtils.h"

#include <memory>
#include <vector>

class EPackageError : public Exception {
    using Exception::Exception;
};

class TLoadedPackage {
public:
    const String& FileName() const { return FFileName; }  // as loaded, made absolute
    String Name() const;  // the module's name, else the file's base name
    TLibModule* Module() const { return FModule; }  // nullptr when the package registered none
    const TPackageInfoDesc& Info() const { return FInfo; }
    void* Handle() const { return FHandle; }
    bool HasIniProc() const { return FIniProc != nullptr; }
    // The data files the package keeps, as it names them now; none when it has no such entry or the
    // entry raised.
    std::vector<TPackageDataFile> DataFiles() const;

    // Calls the package's IniProc as it is: what it raises reaches the caller.
    void IniProc() const;
    // Calls IniProc through Application's dispatch, the way a menu command runs: an exception is shown
    // through the dialogs seam (EAbort silently) and never leaves. False when it raised (or there is no
    // IniProc, which is reported the same way).
    bool OpenScreen() const;

private:
    friend class TPackageLoader;
    String FFileName;
    void* FHandle = nullptr;
    TLibModule* FModule = nullptr;
    TPackageInfoDesc FInfo;
    void (*FInitialize)() = nullptr;
    void (*FFinalize)() = nullptr;
    void (*FIniProc)() = nullptr;
    TGetPackageDataFiles FDataFiles = nullptr;
};

// The file (the host's log) that a package stopping the process is written to, besides stderr; "" for
// none. Its folder must exist already: the signal handler only opens the file and appends.
void SetPackageFatalNoticeFile(const String& file);

class TPackageLoader {
public:
    TPackageLoader() = default;
    ~TPackageLoader();  // UnloadAll; failures there are written to stderr
    TPackageLoader(const TPackageLoader&) = delete;
    TPackageLoader& operator=(const TPackageLoader&) = delete;

    // Loads and starts a package (see the top of this file); raises EPackageError.
    TLoadedPackage& Load(const String& fileName);
    // Frees the package's objects, runs Finalize and unloads it. An exception from Finalize is raised
    // as EPackageError after the object has been unloaded all the same.
    void Unload(TLoadedPackage& package);
    void UnloadAll();

    int Count() const { return static_cast<int>(FPackages.size()); }
    TLoadedPackage& Packages(int index) const { return *FPackages.at(index); }
    TLoadedPackage* Find(const String& fileName) const;  // by absolute path; nullptr when not loaded

private:
    std::vector<std::unique_ptr<TLoadedPackage>> FPackages;  // in load order
};
