// The package loader; the rules it follows are at the top of PackageLoader.h.
#include "host/app/PackageLoader.h"

#include "host/app/HostConsts.h"
#include "vcl/rtl/RtlConsts.h"

#include "vcl/controls/Forms.h"
#include "vcl/rtl/Modules.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// dlerror hands over the pending message and clears it, so this gives the cause once per failure;
// with nothing pending the fallback text stands in.
String DlError() {
    const char* error = dlerror();
    return error ? String(error) : String(SUnknownError);
}

String Hex(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", value);
    return buf;
}

// Only the last suffix is dropped: "/x/a.b.bpl" gives "a.b".
String BaseName(const String& fileName) {
    return QFileInfo(QString::fromStdString(fileName)).completeBaseName().toStdString();
}

// The module that the object registered for itself when it was loaded.
TLibModule* ModuleOfHandle(void* handle) {
    // A null result is allowed: TLoadedPackage::Name then falls back to the file's base name.
    for (TLibModule* module : LibModuleList())
        if (module->Instance == handle) return module;
    return nullptr;
}

template <class F>
F Symbol(void* handle, const char* name) {
    // Drops an older pending message so that it cannot be taken for this lookup's. A missing
    // symbol comes back as null, which the caller must test before calling it.
    dlerror();
    return reinterpret_cast<F>(dlsym(handle, name));
}

// Closes the handle when a load fails part way.
struct THandleGuard {
    // Null means there is nothing to close; Load sets it to null once the loader's list takes over
    // the handle.
    void* Handle;
    ~THandleGuard() {
        if (Handle) dlclose(Handle);
    }
};

// ---- a package's code stopping the process ----------------------------------------------------------
//
// The checks of the file cannot see damaged machine code. While a package's code runs for the loader
// (its static constructors in dlopen, Initialize, IniProc, Finalize, its destructors in dlclose) a fatal
// signal first writes which package and what step to stderr and to the notice file (the host's log),
// then the process stops as it would have: the signal's former action is put back and the signal raised
// again. The text is made before the code runs; the handler only writes it (write and open are safe in
// a signal handler).
char FatalNoticeFile[4096] = "";
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// One step of a package's code watched. Steps do not nest: a step inside another (a package loaded by
// another's screen) keeps the outer one's text.
class TFatalScope {
public:
    TFatalScope(const String& package, const char* step) {
        if (Active) return;
        Active = FArmed = true;
        const String line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString() +
            " mdihost: " + Format(SLogError, {Format(SPackageStoppedTheHost, {step, package})}) + "\n";
        Length = std::min(line.size(), sizeof Text);
        std::memcpy(Text, line.data(), Length);
        struct sigaction action {};
        action.sa_handler = &Handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        for (size_t i = 0; i < std::size(FatalSignals); ++i) sigaction(FatalSignals[i], &action, &Old[i]);
    }
    ~TFatalScope() {
        if (!FArmed) return;
        for (size_t i = 0; i < std::size(FatalSignals); ++i) sigaction(FatalSignals[i], &Old[i], nullptr);
        Active = false;
    }
    TFatalScope(const TFatalScope&) = delete;
    TFatalScope& operator=(const TFatalScope&) = delete;

private:
    static void Handler(int signal) {
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, Text, Length);
        if (FatalNoticeFile[0]) {
            const int fd = ::open(FatalNoticeFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd >= 0) {
                n = ::write(fd, Text, Length);
                ::close(fd);
            }
        }
        for (size_t i = 0; i < std::size(FatalSignals); ++i)
            if (FatalSignals[i] == signal) sigaction(signal, &Old[i], nullptr);
        ::raise(signal);
    }

    static inline bool Active = false;
    static inline char Text[8192] = "";
    static inline size_t Length = 0;
    static inline struct sigaction Old[std::size(FatalSignals)] = {};
    bool FArmed = false;
};

// ---- the file, checked before anything of it runs ----------------------------------------------------

constexpr uint64_t MaxDescriptorSize = 64 * 1024;

// The descriptor's bytes, read from the file (the section .packageinfo) after CheckModuleFile found the
// file a shared object of this machine's kind whose headers and segments lie inside it, and the
// libraries it needs that are not loaded yet sound as well.
String ReadPackageDescriptor(const String& path) {
    TModuleFileFacts facts;
    try {
        facts = CheckModuleFile(path, PackageInfoSectionName, MaxDescriptorSize);
        if (!facts.HasSectionTable) throw EModuleFileError(SPkgFileNoSectionTable);
        if (facts.SectionCount > 1) throw EModuleFileError(Format(SPkgFileTwoDescriptors, {PackageInfoSectionName}));
    } catch (const EModuleFileError& e) {
        throw EPackageError(Format(SPackageCannotLoad, {path, e.Message()}));
    }
    if (facts.SectionCount == 0)
        throw EPackageError(Format(SPackageNoDescriptor, {path, PackageInfoResourceName, PackageInfoSectionName}));
    if (facts.SectionType != SHT_PROGBITS || facts.SectionSize > MaxDescriptorSize)
        throw EPackageError(
            Format(SPackageDescriptorNotData, {path, PackageInfoSectionName, std::to_string(facts.SectionSize)}));
    try {
        CheckNeededLibraries(path, facts);
    } catch (const EModuleFileError& e) {
        throw EPackageError(Format(SPackageCannotLoad, {path, e.Message()}));
    }
    return facts.SectionBytes;
}

}  // namespace

void SetPackageFatalNoticeFile(const String& file) {
    const size_t n = std::min(file.size(), sizeof FatalNoticeFile - 1);
    std::memcpy(FatalNoticeFile, file.data(), n);
    FatalNoticeFile[n] = '\0';
}

// ---- TLoadedPackage ---------------------------------------------------------------------------------

String TLoadedPackage::Name() const { return FModule && !FModule->Name.empty() ? FModule->Name : BaseName(FFileName); }

void TLoadedPackage::IniProc() const {
    if (!FIniProc) throw EPackageError(Format(SPackageNoScreen, {Name()}));
    TFatalScope watch(FFileName, SPackageStepScreen);
    FIniProc();
}

std::vector<TPackageDataFile> TLoadedPackage::DataFiles() const {
    std::vector<TPackageDataFile> files;
    if (FDataFiles) {
        try {
            FDataFiles(files);
        } catch (const std::exception&) {
            files.clear();  // what a package cannot tell, the about box does not show
        }
    }
    return files;
}

bool TLoadedPackage::OpenScreen() const {
    // The dispatch goes through Application, so it must exist first. IniProc is called inside the
    // lambda so that its own error for a missing screen takes the same route as one raised by the
    // package.
    InitApplication();
    return Application->Dispatch([this] { IniProc(); });
}

// ---- TPackageLoader ---------------------------------------------------------------------------------

TPackageLoader::~TPackageLoader() {
    // An exception that left a destructor would end the program.
    try {
        UnloadAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

TLoadedPackage* TPackageLoader::Find(const String& fileName) const {
    // A relative name is taken from the current folder, and paths are then compared as text with
    // symbolic links left unresolved.
    const String absolute = QFileInfo(QString::fromStdString(fileName)).absoluteFilePath().toStdString();
    for (const auto& p : FPackages)
        if (p->FFileName == absolute) return p.get();
    return nullptr;
}

TLoadedPackage& TPackageLoader::Load(const String& fileName) {
    const QFileInfo info(QString::fromStdString(fileName));
    const String path = info.absoluteFilePath().toStdString();
    if (TLoadedPackage* loaded = Find(path)) return *loaded;

    if (!info.exists()) throw EPackageError(Format(SPackageNotFound, {path}));
    if (!info.isFile()) throw EPackageError(Format(SPackageNotAFile, {path}));

    // Everything about the file that can be known without running it is checked first.
    TPackageInfoDesc desc;
    {
        const String descriptor = ReadPackageDescriptor(path);
        try {
            desc = ParsePackageInfo(descriptor);
        } catch (const EFileError& e) {
            throw EPackageError(Format(SPackageBadDescriptor, {path, e.Message()}));
        }
    }
    const String baseName = BaseName(path);
    const uint32_t flags = desc.Flags;
    if ((flags & pfModuleTypeMask) != pfPackage)
        throw EPackageError(Format(SPackageNotPackageModule, {path, Hex(flags)}));
    if (flags & pfDesignOnly) throw EPackageError(Format(SPackageDesignOnly, {baseName}));
    if (!(flags & pfRunOnly)) throw EPackageError(Format(SPackageNotRunTime, {baseName, Hex(flags)}));

    dlerror();
    THandleGuard guard{nullptr};
    {
        TFatalScope watch(path, SPackageStepLoad);
        guard.Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!guard.Handle) throw EPackageError(Format(SPackageCannotLoad, {path, DlError()}));

    auto package = std::make_unique<TLoadedPackage>();
    package->FFileName = path;
    package->FHandle = guard.Handle;
    package->FModule = ModuleOfHandle(guard.Handle);
    package->FInfo = std::move(desc);

    for (const String& required : package->FInfo.Requires)
        if (!FindModule(required)) throw EPackageError(Format(SPackageRequiresModule, {package->Name(), required}));

    package->FInitialize = Symbol<void (*)()>(guard.Handle, "Initialize");
    package->FFinalize = Symbol<void (*)()>(guard.Handle, "Finalize");
    package->FIniProc = Symbol<void (*)()>(guard.Handle, "IniProc");
    package->FDataFiles = Symbol<TGetPackageDataFiles>(guard.Handle, PackageDataFilesEntry);
    if (!package->FInitialize) throw EPackageError(Format(SPackageNoInitialize, {package->Name()}));
    try {
        TFatalScope watch(path, SPackageStepInitialize);
        package->FInitialize();
    } catch (const std::exception& e) {
        throw EPackageError(Format(SPackageInitializeFailed, {package->Name(), e.what()}));
    }

    guard.Handle = nullptr;  // from here on the package is loaded and the loader owns the handle
    FPackages.push_back(std::move(package));
    return *FPackages.back();
}

void TPackageLoader::Unload(TLoadedPackage& package) {
    auto it = std::find_if(FPackages.begin(), FPackages.end(), [&](const auto& p) { return p.get() == &package; });
    if (it == FPackages.end()) return;
    std::unique_ptr<TLoadedPackage> owned = std::move(*it);
    FPackages.erase(it);

    // Objects whose class lives in the package go before its code does. The class information is a
    // static of the unit that publishes the class, so its address says which object the class lives in.
    if (Application) {
        for (int i = Application->ComponentCount() - 1; i >= 0; --i) {
            if (i >= Application->ComponentCount()) continue;
            TComponent* c = Application->Components(i);
            if (ModuleHandleFromAddress(&c->ClassInfo()) == owned->FHandle) delete c;
        }
    }

    String failure;
    if (owned->FFinalize) {
        try {
            TFatalScope watch(owned->FFileName, SPackageStepFinalize);
            owned->FFinalize();
        } catch (const std::exception& e) {
            failure = Format(SPackageFinalizeFailed, {owned->Name(), e.what()});
        }
    }
    const String name = owned->Name();
    int closed = 0;
    {
        TFatalScope watch(owned->FFileName, SPackageStepUnload);
        closed = dlclose(owned->FHandle);
    }
    if (closed != 0 && failure.empty()) failure = Format(SPackageCannotUnload, {name, DlError()});
    if (!failure.empty()) throw EPackageError(failure);
}

void TPackageLoader::UnloadAll() {
    String first;
    // Last loaded goes first, as later packages may require earlier ones. A failure does not stop
    // the rest; the first message is raised once the list is empty.
    while (!FPackages.empty()) {
        try {
            Unload(*FPackages.back());
        } catch (const std::exception& e) {
            if (first.empty()) first = e.what();
        }
    }
    if (!first.empty()) throw EPackageError(first);
}
