// A package with a screen: IniProc creates its form through the application object, as a screen
// module does, and keeps only the reference. The loader must free that form before the package's code
// goes away.
#include "vcl/controls/Forms.h"
#include "vcl/rtl/Modules.h"
#include "vcl/rtl/PackageInfo.h"
#include "tests/host/probe/Probe.h"

class TfrmTeste : public TForm {
    VCL_CLASS(TfrmTeste)
public:
    explicit TfrmTeste(TComponent* AOwner) : TForm(AOwner) { ProbeLog().push_back("tpkg_form:TfrmTeste"); }
    ~TfrmTeste() override { ProbeLog().push_back("tpkg_form:~TfrmTeste"); }
};

VCL_PUBLISHED(TfrmTeste, TForm) {}

namespace {

TModuleRegistrar ThisModule("tpkg_form");

TfrmTeste* frmTeste = nullptr;

}  // namespace

constexpr TPackageInfoImage Image =
    MakePackageInfo(pfPackage | pfProducerNative | pfRunOnly | pfNeverBuild, {"_rtl", "_vcl"},
                    {{"Pkg_tpkg_form", ufMainUnit | ufPackageUnit}, {"SysInit", 0}});
extern "C" EFV_PACKAGE_INFO_SECTION constinit const TPackageInfoBytes<Image.Size> PACKAGEINFO =
    PackageInfoBytes<Image.Size>(Image);

extern "C" {
[[gnu::visibility("default")]] void Initialize() { frmTeste = nullptr; }
[[gnu::visibility("default")]] void Finalize() { ProbeLog().push_back("tpkg_form:Finalize"); }
[[gnu::visibility("default")]] void IniProc() {
    if (!frmTeste) Application->CreateForm(frmTeste);
    frmTeste->Show();
}
}
