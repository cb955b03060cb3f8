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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the process-wide list of modules and their resources, and vets ELF files before they are
// mapped. A static TModuleRegistrar runs InitModule, which finds the object's handle and file,
// tries to load a language module beside it, and registers the result last; DoneModule undoes this
// in reverse. Resource tables arrive separately through TResourceRegistrar and are tied to a
// module only by the object handle, so the two registrations may come in either order. Lookups go
// from the newest module to the oldest and, within one, try the language module before the library
// itself. CheckModuleFile and CheckNeededLibraries read a candidate language module and its
// libraries with plain file reads before dlopen is tried.
struct TResourceTable {
    const TResourceEntry* Entries;
    size_t Count;
};

// Module pointers and resource entries are borrowed: their owners must take them out before they
// die. Notices holds the messages about skipped language modules until TakeModuleNotices collects
// them.
struct TRegistry {
    std::mutex Lock;
    std::vector<TLibModule*> Modules;
    std::map<void*, std::vector<TResourceTable>> Resources;
    std::vector<String> Notices;
};

TRegistry& Registry() {
    // A function-local static is built on the first call, so static constructors that run before
    // this file's own can already register here.
    static TRegistry* registry = new TRegistry;
    return *registry;
}

// Needs the lock held by the caller. Tables are tried in the order they were attached, so when two
// tables of one object hold the same name the earlier one wins.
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
    // A resource that the language module lacks falls back to the library's own copy. When no
    // language module was loaded both handles are equal, and the second search would only repeat
    // the first.
    if (!entry && module->Instance && module->Instance != module->ResInstance)
        entry = FindInHandle(registry, module->Instance, name);
    if (!entry) return std::nullopt;
    // The view points straight into the entry's data and nothing is copied, so it is valid only
    // while the object holding that data stays loaded.
    return std::string_view(reinterpret_cast<const char*>(entry->Data), entry->Size);
}

// A path that cannot be resolved comes back unchanged, so callers get a usable name for messages
// even when realpath fails.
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
    // Registering a module twice keeps its first place in the list, and with it its lookup
    // priority.
    if (std::find(r.Modules.begin(), r.Modules.end(), module) == r.Modules.end()) r.Modules.push_back(module);
}

void UnregisterModule(TLibModule* module) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    std::erase(r.Modules, module);
}

// Returns a snapshot, newest first, so the caller can walk it without the lock. The pointers still
// belong to the modules, and one may be unregistered while the copy is in use.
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

// Compares only Instance, so an address inside a module's language file yields nullptr unless that
// file registered a module of its own. The handle is worked out before the lock is taken.
TLibModule* FindModuleByAddress(const void* address) {
    void* handle = ModuleHandleFromAddress(address);
    if (!handle) return nullptr;
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    for (auto it = r.Modules.rbegin(); it != r.Modules.rend(); ++it)
        if ((*it)->Instance == handle) return *it;
    return nullptr;
}

// The handle is the object's link_map pointer, which is also what glibc's dlopen returns. Resource
// tables are filed under this value and looked up by ResInstance, which may come from dlopen, so
// both ways of getting a handle must agree. An address outside every loaded object gives nullptr.
void* ModuleHandleFromAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return nullptr;
    return map;
}

// Reads the handle as a link_map, so it accepts only handles from ModuleHandleFromAddress or
// dlopen, and only while the object is loaded.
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
    // Only the pointer is stored, so the entries must outlive this registrar. The handle comes
    // from the address of the entries, which is why the table must be static data of the object it
    // belongs to.
    r.Resources[FHandle].push_back({entries, count});
}

TResourceRegistrar::~TResourceRegistrar() {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    auto it = r.Resources.find(FHandle);
    if (it == r.Resources.end()) return;
    // The table is recognised by its address, not its contents, so other tables of the same object
    // stay attached. An emptied handle is dropped as well, so that an object later loaded at the
    // same link_map address does not meet a leftover entry.
    std::erase_if(it->second, [this](const TResourceTable& t) { return t.Entries == FEntries; });
    if (it->second.empty()) r.Resources.erase(it);
}

std::optional<std::string_view> FindResource(const String& name) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    // Both handles of one module are searched before an older module is looked at, so a newer
    // module's untranslated resource wins over an older module's translated one.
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

// ---- a module's file, checked before it is mapped --------------------------------------------------

namespace {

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
#error "the module check does not know this machine's ELF machine code"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char NativeData = ELFDATA2LSB;
#else
constexpr unsigned char NativeData = ELFDATA2MSB;
#endif

constexpr unsigned char NativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
// Name tables are read whole into memory, so their declared size is capped at 16777216 bytes
// before the buffer is allocated.
constexpr uint64_t MaxNameTable = 16 * 1024 * 1024;

String SystemCause(int error) {
    const char* text = std::strerror(error);
    return text ? String(text) : String(SUnknownError);
}

// Reads pieces of the file at their offsets; every piece must lie inside the file.
class TModuleFile {
public:
    explicit TModuleFile(const String& path) {
        FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0) Fault(Format(SModFileCannotOpen, {SystemCause(errno)}));
        struct stat st {};
        if (::fstat(FFd, &st) != 0) Fault(Format(SModFileCannotStat, {SystemCause(errno)}));
        // The size is taken once, and the later range checks are made against this value.
        FSize = static_cast<uint64_t>(st.st_size);
    }
    ~TModuleFile() {
        if (FFd >= 0) ::close(FFd);
    }
    TModuleFile(const TModuleFile&) = delete;
    TModuleFile& operator=(const TModuleFile&) = delete;

    uint64_t Size() const { return FSize; }
    // Written as a subtraction so that a huge offset or size taken from the file cannot wrap
    // around. With a 100-byte file, offset 90 and size 10 pass because 10 <= 10, size 11 fails,
    // and an offset of 101 already fails the first test.
    bool Inside(uint64_t offset, uint64_t size) const { return offset <= FSize && size <= FSize - offset; }

    void NeedInside(uint64_t offset, uint64_t size, const String& what) const {
        if (!Inside(offset, size))
            Fault(Format(SModFilePastEnd,
                         {what, std::to_string(offset), std::to_string(offset + size), std::to_string(FSize)}));
    }

    // `what` names the piece ("o cabeçalho ELF", "a tabela de segmentos") for the message.
    void Read(uint64_t offset, void* buffer, uint64_t size, const String& what) const {
        NeedInside(offset, size, what);
        auto* out = static_cast<char*>(buffer);
        uint64_t done = 0;
        while (done < size) {
            // pread may return fewer bytes than asked, so the loop goes on from where it stopped;
            // an interrupted call is repeated. A result of 0 means the file ended earlier than its
            // recorded size, which counts as a failure because the caller expects the buffer to be
            // full.
            const ssize_t n = ::pread(FFd, out + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                Fault(n < 0 ? Format(SModFileCannotReadCause, {what, SystemCause(errno)})
                            : Format(SModFileCannotRead, {what}));
            done += static_cast<uint64_t>(n);
        }
    }

    [[noreturn]] static void Fault(const String& what) { throw EModuleFileError(what); }

private:
    int FFd = -1;
    uint64_t FSize = 0;
};

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);
using Dyn = ElfW(Dyn);

// The file offset of a virtual address that a loaded segment holds in its file bytes, and how many
// bytes from there the segment still holds.
bool OffsetOf(const std::vector<Phdr>& ph, uint64_t address, uint64_t& offset, uint64_t& room) {
    // For a segment with p_vaddr 0x1000, p_offset 0x800 and p_filesz 0x200, address 0x1010 gives
    // offset 0x810 and room 0x1F0. An address past p_filesz is refused even if p_memsz covers it,
    // as those bytes exist only in memory.
    for (const Phdr& p : ph)
        if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz) {
            offset = p.p_offset + (address - p.p_vaddr);
            room = p.p_filesz - (address - p.p_vaddr);
            return true;
        }
    return false;
}

// DT_NEEDED and the run paths, from the dynamic table.
void ReadDynamic(const TModuleFile& file, const std::vector<Phdr>& ph, TModuleFileFacts& facts) {
    const Phdr* dynamic = nullptr;
    for (const Phdr& p : ph)
        if (p.p_type == PT_DYNAMIC) dynamic = &p;
    if (!dynamic || dynamic->p_filesz == 0) return;
    // CheckModuleFile has already verified that every segment's bytes lie inside the file, so this
    // count, and the allocation made from it, is bounded by the file size. That is why this
    // function must run after the segment loop.
    const uint64_t count = dynamic->p_filesz / sizeof(Dyn);
    std::vector<Dyn> entries(count);
    file.Read(dynamic->p_offset, entries.data(), count * sizeof(Dyn), SModPieceDynamic);
    uint64_t strtab = 0, strsz = 0;
    bool hasStrtab = false;
    // These are offsets into the string table, whose own entry may come later in the dynamic
    // table. They are collected first and turned into names once the whole table has been read.
    std::vector<uint64_t> needed, runpath, rpath;
    for (const Dyn& d : entries) {
        if (d.d_tag == DT_NULL) break;
        switch (d.d_tag) {
        case DT_STRTAB: strtab = d.d_un.d_ptr, hasStrtab = true; break;
        case DT_STRSZ: strsz = d.d_un.d_val; break;
        case DT_NEEDED: needed.push_back(d.d_un.d_val); break;
        case DT_RUNPATH: runpath.push_back(d.d_un.d_val); break;
        case DT_RPATH: rpath.push_back(d.d_un.d_val); break;
        default: break;
        }
    }
    // A library that needs nothing and has no run path is accepted without looking at its string
    // table.
    if (needed.empty() && runpath.empty() && rpath.empty()) return;
    uint64_t offset = 0, room = 0;
    // DT_STRTAB holds a virtual address, not a file offset, so it is translated through the load
    // segments. The table must fit in the file bytes of the one segment where it starts.
    if (!hasStrtab || strsz == 0 || strsz > MaxNameTable || !OffsetOf(ph, strtab, offset, room) || strsz > room)
        file.Fault(Format(SModFileBadDynamic, {SModFileDynamicStrings}));
    String names(strsz, '\0');
    file.Read(offset, names.data(), strsz, SModPieceDynamic);
    // An offset beyond the table and a name without a closing zero both end as npos and are
    // reported as a damaged dynamic table.
    auto name = [&](uint64_t at) {
        const size_t end = at < names.size() ? names.find('\0', at) : String::npos;
        if (end == String::npos) file.Fault(Format(SModFileBadDynamic, {SModFileDynamicEntries}));
        return names.substr(at, end - at);
    };
    for (uint64_t at : needed) facts.Needed.push_back(name(at));
    // DT_RPATH counts only when there is no DT_RUNPATH, the same precedence that the dynamic
    // loader uses.
    for (uint64_t at : runpath.empty() ? rpath : runpath) {
        const String list = name(at);
        size_t from = 0;
        // Empty parts are dropped: "/a::/b" yields "/a" and "/b". The last part ends at
        // list.size(), and the following step sets from to size + 1, which stops the loop.
        while (from <= list.size()) {
            const size_t colon = std::min(list.find(':', from), list.size());
            if (colon > from) facts.RunPaths.push_back(list.substr(from, colon - from));
            from = colon + 1;
        }
    }
}

}  // namespace

// Works from the outside in: identification, header, program headers, dynamic table, then the
// section table. Each step relies on sizes that the previous ones checked, and the first failed
// check throws EModuleFileError. A missing section is not an error: SectionCount is then not
// raised, and the caller decides what that means.
TModuleFileFacts CheckModuleFile(const String& path, const String& section, uint64_t maxSectionSize) {
    const TModuleFile file(path);
    TModuleFileFacts facts;

    Ehdr eh{};
    unsigned char ident[EI_NIDENT] = {};
    if (file.Size() < sizeof ident) file.Fault(Format(SModFileTooSmall, {std::to_string(file.Size())}));
    // The identification bytes have the same layout in 32-bit and 64-bit files, so they are judged
    // first. The full header is read only when its class and byte order are known to match the
    // native Ehdr.
    file.Read(0, ident, sizeof ident, SModPieceIdent);
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) file.Fault(SModFileNotElf);
    if (ident[EI_CLASS] != NativeClass)
        file.Fault(Format(SModFileWrongClass,
                          {ident[EI_CLASS] == ELFCLASS32       ? "32"
                               : ident[EI_CLASS] == ELFCLASS64 ? "64"
                                                               : "?",
                           NativeClass == ELFCLASS64 ? "64" : "32"}));
    if (ident[EI_DATA] != NativeData) file.Fault(SModFileWrongByteOrder);
    if (ident[EI_VERSION] != EV_CURRENT)
        file.Fault(Format(SModFileUnknownVersion, {std::to_string(ident[EI_VERSION])}));
    if (ident[EI_OSABI] != ELFOSABI_SYSV && ident[EI_OSABI] != ELFOSABI_GNU)
        file.Fault(Format(SModFileOtherSystem, {std::to_string(ident[EI_OSABI])}));
    file.Read(0, &eh, sizeof eh, SModPieceHeader);
    if (eh.e_type != ET_DYN) file.Fault(Format(SModFileNotShared, {std::to_string(eh.e_type)}));
    if (eh.e_machine != NativeMachine)
        file.Fault(Format(SModFileOtherMachine, {std::to_string(eh.e_machine), std::to_string(NativeMachine)}));
    if (eh.e_version != EV_CURRENT) file.Fault(Format(SModFileUnknownVersion, {std::to_string(eh.e_version)}));
    if (eh.e_ehsize < sizeof(Ehdr)) file.Fault(Format(SModFileHeaderSize, {std::to_string(eh.e_ehsize)}));

    // Section 0 holds the counts that do not fit the header.
    Shdr first{};
    facts.HasSectionTable = eh.e_shoff != 0;
    if (facts.HasSectionTable) {
        if (eh.e_shentsize != sizeof(Shdr))
            file.Fault(
                Format(SModFileSectionEntrySize, {std::to_string(eh.e_shentsize), std::to_string(sizeof(Shdr))}));
        file.Read(eh.e_shoff, &first, sizeof first, SModPieceSections);
    }

    // Program headers and segments.
    uint64_t phnum = eh.e_phnum;
    // A count too large for the 16-bit header field is stored as PN_XNUM, with the real number in
    // sh_info of section 0. This is why the first section header is read before the segments.
    if (phnum == PN_XNUM && facts.HasSectionTable) phnum = first.sh_info;
    if (phnum == 0) file.Fault(SModFileNoSegments);
    if (eh.e_phentsize != sizeof(Phdr))
        file.Fault(Format(SModFileSegmentEntrySize, {std::to_string(eh.e_phentsize), std::to_string(sizeof(Phdr))}));
    // Checked before the vector is allocated, so a wrong count cannot ask for more memory than the
    // file itself takes up.
    if (phnum > file.Size() / sizeof(Phdr)) file.Fault(SModFileSegmentsPastEnd);
    std::vector<Phdr> ph(phnum);
    file.Read(eh.e_phoff, ph.data(), phnum * sizeof(Phdr), SModPieceSegments);
    int loads = 0;
    for (uint64_t i = 0; i < phnum; ++i) {
        const Phdr& p = ph[i];
        const String which = Format(SModPieceSegment, {std::to_string(i + 1)});
        // Applies to every segment type, not only the loaded ones, because ReadDynamic relies on
        // it for the dynamic segment.
        if (p.p_filesz != 0) file.NeedInside(p.p_offset, p.p_filesz, which);
        if (p.p_type != PT_LOAD) continue;
        ++loads;
        // More memory than file bytes is normal, the rest being zero-filled data; more file bytes
        // than memory is not.
        if (p.p_filesz > p.p_memsz) file.Fault(Format(SModFileSegmentSizes, {which}));
        // The alignment must be a power of two, and offset and address must leave the same
        // remainder, or the segment cannot be mapped page by page. With p_align 0x1000, offset
        // 0x2E10 and address 0x3E10 both leave 0xE10 and pass. Values 0 and 1 mean no alignment is
        // required.
        if (p.p_align > 1 && ((p.p_align & (p.p_align - 1)) != 0 || p.p_offset % p.p_align != p.p_vaddr % p.p_align))
            file.Fault(Format(SModFileSegmentAlign, {which}));
    }
    if (loads == 0) file.Fault(SModFileNoSegments);
    ReadDynamic(file, ph, facts);

    // The section table, and the section asked for.
    if (!facts.HasSectionTable) return facts;
    // A zero e_shnum with a section table present means that the count did not fit the header and
    // stands in sh_size of section 0.
    const uint64_t shnum = eh.e_shnum == 0 ? first.sh_size : eh.e_shnum;
    if (shnum == 0 || shnum > file.Size() / sizeof(Shdr)) file.Fault(SModFileSectionsPastEnd);
    std::vector<Shdr> sh(shnum);
    // The whole table is read even when no section was asked for. It usually sits at the end of
    // the file, so a file cut short is caught here.
    file.Read(eh.e_shoff, sh.data(), shnum * sizeof(Shdr), SModPieceSections);
    if (section.empty()) return facts;
    // An index too large for the header is marked SHN_XINDEX, and the real one is then in sh_link
    // of section 0.
    const uint64_t names = eh.e_shstrndx == SHN_XINDEX ? first.sh_link : eh.e_shstrndx;
    if (names == SHN_UNDEF || names >= shnum) file.Fault(SModFileNoSectionNames);
    const Shdr& namesSection = sh[names];
    if (namesSection.sh_type != SHT_STRTAB || namesSection.sh_size > MaxNameTable) file.Fault(SModFileBadSectionNames);
    String nameTable(namesSection.sh_size, '\0');
    file.Read(namesSection.sh_offset, nameTable.data(), nameTable.size(), SModPieceSectionNames);
    const Shdr* found = nullptr;
    for (const Shdr& s : sh) {
        // A section whose name lies outside the table or has no end is passed over rather than
        // failing the file, as it cannot be matched to the name wanted.
        if (s.sh_name >= nameTable.size()) continue;
        const size_t end = nameTable.find('\0', s.sh_name);
        if (end == String::npos) continue;
        if (std::string_view(nameTable).substr(s.sh_name, end - s.sh_name) != section) continue;
        // The first match supplies the type, size and bytes, but the loop runs on to count every
        // section of that name, so the caller can tell a duplicate from a single one.
        if (!found) found = &s;
        ++facts.SectionCount;
    }
    if (!found) return facts;
    facts.SectionType = found->sh_type;
    facts.SectionSize = found->sh_size;
    // Type and size are reported in any case, while bytes are copied only for a PROGBITS section
    // within the caller's limit. Empty SectionBytes with a nonzero SectionSize therefore means
    // that the section was found but not read.
    if (found->sh_type == SHT_PROGBITS && found->sh_size <= maxSectionSize) {
        facts.SectionBytes.assign(found->sh_size, '\0');
        file.Read(found->sh_offset, facts.SectionBytes.data(), found->sh_size, Format(SModPieceSection, {section}));
    }
    return facts;
}

namespace {

// The file names of the objects loaded in the process, without their folders.
std::set<String> LoadedObjectNames() {
    std::set<String> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name) {
                const String name = info->dlpi_name;
                // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is
                // kept. The entry with an empty name, normally the main program, is skipped.
                static_cast<std::set<String>*>(data)->insert(name.substr(name.rfind('/') + 1));
            }
            return 0;
        },
        &names);
    return names;
}

// "/opt/app/libx.so" gives "/opt/app", "/libx.so" gives "/", and a bare "libx.so" gives ".".
String FolderOf(const String& path) {
    const size_t slash = path.rfind('/');
    return slash == String::npos ? String(".") : slash == 0 ? String("/") : path.substr(0, slash);
}

}  // namespace

// Walks the dependencies with a work list instead of recursion. Only libraries found through an
// object's own run paths are checked; a name found in none of those folders is left to the loader
// and raises no error here.
void CheckNeededLibraries(const String& path, const TModuleFileFacts& facts) {
    const std::set<String> loaded = LoadedObjectNames();
    std::set<String> seen;
    struct TPending {
        String Path;
        TModuleFileFacts Facts;
    };
    std::vector<TPending> pending{{path, facts}};
    while (!pending.empty()) {
        const TPending object = std::move(pending.back());
        pending.pop_back();
        for (const String& needed : object.Facts.Needed) {
            // Names containing a slash and names already loaded are not looked up. The seen set
            // makes each name be handled once, which also ends the walk when two libraries need
            // each other.
            if (needed.find('/') != String::npos || loaded.count(needed) || !seen.insert(needed).second) continue;
            // The folder is a copy because $ORIGIN is replaced in place by the folder of the
            // object that declares the run path. For "/opt/app/libx.so", "$ORIGIN/../lib" becomes
            // "/opt/app/../lib".
            for (String folder : object.Facts.RunPaths) {
                for (const char* origin : {"$ORIGIN", "${ORIGIN}"})
                    for (size_t at; (at = folder.find(origin)) != String::npos;)
                        folder.replace(at, std::strlen(origin), FolderOf(object.Path));
                const String candidate = folder + "/" + needed;
                if (::access(candidate.c_str(), F_OK) != 0) continue;
                try {
                    pending.push_back({candidate, CheckModuleFile(candidate)});
                } catch (const EModuleFileError& e) {
                    // Rethrown with the dependency's resolved path, since the caller knows only
                    // the file it started from and the original message does not say which library
                    // failed.
                    throw EModuleFileError(Format(SModNeededLibraryDamaged, {RealPath(candidate), e.Message()}));
                }
                // The first folder that holds the file settles the name, and later run paths are
                // not tried.
                break;
            }
        }
    }
}

std::vector<String> TakeModuleNotices() {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    std::vector<String> notices;
    // The swap empties the shared list under the same lock, so each notice is handed out once.
    notices.swap(r.Notices);
    return notices;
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

// The variables are tried in POSIX order of precedence, and one set to an empty string counts as
// unset.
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
    // Only a dot in the file name itself, and not its first character, starts an extension.
    // "/opt/app.d/prog" keeps its name because the dot at 8 comes before the slash at 10, and
    // "./.hidden" stays whole, while "./libfoo.so" becomes "./libfoo".
    if (dot != String::npos && dot > slash + 1) base.resize(dot);
    std::vector<String> candidates = {base + "." + code};
    // After the full code the language alone is tried: for "./libfoo.so" and "PTB" the candidates
    // are "./libfoo.PTB" and then "./libfoo.PT". A two-letter code has just the one candidate.
    if (code.size() > 2) candidates.push_back(base + "." + code.substr(0, 2));
    // A language file that cannot be used is not fatal: the reason goes to stderr and to the
    // notice list, and the next candidate is tried. The lock lasts only for this call, so it is
    // free again before the next dlopen.
    auto skip = [](const String& notice) {
        std::fprintf(stderr, "%s\n", notice.c_str());
        std::fflush(stderr);
        TRegistry& r = Registry();
        std::lock_guard guard(r.Lock);
        r.Notices.push_back(notice);
    };
    for (const String& candidate : candidates) {
        if (!FileExists(candidate)) continue;
        // A resource module holds no code of its own to need, but the check is the one every mapped
        // module passes.
        try {
            const TModuleFileFacts facts = CheckModuleFile(candidate);
            CheckNeededLibraries(candidate, facts);
        } catch (const EModuleFileError& e) {
            skip(Format(SLanguageModuleIgnored, {candidate, e.Message()}));
            continue;
        }
        // RTLD_NOW makes unresolved symbols fail here, where they become a notice, and RTLD_LOCAL
        // keeps the module's symbols from being used to resolve those of other libraries.
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        const char* error = dlerror();
        skip(Format(SLanguageModuleIgnored, {candidate, error ? error : SUnknownError}));
    }
    return nullptr;
}

// Closing may unload the object and run its TResourceRegistrar destructors, which take the
// registry lock. The caller must not hold that lock.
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
    // Registered only when fully filled in, so a lookup from another thread does not see a
    // half-built module.
    RegisterModule(&module);
}

void DoneModule(TLibModule& module) {
    // Taken off the list before its language module is closed, so no new lookup can return a
    // resource from an object that is being unloaded.
    UnregisterModule(&module);
    if (module.ResInstance && module.ResInstance != module.Instance) FreeResourceModule(module.ResInstance);
    // Pointing ResInstance back at the module itself makes a second call harmless: the handles are
    // equal and nothing is closed twice.
    module.ResInstance = module.Instance;
    module.ResFileName.clear();
}

// The address of FModule identifies the library, so a registrar must be a static object of that
// library. One on the stack or heap would not lie in a loaded object, and no handle would be
// found.
TModuleRegistrar::TModuleRegistrar(const char* name) { InitModule(FModule, name, &FModule); }

TModuleRegistrar::~TModuleRegistrar() { DoneModule(FModule); }

// The run-time core is a module like any other: packages name it among the modules they require.
static TModuleRegistrar RtlModule("_rtl");
