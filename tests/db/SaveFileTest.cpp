// The save unit's own guarantees that the dataset's tests do not reach: the Portuguese causes, which
// temporary files a save removes (those of dead writers of that very file, never a live writer's), and
// a save written but unconfirmed taken by the dataset as the save it is.
#include "tests/db/DBFixtures.h"

#include "tests/support/FaultInjection.h"
#include "vcl/rtl/SaveFile.h"
#include "tests/support/ScriptedDialogs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>

namespace fs = std::filesystem;

namespace {

void WriteText(const String& path, const String& text) { std::ofstream(path, std::ios::binary) << text; }

// Every errno value that opening, writing, flushing, closing, renaming and locking a file meet has a
// text of its own; any other is named with its symbol and number, still in Portuguese.
TEST(SaveFileCauses, EveryErrorOfTheSavePathHasItsOwnPortugueseText) {
    const int errors[] = {ENOENT,  EACCES,       EPERM,     ENOSPC, EDQUOT,    EROFS,      EIO,    EISDIR,
                          ENOTDIR, ENAMETOOLONG, EMFILE,    ENFILE, EFBIG,     EBUSY,      ELOOP,  ENOMEM,
                          EXDEV,   EEXIST,       ENOTEMPTY, EMLINK, ETXTBSY,   ENOLCK,     EAGAIN, EINTR,
                          EBADF,   EINVAL,       EOVERFLOW, ESTALE, ETIMEDOUT, EOPNOTSUPP, ENXIO,  EFAULT};
    std::set<String> texts;
    for (int e : errors) {
        SCOPED_TRACE(strerrorname_np(e));
        const String text = SaveFile::CauseText(e);
        EXPECT_EQ(text.rfind("erro do sistema", 0), String::npos) << text;
        EXPECT_NE(text, std::strerror(e));
        texts.insert(text);
    }
    EXPECT_GE(texts.size(), 25u);  // a few errors share a text (EACCES and EPERM ...), most do not
    EXPECT_EQ(SaveFile::CauseText(EHWPOISON), "erro do sistema EHWPOISON (" + std::to_string(EHWPOISON) + ")");
    EXPECT_EQ(SaveFile::CauseText(9999), "erro do sistema desconhecido (9999)");
}

class SaveFileTemps : public ::testing::Test {
protected:
    TTempDir Dir;
    String Path = Dir.File("f.cds");

    void Replace(const String& text) {
        const TFilePiece piece{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
        SaveFile::ReplaceFile(Path, std::span<const TFilePiece>(&piece, 1));
    }
};

// A save removes the temporary files that earlier writers of its file left, and only those: exactly
// ".<name>.tmp-<digits>-<digits>", regular files, beside its file.
TEST_F(SaveFileTemps, ASaveRemovesOnlyTheTemporaryFilesOfItsOwnFile) {
    const std::vector<String> left = {".f.cds.tmp-123-4", ".f.cds.tmp-1-0", ".f.cds.tmp-4194304-99"};
    const std::vector<String> others = {".f.cds.tmp-12",   ".f.cds.tmp-12-x",        ".f.cds.tmp--1",
                                        ".f.cds.tmp-1-",   ".f.cds.tmp-1-2.tmp-3-4", ".g.cds.tmp-1-2",
                                        ".ff.cds.tmp-1-2", "f.cds.tmp-1-2",          "f.cds.ilegivel-20260101-000000",
                                        ".f.cds.tmp-1-2~", "f.cds.lock.bak"};
    for (const String& name : left) WriteText(Dir.File(name), "meio");
    for (const String& name : others) WriteText(Dir.File(name), "outro");
    fs::create_directory(Dir.File(".f.cds.tmp-5-6"));  // a folder of that name is nobody's temporary file
    Replace("novo");

    std::vector<String> expected = others;
    expected.insert(expected.end(), {".f.cds.lock", ".f.cds.tmp-5-6", "f.cds"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Dir.Names(), expected);
    EXPECT_EQ(ReadBytes(Path), "novo");
}

// A writer in another process that holds the file's lock keeps its temporary file: a save started
// meanwhile waits for the lock, and only then writes (and removes nothing of the other's).
TEST_F(SaveFileTemps, ALiveWritersTemporaryFileIsNeverRemoved) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        int status = 0;
        {
            TFileLock lock(Path);
            const String temp = Dir.File(".f.cds.tmp-" + std::to_string(::getpid()) + "-0");
            WriteText(temp, "do outro");
            (void)!::write(ready[1], "r", 1);
            ::usleep(300 * 1000);  // the other save is waiting for the lock by now
            if (!fs::exists(temp)) status = 1;
            if (::rename(temp.c_str(), Path.c_str()) != 0) status = 2;
        }
        ::_exit(status);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    Replace("deste");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other's temporary file was removed under its lock";
    EXPECT_EQ(ReadBytes(Path), "deste");  // written after the other writer's rename
    EXPECT_EQ(Dir.Names(), (std::vector<String>{".f.cds.lock", "f.cds"}));
}

// ---- written, but unconfirmed ----------------------------------------------------------------------------

class SaveUnconfirmed : public ::testing::Test {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TTempDir Dir;
    TScriptedDialogs Dialogs;  // no dialog is expected
    String Path = Dir.File("EFETIVOS.cds");
    const TDateTime Jan5 = EncodeDate(2026, 1, 5);

    void Keyed(TEfetivos& e) { e.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI"); }
    std::vector<String> ServicesInFile() {
        TEfetivos reader("cdsLeitor");
        reader.Cds->LoadFromFile(Path);
        return {reader.ServicesInView()};
    }
};

// The folder's flush failing after the rename: the save raises EFileUnconfirmed (no EFileError), the
// file holds the new rows, and the dataset counts them as saved: a row that another writer deletes
// afterwards is not brought back by this dataset's next save, as it would be if the row were still
// waiting in its change log.
TEST_F(SaveUnconfirmed, RowsWrittenButUnconfirmedAreSavedRowsForTheDataset) {
    TEfetivos mine;
    Keyed(mine);
    mine.Cds->CreateDataSet();
    mine.Row("001", Jan5, "00001", "Servico 1", 1);
    mine.Cds->SaveToFile(Path);

    mine.Row("001", Jan5, "00002", "Servico 2", 2);
    {
        const TFaultArm folderFlush = TFaultArm::Call(Dir.Path(), "fsync", EIO, Dir.Path().filename());
        try {
            mine.Cds->SaveToFile(Path);
            ADD_FAILURE() << "no exception";
        } catch (const EFileError& e) {
            ADD_FAILURE() << "a failed save: " << e.Message();
        } catch (const EFileUnconfirmed& e) {
            EXPECT_EQ(e.Message(),
                      "Os dados foram gravados em '" + Path +
                          "', mas o sistema não confirmou que estão salvos no disco (erro de entrada e "
                          "saída no disco): se o computador desligar agora, a última gravação pode se perder.");
        }
        EXPECT_EQ(folderFlush.Calls(), 1);
    }
    EXPECT_EQ(ServicesInFile(), std::vector<String>{"00001,00002"});

    {
        TEfetivos other("cdsOutro");
        Keyed(other);
        other.Cds->LoadFromFile(Path);
        ASSERT_TRUE(other.Cds->Locate("CDSERVFILI", Variant("00002"), TLocateOptions{}));
        other.Cds->Delete();
        other.Cds->SaveToFile(Path);
    }
    mine.Row("001", Jan5, "00003", "Servico 3", 3);
    mine.Cds->SaveToFile(Path);
    EXPECT_EQ(ServicesInFile(), std::vector<String>{"00001,00003"});
    EXPECT_TRUE(mine.Cds->RowsNotAdded().empty());
}

}  // namespace
