// The counts-file tool on a sound, a damaged, a foreign and a missing file: what it says, what it
// exports, and its exit codes.
#include "vcl/db/DB.h"
#include "vcl/db/DBClient.h"
#include "vcl/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// Code keeps -1 unless the tool ran to a normal end, so a failed start, a crash or a timeout can't
// match the exit codes 0, 1 and 2 that the tests expect.
struct TRun {
    int Code = -1;
    String Out, Err;
};

TRun RunTool(const QStringList& args) {
    QProcess tool;
    // Without a region of the user's, the listing takes the Brazilian formats.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG"}) env.remove(v);
    // LC_ALL overrides the other locale variables. C names no region, and the UTF-8 part matters
    // because the expected texts hold accented letters.
    env.insert("LC_ALL", "C.UTF-8");
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(EFV_BIN_DIR "/efetivos-cds"), args);
    TRun r;
    // waitForFinished is also false when the program could not be started. Both texts then stay
    // empty, so the failed comparison shows -1 with no message.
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
    QString WriteSound() {
        auto cds = std::make_unique<TClientDataSet>(nullptr);
        std::vector<std::unique_ptr<TField>> fields;
        // The vector takes ownership of each field passed as a raw pointer. The order of these
        // calls is the column order, which the values given to AppendRecordValues must follow.
        auto add = [&](TField* f, const char* name) {
            f->SetFieldName(name);
            f->SetDataSet(cds.get());
            fields.emplace_back(f);
        };
        add(new TStringField(nullptr), "CDFILIAL");
        add(new TDateTimeField(nullptr), "DTEFETPLAN");
        add(new TStringField(nullptr), "CDSERVFILI");
        add(new TStringField(nullptr), "NMSERVICO");
        for (const char* n : {"QTCLIEEFET", "QTFUNEFET", "QTDOAEFET", "QTTOTEFET"}) add(new TFloatField(nullptr), n);
        cds->CreateDataSet();
        cds->AppendRecordValues({Variant("001"), Variant(EncodeDate(2026, 1, 8)), Variant("00002"),
                                 Variant("Manutenção"), Variant(1.5), Variant(2.0), Variant(3.0), Variant(6.5)});
        // An empty Variant stands for a count without a value, which is different from zero: the
        // CSV shows nothing between its commas.
        cds->AppendRecordValues({Variant("002"), Variant(EncodeDate(2025, 12, 31)), Variant("00010"),
                                 Variant("Cartões, \"Doação\""), Variant(), Variant(), Variant(), Variant()});
        const QString file = Dir.path() + "/EFETIVOS.cds";
        cds->SaveToFile(file.toStdString());
        // Locals die in reverse order, so without this line the fields would go before the
        // dataset. The reset makes the dataset go first, after the file is written.
        cds.reset();
        return file;
    }

    QTemporaryDir Dir;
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

TEST(CountsToolCommandLineTest, AWrongCommandLineShowsTheUsage) {
    // No command, an unknown command, no file, and one file too many. None of the files named
    // exists, yet the code is 2 and not the 1 of a bad file.
    for (const QStringList& args : {QStringList{}, QStringList{"apagar", "x.cds"}, QStringList{"verificar"},
                                    QStringList{"listar", "a.cds", "b.cds"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TRun r = RunTool(args);
        EXPECT_EQ(r.Code, 2);
        EXPECT_TRUE(Contains(r.Err, "Uso: efetivos-cds")) << r.Err;
    }
    const TRun r = RunTool({"--help"});
    EXPECT_EQ(r.Code, 0);
    EXPECT_TRUE(Contains(r.Out, "efetivos-cds csv ARQUIVO [SAÍDA]"));
}

}  // namespace
