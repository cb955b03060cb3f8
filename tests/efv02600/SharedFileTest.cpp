// The counts file when the screen is not its only writer: another host's rows saved between this
// screen's load and its post stay in the file and come into view; the same service saved by both is
// kept once and the user told which; a folder that cannot be written is told at the first load and the
// confirm's message carries the real cause.
#include "tests/efv02600/ScreenFixture.h"

#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const TDateTime Jan5 = EncodeDate(2026, 1, 5);
const TDateTime Jan8 = EncodeDate(2026, 1, 8);

TCountRow CountRow(const String& filial, TDateTime data, const String& servico, double clientes) {
    return {filial, data, servico, "Servico " + servico, clientes, 0, 0, clientes};
}

bool HasService(const std::vector<TCountRow>& rows, const String& filial, TDateTime data, const String& servico) {
    return std::any_of(rows.begin(), rows.end(), [&](const TCountRow& r) {
        return r.Filial == filial && r.Data == data && r.Servico == servico;
    });
}

class SharedFileTest : public TScreenTest {
protected:
    // A new row with the service and four clients, posted with the navigator.
    void TypeAndPost(const String& service) {
        TypeNewRow(service, "4", "", "");
        Get<TDBNavigator>("dbnPadrao")->UserClickButton(nbPost);
    }
};

TEST_P(SharedFileTest, AnotherHostsRowsSavedMeanwhileStayAndComeIntoView) {
    WriteCountsFile({CountRow("001", Jan8, "00007", 1)});
    ASSERT_TRUE(EnterDate("08/01/2026"));
    // Another host saves two rows: one of this branch and date, one of another date.
    WriteCountsFile(
        {CountRow("001", Jan8, "00007", 1), CountRow("001", Jan8, "00008", 2), CountRow("001", Jan5, "00005", 3)});
    TypeAndPost("2");
    EXPECT_EQ(Rows()->State(), dsBrowse);
    const std::vector<TCountRow> stored = ReadCountsFile();
    EXPECT_EQ(stored.size(), 4u);
    for (const char* service : {"00007", "00008", "00002"})
        EXPECT_TRUE(HasService(stored, "001", Jan8, service)) << service;
    EXPECT_TRUE(HasService(stored, "001", Jan5, "00005"));
    const std::vector<TCountRow> inView = RowsInView();
    EXPECT_EQ(inView.size(), 3u) << "the other host's row of this branch and date is in view";
    EXPECT_TRUE(HasService(inView, "001", Jan8, "00008"));
    EXPECT_EQ(Dialogs.Errors(), std::vector<String>{});
}

TEST_P(SharedFileTest, TheSameServiceSavedByAnotherHostFirstIsKeptOnceAndTheUserTold) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    WriteCountsFile({CountRow("001", Jan8, "00005", 9)});
    Dialogs.ExpectError("Serviço ja cadastrado: serviço 00005, filial 001, data 08/01/2026");
    TypeAndPost("5");
    EXPECT_EQ(Dialogs.Pending(), 0);
    const std::vector<TCountRow> stored = ReadCountsFile();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Clientes, 9) << "the row already in the file is the one kept";
    ASSERT_EQ(RowsInView().size(), 1u);
    EXPECT_EQ(RowsInView()[0].Clientes, 9);
}

// A folder that refuses new files even to root: a folder of sysfs for root (whom permission bits do not
// stop), else a folder of its own without write permission, removed again at the end.
class TUnwritableFolder {
public:
    TUnwritableFolder() {
        if (::geteuid() != 0) {
            FMade = fs::temp_directory_path() / ("efv-ro-" + std::to_string(::getpid()));
            fs::create_directories(FMade);
            ::chmod(FMade.c_str(), 0555);
            FFolder = FMade;
        }
    }
    ~TUnwritableFolder() {
        if (FMade.empty()) return;
        ::chmod(FMade.c_str(), 0755);
        fs::remove_all(FMade);
    }
    TUnwritableFolder(const TUnwritableFolder&) = delete;
    TUnwritableFolder& operator=(const TUnwritableFolder&) = delete;
    const fs::path& Folder() const { return FFolder; }

private:
    fs::path FFolder = "/sys/fs";
    fs::path FMade;
};

// A row whose post could not be saved stays in the working set; when another host saves the same service
// meanwhile, the confirm's save keeps the other host's row and says so, as a post's does, and leaves
// the current row where the user had it.
TEST_P(SharedFileTest, TheConfirmTellsOfARowNotAddedAndKeepsTheCurrentRow) {
    WriteCountsFile({CountRow("001", Jan8, "00002", 1), CountRow("001", Jan8, "00003", 2)});
    ASSERT_TRUE(EnterDate("08/01/2026"));
    TUnwritableFolder unwritable;
    fs::rename(CountsFile(), CountsFile() + ".tmp-test");
    fs::create_symlink(unwritable.Folder() / "EFETIVOS.cds", CountsFile());
    Dialogs.ExpectErrorContaining("Não foi possível gravar");
    TypeAndPost("5");
    ASSERT_EQ(Dialogs.Pending(), 0);
    ASSERT_EQ(Rows()->State(), dsBrowse);
    fs::remove(CountsFile());
    fs::rename(CountsFile() + ".tmp-test", CountsFile());

    // Another host saves service 00005 for the same branch and date first.
    WriteCountsFile(
        {CountRow("001", Jan8, "00002", 1), CountRow("001", Jan8, "00003", 2), CountRow("001", Jan8, "00005", 9)});
    ASSERT_EQ(Grid()->RowCount(), 3);
    Grid()->UserSelectCell(2, 0);  // the rows in view: 00005 (inserted before the first), 00002, 00003
    ASSERT_EQ(Rows()->FieldByName("CDSERVFILI")->AsString(), "00003");
    Dialogs.ClearShown();
    Dialogs.ExpectError("Serviço ja cadastrado: serviço 00005, filial 001, data 08/01/2026");
    User.Click(Get<TControl>("sbtConfirmar"));
    EXPECT_EQ(Dialogs.Pending(), 0);
    EXPECT_EQ(Dialogs.Shown().size(), 1u);
    EXPECT_EQ(Rows()->FieldByName("CDSERVFILI")->AsString(), "00003") << "the current row stays";
    const std::vector<TCountRow> stored = ReadCountsFile();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2], CountRow("001", Jan8, "00005", 9)) << "the row already in the file is the one kept";
}

TEST_P(SharedFileTest, AFolderThatCannotBeWrittenIsToldAtTheFirstLoadAndTheConfirmGivesTheCause) {
    TUnwritableFolder unwritable;
    const fs::path& folder = unwritable.Folder();
    ASSERT_FALSE(SaveFile::FolderWriteProblem((folder / "EFETIVOS.cds").string()).empty())
        << folder << " takes new files here: this case cannot be made";
    fs::create_symlink(folder / "EFETIVOS.cds", CountsFile());

    Dialogs.ExpectErrorContaining("A pasta '" + folder.string() + "' não permite gravar");
    ASSERT_TRUE(EnterDate("08/01/2026"));
    EXPECT_EQ(Dialogs.Pending(), 0);
    EXPECT_TRUE(Rows()->Active()) << "the screen stays usable for reading";
    ASSERT_TRUE(EnterDate("08/01/2026"));  // told once, not at every load
    EXPECT_EQ(Dialogs.Errors().size(), 1u);

    Dialogs.ExpectErrorContaining("Não foi possível gravar");
    TypeAndPost("2");
    Dialogs.ClearShown();
    Dialogs.ExpectError("Não há dados a serem inseridos");
    User.Click(Get<TControl>("sbtConfirmar"));
    EXPECT_EQ(Dialogs.Pending(), 0);
    ASSERT_NE(Dialogs.Last(), nullptr);
    EXPECT_EQ(Dialogs.Last()->Text, "Não há dados a serem inseridos");
    EXPECT_NE(Dialogs.Last()->Detail.find("Não foi possível gravar '" + CountsFile() + "'"), String::npos)
        << Dialogs.Last()->Detail;

    fs::remove(CountsFile());
}

EFV_ON_BOTH_ENGINES(SharedFileTest);

}  // namespace
