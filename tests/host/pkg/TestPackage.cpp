// A tiny package for the loader tests. PackageConfig.h (generated per package by CMakeLists.txt) says
// what this one is: its name, whether it registers a module, its descriptor (flags and required
// modules, in the file's section .packageinfo) or a damaged one, and which entries it exports and how
// they behave. Each entry it runs is written to the probe log as "<name>:<entry>"; with PKG_LOGS_LOAD a
// static constructor writes "<name>:load" when the file is loaded.
#include "PackageConfig.h"

#include "vcl/rtl/Modules.h"
#include "vcl/rtl/PackageInfo.h"
#include "tests/host/probe/Probe.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Log(const char* entry) { ProbeLog().push_back(std::string(PKG_NAME) + ":" + entry); }

}  // namespace

#if PKG_NEEDS_LIB
int TpkgNeeded();  // in libtpkg_needed.so
#endif

namespace {

#if PKG_REGISTERS_MODULE
TModuleRegistrar ThisModule(PKG_NAME);
#endif

}  // namespace

#if PKG_HAS_DESCRIPTOR
constexpr TPackageInfoImage Image =
    MakePackageInfo(PKG_FLAGS, {PKG_REQUIRES}, {{"Pkg_" PKG_NAME, ufMainUnit | ufPackageUnit}, {"SysInit", 0}});
extern "C" EFV_PACKAGE_INFO_SECTION constinit const TPackageInfoBytes<Image.Size> PACKAGEINFO =
    PackageInfoBytes<Image.Size>(Image);
#endif

#if PKG_DAMAGED_DESCRIPTOR
// A descriptor's signature followed by bytes that make no descriptor.
extern "C" EFV_PACKAGE_INFO_SECTION const unsigned char PACKAGEINFO[] = {'P',  'K',  'G', 'I', 1, 0, 0, 0,
                                                                         0xFF, 0xFF, 0,   0,   1, 2, 3};
#endif

#if PKG_LOGS_LOAD
// A static constructor: whether anything of the file ran.
namespace {
const struct TLoadProbe {
    TLoadProbe() { Log("load"); }
} LoadProbe;
}  // namespace
#endif

extern "C" {

#if PKG_HAS_INITIALIZE
[[gnu::visibility("default")]] void Initialize() {
    Log("Initialize");
#if PKG_NEEDS_LIB
    if (TpkgNeeded() != 7) throw Exception("libtpkg_needed.so");
#endif
#if PKG_INITIALIZE_THROWS
    throw Exception("falha proposital na inicialização");
#endif
#if PKG_INITIALIZE_CRASHES
    __builtin_trap();  // an instruction that stops the process, as damaged code would
#endif
}
#endif

[[gnu::visibility("default")]] void Finalize() { Log("Finalize"); }

#if PKG_HAS_INIPROC
// The data file it keeps: the one TPKG_DATA_FILE names, when set.
[[gnu::visibility("default")]] void GetPackageDataFiles(std::vector<TPackageDataFile>& files) {
    if (const char* file = std::getenv("TPKG_DATA_FILE")) files.push_back({"Dados do pacote de teste", file});
}

[[gnu::visibility("default")]] void IniProc() {
    Log("IniProc");
#if PKG_INIPROC_THROWS
    throw Exception("A tela não pôde ser criada");
#endif
#if PKG_INIPROC_ABORTS
    Abort();
#endif
}
#endif
}
