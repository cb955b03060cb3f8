// The package unit of PKG_EFV02600.bpl: what the module says of itself to the host's package loader
// (its descriptor, its version data), its unit table, and the package entries.
//
// The loader reads the descriptor PACKAGEINFO from the module's file (the section .packageinfo) and checks
// it before the module is mapped, then loads it, calls Initialize, and IniProc to open the screen;
// Finalize runs before the module is unloaded. Nothing that runs when the module is loaded can fail over
// bytes of the file: the descriptor and the version text are constants made by the compiler.
//
// Besides the package entries (Initialize, Finalize, GetPackageInfoTable) the module exports
// GetPackageDataFiles, which names the data file it keeps (the counts file) for the host.
//
// The unit table lists this module's own units in start-up order, the screen unit last. The units of the
// required modules (_rtl, _vcl, _db, _sup, _ger, _frm ...) start when their own shared libraries are
// loaded, which the dynamic loader does, in dependency order, before this module's first line runs.

#include "efv02600/Cli_efv02600.h"
#include "efv02600/Efv02600Consts.h"
#include "efv02600/Pkg_efv02600Requires.h"
#include "vcl/rtl/Modules.h"
#include "vcl/rtl/PackageInfo.h"

namespace {

// Library entry: the class library's standard module start-up, run when the module is loaded (process
// attach) and unloaded (process detach). It records the module's handle and file, marks it as a library
// and a package, takes a language resource module beside the file when there is one, and registers the
// module; unloading unregisters it and frees the language resource module.
TModuleRegistrar LibraryEntry("PKG_EFV02600");

// The version data, in the text FormatVersionInfo writes for it (Language 0416, code page 1252).
constexpr char VersionText[] =
    "Language=0416\n"
    "CodePage=1252\n"
    "FileVersion=1.0.0.0\n"
    "FileDescription=Efetivos do Planejamento\n"
    "ProductName=EFV02600\n";
const TResourceEntry VersionEntry{"VERSIONINFO", reinterpret_cast<const unsigned char*>(VersionText),
                                  sizeof VersionText - 1};
const TResourceRegistrar VersionResource(&VersionEntry, 1);

// In start-up order; the screen unit last. The package unit and SysInit have no start-up work of their
// own here.
const TUnitEntry UnitTable[] = {
    {nullptr, nullptr},  // SysInit
    {nullptr, nullptr},  // Pkg_EFV02600
    {&Cli_efv02600_Initialization, &Cli_efv02600_Finalization},  // Cli_EFV02600
};

const TPackageInfoTable PackageInfoTable{static_cast<int>(std::size(UnitTable)), UnitTable};

}  // namespace

// The package descriptor, in the section .packageinfo of the module's file; exported under the same name
// so that the symbol table shows it beside the entries. The required modules are the libraries that
// CMakeLists.txt links the package with, in that order (PKG_EFV02600_REQUIRES, generated from there).
constexpr TPackageInfoImage PackageInfoImage =
    MakePackageInfo(pfPackage | pfProducerNative | pfRunOnly | pfNeverBuild,  // 0x4C000005
                    {PKG_EFV02600_REQUIRES},
                    {
                        {"Pkg_EFV02600", ufMainUnit | ufPackageUnit},
                        {"Cli_EFV02600", 0},
                        {"SysInit", 0},
                    });
extern "C" EFV_PACKAGE_INFO_SECTION constinit const TPackageInfoBytes<PackageInfoImage.Size> PACKAGEINFO =
    PackageInfoBytes<PackageInfoImage.Size>(PackageInfoImage);

// The package entries. The loader finds them by these plain names; "@GetPackageInfoTable" cannot be an
// identifier of this language, so the table routine is exported as GetPackageInfoTable.
extern "C" {

[[gnu::visibility("default")]] void Initialize() { InitializePackage(PackageInfoTable); }

[[gnu::visibility("default")]] void Finalize() { FinalizePackage(PackageInfoTable); }

[[gnu::visibility("default")]] const TPackageInfoTable* GetPackageInfoTable() { return &PackageInfoTable; }

// The data file the package keeps: the counts file, where the screen reads and writes it.
[[gnu::visibility("default")]] void GetPackageDataFiles(std::vector<TPackageDataFile>& files) {
    files.push_back({SCountsFileDescription, EfetivosFilePath()});
}
}
