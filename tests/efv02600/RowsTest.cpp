// The service rows, typed as a user types them: a new row from its first key to the counts file, the
// service search, the check of the service code (the branch's withdrawals on the date, and for a new
// row the rows already recorded for that date), the fill of branch, date, code and name, the total, the
// characters the grid refuses and the service column's lookup button.
//
// The demo database: branch 001 withdrew on 08/01/2026 the services 00002, 00003, 00005, 00007 and
// 00008; on 05/01/2026 among others 00005; 00006 not on 08/01. Service names are cut to the row's 20
// characters ("Manutenção preventiva de equipamentos" is "Manutenção preventiv" in a row).
#include "tests/efv02600/ScreenFixture.h"

#include "host/sup/ADOIBQuery.h"
#include "vcl/controls/Buttons.h"
#include "host/sup/Consiste.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "host/sup/DateEditPlus.h"
#include "host/sup/Filial.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

const char* const SServiceNotFound = "Serviço não cadastrado";
const char* const SServiceTaken = "Serviço ja cadastrado";
const char* const SServiceRequired = "Serviço deve ser informado.";

class RowsTest : public TScreenTest {
protected:
    TField* Field(const char* name) const { return Rows()->FieldByName(name); }
    int Col(const char* field) const { return Consiste::IndiceCol(Grid(), field); }
    int ServiceCol() const { return Col("CDSERVFILI"); }
    String SelectedField() const {
        TField* f = Grid()->SelectedField();
        return f ? f->FieldName() : String("(nenhum)");
    }
    TSpeedButton* Confirm() const { return Get<TSpeedButton>("sbtConfirmar"); }
    TDBText* NameText() const { return Get<TDBText>("dbtNome"); }
    TADOIBQuery* ServiceQuery() const { return Get<TADOIBQuery>("qryServ"); }
    TClientDataSet* Snapshot() const { return Get<TClientDataSet>("cdsAux"); }
    static TDateTime Jan8() { return Day(2026, 1, 8); }

    // The date accepted, then Insert in the grid: a new row, in the service column.
    void StartNewRow(const String& date = "08/01/2026") {
        ASSERT_TRUE(EnterDate(date));
        User.Key(VK_INSERT);
        ASSERT_EQ(Rows()->State(), dsInsert);
        ASSERT_EQ(SelectedField(), "CDSERVFILI");
    }

    // A click on a cell of the grid.
    void ClickCell(int row, const char* field) { Grid()->UserSelectCell(row, Col(field)); }

    // Counts the runs of the service query from here on.
    int* CountServiceQueryRuns() {
        auto counter = std::make_shared<int>(0);
        ServiceQuery()->AfterOpen = [counter](TDataSet*) { ++*counter; };
        FCounter = counter;
        return counter.get();
    }

    // The service column left with a refused code: the message was shown (checked by Dialogs), and the
    // row stands as it was, the selection and the focus in the service column.
    void ExpectRefusedInServiceColumn(const String& typed) {
        EXPECT_EQ(SelectedField(), "CDSERVFILI");
        EXPECT_EQ(TUserDriver::Focused(), Grid());
        EXPECT_EQ(Field("CDSERVFILI")->AsString(), typed);
        EXPECT_EQ(Field("NMSERVICO")->AsString(), "");
        EXPECT_EQ(Field("CDFILIAL")->AsString(), "");
        EXPECT_TRUE(Field("QTTOTEFET")->IsNull());  // the total is not recomputed
    }

    // Empties the grid's editor with Backspace, as the user would.
    void EraseEditor() {
        for (size_t n = Grid()->EditorText().size(); n > 0; --n) User.Char(U'\b');
    }

private:
    std::shared_ptr<int> FCounter;
};

bool Holds(const std::vector<TCountRow>& rows, const TCountRow& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// ---- a new row from its first key to the file ---------------------------------------------------------

TEST_P(RowsTest, ANewRowFromItsFirstKeyToTheFile) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    ASSERT_EQ(TUserDriver::Focused(), Grid());
    ASSERT_TRUE(Rows()->Active());
    EXPECT_EQ(Grid()->RowCount(), 0);

    User.Key(VK_INSERT);
    ASSERT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(TUserDriver::Focused(), Grid());
    EXPECT_EQ(SelectedField(), "CDSERVFILI");
    EXPECT_TRUE(Grid()->EditorMode());
    EXPECT_EQ(Grid()->Columns()->Items(ServiceCol())->ButtonStyle(), cbsEllipsis);
    EXPECT_TRUE(Grid()->ShowsEditButton(ServiceCol()));

    User.Type("2");
    EXPECT_EQ(Grid()->EditorText(), "2");
    User.Tab();
    EXPECT_EQ(SelectedField(), "NMSERVICO");
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "00002");
    EXPECT_EQ(Field("NMSERVICO")->AsString(), "Manutenção preventiv");
    EXPECT_EQ(Field("CDFILIAL")->AsString(), "001");
    EXPECT_EQ(Field("DTEFETPLAN")->AsDateTime(), Jan8());
    EXPECT_EQ(NameText()->Caption(), "Manutenção preventiv");  // the navigator's text, at once
    EXPECT_EQ(Grid()->CellText(0, Col("NMSERVICO")), "Manutenção preventiv");
    EXPECT_FALSE(Field("QTTOTEFET")->IsNull());  // leaving any column writes the total

    User.Tab();
    ASSERT_EQ(SelectedField(), "QTCLIEEFET");
    User.Type("1,5");
    User.Tab();
    User.Type("2");
    User.Tab();
    User.Type("3");
    EXPECT_EQ(SelectedField(), "QTDOAEFET");
    User.Key(VK_DOWN);  // leaves the row: the post

    const TCountRow posted{"001", Jan8(), "00002", "Manutenção preventiv", 1.5, 2, 3, 6.5};
    EXPECT_EQ(ReadCountsFile(), std::vector<TCountRow>{posted});
    EXPECT_EQ(Grid()->CellText(0, Col("QTTOTEFET")), "6,5");
    EXPECT_EQ(Grid()->CellText(0, Col("CDSERVFILI")), "00002");
    // Down on the last row goes on to a new row, which starts in the service column with the button.
    EXPECT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(Grid()->RowCount(), 2);
    EXPECT_EQ(SelectedField(), "CDSERVFILI");
    EXPECT_TRUE(Grid()->ShowsEditButton(ServiceCol()));
    EXPECT_EQ(Snapshot()->RecordCount(), 1);  // the snapshot of the second row holds the first
}

TEST_P(RowsTest, TheLookupButtonShowsOnlyWhileARowIsInserted) {
    WriteCountsFile({{"001", Jan8(), "00003", "Recolhimento de resí", 1, 1, 1, 3}});
    ASSERT_TRUE(EnterDate("08/01/2026"));
    ASSERT_EQ(Grid()->RowCount(), 1);
    EXPECT_EQ(Grid()->Columns()->Items(ServiceCol())->ButtonStyle(), cbsNone);  // browse
    EXPECT_FALSE(Grid()->ShowsEditButton(ServiceCol()));

    User.Key(VK_INSERT);
    EXPECT_EQ(Grid()->Columns()->Items(ServiceCol())->ButtonStyle(), cbsEllipsis);
    User.Type("5");
    User.Click(Confirm());
    ASSERT_EQ(Rows()->State(), dsBrowse);
    EXPECT_EQ(Grid()->Columns()->Items(ServiceCol())->ButtonStyle(), cbsNone);
    EXPECT_FALSE(Grid()->ShowsEditButton(ServiceCol()));

    // An existing row being edited has none.
    ClickCell(0, "QTCLIEEFET");
    User.Type("7");
    ASSERT_EQ(Rows()->State(), dsEdit);
    ClickCell(0, "CDSERVFILI");
    EXPECT_EQ(Grid()->Columns()->Items(ServiceCol())->ButtonStyle(), cbsNone);
    EXPECT_FALSE(Grid()->ShowsEditButton(ServiceCol()));
}

// ---- the service code ----------------------------------------------------------------------------------

struct TTypedCode {
    const char* Typed;
    const char* Stored;  // nullptr: refused with "Serviço não cadastrado"
    const char* Name;
};

TEST_P(RowsTest, ATypedCodeIsComparedAndStoredInItsAdjustedForm) {
    const TTypedCode cases[] = {
        {"2", "00002", "Manutenção preventiv"},
        {"05", "00005", "Portaria e recepção"},
        {" 7", "00007", "Lavanderia"},  // blanks do not count
        {"00008", "00008", "Coleta seletiva e re"},
        {"000003", nullptr, nullptr},  // longer than 5: kept as it is, so no service
        {"6", nullptr, nullptr},  // a service of the branch, not withdrawn on the date
        {"9", nullptr, nullptr},  // no service at all
    };
    ASSERT_TRUE(EnterDate("08/01/2026"));
    for (const TTypedCode& c : cases) {
        SCOPED_TRACE(String("digitado '") + c.Typed + "'");
        User.Key(VK_INSERT);
        ASSERT_EQ(Rows()->State(), dsInsert);
        User.Type(c.Typed);
        if (!c.Stored) Dialogs.ExpectError(SServiceNotFound);
        User.Tab();
        if (c.Stored) {
            EXPECT_EQ(SelectedField(), "NMSERVICO");
            EXPECT_EQ(Field("CDSERVFILI")->AsString(), c.Stored);
            EXPECT_EQ(Field("NMSERVICO")->AsString(), c.Name);
            EXPECT_EQ(Field("CDFILIAL")->AsString(), "001");
        } else {
            ExpectRefusedInServiceColumn(c.Typed);
        }
        Dialogs.VerifyAllConsumed();
        Rows()->Cancel();  // the next case on a new row
    }
}

// A service whose code holds letters: the comparison keeps the letter case. Only on SQLite, whose
// database belongs to this test alone.
class RowsWithLetterCodes : public RowsTest {
protected:
    void BeforeOpen() override {
        Exec(
            "INSERT INTO SERVICO (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES "
            "('001', 'AB001', 'Serviço com letras')");
        Exec(
            "INSERT INTO RETIRADA (CDFILIAL, CDSERVFILI, DTRETIRADA) VALUES ('001', 'AB001', "
            "'2026-01-08T00:00:00.000')");
    }
};

TEST_P(RowsWithLetterCodes, ACodeThatDiffersOnlyInCaseIsRefused) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    for (const char* typed : {"ab001", "Ab001", "aB001"}) {
        SCOPED_TRACE(typed);
        User.Key(VK_INSERT);
        User.Type(typed);
        Dialogs.ExpectError(SServiceNotFound);
        User.Tab();
        ExpectRefusedInServiceColumn(typed);
        Dialogs.VerifyAllConsumed();
        Rows()->Cancel();
    }
    User.Key(VK_INSERT);
    User.Type("AB001");
    User.Tab();
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "AB001");
    EXPECT_EQ(Field("NMSERVICO")->AsString(), "Serviço com letras");
}

TEST_P(RowsTest, ADuplicateHiddenByTheFilterIsRefusedAndAnotherDatesIsNot) {
    // In the file: another branch's row for 00003 on the date, and this branch's 00005 on another date.
    const std::vector<TCountRow> stored = {
        {"002", Jan8(), "00003", "Manutenção elétrica ", 1, 1, 1, 3},
        {"001", Day(2026, 1, 5), "00005", "Portaria e recepção", 2, 2, 2, 6},
    };
    WriteCountsFile(stored);
    StartNewRow();
    EXPECT_EQ(Grid()->RowCount(), 1);  // only the new row: both stored rows are hidden by the filter
    EXPECT_EQ(Snapshot()->RecordCount(), 2);

    User.Type("3");
    Dialogs.ExpectError(SServiceTaken);
    User.Tab();
    ExpectRefusedInServiceColumn("3");
    Dialogs.VerifyAllConsumed();

    // The same again at the post.
    Dialogs.ExpectError(SServiceTaken);
    User.Click(Confirm());
    EXPECT_EQ(Rows()->State(), dsInsert);
    ExpectRefusedInServiceColumn("3");
    Dialogs.VerifyAllConsumed();

    EraseEditor();
    User.Type("5");
    User.Tab();
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "00005");
    User.Click(Confirm());
    ASSERT_EQ(Rows()->State(), dsBrowse);

    const std::vector<TCountRow> file = ReadCountsFile();
    EXPECT_EQ(file.size(), 3u);
    EXPECT_TRUE(Holds(file, stored[0]));
    EXPECT_TRUE(Holds(file, stored[1]));
    EXPECT_TRUE(Holds(file, {"001", Jan8(), "00005", "Portaria e recepção", 0, 0, 0, 0}));
}

TEST_P(RowsTest, ANewRowIsCheckedAndFilledAtTheColumnExitAndAgainAtThePost) {
    WriteCountsFile({{"001", Jan8(), "00002", "Manutenção preventiv", 1, 1, 1, 3}});
    StartNewRow();
    ASSERT_EQ(Snapshot()->RecordCount(), 1);
    int* runs = CountServiceQueryRuns();

    User.Type("3");
    User.Tab();
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(Field("CDFILIAL")->AsString(), "001");
    EXPECT_EQ(Field("NMSERVICO")->AsString(), "Recolhimento de resí");

    // The host changes branch before the post: the post checks and fills with the branch of its moment
    // (002 withdrew 00003 on the date too, under another name).
    SetFilialContext("002", "Filial Norte");
    User.Click(Confirm());
    ASSERT_EQ(Rows()->State(), dsBrowse);
    EXPECT_EQ(*runs, 2);
    EXPECT_EQ(Snapshot()->RecordCount(), 1);  // no snapshot but the insert's
    EXPECT_TRUE(Holds(ReadCountsFile(), {"002", Jan8(), "00003", "Manutenção elétrica ", 0, 0, 0, 0}));
}

// The service of a saved row is its key: it is not typed over. A key there is refused with what to do
// instead, and nothing reaches the row, by keys, by Backspace, Delete or a paste; the counts of the row
// stay editable, and a new row takes its service as before.
TEST_P(RowsTest, ASavedRowsServiceIsNotTypedOver) {
    const std::vector<TCountRow> stored = {{"001", Jan8(), "00002", "Manutenção preventiv", 1, 2, 3, 6},
                                           {"001", Jan8(), "00005", "Portaria e recepção", 1, 1, 1, 3}};
    WriteCountsFile(stored);
    ASSERT_TRUE(EnterDate("08/01/2026"));
    ASSERT_EQ(Grid()->RowCount(), 2);
    ASSERT_EQ(SelectedField(), "CDSERVFILI");
    const String refusal = "O serviço de um efetivo gravado não pode ser alterado.";
    for (const char* typed : {"7", "\b"}) {
        SCOPED_TRACE(typed[0] == '\b' ? "Backspace" : typed);
        Dialogs.ExpectErrorContaining(refusal);
        User.Char(static_cast<Char>(typed[0]));
        Dialogs.VerifyAllConsumed();
        EXPECT_EQ(Rows()->State(), dsBrowse);
        EXPECT_EQ(Field("CDSERVFILI")->AsString(), "00002");
    }
    User.Key(VK_DELETE);
    User.Key(VK_F2);
    Grid()->UserPaste("7");
    EXPECT_EQ(Rows()->State(), dsBrowse);
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "00002");

    // The counts of a saved row are edited as ever, and the service column stays closed meanwhile.
    ClickCell(0, "QTCLIEEFET");
    User.Type("9");
    ASSERT_EQ(Rows()->State(), dsEdit);
    ClickCell(0, "CDSERVFILI");
    Dialogs.ExpectErrorContaining(refusal);
    User.Type("5");
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "00002");
    User.Click(Confirm());
    ASSERT_EQ(Rows()->State(), dsBrowse);
    std::vector<TCountRow> expected = stored;
    expected[0].Clientes = 9;
    expected[0].Total = 14;
    EXPECT_EQ(ReadCountsFile(), expected);

    // A new row takes its service.
    User.Key(VK_INSERT);
    User.Type("3");
    EXPECT_EQ(Grid()->EditorText(), "3");
    Rows()->Cancel();
    Dialogs.VerifyAllConsumed();
}

// A row saved by an earlier version with its code as typed ("3") is put right at its next edit: the code
// adjusted, checked, tested for a duplicate (its own saved version excepted) and its name refilled.
TEST_P(RowsTest, AnOldRowsCodeIsAdjustedAndCheckedAtItsNextEdit) {
    const struct {
        const char* Saved;
        const char* Refusal;  // nullptr: put right
    } cases[] = {{"3", nullptr}, {"5", SServiceTaken}, {"6", SServiceNotFound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Saved);
        const std::vector<TCountRow> stored = {{"001", Jan8(), c.Saved, "Nome antigo", 1, 2, 3, 6},
                                               {"001", Jan8(), "00005", "Portaria e recepção", 1, 1, 1, 3}};
        WriteCountsFile(stored);
        ASSERT_TRUE(EnterDate("08/01/2026"));
        ClickCell(0, "QTCLIEEFET");
        User.Type("4");
        ASSERT_EQ(Rows()->State(), dsEdit);
        if (c.Refusal) Dialogs.ExpectError(c.Refusal);
        User.Click(Confirm());
        Dialogs.VerifyAllConsumed();
        if (c.Refusal) {
            EXPECT_EQ(Rows()->State(), dsEdit);
            EXPECT_EQ(ReadCountsFile(), stored);
            Rows()->Cancel();
            continue;
        }
        ASSERT_EQ(Rows()->State(), dsBrowse);
        EXPECT_EQ(ReadCountsFile()[0], (TCountRow{"001", Jan8(), "00003", "Recolhimento de resí", 4, 2, 3, 9}));
    }
}

// ---- the service search ---------------------------------------------------------------------------------

TEST_P(RowsTest, ASearchEndedWithoutAPickLeavesTheRowUnchanged) {
    StartNewRow();
    User.Type("5");
    Dialogs.ExpectPickCancel("Serviço");
    User.Key(VK_F9);
    ASSERT_NE(Dialogs.Last(), nullptr);
    const TPickList& list = Dialogs.Last()->List;
    EXPECT_EQ(list.Rows.size(), 5u);  // the services of the branch withdrawn on the date
    EXPECT_EQ(list.Columns, (std::vector<String>{"Código", "Serviço"}));

    EXPECT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(SelectedField(), "CDSERVFILI");
    EXPECT_EQ(Grid()->EditorText(), "5");
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "");
    EXPECT_EQ(Field("NMSERVICO")->AsString(), "");
    User.Tab();
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "00005");
}

TEST_P(RowsTest, APickCopiesCodeAndNameAsTheQueryReturnsThem) {
    StartNewRow();
    Dialogs.ExpectPick(0, "Serviço");
    User.Key(VK_F9);
    const String code = ServiceQuery()->FieldByName("CDSERVFILI")->AsString();
    const String name = ServiceQuery()->FieldByName("NMSERVICO")->AsString();
    ASSERT_NE(Dialogs.Last(), nullptr);
    EXPECT_EQ(Dialogs.Last()->List.Rows[0][0], code);

    EXPECT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), code);
    EXPECT_TRUE(name.rfind(Field("NMSERVICO")->AsString(), 0) == 0) << name;  // its first 20 characters
    EXPECT_FALSE(Field("NMSERVICO")->AsString().empty());
    // Grid, editor and navigator text show the pick at once.
    EXPECT_EQ(Grid()->EditorText(), code);
    EXPECT_EQ(Grid()->CellText(0, Col("NMSERVICO")), Field("NMSERVICO")->AsString());
    EXPECT_EQ(NameText()->Caption(), Field("NMSERVICO")->AsString());
    EXPECT_EQ(Field("CDFILIAL")->AsString(), "");  // filled when the column is left

    User.Tab();
    EXPECT_EQ(Field("CDFILIAL")->AsString(), "001");
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), code);
}

// A service code stored in the database in another form than width 5 is copied as it stands, and the
// check of the column then looks for its adjusted form. Only on SQLite, whose database belongs to this
// test alone.
class RowsWithAShortCode : public RowsTest {
protected:
    void BeforeOpen() override {
        Exec("INSERT INTO SERVICO (CDFILIAL, CDSERVFILI, NMSERVICO) VALUES ('001', '7', 'Código curto')");
        Exec(
            "INSERT INTO RETIRADA (CDFILIAL, CDSERVFILI, DTRETIRADA) VALUES ('001', '7', "
            "'2026-01-10T00:00:00.000')");
    }
};

TEST_P(RowsWithAShortCode, APickIsNotAdjusted) {
    StartNewRow("10/01/2026");
    Dialogs.ExpectPick(0, "Serviço");
    User.Key(VK_F9);
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "7");
    EXPECT_EQ(Field("NMSERVICO")->AsString(), "Código curto");
    // Leaving the column compares the adjusted code, "00007", which the database does not hold.
    Dialogs.ExpectError(SServiceNotFound);
    User.Tab();
    EXPECT_EQ(SelectedField(), "CDSERVFILI");
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "7");
}

struct TSearchKey {
    const char* Name;
    TShiftState Shift;
};

TEST_P(RowsTest, F9WithOrWithoutShiftOrCtrlOpensTheSearch) {
    const TSearchKey keys[] = {
        {"F9", {}}, {"Shift+F9", {ssShift}}, {"Ctrl+F9", {ssCtrl}}, {"Shift+Ctrl+F9", {ssShift, ssCtrl}}};
    StartNewRow();
    for (const TSearchKey& k : keys) {
        SCOPED_TRACE(k.Name);
        Dialogs.ExpectPickCancel("Serviço");
        User.Key(VK_F9, k.Shift);
        Dialogs.VerifyAllConsumed();
    }
    EXPECT_EQ(Rows()->State(), dsInsert);
}

TEST_P(RowsTest, F9ElsewhereDoesNothing) {
    WriteCountsFile({{"001", Jan8(), "00002", "Manutenção preventiv", 1, 2, 3, 6}});
    ASSERT_TRUE(EnterDate("08/01/2026"));
    int* runs = CountServiceQueryRuns();

    // Browse state, in the service column.
    ASSERT_EQ(SelectedField(), "CDSERVFILI");
    User.Key(VK_F9);
    // Edit state, in the service column.
    ClickCell(0, "QTCLIEEFET");
    User.Type("3");
    ASSERT_EQ(Rows()->State(), dsEdit);
    ClickCell(0, "CDSERVFILI");
    User.Key(VK_F9);
    User.Key(VK_F9, {ssShift});
    EXPECT_EQ(Field("CDSERVFILI")->AsString(), "00002");
    Rows()->Cancel();
    // Insert state, in the other columns (each left with nothing typed: no check, no dialog).
    User.Key(VK_INSERT);
    ASSERT_EQ(Rows()->State(), dsInsert);
    const int before = *runs;
    for (const char* field : {"NMSERVICO", "QTCLIEEFET", "QTFUNEFET", "QTDOAEFET", "QTTOTEFET"}) {
        SCOPED_TRACE(field);
        ClickCell(Grid()->Row(), field);
        ASSERT_EQ(SelectedField(), field);
        User.Key(VK_F9);
        User.Key(VK_F9, {ssCtrl});
    }
    EXPECT_EQ(*runs, before);
    EXPECT_EQ(*runs, 0);
    EXPECT_TRUE(Dialogs.Shown().empty());
}

// ---- characters, counts and the total -------------------------------------------------------------------

struct TTypedCell {
    const char* Field;
    const char* Typed;
    const char* Editor;  // what the cell's editor holds afterwards
};

TEST_P(RowsTest, PlusMinusAndSmallEAreDroppedInEveryColumn) {
    const TTypedCell cases[] = {
        {"CDSERVFILI", "+0-0e0+0-2e", "00002"}, {"CDSERVFILI", "aEb", "aEb"},  // the capital E is the field's: a text takes it
        {"QTCLIEEFET", "1+2-3e4", "1234"},      {"QTFUNEFET", "-5e", "5"},    {"QTDOAEFET", "+7", "7"},
        {"QTCLIEEFET", "1E2", "1E2"},  // an exponent, as the float field allows
        {"QTFUNEFET", "1x,5", "1,5"},  // the field's own rules refuse the letter
    };
    StartNewRow();
    for (const TTypedCell& c : cases) {
        SCOPED_TRACE(String(c.Field) + " '" + c.Typed + "'");
        ClickCell(Grid()->Row(), c.Field);
        ASSERT_EQ(SelectedField(), c.Field);
        User.Type(c.Typed);
        EXPECT_EQ(Grid()->EditorText(), c.Editor);
        EraseEditor();
    }
    EXPECT_TRUE(Dialogs.Shown().empty());
}

TEST_P(RowsTest, ARefusedCharacterStartsNoEditOfAnExistingRow) {
    WriteCountsFile({{"001", Jan8(), "00002", "Manutenção preventiv", 1, 2, 3, 6}});
    ASSERT_TRUE(EnterDate("08/01/2026"));
    for (const char* field : {"QTCLIEEFET", "CDSERVFILI", "QTFUNEFET"}) {  // each click moves the column
        SCOPED_TRACE(field);
        ClickCell(0, field);
        User.Type("+-e");
        EXPECT_EQ(Rows()->State(), dsBrowse);
        EXPECT_FALSE(Grid()->EditorMode());
    }
    User.Type("E");  // reaches the grid, which starts the edit
    EXPECT_EQ(Rows()->State(), dsEdit);
    EXPECT_EQ(Grid()->EditorText(), "E");
}

// The date is checked at every key before the screen's own handling: a date that no longer holds (the
// host changed branch, and branch 003 has no withdrawals) stops the key, which the grid never takes.
TEST_P(RowsTest, AKeyInTheGridWithADateThatNoLongerHoldsIsNotTaken) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    SetFilialContext("003", "Filial Sul");
    struct TKeyCase {
        const char* Name;
        std::function<void()> Press;
    };
    const TKeyCase keys[] = {
        {"Insert", [&] { User.Key(VK_INSERT); }},
        {"F9", [&] { User.Key(VK_F9); }},
        {"5", [&] { User.Char(U'5'); }},
    };
    for (const TKeyCase& k : keys) {
        SCOPED_TRACE(k.Name);
        ASSERT_EQ(TUserDriver::Focused(), Grid());
        Dialogs.ExpectError("Data informada não é um período válido");
        k.Press();
        Dialogs.VerifyAllConsumed();
        EXPECT_EQ(Rows()->State(), dsBrowse);
        EXPECT_EQ(Grid()->RowCount(), 0);
        EXPECT_EQ(TUserDriver::Focused(), DateEdit());
        SetFilialContext("001", "Filial Centro");
        ASSERT_TRUE(LeaveForGrid());
        SetFilialContext("003", "Filial Sul");
    }
}

TEST_P(RowsTest, AnExponentInACountIsAValidNumber) {
    StartNewRow();
    User.Type("2");
    ClickCell(Grid()->Row(), "QTCLIEEFET");
    User.Type("1E2");
    User.Tab();
    EXPECT_EQ(Field("QTCLIEEFET")->AsFloat(), 100.0);
    EXPECT_EQ(Field("QTTOTEFET")->AsFloat(), 100.0);
}

struct TCounts {
    const char* Service;
    const char* Clientes;
    const char* Funcionarios;
    const char* Doacoes;
    double Total;
};

TEST_P(RowsTest, TheTotalIsTheSumOfTheCountsAndZeroWithoutThem) {
    const TCounts cases[] = {
        {"2", "1,5", "2", "3", 6.5},
        {"3", "", "", "", 0},
        {"5", "", "4", "", 4},
        {"7", "0,25", "", "0,5", 0.75},
    };
    ASSERT_TRUE(EnterDate("08/01/2026"));
    for (const TCounts& c : cases) {
        SCOPED_TRACE(c.Service);
        User.Key(VK_INSERT);
        ASSERT_EQ(Rows()->State(), dsInsert);
        User.Type(c.Service);
        const std::pair<const char*, const char*> counts[] = {
            {"QTCLIEEFET", c.Clientes}, {"QTFUNEFET", c.Funcionarios}, {"QTDOAEFET", c.Doacoes}};
        for (const auto& [field, text] : counts) {
            ClickCell(Grid()->Row(), field);
            User.Type(text);
        }
        User.Click(Confirm());
        ASSERT_EQ(Rows()->State(), dsBrowse);
    }
    const std::vector<TCountRow> file = ReadCountsFile();
    ASSERT_EQ(file.size(), std::size(cases));
    for (const TCounts& c : cases) {
        const String code = Consiste::Ajusta(c.Service, 5);
        auto row = std::find_if(file.begin(), file.end(), [&](const TCountRow& r) { return r.Servico == code; });
        ASSERT_NE(row, file.end()) << code;
        EXPECT_DOUBLE_EQ(row->Total, c.Total) << code;
    }
    // A total is always written, also where no count was.
    ASSERT_TRUE(Rows()->Locate("CDSERVFILI", Variant(String("00003")), TLocateOptions{}));
    EXPECT_TRUE(Field("QTCLIEEFET")->IsNull());
    EXPECT_FALSE(Field("QTTOTEFET")->IsNull());
}

// ---- a row without a code ----------------------------------------------------------------------------

TEST_P(RowsTest, LeavingTheServiceColumnWithoutACodeWritesOnlyTheTotal) {
    StartNewRow();
    int* runs = CountServiceQueryRuns();
    User.Tab();
    EXPECT_EQ(SelectedField(), "NMSERVICO");
    EXPECT_TRUE(Dialogs.Shown().empty());
    EXPECT_EQ(*runs, 0);
    EXPECT_FALSE(Field("QTTOTEFET")->IsNull());
    EXPECT_EQ(Field("QTTOTEFET")->AsFloat(), 0.0);
    EXPECT_EQ(Field("CDFILIAL")->AsString(), "");
    EXPECT_EQ(Field("NMSERVICO")->AsString(), "");
    EXPECT_TRUE(Field("DTEFETPLAN")->IsNull());
}

TEST_P(RowsTest, APostWithoutACodeIsRefused) {
    StartNewRow();
    User.Tab();
    User.Tab();
    User.Type("4");

    Dialogs.ExpectError(SServiceRequired);
    User.Click(Confirm());
    EXPECT_EQ(Rows()->State(), dsInsert);
    EXPECT_EQ(SelectedField(), "CDSERVFILI");
    EXPECT_EQ(TUserDriver::Focused(), Grid());
    EXPECT_EQ(Field("QTCLIEEFET")->AsFloat(), 4.0);  // stored by the post, kept in the row
    Dialogs.VerifyAllConsumed();

    Dialogs.ExpectError(SServiceRequired);
    User.Key(VK_DOWN);
    EXPECT_EQ(Rows()->State(), dsInsert);
    EXPECT_FALSE(std::filesystem::exists(CountsFile()));
}

EFV_ON_BOTH_ENGINES(RowsTest);

INSTANTIATE_TEST_SUITE_P(Engines, RowsWithLetterCodes, ::testing::Values(TTestEngine::Sqlite),
                         [](const auto& info) { return String(TestEngineName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Engines, RowsWithAShortCode, ::testing::Values(TTestEngine::Sqlite),
                         [](const auto& info) { return String(TestEngineName(info.param)); });

}  // namespace
