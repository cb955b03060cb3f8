// The package loader; the rules it follows are at the top of PackageLoader.h.
#include "host/app/PackageLoader.h"

#include "host/app/HostConsts.h"
#include "vcl/rtl/RtlConsts.h"

#include "vcl/controls/Forms.h"
#include "vcl/rtl/Modules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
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

// ---- the file, checked before anything of it runs ----------------------------------------------------

#if defined(__x86_64__)
constexpr uint16_t NativeMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t NativeMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t NativeMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t NativeMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t NativeMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t NativeMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr uint16_t NativeMachine = EM_S390;
#elif defined(__loongarch__)
constexpr uint16_t NativeMachine = EM_LOONGARCH;
#else
#error "the package loader does not know this machine's ELF machine code"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char NativeData = ELFDATA2LSB;
#else
constexpr unsigned char NativeData = ELFDATA2MSB;
#endif

constexpr unsigned char NativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr uint64_t MaxDescriptorSize = 64 * 1024;

// Reads pieces of the file at their offsets; every piece must lie inside the file.
class TPackageFile {
public:
    explicit TPackageFile(const String& path) : FPath(path) {
        FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0) Fault(Format(SPkgFileCannotOpen, {std::strerror(errno)}));
        struct stat st {};
        if (::fstat(FFd, &st) != 0) Fault(Format(SPkgFileCannotStat, {std::strerror(errno)}));
        FSize = static_cast<uint64_t>(st.st_size);
    }
    ~TPackageFile() {
        if (FFd >= 0) ::close(FFd);
    }
    TPackageFile(const TPackageFile&) = delete;
    TPackageFile& operator=(const TPackageFile&) = delete;

    uint64_t Size() const { return FSize; }
    // Written as a subtraction because offset + size could wrap around and pass. With a file of
    // 100 bytes, offset 90 and size 20 fail since only 10 are left; offset 100 with size 0 passes.
    bool Inside(uint64_t offset, uint64_t size) const { return offset <= FSize && size <= FSize - offset; }

    // `what` names the piece ("o cabeçalho ELF", "a tabela de segmentos") for the message.
    void Read(uint64_t offset, void* buffer, uint64_t size, const String& what) const {
        if (!Inside(offset, size))
            Fault(Format(SPkgFilePastEnd,
                         {what, std::to_string(offset), std::to_string(offset + size), std::to_string(FSize)}));
        auto* out = static_cast<char*>(buffer);
        uint64_t done = 0;
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped and
        // repeats a call that a signal interrupted. A result of 0 means the file ended early, for
        // example because it was shortened after its size was taken, and is a fault.
        while (done < size) {
            const ssize_t n = ::pread(FFd, out + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                Fault(n < 0 ? Format(SPkgFileCannotReadCause, {what, std::strerror(errno)})
                            : Format(SPkgFileCannotRead, {what}));
            done += static_cast<uint64_t>(n);
        }
    }

    // Never returns, so the code after a failed check can rely on the value that was checked.
    [[noreturn]] void Fault(const String& what) const {
        throw EPackageError(Format(SPackageCannotLoad, {FPath, what}));
    }

private:
    String FPath;
    int FFd = -1;
    uint64_t FSize = 0;
};

// The descriptor's bytes, read from the file (the section .packageinfo) after checking that the file is
// a shared object of this machine's kind whose program headers, segments and section table lie inside
// it: what the dynamic loader maps must be there, or touching it would stop the process.
String ReadPackageDescriptor(const String& path) {
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    using Shdr = ElfW(Shdr);
    const TPackageFile file(path);

    Ehdr eh{};
    unsigned char ident[EI_NIDENT] = {};
    // The identification bytes have the same layout in 32-bit and 64-bit files. They are read
    // alone first, because the full header below is read into this machine's own structure, which
    // fits only once class and byte order match.
    if (file.Size() < sizeof ident) file.Fault(Format(SPkgFileTooSmall, {std::to_string(file.Size())}));
    file.Read(0, ident, sizeof ident, SPkgPieceIdent);
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) file.Fault(SPkgFileNotElf);
    if (ident[EI_CLASS] != NativeClass)
        file.Fault(Format(SPkgFileWrongClass,
                          {ident[EI_CLASS] == ELFCLASS32       ? "32"
                               : ident[EI_CLASS] == ELFCLASS64 ? "64"
                                                               : "?",
                           NativeClass == ELFCLASS64 ? "64" : "32"}));
    if (ident[EI_DATA] != NativeData) file.Fault(SPkgFileWrongByteOrder);
    if (ident[EI_VERSION] != EV_CURRENT)
        file.Fault(Format(SPkgFileUnknownVersion, {std::to_string(ident[EI_VERSION])}));
    if (ident[EI_OSABI] != ELFOSABI_SYSV && ident[EI_OSABI] != ELFOSABI_GNU)
        file.Fault(Format(SPkgFileOtherSystem, {std::to_string(ident[EI_OSABI])}));
    file.Read(0, &eh, sizeof eh, SPkgPieceHeader);
    if (eh.e_type != ET_DYN) file.Fault(Format(SPkgFileNotShared, {std::to_string(eh.e_type)}));
    if (eh.e_machine != NativeMachine)
        file.Fault(Format(SPkgFileOtherMachine, {std::to_string(eh.e_machine), std::to_string(NativeMachine)}));
    if (eh.e_version != EV_CURRENT) file.Fault(Format(SPkgFileUnknownVersion, {std::to_string(eh.e_version)}));
    if (eh.e_ehsize < sizeof(Ehdr)) file.Fault(Format(SPkgFileHeaderSize, {std::to_string(eh.e_ehsize)}));

    // Section 0 holds the counts that do not fit the header.
    Shdr first{};
    // A file without a section table is refused only after the segments have been checked, so a
    // damaged segment is reported first.
    const bool hasSections = eh.e_shoff != 0;
    if (hasSections) {
        // The table is read straight into an array of Shdr, so the entry size must match exactly.
        if (eh.e_shentsize != sizeof(Shdr))
            file.Fault(
                Format(SPkgFileSectionEntrySize, {std::to_string(eh.e_shentsize), std::to_string(sizeof(Shdr))}));
        file.Read(eh.e_shoff, &first, sizeof first, SPkgPieceSections);
    }

    // Program headers and segments.
    uint64_t phnum = eh.e_phnum;
    // PN_XNUM in the header says that the real count did not fit there and stands in section 0's
    // sh_info.
    if (phnum == PN_XNUM && hasSections) phnum = first.sh_info;
    if (phnum == 0) file.Fault(SPkgFileNoSegments);
    if (eh.e_phentsize != sizeof(Phdr))
        file.Fault(Format(SPkgFileSegmentEntrySize, {std::to_string(eh.e_phentsize), std::to_string(sizeof(Phdr))}));
    // Dividing the file size keeps the product below from overflowing and limits the allocation
    // before it is made: with 56-byte entries, a file of 5600 bytes can hold at most 100.
    if (phnum > file.Size() / sizeof(Phdr)) file.Fault(SPkgFileSegmentsPastEnd);
    std::vector<Phdr> ph(phnum);
    file.Read(eh.e_phoff, ph.data(), phnum * sizeof(Phdr), SPkgPieceSegments);
    int loads = 0;
    for (uint64_t i = 0; i < phnum; ++i) {
        const Phdr& p = ph[i];
        const String which = Format(SPkgPieceSegment, {std::to_string(i + 1)});
        // Checked for segments of every type, not just the mapped ones. A segment with no bytes in
        // the file, such as zero-filled memory, passes whatever its offset.
        if (p.p_filesz != 0 && !file.Inside(p.p_offset, p.p_filesz))
            file.Fault(Format(SPkgFilePastEnd,
                              {which, std::to_string(p.p_offset), std::to_string(p.p_offset + p.p_filesz),
                               std::to_string(file.Size())}));
        if (p.p_type != PT_LOAD) continue;
        ++loads;
        // Memory past p_filesz is filled with zeros, so a loadable segment may be larger in memory
        // than in the file but not smaller.
        if (p.p_filesz > p.p_memsz) file.Fault(Format(SPkgFileSegmentSizes, {which}));
        // Files are mapped in whole pages, so offset and address must leave the same remainder by
        // the alignment, itself a power of two. With alignment 0x1000, offset 0x2e10 and address
        // 0x3e10 agree: both leave 0xe10.
        if (p.p_align > 1 && ((p.p_align & (p.p_align - 1)) != 0 || p.p_offset % p.p_align != p.p_vaddr % p.p_align))
            file.Fault(Format(SPkgFileSegmentAlign, {which}));
    }
    if (loads == 0) file.Fault(SPkgFileNoSegments);

    // The section table and the descriptor's section.
    if (!hasSections) file.Fault(SPkgFileNoSectionTable);
    // A zero e_shnum beside an existing table means that the count stands in section 0's sh_size.
    uint64_t shnum = eh.e_shnum == 0 ? first.sh_size : eh.e_shnum;
    if (shnum == 0 || shnum > file.Size() / sizeof(Shdr)) file.Fault(SPkgFileSectionsPastEnd);
    std::vector<Shdr> sh(shnum);
    file.Read(eh.e_shoff, sh.data(), shnum * sizeof(Shdr), SPkgPieceSections);
    // SHN_XINDEX likewise sends the index of the name table to section 0's sh_link.
    uint64_t names = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
    if (names == SHN_UNDEF || names >= shnum) file.Fault(SPkgFileNoSectionNames);
    const Shdr& namesSection = sh[names];
    // The size limit comes before the string below is allocated, so a damaged size cannot ask for
    // a huge block.
    if (namesSection.sh_type != SHT_STRTAB || namesSection.sh_size > 16 * 1024 * 1024)
        file.Fault(SPkgFileBadSectionNames);
    String nameTable(namesSection.sh_size, '\0');
    file.Read(namesSection.sh_offset, nameTable.data(), nameTable.size(), SPkgPieceSectionNames);
    const std::string_view wanted = PackageInfoSectionName;
    const Shdr* descriptor = nullptr;
    for (const Shdr& s : sh) {
        // Sections whose name starts outside the table or has no terminator are passed over, not
        // refused. In a table holding a zero byte, ".text", a zero byte, ".data" and a zero byte,
        // sh_name 7 finds its end at 12 and gives the five characters ".data".
        if (s.sh_name >= nameTable.size()) continue;
        const size_t end = nameTable.find('\0', s.sh_name);
        if (end == String::npos) continue;
        if (std::string_view(nameTable).substr(s.sh_name, end - s.sh_name) != wanted) continue;
        // A second match is refused, since nothing would say which of the two describes the
        // package.
        if (descriptor) file.Fault(Format(SPkgFileTwoDescriptors, {PackageInfoSectionName}));
        descriptor = &s;
    }
    if (!descriptor)
        throw EPackageError(Format(SPackageNoDescriptor, {path, PackageInfoResourceName, PackageInfoSectionName}));
    // SHT_PROGBITS means that the section's bytes are really in the file. The size is limited
    // before the buffer is allocated.
    if (descriptor->sh_type != SHT_PROGBITS || descriptor->sh_size > MaxDescriptorSize)
        throw EPackageError(
            Format(SPackageDescriptorNotData, {path, PackageInfoSectionName, std::to_string(descriptor->sh_size)}));
    String bytes(descriptor->sh_size, '\0');
    file.Read(descriptor->sh_offset, bytes.data(), bytes.size(), Format(SPkgPieceDescriptor, {PackageInfoSectionName}));
    return bytes;
}

}  // namespace

// ---- TLoadedPackage ---------------------------------------------------------------------------------

String TLoadedPackage::Name() const { return FModule && !FModule->Name.empty() ? FModule->Name : BaseName(FFileName); }

void TLoadedPackage::IniProc() const {
    if (!FIniProc) throw EPackageError(Format(SPackageNoScreen, {Name()}));
    FIniProc();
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
    // Looked up before the file is touched: a loaded package is returned even if its file has
    // since been removed, and Initialize does not run again.
    if (TLoadedPackage* loaded = Find(path)) return *loaded;

    if (!info.exists()) throw EPackageError(Format(SPackageNotFound, {path}));
    if (!info.isFile()) throw EPackageError(Format(SPackageNotAFile, {path}));

    // Everything about the file that can be known without running it is checked first.
    TPackageInfoDesc desc;
    {
        const String descriptor = ReadPackageDescriptor(path);
        // The parser sees only bytes, so its error is raised again with the path added.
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
    // Design-only is refused even when the run-only flag is set as well.
    if (flags & pfDesignOnly) throw EPackageError(Format(SPackageDesignOnly, {baseName}));
    if (!(flags & pfRunOnly)) throw EPackageError(Format(SPackageNotRunTime, {baseName, Hex(flags)}));

    dlerror();
    // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
    // the package's symbols out of the global scope, so packages can each export their own
    // Initialize.
    THandleGuard guard{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!guard.Handle) throw EPackageError(Format(SPackageCannotLoad, {path, DlError()}));

    // TLoadedPackage does not close its handle itself. Until the end of Load a failure drops this
    // record first and then lets the guard close the object.
    auto package = std::make_unique<TLoadedPackage>();
    package->FFileName = path;
    package->FHandle = guard.Handle;
    package->FModule = ModuleOfHandle(guard.Handle);
    package->FInfo = std::move(desc);

    // Checked before Initialize, so the package's start-up code does not run without the modules
    // it needs.
    for (const String& required : package->FInfo.Requires)
        if (!FindModule(required)) throw EPackageError(Format(SPackageRequiresModule, {package->Name(), required}));

    package->FInitialize = Symbol<void (*)()>(guard.Handle, "Initialize");
    package->FFinalize = Symbol<void (*)()>(guard.Handle, "Finalize");
    package->FIniProc = Symbol<void (*)()>(guard.Handle, "IniProc");
    // Only Initialize is required; the other two pointers may stay null and are tested where they
    // are used.
    if (!package->FInitialize) throw EPackageError(Format(SPackageNoInitialize, {package->Name()}));
    // The new message is built while the package's code is still mapped; the guard unloads it
    // afterwards. Finalize is not called for a package whose Initialize raised.
    try {
        package->FInitialize();
    } catch (const std::exception& e) {
        throw EPackageError(Format(SPackageInitializeFailed, {package->Name(), e.what()}));
    }

    guard.Handle = nullptr;  // from here on the package is loaded and the loader owns the handle
    // The list holds pointers, so the package stays at its address when the vector grows and
    // references handed out stay valid until Unload.
    FPackages.push_back(std::move(package));
    return *FPackages.back();
}

void TPackageLoader::Unload(TLoadedPackage& package) {
    // Matched by address; a package that is not in the list is ignored. The caller's reference is
    // dead once Unload has removed its package.
    auto it = std::find_if(FPackages.begin(), FPackages.end(), [&](const auto& p) { return p.get() == &package; });
    if (it == FPackages.end()) return;
    // Taken out of the list before anything that may raise, so UnloadAll's loop gets shorter even
    // when an unload fails.
    std::unique_ptr<TLoadedPackage> owned = std::move(*it);
    FPackages.erase(it);

    // Objects whose class lives in the package go before its code does. The class information is a
    // static of the unit that publishes the class, so its address says which object the class lives in.
    if (Application) {
        // Runs backwards, with the index checked again, because one deletion may take other
        // components along. If deleting index 4 of 5 leaves two components, indexes 3 and 2 are
        // skipped and the loop goes on at 1.
        for (int i = Application->ComponentCount() - 1; i >= 0; --i) {
            if (i >= Application->ComponentCount()) continue;
            TComponent* c = Application->Components(i);
            if (ModuleHandleFromAddress(&c->ClassInfo()) == owned->FHandle) delete c;
        }
    }

    // Failures are kept as text and raised at the end, so that an exception from Finalize does not
    // prevent dlclose.
    String failure;
    if (owned->FFinalize) {
        try {
            owned->FFinalize();
        } catch (const std::exception& e) {
            failure = Format(SPackageFinalizeFailed, {owned->Name(), e.what()});
        }
    }
    // Copied before dlclose, because Name() may read the module record that the object registered.
    const String name = owned->Name();
    // dlclose stands first in the condition so that it runs in every case; its own failure is
    // reported only if Finalize had none.
    if (dlclose(owned->FHandle) != 0 && failure.empty()) failure = Format(SPackageCannotUnload, {name, DlError()});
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
