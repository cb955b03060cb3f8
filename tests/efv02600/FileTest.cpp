// The counts file EFETIVOS.cds as the screen reads and writes it: the load on leaving the date editor,
// the save after every post, the confirm, delete and verify buttons, the path beside the executable, and
// what keeps the stored rows safe (an atomic replacement, a damaged file kept aside, the filter text
// that no branch code can change, the filter back on after a failed save, a pending row cancelled by a
// load).
#include "tests/efv02600/ScreenFixture.h"

#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "host/sup/DateEditPlus.h"
#include "host/sup/Consiste.h"
#include "tests/support/FaultInjection.h"
#include "host/sup/Filial.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

namespace fs = std::filesystem;

namespace {

using TRows = std::vector<TCountRow>;

const TDateTime Jan5 = EncodeDate(2026, 1, 5);
const TDateTime Jan8 = EncodeDate(2026, 1, 8);
const TDateTime Jan12 = EncodeDate(2026, 1, 12);

TCountRow CountRow(const String& filial, TDateTime data, const String& servico, double clientes = 1,
                   double funcionarios = 2, double doacoes = 3) {
    return {filial,   data,         servico, "Servico " + servico,
            clientes, funcionarios, doacoes, clientes + funcionarios + doacoes};
}

// Rows of several branches and dates; branch 001 on the 8th: 00003 and 00005, in that order.
TRows SeveralBranchesAndDates() {
    return {CountRow("002", Jan8, "00003", 9, 9, 9), CountRow("001", Jan8, "00003", 1, 1, 1),
            CountRow("001", Jan5, "00002", 2, 2, 2), CountRow("001", Jan8, "00005", 3, 3, 3),
            CountRow("003", Jan12, "00001", 4, 4, 4)};
}

TRows Plus(TRows rows, const TRows& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// The rows in a fixed order, for comparing contents where the order is not what is checked.
TRows Sorted(TRows rows) {
    std::sort(rows.begin(), rows.end(), [](const TCountRow& a, const TCountRow& b) {
        return std::tie(a.Filial, a.Data.Value, a.Servico) < std::tie(b.Filial, b.Data.Value, b.Servico);
    });
    return rows;
}

bool Contains(const String& text, const String& part) { return text.find(part) != String::npos; }

std::vector<char> FileBytes(const String& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const String& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in the executable's folder that start with `prefix`.
std::vector<String> FilesStartingWith(const String& prefix) {
    std::vector<String> names;
    for (const auto& entry : fs::directory_iterator(ExtractFileDir(ParamStr(0)))) {
        const String name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The current folder changed for the life of the object.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const fs::path& folder) : FOld(fs::current_path()) { fs::current_path(folder); }
    ~TCurrentFolder() { fs::current_path(FOld); }

private:
    fs::path FOld;
};

class FileTest : public TScreenTest {
protected:
    void Click(const char* button) { User.Click(Get<TControl>(button)); }
    void Confirm() { Click("sbtConfirmar"); }
    void Delete() { Click("sbtExcluir"); }
    void Verify() { Click("sbtVerificar"); }
    void PostWithNavigator() { Get<TDBNavigator>("dbnPadrao")->UserClickButton(nbPost); }
    void Reopen() {
        CloseScreen();
        OpenScreen();
    }

    // A new row below the last one (in an empty grid, the first), with its service code typed and left.
    void AppendRow(const String& service) {
        ASSERT_TRUE(User.Focus(Grid()));
        if (Rows()->IsEmpty()) {
            User.Key(VK_INSERT);
        } else {
            User.Key(VK_END, TShiftState{ssCtrl});
            User.Key(VK_DOWN);
        }
        ASSERT_EQ(Rows()->State(), dsInsert);
        User.Type(service);
        User.Tab();
    }

    // Branch and service of each row in view: "001/00002".
    std::vector<String> KeysInView() const {
        std::vector<String> keys;
        for (const TCountRow& row : RowsInView()) keys.push_back(row.Filial + "/" + row.Servico);
        return keys;
    }

    String CurrentService() const { return Rows()->FieldByName("CDSERVFILI")->AsString(); }
    static bool CountsFileExists() { return FileExists(CountsFile()); }
    // No counts at all: no file, or an empty table.
    void RemoveStored() {
        if (Store() == csFile)
            fs::remove(CountsFile());
        else
            Exec("DELETE FROM " + FTable);
    }
};

// What the screen writes for a row typed on branch 001 on the 8th: the name from the service table, cut
// to the field's 20 characters.
TCountRow Typed(const String& servico, double clientes, double funcionarios, double doacoes) {
    static const std::map<String, String> names = {{"00002", "Manutenção preventiv"},
                                                   {"00005", "Portaria e recepção"},
                                                   {"00007", "Lavanderia"},
                                                   {"00008", "Coleta seletiva e re"}};
    return {"001",    Jan8,         servico, names.at(servico),
            clientes, funcionarios, doacoes, clientes + funcionarios + doacoes};
}

// What only a file has: its place, its damage, its failed and unconfirmed writes, its absence after a
// load. The rest of this file runs on either store.
class CountsFileTest : public FileTest {};

TEST_P(FileTest, WithoutAFileTheGridStaysEmptyAndTheFirstPostCreatesTheFile) {
    ASSERT_TRUE(EnterDate("08/01/2026"));  // no dialog: a missing file is no error
    EXPECT_TRUE(Rows()->Active());
    EXPECT_TRUE(RowsInView().empty());
    EXPECT_FALSE(CountsFileExists());

    TypeNewRow("2", "3", "4", "5");
    PostWithNavigator();
    EXPECT_EQ(Rows()->State(), dsBrowse);
    EXPECT_EQ(ReadStored(), (TRows{Typed("00002", 3, 4, 5)}));
    EXPECT_EQ(RowsInView(), (TRows{Typed("00002", 3, 4, 5)}));
}

TEST_P(FileTest, OnlyTheHeadersBranchAndDateAreInViewAndEverySaveWritesEveryRow) {
    const TRows stored = SeveralBranchesAndDates();
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    EXPECT_EQ(RowsInView(), (TRows{stored[1], stored[3]}));

    TypeNewRow("00007", "1", "1", "1");
    PostWithNavigator();
    const TRows all = Plus(stored, {Typed("00007", 1, 1, 1)});
    EXPECT_EQ(Sorted(ReadStored()), Sorted(all));
    EXPECT_EQ(Sorted(RowsInView()), Sorted(TRows{stored[1], stored[3], Typed("00007", 1, 1, 1)}));

    // The confirm button saves with the filter on, and the delete button whenever the standard screen's
    // delete returns (here the user says no): each writes every row, not only those in view.
    struct TSave {
        const char* Name;
        std::function<void()> Run;
    };
    const TSave saves[] = {
        {"confirm", [&] { Confirm(); }},
        {"delete answered no",
         [&] {
             Dialogs.ExpectConfirm(false, "Confirma exclusão?");
             Delete();
         }},
    };
    for (const TSave& save : saves) {
        SCOPED_TRACE(save.Name);
        // A file removed behind the screen is written whole again; the table, whose rows the screen
        // writes by change, keeps every row through the save.
        if (Store() == csFile) RemoveStored();
        save.Run();
        EXPECT_EQ(Sorted(ReadStored()), Sorted(all));
        EXPECT_EQ(RowsInView().size(), 3u);
    }
}

TEST_P(FileTest, AfterAPostTheCurrentRowIsTheBranchsFirstRowInView) {
    struct TCase {
        const char* Name;
        std::function<void()> NewRow;  // the keys that start the new row
        String Service;
        String Expected;  // the current row's service after the post
    };
    const TCase cases[] = {
        {"appended below the last row",
         [&] {
             User.Key(VK_END, TShiftState{ssCtrl});
             User.Key(VK_DOWN);
         },
         "00007", "00003"},
        {"inserted above the first row", [&] { User.Key(VK_INSERT); }, "00002", "00002"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteStored({CountRow("001", Jan8, "00003"), CountRow("001", Jan8, "00005")});
        ASSERT_TRUE(EnterDate("08/01/2026"));
        c.NewRow();
        ASSERT_EQ(Rows()->State(), dsInsert);
        User.Type(c.Service);
        User.Tab();
        PostWithNavigator();
        ASSERT_EQ(Rows()->State(), dsBrowse);
        EXPECT_EQ(RowsInView().size(), 3u);
        EXPECT_EQ(CurrentService(), c.Expected);
        EXPECT_EQ(Rows()->RecNo(), 1);
        EXPECT_EQ(ReadStored().size(), 3u);
    }
}

// Until a load finds rows the filter text names no branch: every row of the working set is in view,
// whatever its branch, and the search after a post makes current the first row of the host's branch of
// that moment.
TEST_P(FileTest, BeforeALoadFindsRowsEveryRowIsInViewAndThePostFindsTheHostsBranch) {
    for (bool fileWithoutRows : {false, true}) {
        SCOPED_TRACE(fileWithoutRows ? "a file without rows" : "no file");
        SetFilialContext("001", "Filial Centro");
        Reopen();
        RemoveStored();
        if (fileWithoutRows) WriteStored({});
        ASSERT_TRUE(EnterDate("08/01/2026"));
        AppendRow("2");
        PostWithNavigator();

        SetFilialContext("002", "Filial Norte");  // the host changes branch; 002 withdrew on the 8th too
        AppendRow("1");
        PostWithNavigator();
        EXPECT_EQ(KeysInView(), (std::vector<String>{"001/00002", "002/00001"}));
        EXPECT_EQ(Rows()->RecNo(), 2);

        SetFilialContext("001", "Filial Centro");
        AppendRow("5");
        PostWithNavigator();
        EXPECT_EQ(KeysInView(), (std::vector<String>{"001/00002", "002/00001", "001/00005"}));
        EXPECT_EQ(Rows()->RecNo(), 1);  // not the row just posted
        EXPECT_EQ(ReadStored().size(), 3u);
    }
}

TEST_P(FileTest, TheDeleteButtonSavesWheneverTheStandardDeleteReturns) {
    const TRows stored = SeveralBranchesAndDates();

    // A row removed: the file loses it, the branch's first row in view becomes current.
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    User.Key(VK_DOWN);
    ASSERT_EQ(CurrentService(), "00005");
    Dialogs.ExpectConfirm(true, "Confirma exclusão?");
    Delete();
    EXPECT_EQ(ReadStored(), (TRows{stored[0], stored[1], stored[2], stored[4]}));
    EXPECT_EQ(RowsInView(), (TRows{stored[1]}));
    EXPECT_EQ(CurrentService(), "00003");

    // No row in view: the standard delete asks nothing and returns; the file is written all the same.
    ASSERT_TRUE(EnterDate("12/01/2026"));
    ASSERT_TRUE(RowsInView().empty());
    if (Store() == csFile) RemoveStored();  // written whole again (the table keeps its rows: see above)
    Delete();
    EXPECT_EQ(ReadStored(), (TRows{stored[0], stored[1], stored[2], stored[4]}));
}

TEST_P(FileTest, TheConfirmButtonSavesNothingWhenTheDateIsRefusedOrNothingWasLoaded) {
    const String nothing = "Não há dados a serem inseridos";
    struct TCase {
        const char* Name;
        bool LoadFirst;  // leave the date editor with an accepted date before
        const char* Date;  // then type this into the date editor, without leaving it
        const char* Refusal;  // the date check's own message, if any
    };
    const TCase cases[] = {
        {"empty date, nothing loaded", false, "", "Data deve ser informada"},
        {"good date typed, nothing loaded", false, "08/01/2026", nullptr},
        {"empty date after a load", true, "", "Data deve ser informada"},
        {"no withdrawal date after a load", true, "02/01/2026", "Data informada não é um período válido"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reopen();
        if (c.LoadFirst) {
            ASSERT_TRUE(EnterDate("08/01/2026"));
        }
        TypeDate(c.Date);
        if (c.Refusal) Dialogs.ExpectError(c.Refusal);
        Dialogs.ExpectError(nothing);
        Confirm();
        EXPECT_EQ(Dialogs.Pending(), 0);
        EXPECT_FALSE(CountsFileExists());
    }
}

TEST_P(FileTest, VerifyDoesNothingBeforeALoadNorWhileARowIsBeingTyped) {
    const TRows one = {CountRow("001", Jan8, "00003")}, two = Plus(one, {CountRow("001", Jan8, "00005")});
    WriteStored(one);
    Verify();
    EXPECT_FALSE(Rows()->Active());

    const struct {
        const char* Name;
        TDataSetState State;
        std::function<void()> Start;
    } cases[] = {
        {"inserting", dsInsert, [&] { TypeNewRow("2"); }},
        {"editing", dsEdit,
         [&] {
             ASSERT_TRUE(User.Focus(Grid()));
             User.Key(VK_HOME);
             User.Tab();
             User.Tab();
             User.Type("3");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteStored(one);
        ASSERT_TRUE(EnterDate("08/01/2026"));
        c.Start();
        ASSERT_EQ(Rows()->State(), c.State);
        WriteStored(two);
        Verify();
        EXPECT_EQ(Rows()->State(), c.State);
        EXPECT_EQ(Rows()->Data().RecordCount(), 1);
        EXPECT_EQ(Grid()->EditorText(), "3");  // what was typed is still there
        User.Key(VK_ESCAPE);  // the text
        User.Key(VK_ESCAPE);  // the row
        ASSERT_EQ(Rows()->State(), dsBrowse);
    }
}

TEST_P(FileTest, VerifyInBrowseReloadsTheFileThroughTheSameBranchAndDate) {
    TRows stored = SeveralBranchesAndDates();
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));

    // Rows added behind the screen's back: one of the header's branch and date, one of another branch.
    const TCountRow mine = CountRow("001", Jan8, "00008"), other = CountRow("002", Jan8, "00008");
    WriteStored(Plus(stored, {mine, other}));
    Verify();
    EXPECT_EQ(RowsInView(), (TRows{stored[1], stored[3], mine}));
    EXPECT_EQ(DateEdit()->Text(), "08/01/2026");
}

TEST_P(CountsFileTest, VerifyWithoutAFileReportsTheFailedLoad) {
    WriteStored({CountRow("001", Jan8, "00003")});
    ASSERT_TRUE(EnterDate("08/01/2026"));
    RemoveStored();
    Dialogs.ExpectError("Não foi possível ler '" + CountsFile() + "': o arquivo não existe");
    Verify();
}

TEST_P(FileTest, LeavingTheSameDateTwiceLoadsTheFileTwice) {
    const TRows stored = {CountRow("001", Jan8, "00003")};
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    EXPECT_EQ(RowsInView(), stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    EXPECT_EQ(RowsInView(), stored);

    // The second exit read the file again: a row written meanwhile shows.
    const TCountRow added = CountRow("001", Jan8, "00005");
    WriteStored(Plus(stored, {added}));
    ASSERT_TRUE(EnterDate("08/01/2026"));
    EXPECT_EQ(RowsInView(), (TRows{stored[0], added}));
}

TEST_P(FileTest, ADateWithoutRowsThenADateWithRowsPutsThoseInView) {
    const TRows stored = SeveralBranchesAndDates();
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("12/01/2026"));
    EXPECT_TRUE(RowsInView().empty());
    ASSERT_TRUE(EnterDate("05/01/2026"));
    EXPECT_EQ(RowsInView(), (TRows{stored[2]}));
}

TEST_P(CountsFileTest, TheFileIsBesideTheExecutableWhateverTheCurrentFolder) {
    const fs::path elsewhere = fs::temp_directory_path() / ("efv-filetest-" + std::to_string(::getpid()));
    fs::create_directories(elsewhere);
    // A counts file in the current folder too, which the screen must neither read nor write.
    WriteStored({CountRow("001", Jan8, "00008")});
    fs::copy_file(CountsFile(), elsewhere / "EFETIVOS.cds");
    const std::vector<char> decoy = FileBytes((elsewhere / "EFETIVOS.cds").string());
    const TCountRow stored = CountRow("001", Jan8, "00003");
    WriteStored({stored});
    {
        TCurrentFolder cwd(elsewhere);
        ASSERT_TRUE(EnterDate("08/01/2026"));
        EXPECT_EQ(RowsInView(), (TRows{stored}));
        TypeNewRow("5", "1", "0", "0");
        PostWithNavigator();
        EXPECT_EQ(Sorted(ReadStored()), Sorted(TRows{stored, Typed("00005", 1, 0, 0)}));
        RemoveStored();
        Confirm();
        EXPECT_EQ(Sorted(ReadStored()), Sorted(TRows{stored, Typed("00005", 1, 0, 0)}));
        Verify();
        EXPECT_EQ(RowsInView().size(), 2u);
        EXPECT_EQ(FileBytes("EFETIVOS.cds"), decoy);
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    }
    fs::remove_all(elsewhere);
}

// ---- what keeps the stored rows safe -----------------------------------------------------------------

// A save that fails at any step before the new file is complete leaves the old file whole (nothing
// removes it first), leaves no temporary file behind, and puts the filter back on: the grid never shows
// other branches' or dates' rows after an error. The row stays posted in the working set, so the next
// save that works writes it.
TEST_P(CountsFileTest, ASaveThatFailsPartWayKeepsTheOldFileWholeAndTheFilterOn) {
    const TRows stored = {CountRow("002", Jan8, "00003"), CountRow("001", Jan8, "00003"),
                          CountRow("001", Jan5, "00002")};
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));

    // The disk full at each step of the save; at the write, once half of the old file's size is written.
    const String folder = ExtractFileDir(CountsFile());
    const String temps = TemporaryFilesOf("EFETIVOS.cds");
    const long long halfWay = static_cast<long long>(FileBytes(CountsFile()).size() / 2);
    struct TCase {
        const char* Call;
        String Typed, Code;
    };
    const TCase cases[] = {
        {"open", "2", "00002"}, {"write", "5", "00005"}, {"fsync", "7", "00007"}, {"rename", "8", "00008"}};
    TRows posted;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Call);
        {
            const TFaultArm full = [&] {
                if (String(c.Call) == "write") return TFaultArm::Writes(folder, temps, 0, halfWay, ENOSPC);
                return TFaultArm::Call(folder, c.Call, ENOSPC, temps);
            }();
            TypeNewRow(c.Typed, "1", "1", "1");
            Dialogs.ExpectErrorContaining("Não foi possível gravar '" + CountsFile() + "'");
            PostWithNavigator();
            EXPECT_GT(full.Calls(), 0);
        }
        posted.push_back(Typed(c.Code, 1, 1, 1));

        EXPECT_EQ(Rows()->State(), dsBrowse);
        EXPECT_EQ(ReadStored(), stored);
        EXPECT_TRUE(FilesStartingWith(".EFETIVOS.cds.tmp").empty());
        EXPECT_TRUE(Rows()->Filtered());
        EXPECT_EQ(Sorted(RowsInView()), Sorted(Plus({stored[1]}, posted)));
    }

    // The confirm button's own save failing: its message, and the old file whole again.
    {
        const TFaultArm failing = TFaultArm::Call(folder, "rename", EIO, temps);
        Dialogs.ExpectError("Não há dados a serem inseridos");
        Confirm();
    }
    EXPECT_EQ(ReadStored(), stored);

    Confirm();
    EXPECT_EQ(Sorted(ReadStored()), Sorted(Plus(stored, posted)));
}

// The folder's flush failing after the new file took the old one's place: the rows are in the file, so
// the user is warned that the disk did not confirm them, never told that nothing was saved; the filter
// is back on and the confirm button warns alike.
TEST_P(CountsFileTest, ASaveWrittenButUnconfirmedWarnsAndKeepsTheRowsSaved) {
    const TRows stored = {CountRow("001", Jan8, "00003")};
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    const String warning = "Os dados foram gravados em '" + CountsFile() +
        "', mas o sistema não confirmou que estão salvos no disco (erro de entrada e saída no disco): se o "
        "computador desligar agora, a última gravação pode se perder.";
    const TRows saved = Plus(stored, {Typed("00005", 1, 1, 1)});
    {
        const String folder = ExtractFileDir(CountsFile());
        const TFaultArm folderFlush = TFaultArm::Call(folder, "fsync", EIO, fs::path(folder).filename());

        TypeNewRow("5", "1", "1", "1");
        Dialogs.ExpectMessage(warning);
        PostWithNavigator();
        EXPECT_EQ(Rows()->State(), dsBrowse);
        EXPECT_TRUE(Rows()->Filtered());
        EXPECT_EQ(Sorted(ReadStored()), Sorted(saved));
        EXPECT_EQ(Sorted(RowsInView()), Sorted(saved));

        Dialogs.ExpectMessage(warning);
        Confirm();
        EXPECT_EQ(folderFlush.Calls(), 2);  // the post's save and the confirm button's
    }
    EXPECT_EQ(Sorted(ReadStored()), Sorted(saved));
    EXPECT_TRUE(FilesStartingWith(".EFETIVOS.cds.tmp").empty());
}

// A file that cannot be read is refused at the load with a message that names it, and it is never
// overwritten: the next save keeps it aside under a name that says so and tells the user where.
TEST_P(CountsFileTest, ADamagedFileIsRefusedAndKeptAsideBeforeTheNextSave) {
    WriteStored(SeveralBranchesAndDates());
    const std::vector<char> good = FileBytes(CountsFile());
    struct TCase {
        const char* Name;
        std::vector<char> Bytes;
        const char* Fault;  // what the refusal says is wrong
        const char* Button;  // the save that follows
    };
    const TCase cases[] = {
        {"garbage", std::vector<char>(300, 'x'), "não é um arquivo de dados deste programa", "sbtConfirmar"},
        {"truncated copy", std::vector<char>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         "está danificado", "sbtExcluir"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reopen();
        for (const String& name : FilesStartingWith("EFETIVOS.cds."))
            fs::remove(ExtractFileDir(ParamStr(0)) + "/" + name);
        WriteBytes(CountsFile(), c.Bytes);

        Dialogs.ExpectErrorContaining("O arquivo '" + CountsFile() + "' " + c.Fault);
        EXPECT_FALSE(EnterDate("08/01/2026"));
        EXPECT_EQ(TUserDriver::Focused(), DateEdit());
        EXPECT_TRUE(Rows()->Active());
        EXPECT_TRUE(RowsInView().empty());
        EXPECT_EQ(FileBytes(CountsFile()), c.Bytes);  // the refusal changed nothing on disk

        Dialogs.ExpectMessage();
        Click(c.Button);
        const std::vector<String> aside = FilesStartingWith("EFETIVOS.cds.ilegivel-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(FileBytes(ExtractFileDir(ParamStr(0)) + "/" + aside[0]), c.Bytes);
        ASSERT_NE(Dialogs.Last(), nullptr);
        EXPECT_TRUE(Contains(Dialogs.Last()->Text, aside[0])) << Dialogs.Last()->Text;
        EXPECT_TRUE(ReadStored().empty());  // the working set's rows: none

        // The file is readable again, and a later save keeps nothing more aside.
        ASSERT_TRUE(EnterDate("08/01/2026"));
        Confirm();
        EXPECT_EQ(FilesStartingWith("EFETIVOS.cds.ilegivel-").size(), 1u);
    }
}

// A row being typed when the date editor is left for another date: the load would take its place, so the
// user is asked, as on closing. Sim posts it for the date it was typed for; Não gives it up; Cancelar
// keeps it, and the header goes back to the date of the rows in view. No half row stays in the grid.
TEST_P(FileTest, ARowBeingTypedWhenTheDateEditorLoadsIsAskedAbout) {
    const TRows stored = SeveralBranchesAndDates();
    const TCountRow typed = Typed("00007", 4, 2, 3);
    const struct {
        const char* Name;
        const char* Date;
        TQuestionAnswer Answer;
        TRows File;
        TRows InView;
    } cases[] = {
        {"no", "05/01/2026", qaNo, stored, {stored[2]}},
        {"yes", "05/01/2026", qaYes, Plus(stored, {typed}), {stored[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteStored(stored);
        ASSERT_TRUE(EnterDate("08/01/2026"));
        TypeNewRow("7", "4");
        Dialogs.ExpectQuestion(c.Answer, "Gravar as alterações pendentes?");
        ASSERT_TRUE(EnterDate(c.Date));
        Dialogs.VerifyAllConsumed();
        EXPECT_EQ(Rows()->State(), dsBrowse);
        EXPECT_EQ(DateEdit()->Text(), c.Date);
        EXPECT_EQ(Sorted(ReadStored()), Sorted(c.File));
        EXPECT_EQ(RowsInView(), c.InView);
    }
}

// Left with the date of the rows in view, the date editor asks nothing and the row stays as typed.
TEST_P(FileTest, TheSameDateAgainKeepsTheRowBeingTyped) {
    const TRows stored = SeveralBranchesAndDates();
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    TypeNewRow("7", "4");
    ASSERT_TRUE(EnterDate("08/01/2026"));
    EXPECT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(ReadStored(), stored);
    PostWithNavigator();
    EXPECT_EQ(Sorted(ReadStored()), Sorted(Plus(stored, {Typed("00007", 4, 2, 3)})));
}

TEST_P(FileTest, CancelKeepsTheRowBeingTypedAndTheDateOfItsRows) {
    const TRows stored = SeveralBranchesAndDates();
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    TypeNewRow("7", "4");
    Dialogs.ExpectQuestion(qaCancel, "Gravar as alterações pendentes?");
    EXPECT_FALSE(EnterDate("05/01/2026"));
    Dialogs.VerifyAllConsumed();
    EXPECT_EQ(TUserDriver::Focused(), DateEdit());
    EXPECT_EQ(DateEdit()->Text(), "08/01/2026");
    EXPECT_EQ(Weekday()->Text(), Consiste::NomeSemana(Jan8));
    EXPECT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(Rows()->FieldByName("QTDOAEFET")->AsString(), "3");
    EXPECT_EQ(ReadStored(), stored);

    // The row is still the user's to finish: back in the grid, posted by the navigator, for the 8th.
    ASSERT_TRUE(LeaveForGrid());
    EXPECT_EQ(Rows()->State(), dsInsert);
    PostWithNavigator();
    EXPECT_EQ(Sorted(ReadStored()), Sorted(Plus(stored, {Typed("00007", 4, 2, 3)})));
}

TEST_P(FileTest, ARowRefusedAtThePostAfterYesStaysPendingUnderItsOwnDate) {
    const TRows stored = SeveralBranchesAndDates();
    WriteStored(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    TypeNewRow("", "4");  // no service: the post refuses it
    Dialogs.ExpectQuestion(qaYes, "Gravar as alterações pendentes?");
    Dialogs.ExpectError("Serviço deve ser informado.");
    TypeDate("05/01/2026");
    LeaveForGrid();  // the refusal itself takes the focus to the row's service cell
    Dialogs.VerifyAllConsumed();
    EXPECT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(TUserDriver::Focused(), Grid());
    ASSERT_NE(Grid()->SelectedField(), nullptr);
    EXPECT_EQ(Grid()->SelectedField()->FieldName(), "CDSERVFILI");
    EXPECT_EQ(DateEdit()->Text(), "08/01/2026");
    EXPECT_EQ(Grid()->RowCount(), 3) << "the 8th's two rows and the row pending among them";
    EXPECT_EQ(ReadStored(), stored);
    User.Key(VK_ESCAPE);
    User.Key(VK_ESCAPE);
    EXPECT_EQ(Rows()->State(), dsBrowse);
}

// A counts file written by a version whose row has a field more (OBSERVACAO) and one written by a
// version without QTDOAEFET: the screen loads both, the grid shows its own columns only, and the save
// after a post writes the field it does not know back as it was, the new row without it.
TEST_P(CountsFileTest, FilesOfOtherVersionsLoadAndTheFieldsThisOneDoesNotKnowAreWrittenBack) {
    TComponent owner(nullptr);
    auto* later = new TClientDataSet(&owner);
    auto field = [&](TField* f, const char* name, int size = 0) {
        f->SetFieldName(name);
        if (size) f->SetSize(size);
        f->SetDataSet(later);
        return f;
    };
    field(new TStringField(&owner), "CDFILIAL", 20);
    field(new TDateTimeField(&owner), "DTEFETPLAN");
    field(new TStringField(&owner), "CDSERVFILI", 20);
    field(new TStringField(&owner), "NMSERVICO", 20);
    field(new TStringField(&owner), "OBSERVACAO", 30);
    for (const char* name : {"QTCLIEEFET", "QTFUNEFET", "QTDOAEFET", "QTTOTEFET"}) field(new TFloatField(&owner), name);
    later->CreateDataSet();
    later->AppendRecordValues({Variant(String("001")), Variant(Jan8), Variant(String("00003")),
                               Variant(String("Servico 00003")), Variant(String("da versão nova")), Variant(1.0),
                               Variant(1.0), Variant(1.0), Variant(3.0)});
    later->SaveToFile(CountsFile());

    ASSERT_TRUE(EnterDate("08/01/2026"));
    EXPECT_EQ(KeysInView(), (std::vector<String>{"001/00003"}));
    ASSERT_GT(Grid()->Columns()->Count(), 0);
    for (int i = 0; i < Grid()->Columns()->Count(); ++i)
        EXPECT_NE(Grid()->Columns()->Items(i)->FieldName(), "OBSERVACAO");
    TypeNewRow("00007", "1", "1", "1");
    PostWithNavigator();
    EXPECT_EQ(Sorted(ReadCountsFile()),
              Sorted(TRows{CountRow("001", Jan8, "00003", 1, 1, 1), Typed("00007", 1, 1, 1)}));
    later->Close();
    later->LoadFromFile(CountsFile());
    ASSERT_TRUE(later->Locate("CDSERVFILI", Variant(String("00003")), {}));
    EXPECT_EQ(later->FieldByName("OBSERVACAO")->AsString(), "da versão nova");
    ASSERT_TRUE(later->Locate("CDSERVFILI", Variant(String("00007")), {}));
    EXPECT_TRUE(later->FieldByName("OBSERVACAO")->IsNull());

    // The earlier version's file, without QTDOAEFET: the count loads empty.
    later->Close();
    delete later->FieldByName("OBSERVACAO");
    delete later->FieldByName("QTDOAEFET");
    later->CreateDataSet();
    later->AppendRecordValues({Variant(String("001")), Variant(Jan8), Variant(String("00005")),
                               Variant(String("Servico 00005")), Variant(2.0), Variant(2.0), Variant(4.0)});
    later->SaveToFile(CountsFile());
    ASSERT_TRUE(EnterDate("05/01/2026"));
    ASSERT_TRUE(EnterDate("08/01/2026"));
    ASSERT_EQ(KeysInView(), (std::vector<String>{"001/00005"}));
    EXPECT_TRUE(Rows()->FieldByName("QTDOAEFET")->IsNull());
    EXPECT_EQ(Rows()->FieldByName("QTTOTEFET")->AsFloat(), 4);
}

EFV_ON_BOTH_ENGINES_AND_STORES(FileTest);
EFV_ON_BOTH_ENGINES(CountsFileTest);

// Branches that the demo database does not have, given withdrawals of their own. Only on SQLite, whose
// database belongs to the test alone.
class FileTestOwnBranches : public FileTest {
protected:
    // The branch withdrew the service on the 8th.
    void AddBranch(const String& code, const String& service = "00002") {
        String quoted;
        for (char ch : code) quoted += ch == '\'' ? String("''") : String(1, ch);
        Exec("INSERT INTO SERVICO (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES ('" + quoted + "', '" + service +
             "', 'Lavanderia')");
        Exec("INSERT INTO RETIRADA (CDFILIAL, CDSERVFILI, DTRETIRADA) VALUES ('" + quoted + "', '" + service +
             "', '2026-01-08T00:00:00.000')");
    }
};

// The branch code enters the filter as a quoted literal: a code holding quotes admits exactly its own
// rows of the date, and no text in it can widen or break the filter.
TEST_P(FileTestOwnBranches, ABranchCodeWithQuotesAdmitsExactlyItsOwnRows) {
    for (const String code : {"0'1", "1' OR CDFILIAL<>'", "''"}) {
        SCOPED_TRACE(code);
        AddBranch(code);
        SetFilialContext(code, "Filial com aspas");
        Reopen();
        const TRows stored = {CountRow("001", Jan8, "00003"), CountRow(code, Jan8, "00002"),
                              CountRow(code, Jan5, "00002"), CountRow("", Jan8, "00005")};
        WriteStored(stored);
        ASSERT_TRUE(EnterDate("08/01/2026"));
        EXPECT_EQ(RowsInView(), (TRows{stored[1]}));
    }
}

// The filter compares the branch code letter for letter, case included.
TEST_P(FileTestOwnBranches, TheFilterComparesTheBranchCodeWithCase) {
    const TRows stored = {CountRow("A1", Jan8, "00003"), CountRow("a1", Jan8, "00005"), CountRow("a1", Jan8, "00007")};
    AddBranch("a1");
    AddBranch("A1");
    const struct {
        const char* Branch;
        TRows InView;
    } cases[] = {{"a1", {stored[1], stored[2]}}, {"A1", {stored[0]}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Branch);
        SetFilialContext(c.Branch, "Filial");
        Reopen();
        WriteStored(stored);
        ASSERT_TRUE(EnterDate("08/01/2026"));
        EXPECT_EQ(RowsInView(), c.InView);
    }
}

// The search after a post ignores case. Before a load finds rows every row is in view, so rows of
// several branches are: the host, now on "A1", finds the "a1" row, which is not the first.
TEST_P(FileTestOwnBranches, TheSearchAfterAPostIgnoresCase) {
    AddBranch("a1", "00003");
    ASSERT_TRUE(EnterDate("08/01/2026"));
    AppendRow("2");
    PostWithNavigator();
    SetFilialContext("a1", "Filial a");
    AppendRow("3");
    PostWithNavigator();
    ASSERT_EQ(KeysInView(), (std::vector<String>{"001/00002", "a1/00003"}));

    SetFilialContext("A1", "Filial A");
    Dialogs.ExpectConfirm(false, "Confirma exclusão?");
    Delete();  // nothing removed; the file is saved and the search runs
    EXPECT_EQ(CurrentService(), "00003");
    EXPECT_EQ(Rows()->RecNo(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, FileTestOwnBranches, ::testing::Values(TTestEngine::Sqlite),
                         [](const auto& info) { return String(TestEngineName(info.param)); });

}  // namespace
