// The counts-file tool on a sound, a damaged, a foreign and a missing file: what it says, what it
// exports (for programs and for a spreadsheet), and its exit codes; a wrong command line, each
// command's help, an output that cannot be written (a full disk, a missing folder, the counts file
// itself) and a file that is no regular file.
#include "efv02600/EfetivosLayout.h"
#include "vcl/db/DB.h"
#include "vcl/db/DBClient.h"
#include "vcl/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Code keeps -1 unless the tool ran to a normal end, so a failed start, a crash or a timeout can't
// match the exit codes 0, 1 and 2 that the tests expect.
struct TRun {
    int Code = -1;
    String Out, Err;
};

// Runs the tool; stdoutFile, when given, takes its standard output (/dev/full: a full disk), and
// workingDir is its current folder.
TRun RunTool(const QStringList& args, const QString& stdoutFile = {}, const QString& workingDir = {}) {
    QProcess tool;
    if (!stdoutFile.isEmpty()) tool.setStandardOutputFile(stdoutFile);
    if (!workingDir.isEmpty()) tool.setWorkingDirectory(workingDir);
    // Without a region of the user's, the listing takes the Brazilian formats.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG"}) env.remove(v);
    env.insert("LC_ALL", "C.UTF-8");
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(EFV_BIN_DIR "/efetivos-cds"), args);
    TRun r;
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit) return r;
    r.Code = tool.exitCode();
    r.Out = tool.readAllStandardOutput().toStdString();
    r.Err = tool.readAllStandardError().toStdString();
    return r;
}

bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

class CountsToolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // A file with the screen's fields and two rows, one of them with a comma, a quote and no counts.
    QString WriteSound(const QString& name = "EFETIVOS.cds") {
        auto cds = std::make_unique<TClientDataSet>(nullptr);
        AddEfetivosFields(*cds);  // the screen's fields, from its form definition
        cds->CreateDataSet();
        cds->AppendRecordValues({Variant("001"), Variant(EncodeDate(2026, 1, 8)), Variant("00002"),
                                 Variant("Manutenção"), Variant(1.5), Variant(2.0), Variant(3.0), Variant(6.5)});
        cds->AppendRecordValues({Variant("002"), Variant(EncodeDate(2025, 12, 31)), Variant("00010"),
                                 Variant("Cartões, \"Doação\""), Variant(), Variant(), Variant(), Variant()});
        for (const auto& [code, service] : ExtraRows)
            cds->AppendRecordValues({Variant("003"), Variant(EncodeDate(2026, 2, 2)), Variant(code), Variant(service),
                                     Variant(0.25), Variant(12.0), Variant(), Variant(1250.0)});
        const QString file = Dir.path() + "/" + name;
        cds->SaveToFile(file.toStdString());
        cds.reset();
        return file;
    }

    QTemporaryDir Dir;
    std::vector<std::pair<String, String>> ExtraRows;  // (code, name) of more rows of branch 003
};

TEST_F(CountsToolTest, ASoundFileIsCheckedListedAndExported) {
    const QString file = WriteSound();
    TRun r = RunTool({"verificar", file});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, file.toStdString() + ": íntegro, 2 linhas\n");

    // The CSV has ISO dates and a decimal point whatever the locale, and 2.0 is written as 2. The
    // name with a comma is put in quotes and its own quotes are doubled. The four commas at the
    // end of the second row are followed by four empty counts.
    const String csv =
        "CDFILIAL,DTEFETPLAN,CDSERVFILI,NMSERVICO,QTCLIEEFET,QTFUNEFET,QTDOAEFET,QTTOTEFET\n"
        "001,2026-01-08,00002,Manutenção,1.5,2,3,6.5\n"
        "002,2025-12-31,00010,\"Cartões, \"\"Doação\"\"\",,,,\n";
    r = RunTool({"csv", file});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, csv);
    // With a third argument the same text goes to that file, compared byte for byte with what
    // standard output gave.
    const QString out = Dir.path() + "/filial.csv";
    r = RunTool({"csv", file, out});
    EXPECT_EQ(r.Code, 0) << r.Err;
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), csv);

    r = RunTool({"listar", file});
    EXPECT_EQ(r.Code, 0) << r.Err;
    // Unlike the CSV, the listing is for people: tabs, day before month and a decimal comma, so
    // 6.5 appears as 6,5.
    EXPECT_TRUE(Contains(r.Out, "001\t08/01/2026\t00002\tManutenção\t1,5\t2\t3\t6,5\n")) << r.Out;
}

TEST_F(CountsToolTest, DamagedForeignAndMissingFilesAreRefusedSayingWhy) {
    const QString sound = WriteSound();
    QFile in(sound);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    in.close();
    QByteArray flipped = bytes;
    // XOR with a value other than zero changes the byte whatever it was, for example 0x00 to 0x55.
    // The length stays the same, so only the content can give the damage away; the next case
    // changes the length instead.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);

    const struct {
        const char* What;
        QByteArray Bytes;  // empty: no file at all
        String Part;
    } cases[] = {
        {"a byte changed", flipped, "danificado"},
        {"cut short", bytes.left(bytes.size() - 7), "danificado"},
        {"not a counts file", QByteArray("CDFILIAL;DTEFETPLAN\n001;08/01/2026\n"), "danificado ou recusado"},
        {"missing", QByteArray(), "arquivo não encontrado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString file = Dir.path() + "/caso.cds";
        // All cases share one name. Without this the missing case, which writes nothing, would
        // find the file of the case before it.
        QFile::remove(file);
        if (!c.Bytes.isEmpty()) {
            // The inner scope closes the file and flushes its bytes before the tool opens it.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.Bytes);
        }
        for (const char* command : {"verificar", "csv"}) {
            const TRun r = RunTool({command, file});
            EXPECT_EQ(r.Code, 1) << command;
            // Nothing may reach standard output, for csv too: a refused file must not leave half
            // an export in a pipe.
            EXPECT_EQ(r.Out, "") << command;
            EXPECT_TRUE(Contains(r.Err, file.toStdString() + ": " + c.Part)) << r.Err;
        }
    }
}

// The spreadsheet form: a byte order mark, ';', decimal commas, Brazilian dates, CR LF, and every text as
// a text formula, so that codes keep their zeros and a name that looks like a formula stays text.
TEST_F(CountsToolTest, TheSpreadsheetExportKeepsCodesAsTextAndAccents) {
    ExtraRows = {{"00008", "=1+1"}, {"1E3", "Café; \"chá\""}};
    const QString file = WriteSound();
    const String sheet =
        "\xEF\xBB\xBF"
        "CDFILIAL;DTEFETPLAN;CDSERVFILI;NMSERVICO;QTCLIEEFET;QTFUNEFET;QTDOAEFET;QTTOTEFET\r\n"
        "\"=\"\"001\"\"\";08/01/2026;\"=\"\"00002\"\"\";\"=\"\"Manutenção\"\"\";1,5;2;3;6,5\r\n"
        "\"=\"\"002\"\"\";31/12/2025;\"=\"\"00010\"\"\";\"=\"\"Cartões, \"\"\"\"Doação\"\"\"\"\"\"\";;;;\r\n"
        "\"=\"\"003\"\"\";02/02/2026;\"=\"\"00008\"\"\";\"=\"\"=1+1\"\"\";0,25;12;;1250\r\n"
        "\"=\"\"003\"\"\";02/02/2026;\"=\"\"1E3\"\"\";\"=\"\"Café; \"\"\"\"chá\"\"\"\"\"\"\";0,25;12;;1250\r\n";
    TRun r = RunTool({"planilha", file});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, sheet);
    const QString out = Dir.path() + "/filial.csv";
    r = RunTool({"planilha", file, out});
    EXPECT_EQ(r.Code, 0) << r.Err;
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), sheet);
    r = RunTool({"planilha", file, "-"});  // "-": the standard output
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, sheet);
}

// Every command that writes to the standard output fails, saying so, when the output cannot take it.
TEST_F(CountsToolTest, AFullStandardOutputFailsTheCommand) {
    ExtraRows.assign(3000, {"00001", "Serviço com um nome"});  // more than one pipe buffer of output
    const QString file = WriteSound();
    for (const QStringList& args : {QStringList{"verificar", file}, QStringList{"listar", file},
                                    QStringList{"csv", file}, QStringList{"planilha", file}, QStringList{"--help"},
                                    QStringList{"--version"}, QStringList{"csv", "--help"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TRun r = RunTool(args, "/dev/full");
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Err, "saída padrão: não foi possível gravar: não há espaço livre no disco\n");
    }
}

// An output file that cannot be written names itself and the cause; the counts file is never the output.
TEST_F(CountsToolTest, AnOutputFileThatCannotBeWrittenSaysWhy) {
    const QString file = WriteSound();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    in.close();
    ASSERT_TRUE(QDir(Dir.path()).mkdir("pasta"));
    ASSERT_EQ(::symlink(file.toLocal8Bit().constData(), (Dir.path() + "/atalho.cds").toLocal8Bit().constData()), 0);
    const struct {
        const char* What;
        QString Output;
        String Cause;
    } cases[] = {
        {"a full disk", "/dev/full", "não há espaço livre no disco"},
        {"no such folder", Dir.path() + "/nao-existe/filial.csv", "o arquivo ou a pasta não existe"},
        {"a folder", Dir.path() + "/pasta", "o caminho é uma pasta"},
        {"the counts file", file, "a SAÍDA é o próprio arquivo de efetivos; nada foi gravado"},
        {"a link to the counts file", Dir.path() + "/atalho.cds",
         "a SAÍDA é o próprio arquivo de efetivos; nada foi gravado"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"csv", "planilha"}) {
            SCOPED_TRACE(String(c.What) + ", " + command);
            const TRun r = RunTool({command, file, c.Output});
            EXPECT_EQ(r.Code, 1);
            EXPECT_EQ(r.Out, "");
            const String prefix = c.Cause.starts_with("a SAÍDA") ? ": " : ": não foi possível gravar: ";
            EXPECT_EQ(r.Err, c.Output.toStdString() + prefix + c.Cause + "\n");
        }
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// A pipe or a folder where the counts file should be is refused at once: nothing is read from it, so
// nothing waits for a writer that never comes.
TEST_F(CountsToolTest, AFileThatIsNoRegularFileIsRefusedWithoutReading) {
    const QString fifo = Dir.path() + "/fifo.cds";
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir(Dir.path()).mkdir("pasta.cds"));
    for (const QString& path : {fifo, Dir.path() + "/pasta.cds"}) {
        for (const char* command : {"verificar", "listar", "csv", "planilha"}) {
            SCOPED_TRACE(path.toStdString() + " " + command);
            const TRun r = RunTool({command, path});
            EXPECT_EQ(r.Code, 1);
            EXPECT_TRUE(Contains(r.Err, path.toStdString() + ": não é um arquivo comum")) << r.Err;
        }
    }
}

// After "--" every word is a file, so a file named like an option is read.
TEST_F(CountsToolTest, AFileNamedLikeAnOptionIsReadAfterTheEndOfOptions) {
    WriteSound("--help");
    const TRun r = RunTool({"verificar", "--", "--help"}, {}, Dir.path());
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, "--help: íntegro, 2 linhas\n");
}

// A wrong command line says what was wrong on the first line, then shows the usage; exit 2.
TEST(CountsToolCommandLineTest, AWrongCommandLineSaysWhatWasWrongBeforeTheUsage) {
    const struct {
        QStringList Args;
        String Error;
    } cases[] = {
        {{}, "falta o comando"},
        {{"apagar", "x.cds"}, "comando desconhecido: 'apagar'"},
        {{"--apagar"}, "opção desconhecida: '--apagar'"},
        {{"verificar"}, "o comando 'verificar' precisa do ARQUIVO"},
        {{"csv", "--"}, "o comando 'csv' precisa do ARQUIVO"},
        {{"listar", "a.cds", "b.cds"}, "argumento a mais para 'listar': 'b.cds'"},
        {{"csv", "a.cds", "b.csv", "c.csv"}, "argumento a mais para 'csv': 'c.csv'"},
        {{"verificar", "-x", "a.cds"}, "opção desconhecida: '-x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const TRun r = RunTool(c.Args);
        EXPECT_EQ(r.Code, 2);
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(r.Err.starts_with("efetivos-cds: " + c.Error + "\nUso: efetivos-cds")) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "efetivos-cds planilha ARQUIVO [SAÍDA]")) << r.Err;
    }
}

// --help of the tool and of each command, wherever it stands before "--": the help, exit 0, no file read.
TEST(CountsToolCommandLineTest, EveryCommandHasItsHelp) {
    TRun r = RunTool({"--help"});
    EXPECT_EQ(r.Code, 0);
    EXPECT_TRUE(r.Out.starts_with("Uso: efetivos-cds")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "efetivos-cds csv ARQUIVO [SAÍDA]"));
    const struct {
        QStringList Args;
        String Start;
    } cases[] = {
        {{"verificar", "--help"}, "Uso: efetivos-cds verificar ARQUIVO\n"},
        {{"verificar", "-h"}, "Uso: efetivos-cds verificar ARQUIVO\n"},
        {{"listar", "nao-existe.cds", "--help"}, "Uso: efetivos-cds listar ARQUIVO\n"},
        {{"csv", "--help"}, "Uso: efetivos-cds csv ARQUIVO [SAÍDA]\n"},
        {{"planilha", "--help"}, "Uso: efetivos-cds planilha ARQUIVO [SAÍDA]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        r = RunTool(c.Args);
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_TRUE(r.Out.starts_with(c.Start)) << r.Out;
        EXPECT_GT(r.Out.size(), c.Start.size() + 40) << "the help says what the command does";
    }
}

}  // namespace
