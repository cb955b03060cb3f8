// The module list, resources attached to loaded objects, and language resource modules.
//
// The test program embeds the resource RTL_TEXT; its registrar runs at start-up, long before a test
// registers the program's module (the order "resources first"). The libraries rtl_testmod and
// rtl_testmod_late (see CMakeLists.txt) declare their modules with TModuleRegistrar and are loaded and
// unloaded here with dlopen, under different locales.
#include "vcl/rtl/Modules.h"
#include "tests/rtl/RtlTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace {

const char* const ProgramText = "texto do programa de teste";

String Canonical(const char* path) { return std::filesystem::canonical(path).string(); }

String Text(std::optional<std::string_view> resource) { return resource ? String(*resource) : String("<none>"); }

bool IsLoaded(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// A library loaded for the length of a test, and the module it registered.
class TLoadedLibrary {
public:
    explicit TLoadedLibrary(const char* path) : FHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!FHandle) throw std::runtime_error(dlerror());
        auto module = reinterpret_cast<TLibModule* (*)()>(dlsym(FHandle, "RtlTestModule"));
        FModule = module ? module() : nullptr;
    }
    ~TLoadedLibrary() { Unload(); }
    void Unload() {
        if (FHandle) dlclose(FHandle);
        FHandle = nullptr;
    }
    TLibModule* Module() const { return FModule; }

private:
    void* FHandle;
    TLibModule* FModule = nullptr;
};

class ModuleList : public ::testing::Test {
protected:
    void SetUp() override { InitModule(FProgram, "rtl_tests", reinterpret_cast<const void*>(&Canonical)); }
    void TearDown() override { DoneModule(FProgram); }
    TLocaleEnvGuard FEnv;
    TLibModule FProgram;
};

TEST_F(ModuleList, TheProgramsModuleFindsResourcesAttachedBeforeItRegistered) {
    EXPECT_EQ(FProgram.Name, "rtl_tests");
    EXPECT_EQ(FProgram.FileName, Canonical(RTL_TESTS_EXE));
    EXPECT_EQ(FProgram.Instance, ModuleHandleFromAddress(reinterpret_cast<const void*>(&Canonical)));
    EXPECT_EQ(FProgram.ResInstance, FProgram.Instance);
    EXPECT_TRUE(FProgram.IsLibrary && FProgram.IsPackage);
    EXPECT_EQ(FindModule("RTL_TESTS"), &FProgram);
    EXPECT_EQ(FindModuleByAddress(reinterpret_cast<const void*>(&Canonical)), &FProgram);
    EXPECT_EQ(Text(FindModuleResource(&FProgram, "rtl_text")), ProgramText);
    EXPECT_EQ(FindModuleResource(&FProgram, "RTL_TEXT")->size(), std::strlen(ProgramText));
    EXPECT_EQ(Text(FindResource("Rtl_Text")), ProgramText);
    EXPECT_FALSE(FindResource("NO_SUCH_RESOURCE"));

    DoneModule(FProgram);
    EXPECT_EQ(FindModule("rtl_tests"), nullptr);
    EXPECT_FALSE(FindResource("RTL_TEXT")) << "only registered modules are searched";
    RegisterModule(&FProgram);  // for TearDown
}

TEST_F(ModuleList, TheRunTimeCoreIsAModuleItself) {
    TLibModule* rtl = FindModule("_rtl");
    ASSERT_NE(rtl, nullptr);
    EXPECT_EQ(std::filesystem::path(rtl->FileName).filename(), "lib_rtl.so");
    EXPECT_EQ(FindModuleByAddress(reinterpret_cast<const void*>(&RegisterModule)), rtl);
}

TEST_F(ModuleList, RegisteringIsIdempotentAndTheListStartsWithTheLatest) {
    TLibModule a, b;
    a.Name = "mod_a";
    b.Name = "mod_b";
    RegisterModule(&a);
    RegisterModule(&b);
    RegisterModule(&a);
    std::vector<TLibModule*> list = LibModuleList();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &a);
    EXPECT_EQ(std::count(list.begin(), list.end(), &a), 1);
    UnregisterModule(&a);
    UnregisterModule(&a);
    UnregisterModule(&b);
    list = LibModuleList();
    EXPECT_EQ(std::count(list.begin(), list.end(), &a), 0);
    EXPECT_EQ(FindModule("mod_b"), nullptr);
}

// Two modules with a resource of the same name: each module finds its own, FindResource the one of the
// module registered last, and a language resource module's text takes the place of its module's.
TEST_F(ModuleList, TheLanguageModuleTakesPrecedence) {
    TLocaleEnvGuard::Set("LANG", "en_US.UTF-8");
    TLocaleEnvGuard::Set("LC_MESSAGES", "pt_BR.UTF-8");
    {
        TLoadedLibrary library(RTL_TESTMOD);
        TLibModule* module = library.Module();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(FindModule("rtl_testmod"), module);
        EXPECT_EQ(module->FileName, Canonical(RTL_TESTMOD));
        EXPECT_EQ(module->ResFileName, Canonical(RTL_TESTMOD_PTB));
        EXPECT_NE(module->ResInstance, module->Instance);
        EXPECT_TRUE(IsLoaded(RTL_TESTMOD_PTB));

        EXPECT_EQ(Text(FindModuleResource(module, "RTL_TEXT")), "texto do módulo de idioma PTB");
        EXPECT_EQ(Text(FindModuleResource(module, "RTL_MODULE_ONLY")), "only in the module")
            << "names the language module lacks come from the module itself";
        EXPECT_EQ(Text(FindResource("RTL_TEXT")), "texto do módulo de idioma PTB");
        EXPECT_EQ(Text(FindModuleResource(&FProgram, "RTL_TEXT")), ProgramText);

        library.Unload();
        EXPECT_EQ(FindModule("rtl_testmod"), nullptr);
        EXPECT_FALSE(IsLoaded(RTL_TESTMOD)) << "registering must not keep the library loaded";
        EXPECT_FALSE(IsLoaded(RTL_TESTMOD_PTB)) << "the language module is freed with its module";
        EXPECT_FALSE(FindResource("RTL_MODULE_ONLY"));
        EXPECT_EQ(Text(FindResource("RTL_TEXT")), ProgramText);
    }
}

TEST_F(ModuleList, WithoutALanguageModuleTheModulesOwnResourcesServe) {
    TLocaleEnvGuard::Set("LANG", "en_US.UTF-8");
    TLoadedLibrary library(RTL_TESTMOD);
    TLibModule* module = library.Module();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->ResInstance, module->Instance);
    EXPECT_EQ(module->ResFileName, "");
    EXPECT_FALSE(IsLoaded(RTL_TESTMOD_PTB));
    EXPECT_EQ(Text(FindModuleResource(module, "RTL_TEXT")), "module own text");
    EXPECT_EQ(Text(FindResource("RTL_TEXT")), "module own text");
}

// rtl_testmod_late attaches its resources before its module registers, and has a language module of the
// two-letter language only (.PT), which serves pt_BR as well as pt_PT.
TEST_F(ModuleList, ResourcesFirstThenModuleAndTheTwoLetterLanguage) {
    for (const char* locale : {"pt_BR.UTF-8", "pt_PT"}) {
        SCOPED_TRACE(locale);
        TLocaleEnvGuard::Set("LC_ALL", locale);
        TLoadedLibrary library(RTL_TESTMOD_LATE);
        TLibModule* module = library.Module();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->ResFileName, Canonical(RTL_TESTMOD_LATE_PT));
        EXPECT_EQ(Text(FindModuleResource(module, "RTL_LATE_TEXT")), "texto do módulo de idioma PT");
    }
    TLocaleEnvGuard::Set("LC_ALL", "de_DE");
    TLoadedLibrary library(RTL_TESTMOD_LATE);
    ASSERT_NE(library.Module(), nullptr);
    EXPECT_EQ(Text(FindModuleResource(library.Module(), "RTL_LATE_TEXT")), "late module text");
}

TEST(LanguageCodes, FromLocaleNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"pt_BR", "PTB"},   {"pt_BR.UTF-8", "PTB"}, {"en_US", "ENU"},
        {"en_GB@x", "ENG"}, {"de_DE", "DEU"},       {"fr_CA", "FRC"},
        {"pt-BR", "PTB"},   {"xx_YY", "XXY"},       {"pt", "PT"},
        {"C", ""},          {"POSIX", ""},          {"", ""},
        {"C.UTF-8", ""},
    };
    for (auto [name, code] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LocaleLanguageCode(name), code);
    }
}

// The candidates beside a package file: the three-letter code first, then the language; a candidate that
// is there but is no loadable library is passed over.
TEST(LanguageModules, CandidatesBesideTheModuleFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const String base = dir.path().toStdString() + "/PKG_TESTE";
    std::filesystem::copy_file(RTL_TESTMOD_LATE_PT, base + ".PT");
    std::ofstream(base + ".PTB") << "not a library";

    EXPECT_EQ(LoadResourceModule(base + ".bpl", "C"), nullptr);
    EXPECT_EQ(LoadResourceModule(base + ".bpl", "en_US"), nullptr);
    void* handle = LoadResourceModule(base + ".bpl", "pt_BR");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ModuleFileName(handle), base + ".PT");
    TLibModule module;
    module.Name = "PKG_TESTE";
    module.ResInstance = handle;
    EXPECT_EQ(Text(FindModuleResource(&module, "RTL_LATE_TEXT")), "texto do módulo de idioma PT");
    FreeResourceModule(handle);
    EXPECT_FALSE(FindModuleResource(&module, "RTL_LATE_TEXT")) << "freeing detaches its resources";

    std::filesystem::remove(base + ".PTB");
    std::filesystem::copy_file(RTL_TESTMOD_PTB, base + ".PTB");
    handle = LoadResourceModule(base + ".bpl", "pt_BR.UTF-8");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ModuleFileName(handle), base + ".PTB");
    FreeResourceModule(handle);
}

}  // namespace
