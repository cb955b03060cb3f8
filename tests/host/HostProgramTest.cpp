// The real host program on the offscreen platform, as a smoke test runs it (--screenshot): its exit
// status for each failure of the start-up, the settings from real files (misspelt keys, a missing
// --settings file, the files layered, bytes that are no UTF-8 in a file and on the command line), and
// damaged modules beside a package (its language resource module, a library it needs) that are skipped
// or refused naming the file, never a crash; and the libraries that the dynamic loader maps for it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using String = std::string;

bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

QByteArray ReadBytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct TRun {
    QProcess::ExitStatus Status = QProcess::CrashExit;
    int Code = -1;
    String Err;
    bool Picture = false;  // the screenshot was written
};

class HostProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // The screens read these two tables; no rows are needed to start.
        MakeDatabase(Path("boa.db"), {"RETIRADA", "SERVICO"});
        WriteBytes(Path("vazio.ini"), "[Packages]\nLoad=\n");
    }

    QString Path(const QString& part) const { return Dir.path() + "/" + part; }
    static QString BinFile(const char* name) { return QString(HOST_TEST_PACKAGE_DIR) + "/" + name; }

    static void MakeDatabase(const QString& file, const std::vector<const char*>& tables) {
        const QString name = QStringLiteral("make-") + file;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            for (const char* table : tables) {
                QSqlQuery q(db);
                ASSERT_TRUE(
                    q.exec(QStringLiteral("CREATE TABLE %1 (CDFILIAL TEXT, CDSERVFILI TEXT, X TEXT)").arg(table)));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The host with these arguments (raw bytes: what a shell would pass), offscreen, taking a picture;
    // the user's and the system's configuration folders and its log are the test's own.
    TRun Run(const std::vector<QByteArray>& args, const std::vector<std::pair<QString, QString>>& env = {}) {
        QFile::remove(Path("tela.png"));
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANG"})
            e.remove(v);
        e.insert("XDG_STATE_HOME", Path("estado"));
        e.insert("XDG_CONFIG_HOME", Path("usuario"));
        e.insert("XDG_CONFIG_DIRS", Path("sistema"));
        for (const auto& [name, value] : env) e.insert(name, value);
        QProcess host;
        host.setProcessEnvironment(e);
        host.setWorkingDirectory(Dir.path());
        // QProcess takes QStrings; the bytes go through a shell so that a byte that is no UTF-8 stays as it is.
        QByteArray script = "exec \"$0\" -platform offscreen --screenshot tela.png";
        QStringList shellArgs{QStringLiteral("-c"), QString(), BinFile("mdihost")};
        for (size_t i = 0; i < args.size(); ++i)
            script += " \"$(printf '%b' \"$" + QByteArray::number(int(i) + 1) + "\")\"";
        for (const QByteArray& a : args) {
            QByteArray escaped;
            for (unsigned char ch : a)
                escaped += ch < 0x80 && ch != '\\' ? QByteArray(1, char(ch)) : "\\0" + QByteArray::number(ch, 8);
            shellArgs << QString::fromLatin1(escaped);
        }
        shellArgs[1] = QString::fromLatin1(script);
        host.start(QStringLiteral("/bin/sh"), shellArgs);
        TRun run;
        if (!host.waitForFinished(60000)) {
            host.kill();
            host.waitForFinished();
            ADD_FAILURE() << "the host did not end";
        }
        run.Status = host.exitStatus();
        run.Code = host.exitCode();
        run.Err = host.readAllStandardError().toStdString();
        run.Picture = ReadBytes(Path("tela.png")).startsWith("\x89PNG");
        return run;
    }

    QTemporaryDir Dir;
};

// Each failure of the start-up: what it tells, the exit status, and whether the picture is there (a
// refused setting stops the host before any window).
TEST_F(HostProgramTest, TheExitStatusTellsEveryFailureOfTheStartUp) {
    MakeDatabase(Path("sem-servico.db"), {"RETIRADA"});
    ASSERT_TRUE(QFile::link(Path("laco.db"), Path("laco.db")));
    const QByteArray screen = ReadBytes(BinFile("PKG_EFV02600.bpl"));
    ASSERT_GT(screen.size(), 40000);
    WriteBytes(Path("cortado/PKG_EFV02600.bpl"), screen.left(screen.size() / 2));
    WriteBytes(Path("usuario/efetivos/mdihost.ini"), "");
    const struct {
        const char* What;
        std::vector<QByteArray> Args;
        QByteArray UserIni;
        int Code;
        bool Picture;
        String Said;
    } cases[] = {
        {"all well", {"--settings", "vazio.ini", "--db-name", "boa.db"}, "", 0, true, ""},
        {"a missing table, named at start",
         {"--settings", "vazio.ini", "--db-name", "sem-servico.db"},
         "",
         1,
         true,
         "a tabela SERVICO não existe ou não pode ser lida"},
        {"no database",
         {"--settings", "vazio.ini", "--db-name", "nenhum.db"},
         "",
         1,
         true,
         "nenhum.db' não foi encontrado"},
        {"a database that cannot be read, with its cause",
         {"--settings", "vazio.ini", "--db-name", "laco.db"},
         "",
         1,
         true,
         "laco.db' não pode ser lido: há links simbólicos demais no caminho"},
        {"a damaged package",
         {"--settings", "vazio.ini", "--db-name", "boa.db", "--open", "cortado/PKG_EFV02600.bpl"},
         "",
         1,
         true,
         "Não foi possível carregar o pacote '"},
        {"a misspelt key",
         {"--db-name", "boa.db"},
         "[Packages]\nLoad=\n[Database]\nOpitons=\"sslmode=verify-full\"\n",
         1,
         true,
         "[Database] 'Opitons': você quis dizer 'Options'?"},
        {"a missing --settings file",
         {"--settings", "nada.ini", "--db-name", "boa.db"},
         "",
         2,
         false,
         "(--settings) não existe"},
        {"a branch code that is no UTF-8",
         {"--settings", "vazio.ini", "--branch-code", "0\xff"},
         "",
         2,
         false,
         "Código de filial inválido em --branch-code: o texto não está em UTF-8 válido"},
        {"the same after '='",
         {"--settings", "vazio.ini", "--branch-code=0\xff"},
         "",
         2,
         false,
         "Código de filial inválido em --branch-code: o texto não está em UTF-8 válido"},
        {"a branch code of the user's file that is no UTF-8",
         {"--db-name", "boa.db"},
         "[Branch]\nCode=0\xff\n",
         2,
         false,
         "Código de filial inválido em '" + Path("usuario/efetivos/mdihost.ini").toStdString() +
             "' [Branch] Code: o texto não está em UTF-8 válido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        WriteBytes(Path("usuario/efetivos/mdihost.ini"), c.UserIni);
        const TRun run = Run(c.Args);
        EXPECT_EQ(run.Status, QProcess::NormalExit) << run.Err;
        EXPECT_EQ(run.Code, c.Code) << run.Err;
        EXPECT_EQ(run.Picture, c.Picture) << run.Err;
        if (c.Said.empty())
            EXPECT_FALSE(Contains(run.Err, "erro:") || Contains(run.Err, "aviso:")) << run.Err;
        else
            EXPECT_TRUE(Contains(run.Err, c.Said)) << run.Err;
        EXPECT_FALSE(Contains(run.Err, "�")) << "no byte replaced in a message: " << run.Err;
    }
}

// The administrator's database settings survive a user's file that sets only the branch.
TEST_F(HostProgramTest, TheFilesAreLayeredKeyByKey) {
    WriteBytes(Path("sistema/efetivos/mdihost.ini"),
               "[Packages]\nLoad=\n[Database]\nDatabase=" + Path("do-administrador.db").toUtf8() + "\n");
    WriteBytes(Path("usuario/efetivos/mdihost.ini"), "[Branch]\nCode=002\n");
    TRun run = Run({});
    EXPECT_EQ(run.Code, 1) << run.Err;
    EXPECT_TRUE(
        Contains(run.Err, "O banco de dados '" + Path("do-administrador.db").toStdString() + "' não foi encontrado"))
        << "the system's [Database] holds below the user's [Branch]: " << run.Err;

    MakeDatabase(Path("do-administrador.db"), {"RETIRADA", "SERVICO"});
    run = Run({});
    EXPECT_EQ(run.Code, 0) << run.Err;
    // A bad value of the user's file is refused naming it, though the system's file is read first.
    WriteBytes(Path("usuario/efetivos/mdihost.ini"), "[Database]\nPort=porta\n");
    run = Run({});
    EXPECT_EQ(run.Code, 2) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "'" + Path("usuario/efetivos/mdihost.ini").toStdString() + "' [Database] Port"))
        << run.Err;
}

// A language resource module beside a package that is cut short or is no library: skipped with a
// notice naming it, the package loads and the host runs (exit 1 only because the smoke test must see it).
TEST_F(HostProgramTest, ADamagedLanguageModuleIsSkippedNamingIt) {
    const QByteArray screen = ReadBytes(BinFile("PKG_EFV02600.bpl"));
    ASSERT_GT(screen.size(), 40000);
    const QString package = Path("pacote/PKG_EFV02600.bpl"), language = Path("pacote/PKG_EFV02600.PTB");
    WriteBytes(package, screen);
    WriteBytes(Path("pacote.ini"), "[Packages]\nLoad=" + package.toUtf8() + "\n");
    const std::vector<QByteArray> args{"--settings", "pacote.ini", "--db-name", "boa.db"};
    const TRun intact = Run(args, {{"LANG", "pt_BR.UTF-8"}});
    ASSERT_EQ(intact.Code, 0) << intact.Err;

    const struct {
        const char* What;
        QByteArray Bytes;
        String Said;
    } cases[] = {
        {"cut to 40,000 bytes", screen.left(40000), "passa do fim do arquivo"},
        {"cut in its headers", screen.left(200), "passa do fim do arquivo"},
        {"text", "não é uma biblioteca", "não é um objeto compartilhado ELF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        WriteBytes(language, c.Bytes);
        const TRun run = Run(args, {{"LANG", "pt_BR.UTF-8"}});
        EXPECT_EQ(run.Status, QProcess::NormalExit) << run.Err;
        EXPECT_EQ(run.Code, 1) << run.Err;
        EXPECT_TRUE(run.Picture);
        EXPECT_TRUE(Contains(run.Err, "Módulo de idioma '" + language.toStdString() + "' ignorado: ")) << run.Err;
        EXPECT_TRUE(Contains(run.Err, c.Said)) << run.Err;
        EXPECT_FALSE(Contains(run.Err, "erro:")) << "the package loaded all the same: " << run.Err;
        EXPECT_TRUE(Contains(ReadBytes(Path("estado/efetivos/mdihost.log")).toStdString(), "ignorado"))
            << "the notice is in the log too";
    }
    // Without a Portuguese locale the module is not looked at.
    EXPECT_EQ(Run(args).Code, 0);
}

// A library that a package needs and that nothing has loaded yet is checked before the package is
// mapped: cut short, it is named and the package is refused; the host runs on.
TEST_F(HostProgramTest, ADamagedLibraryThatAPackageNeedsIsNamed) {
    const QString package = Path("pacote/tpkg_needslib.bpl"), library = Path("pacote/libtpkg_needed.so");
    WriteBytes(package, ReadBytes(BinFile("tpkg_needslib.bpl")));
    WriteBytes(Path("pacote/libhostprobe.so"), ReadBytes(BinFile("libhostprobe.so")));
    const QByteArray intact = ReadBytes(BinFile("libtpkg_needed.so"));
    ASSERT_GT(intact.size(), 4096);
    WriteBytes(Path("pacote.ini"), "[Packages]\nLoad=" + package.toUtf8() + "\n");
    const std::vector<QByteArray> args{"--settings", "pacote.ini", "--db-name", "boa.db"};

    WriteBytes(library, intact);
    TRun run = Run(args);
    ASSERT_EQ(run.Code, 0) << "the copy beside the package is the one it takes: " << run.Err;

    for (qsizetype size : {qsizetype(4096), intact.size() - 1, qsizetype(100)}) {
        SCOPED_TRACE(size);
        WriteBytes(library, intact.left(size));
        run = Run(args);
        EXPECT_EQ(run.Status, QProcess::NormalExit) << run.Err;
        EXPECT_EQ(run.Code, 1) << run.Err;
        EXPECT_TRUE(run.Picture);
        EXPECT_TRUE(Contains(run.Err,
                             "Não foi possível carregar o pacote '" + package.toStdString() + "': a biblioteca '" +
                                 library.toStdString() + "', de que precisa, está danificada"))
            << run.Err;
    }
}

}  // namespace

namespace {

// Damaged machine code is beyond any check of the file; when a package's code stops the host, the host
// says which package and what step first, on stderr and in the log, and then stops as it would have.
TEST_F(HostProgramTest, APackageWhoseCodeStopsTheHostIsNamed) {
    const QString package = BinFile("tpkg_initcrashes.bpl");
    WriteBytes(Path("pacote.ini"), "[Packages]\nLoad=" + package.toUtf8() + "\n");
    WriteBytes(Path("estado/efetivos/mdihost.log"), "");
    const TRun run = Run({"--settings", "pacote.ini", "--db-name", "boa.db"});
    EXPECT_EQ(run.Status, QProcess::CrashExit) << run.Err;
    const String said = "erro: o programa parou com uma falha grave na inicialização (Initialize) do pacote '" +
        package.toStdString() + "'";
    EXPECT_TRUE(Contains(run.Err, said)) << run.Err;
    EXPECT_TRUE(Contains(ReadBytes(Path("estado/efetivos/mdihost.log")).toStdString(), said));
    EXPECT_FALSE(run.Picture);
}

}  // namespace

namespace {

// A log whose folder cannot be made: the host says so once on stderr, and its errors still reach stderr.
TEST_F(HostProgramTest, ALogThatCannotBeWrittenIsToldOnce) {
    WriteBytes(Path("arquivo"), "x");
    const TRun run = Run({"--settings", "vazio.ini", "--db-name", "nenhum.db"}, {{"XDG_STATE_HOME", Path("arquivo")}});
    EXPECT_EQ(run.Code, 1) << run.Err;
    const String told = "não foi possível gravar o registro '" + Path("arquivo/efetivos/mdihost.log").toStdString() +
        "' (uma parte do caminho não é uma pasta)";
    EXPECT_TRUE(Contains(run.Err, told)) << run.Err;
    EXPECT_EQ(run.Err.find(told), run.Err.rfind(told)) << "told once: " << run.Err;
    EXPECT_TRUE(Contains(run.Err, "nenhum.db' não foi encontrado")) << run.Err;
}

// What the dynamic loader maps for a start on the embedded database, as it reports each library it
// looks for and each one it starts (LD_DEBUG=libs): every library is looked for in the host's folder and
// the system's, never in the folder the host was started from (where anyone may leave a file named as a
// library), and the PostgreSQL client with its twenty libraries is not among them.
TEST_F(HostProgramTest, TheLoaderMapsNoLibraryFromTheCurrentFolderNorThePostgresClientForSqlite) {
    WriteBytes(Path("libQt6Core.so.6"), "not a library");
    const TRun run = Run({"--settings", "vazio.ini", "--db-name", "boa.db"}, {{"LD_DEBUG", "libs"}});
    ASSERT_EQ(run.Code, 0) << run.Err;
    int looked = 0, started = 0;
    size_t at = 0;
    while ((at = run.Err.find("trying file=", at)) != String::npos) {
        at += 12;
        const String file = run.Err.substr(at, run.Err.find('\n', at) - at);
        ++looked;
        EXPECT_EQ(file.front(), '/') << "looked for in the current folder: " << file;
        EXPECT_FALSE(Contains(file, Dir.path().toStdString())) << file;
    }
    for (at = 0; (at = run.Err.find("calling init: ", at)) != String::npos; ++started) {
        at += 14;
        const String file = run.Err.substr(at, run.Err.find('\n', at) - at);
        EXPECT_FALSE(Contains(file, "libpq")) << file;
    }
    // The loader did report: the host's own libraries and Qt's were looked for and started.
    EXPECT_GT(looked, 10);
    EXPECT_GT(started, 10);
    EXPECT_TRUE(run.Picture);
}

}  // namespace
