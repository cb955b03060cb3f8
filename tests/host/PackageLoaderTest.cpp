// The package loader against tiny packages (see CMakeLists.txt): what it refuses and with which
// message, the order of the package entries, and unloading.
#include "host/app/PackageLoader.h"
#include "tests/host/probe/Probe.h"

#include "vcl/controls/Forms.h"
#include "vcl/rtl/Modules.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstddef>
#include <cstring>
#include <deque>
#include <elf.h>
#include <link.h>
#include <unistd.h>

namespace {

// The name is both the file's base name and, for most of these packages, the module name:
// "tpkg_good" gives HOST_TEST_PACKAGE_DIR followed by "/tpkg_good.bpl".
String PackagePath(const String& name) { return String(HOST_TEST_PACKAGE_DIR) + "/" + name + ".bpl"; }

class PackageLoaderTest : public ::testing::Test {
protected:
    // The probe log outlives the fixture. Packages that a test leaves loaded write their Finalize
    // entries when its Loader is destroyed, after the test's body, so the log is emptied before a
    // test and not after it.
    void SetUp() override { ProbeLog().clear(); }

    // The message of the EPackageError that loading the file raises ("" when it loads).
    String LoadError(const String& file) {
        // Only EPackageError is turned into text. An exception of another type passes through and
        // fails the test, so a refusal also has to be of the right type. When the load succeeds,
        // the package stays in Loader.
        try {
            Loader.Load(file);
        } catch (const EPackageError& e) {
            return e.Message();
        }
        return "";
    }

    // googletest builds a new fixture for each test, so each one starts with no package loaded.
    // What is still loaded at the end is unloaded by this member's destructor.
    TPackageLoader Loader;
};

bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

}  // namespace

TEST_F(PackageLoaderTest, LoadsChecksAndStartsAPackage) {
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_good"));
    EXPECT_EQ(p.Name(), "tpkg_good");
    ASSERT_NE(p.Module(), nullptr);
    EXPECT_EQ(FindModule("tpkg_good"), p.Module());
    EXPECT_EQ(p.Info().Requires, std::vector<String>{"_rtl"});
    EXPECT_TRUE(p.HasIniProc());
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"tpkg_good:Initialize"});

    // Two calls must leave two entries in the log: unlike Initialize, the screen entry runs again
    // whenever it is called.
    p.IniProc();
    p.IniProc();
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"tpkg_good:Initialize", "tpkg_good:IniProc", "tpkg_good:IniProc"}));

    // The reference p is not used past this point; what follows is checked through the log, the
    // module registry and the loader's count.
    Loader.Unload(p);
    EXPECT_EQ(ProbeLog().back(), "tpkg_good:Finalize");
    EXPECT_EQ(FindModule("tpkg_good"), nullptr) << "the package's module goes with its library";
    EXPECT_EQ(Loader.Count(), 0);
}

TEST_F(PackageLoaderTest, LoadingTheSameFileTwiceGivesThePackageThatIsThere) {
    TLoadedPackage& first = Loader.Load(PackagePath("tpkg_good"));
    TLoadedPackage& again = Loader.Load(PackagePath("tpkg_good"));
    // Compares addresses, so an equal but second TLoadedPackage would fail.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(Loader.Count(), 1);
    EXPECT_EQ(ProbeLog(), std::vector<std::string>{"tpkg_good:Initialize"}) << "Initialize runs once";
}

TEST_F(PackageLoaderTest, UnloadsInReverseOrderWhenTheLoaderGoes) {
    {
        // A loader of its own in an inner block, so that its destructor has run, and written both
        // Finalize entries, before the log is read. The fixture's Loader stays empty here.
        TPackageLoader loader;
        loader.Load(PackagePath("tpkg_good"));
        loader.Load(PackagePath("tpkg_noscreen"));
    }
    EXPECT_EQ(ProbeLog(),
              (std::vector<std::string>{"tpkg_good:Initialize", "tpkg_noscreen:Initialize", "tpkg_noscreen:Finalize",
                                        "tpkg_good:Finalize"}));
}

TEST_F(PackageLoaderTest, ReloadingRunsTheStartUpAgain) {
    // The second Initialize in the log shows that Unload leaves nothing behind that would make the
    // next Load of this file hand back the old package.
    Loader.Unload(Loader.Load(PackagePath("tpkg_good")));
    Loader.Load(PackagePath("tpkg_good"));
    EXPECT_EQ(ProbeLog(),
              (std::vector<std::string>{"tpkg_good:Initialize", "tpkg_good:Finalize", "tpkg_good:Initialize"}));
}

TEST_F(PackageLoaderTest, APackageWithoutAModuleOfItsOwnIsFoundThroughItsObject) {
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_nomodule"));
    EXPECT_EQ(p.Module(), nullptr);
    EXPECT_EQ(p.Name(), "tpkg_nomodule") << "named after its file";
}

TEST_F(PackageLoaderTest, APackageWithoutIniProcLoadsButOffersNoScreen) {
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_noscreen"));
    EXPECT_FALSE(p.HasIniProc());
    // FAIL records the failure and returns from the test; by default it throws nothing, so the
    // handler sees only what IniProc itself raised.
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
    // Serves as the file's base name, as the module name that must be gone afterwards and as the
    // suffix of the test's name, so it must be unique in the table and hold only letters, digits
    // and underscores.
    const char* Package;
    // The parts are searched for one by one, so their order in the message does not matter.
    std::vector<String> MessageParts;
    // Compared with the whole log: an empty list means that no probe entry may have been written
    // at all.
    std::vector<std::string> Log;
};

// The base class is already a googletest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PackageLoaderRefusal : public PackageLoaderTest, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(PackageLoaderRefusal, RefusesWithAMessageThatSaysWhatIsWrong) {
    const TRefusal& r = GetParam();
    const String message = LoadError(PackagePath(r.Package));
    // An empty message means that the package loaded. Stopping here gives one clear failure
    // instead of one for each missing part.
    ASSERT_FALSE(message.empty()) << r.Package << " loaded";
    for (const String& part : r.MessageParts) EXPECT_TRUE(Contains(message, part)) << message;
    EXPECT_EQ(Loader.Count(), 0);
    EXPECT_EQ(FindModule(r.Package), nullptr) << "the refused library is unloaded again";
    // For "tpkg_initfails" the log must hold Initialize alone: a package whose start-up raised
    // does not get its Finalize called.
    EXPECT_EQ(ProbeLog(), r.Log);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, PackageLoaderRefusal,
    ::testing::Values(TRefusal{"tpkg_missingreq",
                               {"O pacote 'tpkg_missingreq' requer o módulo '_naoexiste', que não está carregado"},
                               {}},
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

TEST_F(PackageLoaderTest, RefusesAFileThatIsNoSharedObject) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const String file = (dir.path() + "/x.bpl").toStdString();
    QFile text(QString::fromStdString(file));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("isto não é uma biblioteca\n");
    // Closing flushes the text to disk; before that the loader could find an empty file and be
    // tested on something else.
    text.close();

    const String message = LoadError(file);
    EXPECT_TRUE(Contains(message, "Não foi possível carregar o pacote '" + file + "'")) << message;
    // dlerror's own text follows the file's name.
    EXPECT_GT(message.size(), ("Não foi possível carregar o pacote '" + file + "': ").size()) << message;
    EXPECT_EQ(Loader.Count(), 0);
}

TEST_F(PackageLoaderTest, RefusesAMissingFileNamingIt) {
    const String file = String(HOST_TEST_PACKAGE_DIR) + "/nao_existe.bpl";
    EXPECT_EQ(LoadError(file), "O pacote '" + file + "' não foi encontrado");
}

TEST_F(PackageLoaderTest, RefusesAFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder exists, so this refusal has to come from the kind of the path and differs from
    // the message for a missing file.
    const String message = LoadError(dir.path().toStdString());
    EXPECT_TRUE(Contains(message, "não é um arquivo")) << message;
}

TEST_F(PackageLoaderTest, ARelativePathIsTakenFromTheCurrentFolder) {
    // The current folder belongs to the whole process. It is put back right after the load, before
    // the checks, so that a failing check cannot leave it changed for later tests.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(HOST_TEST_PACKAGE_DIR));
    TLoadedPackage& p = Loader.Load("tpkg_good.bpl");
    QDir::setCurrent(saved);
    // The loader keeps the full path, not the text it was given; that is why Find with the full
    // path gives the same package.
    EXPECT_EQ(p.FileName(), PackagePath("tpkg_good"));
    EXPECT_EQ(Loader.Find(PackagePath("tpkg_good")), &p);
}

// ---- the screen entry through the application --------------------------------------------------------

class PackageScreenTest : public PackageLoaderTest {
protected:
    void SetUp() override {
        PackageLoaderTest::SetUp();
        // Has to come before the first use of Application, on the next line.
        InitApplication();
        Application->SetDialogs(&Dialogs);
    }
    // Dialogs is a member of this class and is destroyed before the base's Loader, which may still
    // have packages to unload. Taking the pointer out here keeps Application from holding the
    // address of a destroyed object meanwhile.
    void TearDown() override { Application->SetDialogs(nullptr); }
    TScriptedDialogs Dialogs;
};

TEST_F(PackageScreenTest, AnExceptionFromIniProcIsShownAndGoesNoFurther) {
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_screenfails"));
    // The expected error is announced before OpenScreen, because the box is answered while that
    // call is still running.
    Dialogs.ExpectError("A tela não pôde ser criada");
    EXPECT_FALSE(p.OpenScreen());
    EXPECT_EQ(Dialogs.Errors(), std::vector<String>{"A tela não pôde ser criada"});
    EXPECT_THROW(p.IniProc(), Exception) << "the bare entry passes it on";
}

TEST_F(PackageScreenTest, AnAbortFromIniProcShowsNothing) {
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_screenaborts"));
    EXPECT_FALSE(p.OpenScreen());
    EXPECT_TRUE(Dialogs.Shown().empty());
    // Shows that the entry was really reached, so the silence comes from the abort and not from a
    // screen that was never tried.
    EXPECT_EQ(ProbeLog().back(), "tpkg_screenaborts:IniProc");
}

TEST_F(PackageScreenTest, OpeningAPackageWithoutScreenIsReported) {
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_noscreen"));
    Dialogs.ExpectErrorContaining("'tpkg_noscreen' não tem tela a abrir");
    EXPECT_FALSE(p.OpenScreen());
    // Stops the test when the list is empty, since the next line reads its first element.
    ASSERT_EQ(Dialogs.Errors().size(), 1u);
    EXPECT_TRUE(Contains(Dialogs.Errors()[0], "'tpkg_noscreen' não tem tela a abrir")) << Dialogs.Errors()[0];
}

TEST_F(PackageScreenTest, UnloadingFreesThePackagesFormsBeforeItsCodeGoes) {
    TLoadedPackage& p = Loader.Load(PackagePath("tpkg_form"));
    // Forms are counted against this starting value, so forms that exist for other reasons do not
    // disturb the test.
    const int formsBefore = Screen->FormCount();
    ASSERT_TRUE(p.OpenScreen()) << ::testing::PrintToString(Dialogs.Errors());
    // Opening again succeeds too, but must reuse the form: the count rises by one, not two, and
    // the constructor appears once in the log.
    ASSERT_TRUE(p.OpenScreen());
    EXPECT_EQ(Screen->FormCount(), formsBefore + 1) << "the screen is created once";
    Loader.Unload(p);
    EXPECT_EQ(Screen->FormCount(), formsBefore);
    // The order is the point: the form's destructor is code of the package, so it has to run
    // before Finalize and before the library is unmapped.
    EXPECT_EQ(ProbeLog(),
              (std::vector<std::string>{"tpkg_form:TfrmTeste", "tpkg_form:~TfrmTeste", "tpkg_form:Finalize"}));
    EXPECT_TRUE(Dialogs.Shown().empty());
}

// ---- damaged files: refused from the file, before anything of them runs --------------------------------

namespace {

// A file that cannot be opened gives an empty array, just like an empty file; the callers check
// the size to tell a bad read.
QByteArray ReadAll(const String& file) {
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Truncating matters because the same path is written again and again: without it a shorter
// content would keep the tail of the longer one before it. The file is closed on return, so the
// loader can read it at once.
bool WriteAll(const String& file, const QByteArray& bytes) {
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The descriptor that tpkg_probe carries, as its file holds it.
String ProbeDescriptor() {
    // Must stay in step with what tpkg_probe is built with: the same flags, required module and
    // units in the same order. The tests below compare it with the file both parsed and byte by
    // byte.
    return BuildPackageInfo({pfPackage | pfProducerNative | pfRunOnly | pfNeverBuild,
                             {"_rtl"},
                             {{"Pkg_tpkg_probe", ufMainUnit | ufPackageUnit}, {"SysInit", 0}}});
}

// Where the file holds the section of that name: its offset, -1 when there is none.
qsizetype SectionOffset(const QByteArray& bytes, const char* name) {
    using Ehdr = ElfW(Ehdr);
    using Shdr = ElfW(Shdr);
    // Expects an intact ELF file of the platform's own word size, since the offsets found in it
    // are followed as they stand. The headers are copied out with memcpy because their place in
    // the byte array need not be aligned for the struct.
    Ehdr eh;
    std::memcpy(&eh, bytes.constData(), sizeof eh);
    // Reads entry i of the section table. With the 64-byte entries of a 64-bit file, section 3
    // starts at e_shoff + 192.
    auto section = [&](size_t i) {
        Shdr sh;
        std::memcpy(&sh, bytes.constData() + eh.e_shoff + i * sizeof(Shdr), sizeof sh);
        return sh;
    };
    // A section header holds no name, only an offset (sh_name) into this string section, whose
    // index is in the ELF header.
    const Shdr names = section(eh.e_shstrndx);
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Shdr sh = section(i);
        if (std::strcmp(bytes.constData() + names.sh_offset + sh.sh_name, name) == 0)
            return static_cast<qsizetype>(sh.sh_offset);
    }
    return -1;
}

class DamagedPackageTest : public PackageLoaderTest {
protected:
    // The damage is made in copies of Original written to a temporary folder, so the built package
    // stays intact for the other tests.
    void SetUp() override {
        PackageLoaderTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Original = ReadAll(PackagePath("tpkg_probe"));
        // Also catches a failed read: with an empty Original the loop over the cut sizes would
        // start at -1 and pass without testing anything.
        ASSERT_GT(Original.size(), 1000);
        Copy = (Dir.path() + "/tpkg_probe.bpl").toStdString();
    }

    // Loading the copy holding these bytes is refused naming it, and nothing of it has run.
    void ExpectRefused(const QByteArray& bytes, const std::vector<String>& parts = {}) {
        // An ASSERT in a helper leaves only the helper; the calling test goes on with its next
        // case.
        ASSERT_TRUE(WriteAll(Copy, bytes));
        const String message = LoadError(Copy);
        // Fails as well when the copy loads, since the message is then empty.
        EXPECT_TRUE(Contains(message, "'" + Copy + "'")) << message;
        for (const String& part : parts) EXPECT_TRUE(Contains(message, part)) << message;
        // tpkg_probe has a static constructor that writes "tpkg_probe:load" as soon as the library
        // is opened. An empty log therefore proves that the file was refused before dlopen ran any
        // of it.
        EXPECT_TRUE(ProbeLog().empty()) << ::testing::PrintToString(ProbeLog()) << " ran for: " << message;
        EXPECT_EQ(Loader.Count(), 0);
        // Keeps the entries of a failed case from being counted against the next one.
        ProbeLog().clear();
    }

    template <class T>
    static T At(const QByteArray& bytes, size_t offset) {
        // Copied rather than cast, so that the offset may be unaligned. The caller keeps offset +
        // sizeof(T) within the array.
        T value{};
        std::memcpy(&value, bytes.constData() + offset, sizeof value);
        return value;
    }
    template <class T>
    static QByteArray Patched(QByteArray bytes, size_t offset, T value) {
        // The array came by value, so writing detaches it and the caller's bytes stay as they
        // were. T sets how many bytes are replaced: Patched<uint16_t> at e_type changes exactly
        // two.
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    }

    QTemporaryDir Dir;
    QByteArray Original;
    String Copy;
};

}  // namespace

TEST_F(DamagedPackageTest, TheIntactCopyLoadsAndRunsItsStaticConstructorFirst) {
    ASSERT_TRUE(WriteAll(Copy, Original));
    TLoadedPackage& p = Loader.Load(Copy);
    // The reference for the refusals: an intact copy does write the "load" entry, and before
    // Initialize, so its absence elsewhere means something.
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"tpkg_probe:load", "tpkg_probe:Initialize"}));
    EXPECT_EQ(p.Info(), ParsePackageInfo(ProbeDescriptor()));
    // Unloaded here while the copy's folder still exists: Dir, a member of the derived class, is
    // destroyed before the base's Loader.
    Loader.Unload(p);
}

TEST_F(DamagedPackageTest, AFileCutShortAtAnyOffsetIsRefused) {
    ASSERT_TRUE(WriteAll(Copy, Original));
    // Shrinking one file in place, from one byte short down to empty.
    for (qsizetype size = Original.size() - 1; size >= 0; --size) {
        ASSERT_EQ(::truncate(Copy.c_str(), size), 0);
        const String message = LoadError(Copy);
        // Three ways to fail: the cut file loaded, the message does not name it, or some of its
        // code ran. The first failure ends the loop, as neighbouring sizes would probably repeat
        // it thousands of times.
        if (message.empty() || !Contains(message, "'" + Copy + "'") || !ProbeLog().empty()) {
            ADD_FAILURE() << "cut at " << size << " bytes: " << message << " " << ::testing::PrintToString(ProbeLog());
            break;
        }
    }
    EXPECT_EQ(Loader.Count(), 0);
}

TEST_F(DamagedPackageTest, TheScreenPackageCutShortIsRefused) {
    const QByteArray screen = ReadAll(PackagePath("PKG_EFV02600"));
    ASSERT_GT(screen.size(), 4096);
    const String copy = (Dir.path() + "/PKG_EFV02600.bpl").toStdString();
    ASSERT_TRUE(WriteAll(copy, screen));
    // Takes about 257 samples instead of every size. The check above makes the step at least 15,
    // so the loop moves on.
    const qsizetype step = screen.size() / 257;
    // Strides down, then goes byte by byte near the start. For 25700 bytes the step is 100: sizes
    // 25699, 25599 and so on to 99, then 98, 97 down to 0, so the cuts inside the first headers
    // are all tried.
    for (qsizetype size = screen.size() - 1; size >= 0; size -= size > step ? step : 1) {
        ASSERT_EQ(::truncate(copy.c_str(), size), 0);
        const String message = LoadError(copy);
        if (message.empty() || !Contains(message, "'" + copy + "'")) {
            ADD_FAILURE() << "cut at " << size << " bytes: " << message;
            break;
        }
    }
    EXPECT_EQ(Loader.Count(), 0);
}

TEST_F(DamagedPackageTest, EveryBadByteOfTheDescriptorIsRefused) {
    const String descriptor = ProbeDescriptor();
    const QByteArray needle(descriptor.data(), static_cast<qsizetype>(descriptor.size()));
    const qsizetype at = SectionOffset(Original, ".packageinfo");
    ASSERT_GE(at, 0);
    // Without this match the loop below could be flipping bytes that are not the descriptor's, and
    // its refusals would prove nothing about it.
    ASSERT_EQ(Original.mid(at, needle.size()), needle)
        << "the section holds the descriptor as BuildPackageInfo writes it";
    for (qsizetype i = 0; i < needle.size(); ++i)
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(i) + " ^ " + std::to_string(flip));
            QByteArray bytes = Original;
            bytes[at + i] = static_cast<char>(bytes[at + i] ^ flip);
            ExpectRefused(bytes, {"descritor"});
        }
}

TEST_F(DamagedPackageTest, DamageToTheElfStructureIsRefusedNamingTheFault) {
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    const Ehdr eh = At<Ehdr>(Original, 0);
    // Past the end of the file whatever its size, yet far too small to wrap around in 64 bits:
    // 20000 bytes give 80000.
    const uint64_t huge = uint64_t(Original.size()) * 4;
    const size_t firstSegment = eh.e_phoff;
    // The length 13 takes in the closing zero, so the match is the complete name in the section
    // name table and not the start of a longer one.
    const qsizetype sectionName = Original.indexOf(QByteArray(".packageinfo\0", 13));
    ASSERT_GE(sectionName, 0);
    QByteArray renamed = Original;
    // Index 11 is the last letter, so the name becomes ".packageinfX". Its length is unchanged and
    // the name table stays well formed; only the lookup of the section fails.
    renamed[sectionName + 11] = 'X';
    // The dynamic table's entry of that tag: where the file holds it.
    auto dynamicEntry = [&](ElfW(Sxword) tag) -> size_t {
        // Finds the PT_DYNAMIC segment and walks its entries as the file holds them, giving the
        // first one with the tag. 0 can stand for "not found" because offset 0 is the ELF header.
        for (size_t i = 0; i < eh.e_phnum; ++i) {
            const Phdr p = At<Phdr>(Original, eh.e_phoff + i * sizeof(Phdr));
            if (p.p_type != PT_DYNAMIC) continue;
            for (size_t at = p.p_offset; at + sizeof(ElfW(Dyn)) <= p.p_offset + p.p_filesz; at += sizeof(ElfW(Dyn)))
                if (At<ElfW(Dyn)>(Original, at).d_tag == tag) return at;
        }
        return 0;
    };
    // The first entry holds the size of the library name table, the second an offset into it; the
    // last two cases overwrite those values, not the tags.
    const size_t strsz = dynamicEntry(DT_STRSZ), needed = dynamicEntry(DT_NEEDED);
    ASSERT_NE(strsz, 0u);
    ASSERT_NE(needed, 0u);

    // Apart from "text" and "empty", each case changes one thing in an otherwise intact file, so
    // the message has to come from the check for that very field. "magic", for example, overwrites
    // the E of the signature 0x7F E L F, and "section names" sets the index to 0, which means no
    // such section.
    const struct {
        const char* What;
        QByteArray Bytes;
        String Part;
    } cases[] = {
        {"text", QByteArray("isto não é uma biblioteca\n"), "não é um objeto compartilhado ELF"},
        {"empty", QByteArray(), "não é um objeto compartilhado ELF"},
        {"magic", Patched<char>(Original, 1, 'X'), "não é um objeto compartilhado ELF"},
        {"class", Patched<unsigned char>(Original, EI_CLASS, ELFCLASS32), "32 bits"},
        {"byte order", Patched<unsigned char>(Original, EI_DATA, ELFDATA2MSB), "ordem de bytes"},
        {"os abi", Patched<unsigned char>(Original, EI_OSABI, 97), "outro sistema"},
        {"type", Patched<uint16_t>(Original, offsetof(Ehdr, e_type), ET_EXEC), "não é um objeto compartilhado"},
        {"machine", Patched<uint16_t>(Original, offsetof(Ehdr, e_machine), EM_SPARC), "outra arquitetura"},
        {"program headers", Patched<ElfW(Off)>(Original, offsetof(Ehdr, e_phoff), huge), "tabela de segmentos"},
        {"segment size", Patched<ElfW(Xword)>(Original, firstSegment + offsetof(Phdr, p_filesz), huge), "o segmento 1"},
        {"segment offset", Patched<ElfW(Off)>(Original, firstSegment + offsetof(Phdr, p_offset), huge), "o segmento 1"},
        {"no segments", Patched<uint16_t>(Original, offsetof(Ehdr, e_phnum), 0), "não tem segmentos"},
        {"section table", Patched<ElfW(Off)>(Original, offsetof(Ehdr, e_shoff), huge), "tabela de seções"},
        {"section names", Patched<uint16_t>(Original, offsetof(Ehdr, e_shstrndx), 0), "nomes das seções"},
        {"no descriptor section", renamed, "não tem o descritor PACKAGEINFO"},
        {"the dynamic names past their segment",
         Patched<ElfW(Xword)>(Original, strsz + offsetof(ElfW(Dyn), d_un), ElfW(Xword)(huge)),
         "a tabela de ligação dinâmica está danificada (os nomes das bibliotecas)"},
        {"a needed library's name outside the names",
         Patched<ElfW(Xword)>(Original, needed + offsetof(ElfW(Dyn), d_un), ElfW(Xword)(huge)),
         "a tabela de ligação dinâmica está danificada (as entradas)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ExpectRefused(c.Bytes, {c.Part});
    }
}

// The real host program, on the offscreen platform: a damaged package is reported and the host goes on
// to take its picture, and exits 1.
TEST_F(DamagedPackageTest, TheHostReportsADamagedPackageAndGoesOn) {
    const QString settings = Dir.path() + "/mdihost.ini";
    // A settings file of the test's own, with an empty Load list, so that the package given to
    // --open is the one under test.
    ASSERT_TRUE(WriteAll(settings.toStdString(), "[Packages]\nLoad=\n"));
    const qsizetype at = SectionOffset(Original, ".packageinfo");
    ASSERT_GE(at, 0);
    QByteArray badName = Original;
    badName[at + 20] = '\x01';  // inside the first required module's name
    // One case for each stage: half a file, 100 bytes that hold the 64-byte header of a 64-bit ELF
    // file and little more, and a file of full length whose descriptor alone is bad.
    const struct {
        const char* What;
        QByteArray Bytes;
    } cases[] = {{"cut in half", Original.left(Original.size() / 2)},
                 {"cut in the headers", Original.left(100)},
                 {"a bad byte in the descriptor", badName}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(WriteAll(Copy, c.Bytes));
        // Run as a separate process, so that a crash shows as an exit status here instead of
        // ending the test program.
        QProcess host;
        host.start(QString(HOST_TEST_PACKAGE_DIR) + "/mdihost",
                   {"-platform", "offscreen", "--settings", settings, "--open", QString::fromStdString(Copy),
                    "--screenshot", Dir.path() + "/shot.png"});
        ASSERT_TRUE(host.waitForFinished(60000));
        const String err = host.readAllStandardError().toStdString();
        // Checked before the exit code, which has no meaning when the process crashed.
        EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(host.exitCode(), 1) << "a smoke test sees the failure: " << err;
        // Two openings are accepted, because a file refused for its structure and one refused for
        // its descriptor are reported in different words; both must quote the copy's full path.
        EXPECT_TRUE(Contains(err, "Não foi possível carregar o pacote '" + Copy + "'") ||
                    Contains(err, "O descritor do pacote '" + Copy + "' é inválido"))
            << err;
    }
}
