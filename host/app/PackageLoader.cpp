// The package loader; the rules it follows are at the top of PackageLoader.h.
#include "PackageLoader.h"

#include "Forms.h"
#include "Modules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>

namespace {

String Quoted(const String& fileName) { return "'" + fileName + "'"; }

String DlError()
{
    const char* error = dlerror();
    return error ? String(error) : String("erro desconhecido");
}

String Hex(uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", value);
    return buf;
}

String BaseName(const String& fileName) { return QFileInfo(QString::fromStdString(fileName)).completeBaseName().toStdString(); }

// The module that the object registered for itself when it was loaded.
TLibModule* ModuleOfHandle(void* handle)
{
    for (TLibModule* module : LibModuleList())
        if (module->Instance == handle) return module;
    return nullptr;
}

template <class F>
F Symbol(void* handle, const char* name)
{
    dlerror();
    return reinterpret_cast<F>(dlsym(handle, name));
}

// Closes the handle when a load fails part way.
struct THandleGuard {
    void* Handle;
    ~THandleGuard()
    {
        if (Handle) dlclose(Handle);
    }
};

}  // namespace

// ---- TLoadedPackage ---------------------------------------------------------------------------------

String TLoadedPackage::Name() const { return FModule && !FModule->Name.empty() ? FModule->Name : BaseName(FFileName); }

void TLoadedPackage::IniProc() const
{
    if (!FIniProc) throw EPackageError("O pacote " + Quoted(Name()) + " não tem tela a abrir (não exporta IniProc)");
    FIniProc();
}

bool TLoadedPackage::OpenScreen() const
{
    InitApplication();
    return Application->Dispatch([this] { IniProc(); });
}

// ---- TPackageLoader ---------------------------------------------------------------------------------

TPackageLoader::~TPackageLoader()
{
    try {
        UnloadAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

TLoadedPackage* TPackageLoader::Find(const String& fileName) const
{
    const String absolute = QFileInfo(QString::fromStdString(fileName)).absoluteFilePath().toStdString();
    for (const auto& p : FPackages)
        if (p->FFileName == absolute) return p.get();
    return nullptr;
}

TLoadedPackage& TPackageLoader::Load(const String& fileName)
{
    const QFileInfo info(QString::fromStdString(fileName));
    const String path = info.absoluteFilePath().toStdString();
    if (TLoadedPackage* loaded = Find(path)) return *loaded;

    if (!info.exists()) throw EPackageError("O pacote " + Quoted(path) + " não foi encontrado");
    if (!info.isFile()) throw EPackageError("O pacote " + Quoted(path) + " não é um arquivo");

    dlerror();
    THandleGuard guard{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (!guard.Handle) throw EPackageError("Não foi possível carregar o pacote " + Quoted(path) + ": " + DlError());

    auto package = std::make_unique<TLoadedPackage>();
    package->FFileName = path;
    package->FHandle = guard.Handle;
    package->FModule = ModuleOfHandle(guard.Handle);

    // A library that registered no module can still carry resources on its object.
    TLibModule bare;
    bare.Instance = guard.Handle;
    bare.ResInstance = guard.Handle;
    std::optional<std::string_view> descriptor =
        FindModuleResource(package->FModule ? package->FModule : &bare, PackageInfoResourceName);
    if (!descriptor)
        throw EPackageError("O arquivo " + Quoted(path) + " não é um pacote: não tem o descritor " +
                            PackageInfoResourceName);
    try {
        package->FInfo = ParsePackageInfo(*descriptor);
    } catch (const EFileError& e) {
        throw EPackageError("O descritor do pacote " + Quoted(path) + " é inválido: " + e.Message());
    }

    const uint32_t flags = package->FInfo.Flags;
    if ((flags & pfModuleTypeMask) != pfPackage)
        throw EPackageError("O arquivo " + Quoted(path) + " não é um módulo de pacote (flags " + Hex(flags) + ")");
    if (flags & pfDesignOnly)
        throw EPackageError("O pacote " + Quoted(package->Name()) + " é só de projeto e não pode ser carregado em execução");
    if (!(flags & pfRunOnly))
        throw EPackageError("O pacote " + Quoted(package->Name()) + " não é um pacote de execução (flags " + Hex(flags) + ")");
    for (const String& required : package->FInfo.Requires)
        if (!FindModule(required))
            throw EPackageError("O pacote " + Quoted(package->Name()) + " requer o módulo " + Quoted(required) +
                                ", que não está carregado");

    package->FInitialize = Symbol<void (*)()>(guard.Handle, "Initialize");
    package->FFinalize = Symbol<void (*)()>(guard.Handle, "Finalize");
    package->FIniProc = Symbol<void (*)()>(guard.Handle, "IniProc");
    if (!package->FInitialize)
        throw EPackageError("O pacote " + Quoted(package->Name()) + " não exporta a entrada Initialize");
    try {
        package->FInitialize();
    } catch (const std::exception& e) {
        throw EPackageError("A inicialização do pacote " + Quoted(package->Name()) + " falhou: " + e.what());
    }

    guard.Handle = nullptr;  // from here on the package is loaded and the loader owns the handle
    FPackages.push_back(std::move(package));
    return *FPackages.back();
}

void TPackageLoader::Unload(TLoadedPackage& package)
{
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
            owned->FFinalize();
        } catch (const std::exception& e) {
            failure = "A finalização do pacote " + Quoted(owned->Name()) + " falhou: " + e.what();
        }
    }
    const String name = owned->Name();
    if (dlclose(owned->FHandle) != 0 && failure.empty())
        failure = "Não foi possível descarregar o pacote " + Quoted(name) + ": " + DlError();
    if (!failure.empty()) throw EPackageError(failure);
}

void TPackageLoader::UnloadAll()
{
    String first;
    while (!FPackages.empty()) {
        try {
            Unload(*FPackages.back());
        } catch (const std::exception& e) {
            if (first.empty()) first = e.what();
        }
    }
    if (!first.empty()) throw EPackageError(first);
}
