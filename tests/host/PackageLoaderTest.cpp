// The package loader against tiny packages (see CMakeLists.txt): what it refuses and with which
// message, the order of the package entries, and unloading.
#include "PackageLoader.h"
#include "Probe.h"

#include "Forms.h"
#include "Modules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>

namespace {

String PackagePath(const String& name) { return String(HOST_TEST_PACKAGE_DIR) + "/" + name + ".bpl"; }

// Records what the application showed; every confirmation is answered no, every question cancel.
class TRecordingDialogs : public TDialogs {
public:
    void Error(const String& message) override { Shown.push_back("Error: " + message); }
    bool Confirm(const String& message) override
    {
        Shown.push_back("Confirm: " + message);
        return false;
    }
    TQuestionAnswer Question(const String& message) override
    {
        Shown.push_back("Question: " + message);
        return qaCancel;
    }
    void Message(const String& message) override { Shown.push_back("Message: " + message); }
    int Pick(const TPickList& list) override
    {
        Shown.push_back("Pick: " + list.Title);
        return -1;
    }
    std::vector<String> Shown;
};

class PackageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { ProbeLog().clear(); }

    // The message of the EPackageError that loading the file raises ("" when it loads).
    String LoadError(const String& file)
    {
        try {
            Loader.Load(file);
        } catch (const EPackageError& e) {
            return e.Message();
        }
        return "";
    }

    TPackageLoader Loader;
};

bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

}  // namespace

TEST_F(PackageLoaderTest, LoadsChecksAndStartsAPackage)
{
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_good"));
    EXPECT_EQ(p.Name(), "tpkg_good");
    ASSERT_NE(p.Module(), nullptr);
    EXPECT_EQ(FindModule("tpkg_good"), p.Module());
    EXPECT_EQ(p.Info().Requires, std::vector<String>{"_rtl"});
    EXPECT_TRUE(p.HasIniProc());
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"tpkg_good:Initialize"});

    p.IniProc();
    p.IniProc();
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"tpkg_good:Initialize", "tpkg_good:IniProc", "tpkg_good:IniProc"}));

    Loader.Unload(p);
    EXPECT_EQ(ProbeLog().back(), "tpkg_good:Finalize");
    EXPECT_EQ(FindModule("tpkg_good"), nullptr) << "the package's module goes with its library";
    EXPECT_EQ(Loader.Count(), 0);
}

TEST_F(PackageLoaderTest, LoadingTheSameFileTwiceGivesThePackageThatIsThere)
{
    TLoadedPackage& first = Loader.Load(PackagePath("tpkg_good"));
    TLoadedPackage& again = Loader.Load(PackagePath("tpkg_good"));
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(Loader.Count(), 1);
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"tpkg_good:Initialize"}) << "Initialize runs once";
}

TEST_F(PackageLoaderTest, UnloadsInReverseOrderWhenTheLoaderGoes)
{
    {
        TPackageLoader loader;
        loader.Load(PackagePath("tpkg_good"));
        loader.Load(PackagePath("tpkg_noscreen"));
    }
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"tpkg_good:Initialize", "tpkg_noscreen:Initialize",
                                                     "tpkg_noscreen:Finalize", "tpkg_good:Finalize"}));
}

TEST_F(PackageLoaderTest, ReloadingRunsTheStartUpAgain)
{
    Loader.Unload(Loader.Load(PackagePath("tpkg_good")));
    Loader.Load(PackagePath("tpkg_good"));
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"tpkg_good:Initialize", "tpkg_good:Finalize",
                                                     "tpkg_good:Initialize"}));
}

TEST_F(PackageLoaderTest, APackageWithoutAModuleOfItsOwnIsFoundThroughItsObject)
{
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_nomodule"));
    EXPECT_EQ(p.Module(), nullptr);
    EXPECT_EQ(p.Name(), "tpkg_nomodule") << "named after its file";
}

TEST_F(PackageLoaderTest, APackageWithoutIniProcLoadsButOffersNoScreen)
{
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_noscreen"));
    EXPECT_FALSE(p.HasIniProc());
    try {
        p.IniProc();
        FAIL() << "IniProc of a package without one must raise";
    } catch (const EPackageError& e) {
        EXPECT_TRUE(Contains(e.Message(), "não exporta IniProc")) << e.Message();
    }
}

// Each refusal: the file, and the parts its message must carry. Nothing stays loaded and no entry of
// the package has run but Initialize where the table says so.
struct TRefusal {
    const char* Package;
    std::vector<String> MessageParts;
    std::vector<std::string> Log;
};

class PackageLoaderRefusal : public PackageLoaderTest, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(PackageLoaderRefusal, RefusesWithAMessageThatSaysWhatIsWrong)
{
    const TRefusal& r = GetParam();
    const String message = LoadError(PackagePath(r.Package));
    ASSERT_FALSE(message.empty()) << r.Package << " loaded";
    for (const String& part : r.MessageParts) EXPECT_TRUE(Contains(message, part)) << message;
    EXPECT_EQ(Loader.Count(), 0);
    EXPECT_EQ(FindModule(r.Package), nullptr) << "the refused library is unloaded again";
    EXPECT_EQ(ProbeLog(), r.Log);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, PackageLoaderRefusal,
    ::testing::Values(
        TRefusal{"tpkg_missingreq",
                 {"O pacote 'tpkg_missingreq' requer o módulo '_naoexiste', que não está carregado"}, {}},
        TRefusal{"tpkg_nodescriptor", {"tpkg_nodescriptor.bpl", "não é um pacote", "PACKAGEINFO"}, {}},
        TRefusal{"tpkg_plainlib", {"tpkg_plainlib.bpl", "não é um pacote", "PACKAGEINFO"}, {}},
        TRefusal{"tpkg_damaged", {"tpkg_damaged.bpl", "descritor", "inválido"}, {}},
        TRefusal{"tpkg_library", {"tpkg_library.bpl", "não é um módulo de pacote", "0x80000004"}, {}},
        TRefusal{"tpkg_designonly", {"'tpkg_designonly'", "só de projeto"}, {}},
        TRefusal{"tpkg_notrunonly", {"'tpkg_notrunonly'", "não é um pacote de execução"}, {}},
        TRefusal{"tpkg_noinitialize", {"'tpkg_noinitialize'", "Initialize"}, {}},
        TRefusal{"tpkg_initfails",
                 {"A inicialização do pacote 'tpkg_initfails' falhou", "falha proposital"},
                 {"tpkg_initfails:Initialize"}}),
    [](const auto& info) { return String(info.param.Package); });

TEST_F(PackageLoaderTest, RefusesAFileThatIsNoSharedObject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const String file = (dir.path() + "/x.bpl").toStdString();
    QFile text(QString::fromStdString(file));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("isto não é uma biblioteca\n");
    text.close();

    const String message = LoadError(file);
    EXPECT_TRUE(Contains(message, "Não foi possível carregar o pacote '" + file + "'")) << message;
    // dlerror's own text follows the file's name.
    EXPECT_GT(message.size(), ("Não foi possível carregar o pacote '" + file + "': ").size()) << message;
    EXPECT_EQ(Loader.Count(), 0);
}

TEST_F(PackageLoaderTest, RefusesAMissingFileNamingIt)
{
    const String file = String(HOST_TEST_PACKAGE_DIR) + "/nao_existe.bpl";
    EXPECT_EQ(LoadError(file), "O pacote '" + file + "' não foi encontrado");
}

TEST_F(PackageLoaderTest, RefusesAFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const String message = LoadError(dir.path().toStdString());
    EXPECT_TRUE(Contains(message, "não é um arquivo")) << message;
}

TEST_F(PackageLoaderTest, ARelativePathIsTakenFromTheCurrentFolder)
{
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(HOST_TEST_PACKAGE_DIR));
    TLoadedPackage& p = Loader.Load("tpkg_good.bpl");
    QDir::setCurrent(saved);
    EXPECT_EQ(p.FileName(), PackagePath("tpkg_good"));
    EXPECT_EQ(Loader.Find(PackagePath("tpkg_good")), &p);
}

// ---- the screen entry through the application --------------------------------------------------------

class PackageScreenTest : public PackageLoaderTest {
protected:
    void SetUp() override
    {
        PackageLoaderTest::SetUp();
        InitApplication();
        Application->SetDialogs(&Dialogs);
    }
    void TearDown() override { Application->SetDialogs(nullptr); }
    TRecordingDialogs Dialogs;
};

TEST_F(PackageScreenTest, AnExceptionFromIniProcIsShownAndGoesNoFurther)
{
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_screenfails"));
    EXPECT_FALSE(p.OpenScreen());
    EXPECT_EQ(Dialogs.Shown, std::vector<String>{"Error: A tela não pôde ser criada"});
    EXPECT_THROW(p.IniProc(), Exception) << "the bare entry passes it on";
}

TEST_F(PackageScreenTest, AnAbortFromIniProcShowsNothing)
{
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_screenaborts"));
    EXPECT_FALSE(p.OpenScreen());
    EXPECT_TRUE(Dialogs.Shown.empty());
    EXPECT_EQ(ProbeLog().back(), "tpkg_screenaborts:IniProc");
}

TEST_F(PackageScreenTest, OpeningAPackageWithoutScreenIsReported)
{
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_noscreen"));
    EXPECT_FALSE(p.OpenScreen());
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_TRUE(Contains(Dialogs.Shown[0], "'tpkg_noscreen' não tem tela a abrir")) << Dialogs.Shown[0];
}

TEST_F(PackageScreenTest, UnloadingFreesThePackagesFormsBeforeItsCodeGoes)
{
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_form"));
    const int formsBefore = Screen->FormCount();
    ASSERT_TRUE(p.OpenScreen()) << ::testing::PrintToString(Dialogs.Shown);
    ASSERT_TRUE(p.OpenScreen());
    EXPECT_EQ(Screen->FormCount(), formsBefore + 1) << "the screen is created once";
    Loader.Unload(p);
    EXPECT_EQ(Screen->FormCount(), formsBefore);
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"tpkg_form:TfrmTeste", "tpkg_form:~TfrmTeste",
                                                     "tpkg_form:Finalize"}));
    EXPECT_TRUE(Dialogs.Shown.empty());
}
