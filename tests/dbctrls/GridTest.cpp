// The grid typed into as a user would: each scenario starts on a row and column, runs its steps through
// the entry points and checks the order of the events, where the selection ends, the dataset's state
// and what the rows hold.
#include "tests/dbctrls/DBCtrlsFixture.h"

#include <functional>

namespace {

// One row of a scenario table. The tables fill it by position, so a new member belongs at the end,
// with a default, or every row has to change.
struct TGridCase {
    const char* Name;
    int StartRow;  // -1: leave the dataset where it is
    const char* StartField;
    std::function<void(TDbCtrlsTest&)> Setup;  // runs after the start position, before the log is cleared
    std::vector<String> Steps;
    // The whole log, in order: an extra event fails the case just as a missing one does.
    std::vector<String> Log;
    // Counted from 0, as the grid counts: a row appended after the three of the fixture is row 3.
    int EndRow;
    const char* EndField;
    TDataSetState EndState;
    // Includes a row that is being inserted and not yet posted, so an append to three rows gives 4
    // while the state is still dsInsert.
    int EndRows;  // grid rows at the end
    std::vector<String> Cells;  // "<row>.<FIELD>=<text>"
    const char* EditorText = nullptr;  // non-null: the editor is open with this text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TGridCase. A failure then shows the scenario's name instead of the bytes of the struct.
void PrintTo(const TGridCase& c, std::ostream* os) { *os << c.Name; }

// Each case gets a fixture of its own, so what one scenario types, posts or deletes does not reach
// the next.
class GridScenario : public TDbCtrlsTest, public ::testing::WithParamInterface<TGridCase> {};

TEST_P(GridScenario, Runs) {
    const TGridCase& c = GetParam();
    // Record numbers count from 1 and rows from 0, so StartRow 2 is record 3.
    if (c.StartRow >= 0) Cds->SetRecNo(c.StartRow + 1);
    Grid->SetSelectedIndex(ColumnOf(c.StartField));
    // Comes after the start position on purpose: a setup that makes OnColExit abort would
    // otherwise get in the way of the move to the start column.
    if (c.Setup) c.Setup(*this);
    // Events of the positioning and the setup are not part of the scenario.
    Log.clear();

    Run(c.Steps);

    EXPECT_EQ(Log, c.Log);
    EXPECT_EQ(Grid->Row(), c.EndRow);
    // Fatal, unlike the checks around it, because the next line goes through the pointer.
    ASSERT_NE(Grid->SelectedField(), nullptr);
    EXPECT_EQ(Grid->SelectedField()->FieldName(), c.EndField);
    EXPECT_EQ(Cds->State(), c.EndState);
    EXPECT_EQ(Grid->RowCount(), c.EndRows);
    for (const String& cell : c.Cells) {
        // In "0.QTY=5" the dot is at 1 and the equals sign at 5, so the row is 0, the field is the
        // 3 characters from 2, and the text starts at 6. With nothing after the sign, as in
        // "3.CODE=", the cell must be empty.
        const size_t dot = cell.find('.'), eq = cell.find('=');
        const int row = std::stoi(cell.substr(0, dot));
        const String field = cell.substr(dot + 1, eq - dot - 1);
        EXPECT_EQ(Cell(row, field), cell.substr(eq + 1)) << cell;
    }
    // Leaving EditorText out of a row is a check too: the editor must then be closed.
    if (c.EditorText) {
        EXPECT_TRUE(Grid->EditorMode());
        EXPECT_EQ(Grid->EditorText(), c.EditorText);
    } else {
        EXPECT_FALSE(Grid->EditorMode()) << "editor holds '" << Grid->EditorText() << "'";
    }
}

// Moves between columns. Within a row the typed text is stored before OnColExit, hence "colexit
// QTY=5" after typing 5, and the row stays in dsEdit. Past either end of the row the post comes
// first and OnColExit runs on the row arrived at: Tab from PRICE of row 0 logs "colexit PRICE=20",
// the price of row 1. Tab past the last row logs an empty price, because the appended row is
// already current.
const TGridCase ColumnMoveCases[] = {
    {"TabStoresThenColExitSeesTheValue",
     0,
     "QTY",
     nullptr,
     {"type:5", "Tab"},
     {"kd 5", "kp 5", "state dsEdit", "kd Tab", "colexit QTY=5", "colenter PRICE"},
     0,
     "PRICE",
     dsEdit,
     3,
     {"0.QTY=5"}},
    {"ClickOnAnotherColumnOfTheRow",
     0,
     "QTY",
     nullptr,
     {"type:8", "click:0,3"},
     {"kd 8", "kp 8", "state dsEdit", "colexit QTY=8", "colenter PRICE"},
     0,
     "PRICE",
     dsEdit,
     3,
     {"0.QTY=8"}},
    {"AbortInColExitKeepsTheColumn",
     0,
     "QTY",
     [](TDbCtrlsTest& t) { t.AbortColExit = true; },
     {"type:5", "Tab"},
     {"kd 5", "kp 5", "state dsEdit", "kd Tab", "colexit QTY=5"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=5"},
     "5"},
    {"RightWithoutEditorMovesColumn",
     0,
     "CODE",
     nullptr,
     {"Right"},
     {"kd Right", "colexit CODE=A", "colenter NAME"},
     0,
     "NAME",
     dsBrowse,
     3,
     {}},
    {"EndThenHome",
     0,
     "QTY",
     nullptr,
     {"End", "Home"},
     {"kd End", "colexit QTY=1", "colenter PRICE", "kd Home", "colexit PRICE=10", "colenter CODE"},
     0,
     "CODE",
     dsBrowse,
     3,
     {}},
    {"LeftInsideEditorMovesCaretThenColumn",
     0,
     "QTY",
     nullptr,
     {"F2", "Left", "Left"},
     {"kd F2", "kd Left", "kd Left", "colexit QTY=1", "colenter NAME"},
     0,
     "NAME",
     dsBrowse,
     3,
     {}},
    {"ShiftTabAtFirstColumnPostsAndGoesToPreviousRowEnd",
     1,
     "CODE",
     nullptr,
     {"type:x", "S-Tab"},
     {"kd X", "kp x", "state dsEdit", "kd S-Tab", "beforepost QTY=2", "state dsBrowse", "afterpost", "colexit CODE=A",
      "colenter PRICE"},
     0,
     "PRICE",
     dsBrowse,
     3,
     {"1.CODE=x"}},
    {"TabAtLastColumnPostsAndGoesToNextRowStart",
     0,
     "PRICE",
     nullptr,
     {"type:9", "Tab"},
     {"kd 9", "kp 9", "state dsEdit", "kd Tab", "beforepost QTY=1", "state dsBrowse", "afterpost", "colexit PRICE=20",
      "colenter CODE"},
     1,
     "CODE",
     dsBrowse,
     3,
     {"0.PRICE=9"}},
    {"TabPastTheLastRowAppends",
     2,
     "PRICE",
     nullptr,
     {"Tab"},
     {"kd Tab", "beforeinsert", "state dsInsert", "colexit PRICE=", "colenter CODE"},
     3,
     "CODE",
     dsInsert,
     4,
     {"3.CODE="}},
};
// The function names each run after its case, as in Columns/GridScenario.Runs/EndThenHome.
// GoogleTest wants such names unique within the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Columns, GridScenario, ::testing::ValuesIn(ColumnMoveCases),
                         [](const auto& info) { return String(info.param.Name); });

// Moves between rows. A changed row is posted on leaving, and an inserted row with nothing typed
// is cancelled. In ClickBelowAnUntouchedInsertedRow the new row stands at 0 and pushes C to row 3;
// the click on row 3 cancels the new row, so C is current again as row 2. FirstAfterPost sends the
// dataset to row 0 in the middle of a move: after an appended row the grid still appends the next
// one, at row 4, while after a row inserted inside, Down goes on from row 0 to row 1.
const TGridCase RowMoveCases[] = {
    {"DownPostsTheTypedValue",
     0,
     "QTY",
     nullptr,
     {"type:7", "Down"},
     {"kd 7", "kp 7", "state dsEdit", "kd Down", "beforepost QTY=7", "state dsBrowse", "afterpost"},
     1,
     "QTY",
     dsBrowse,
     3,
     {"0.QTY=7"}},
    {"AbortInBeforePostKeepsRowAndSelection",
     0,
     "QTY",
     [](TDbCtrlsTest& t) { t.AbortBeforePost = true; },
     {"type:4", "Down"},
     {"kd 4", "kp 4", "state dsEdit", "kd Down", "beforepost QTY=4"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=4"},
     "4"},
    {"ClickOnAnotherRowPostsThenMovesColumn",
     0,
     "QTY",
     nullptr,
     {"type:8", "click:2,3"},
     {"kd 8", "kp 8", "state dsEdit", "beforepost QTY=8", "state dsBrowse", "afterpost", "colexit QTY=3",
      "colenter PRICE"},
     2,
     "PRICE",
     dsBrowse,
     3,
     {"0.QTY=8"}},
    {"DownOnLastRowAppendsAndUpCancelsIt",
     2,
     "CODE",
     nullptr,
     {"Down", "Up"},
     {"kd Down", "beforeinsert", "state dsInsert", "kd Up", "state dsBrowse", "cancel"},
     2,
     "CODE",
     dsBrowse,
     3,
     {"2.CODE=C"}},
    {"DownOnAnUntouchedAppendedRowStays",
     2,
     "CODE",
     nullptr,
     {"Down", "Down"},
     {"kd Down", "beforeinsert", "state dsInsert", "kd Down"},
     3,
     "CODE",
     dsInsert,
     4,
     {}},
    {"TypedAppendedRowIsPostedByUp",
     2,
     "CODE",
     nullptr,
     {"Down", "type:d", "Up"},
     {"kd Down", "beforeinsert", "state dsInsert", "kd D", "kp d", "kd Up", "beforepost QTY=", "state dsBrowse",
      "afterpost"},
     2,
     "CODE",
     dsBrowse,
     4,
     {"3.CODE=d"}},
    {"DownPostingTheAppendedRowAppendsTheNextWhereverAfterPostWent",
     2,
     "CODE",
     [](TDbCtrlsTest& t) { t.FirstAfterPost = true; },
     {"Down", "type:d", "Down"},
     {"kd Down", "beforeinsert", "state dsInsert", "kd D", "kp d", "kd Down", "beforepost QTY=", "state dsBrowse",
      "afterpost", "beforeinsert", "state dsInsert"},
     4,
     "CODE",
     dsInsert,
     5,
     {"0.CODE=A", "3.CODE=d", "4.CODE="}},
    {"TabPastTheAppendedRowsEndAppendsTheNextWhereverAfterPostWent",
     2,
     "PRICE",
     [](TDbCtrlsTest& t) { t.FirstAfterPost = true; },
     {"Tab", "Tab", "Tab", "type:4", "Tab", "Tab"},
     {"kd Tab",         "beforeinsert",  "state dsInsert", "colexit PRICE=", "colenter CODE",  "kd Tab",
      "colexit CODE=",  "colenter NAME", "kd Tab",         "colexit NAME=",  "colenter QTY",   "kd 4",
      "kp 4",           "kd Tab",        "colexit QTY=4",  "colenter PRICE", "kd Tab",         "beforepost QTY=4",
      "state dsBrowse", "afterpost",     "beforeinsert",   "state dsInsert", "colexit PRICE=", "colenter CODE"},
     4,
     "CODE",
     dsInsert,
     5,
     {"3.QTY=4", "4.QTY="}},
    {"DownPostingARowInsertedInsideMovesOn",
     1,
     "CODE",
     [](TDbCtrlsTest& t) { t.FirstAfterPost = true; },
     {"Ins", "type:x", "Down"},
     {"kd Ins", "beforeinsert", "state dsInsert", "kd X", "kp x", "kd Down", "beforepost QTY=", "state dsBrowse",
      "afterpost"},
     1,
     "CODE",
     dsBrowse,
     4,
     {"0.CODE=A", "1.CODE=x"}},
    {"InsertKeyShowsNewRowBeforeTheCurrent",
     1,
     "CODE",
     nullptr,
     {"Ins"},
     {"kd Ins", "beforeinsert", "state dsInsert"},
     1,
     "CODE",
     dsInsert,
     4,
     {"1.CODE=", "2.CODE=B"}},
    {"DownCancelsAnUntouchedInsertedRow",
     1,
     "CODE",
     nullptr,
     {"Ins", "Down"},
     {"kd Ins", "beforeinsert", "state dsInsert", "kd Down", "state dsBrowse", "cancel"},
     1,
     "CODE",
     dsBrowse,
     3,
     {"1.CODE=B"}},
    {"ClickBelowAnUntouchedInsertedRow",
     0,
     "CODE",
     nullptr,
     {"Ins", "click:3,0"},
     {"kd Ins", "beforeinsert", "state dsInsert", "state dsBrowse", "cancel"},
     2,
     "CODE",
     dsBrowse,
     3,
     {"2.CODE=C"}},
    {"CtrlEndGoesToLastRow", 0, "QTY", nullptr, {"C-End"}, {"kd C-End"}, 2, "QTY", dsBrowse, 3, {}},
    {"TypingIntoAnEmptyDatasetStartsARow",
     -1,
     "CODE",
     [](TDbCtrlsTest& t) { t.Cds->EmptyDataSet(); },
     {"type:z"},
     {"kd Z", "kp z", "beforeinsert", "state dsInsert"},
     0,
     "CODE",
     dsInsert,
     1,
     {"0.CODE="},
     "z"},
};
// The same test body runs over this table under the prefix Rows, which keeps its cases apart from
// those of the other tables.
INSTANTIATE_TEST_SUITE_P(Rows, GridScenario, ::testing::ValuesIn(RowMoveCases),
                         [](const auto& info) { return String(info.param.Name); });

// What the editor holds against what the field holds. Typed text stays in the editor until Enter,
// a move, a post or loss of focus stores it, so after "type:42" the cell still reads 1. The first
// character typed, not F2, puts the dataset in dsEdit. The first Esc gives up the text and the
// second cancels the row. Text that the field cannot convert keeps the column, the row and the
// text itself, after one error dialog.
const TGridCase EditingCases[] = {
    {"EscRevertsTextThenCancelsRow",
     0,
     "QTY",
     nullptr,
     {"type:5", "Esc", "Esc"},
     {"kd 5", "kp 5", "state dsEdit", "kd Esc", "kd Esc", "state dsBrowse", "cancel"},
     0,
     "QTY",
     dsBrowse,
     3,
     {"0.QTY=1"}},
    {"EnterStoresAndKeepsTheCell",
     0,
     "QTY",
     nullptr,
     {"type:6", "Enter"},
     {"kd 6", "kp 6", "state dsEdit", "kd Enter", "kp Enter"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=6"}},
    {"FirstCharReplacesLaterOnesAppend",
     0,
     "QTY",
     nullptr,
     {"type:42"},
     {"kd 4", "kp 4", "state dsEdit", "kd 2", "kp 2"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=1"},
     "42"},
    {"F2ThenTypingAppends",
     0,
     "QTY",
     nullptr,
     {"F2", "type:5"},
     {"kd F2", "kd 5", "kp 5", "state dsEdit"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=1"},
     "15"},
    {"BackspaceInOpenEditor",
     0,
     "NAME",
     [](TDbCtrlsTest& t) { t.Grid->Columns()->Items(1)->SetReadOnly(false); },
     {"F2", "Back"},
     {"kd F2", "kd Back", "kp Back", "state dsEdit"},
     0,
     "NAME",
     dsEdit,
     3,
     {"0.NAME=Alfa"},
     "Alf"},
    {"ConsumedCharacterTypesNothing",
     0,
     "QTY",
     [](TDbCtrlsTest& t) { t.DropChar = U'-'; },
     {"type:-"},
     {"kd -", "kp -"},
     0,
     "QTY",
     dsBrowse,
     3,
     {"0.QTY=1"}},
    {"CharacterTheFieldRefusesIsDropped",
     0,
     "QTY",
     nullptr,
     {"type:a"},
     {"kd A", "kp a"},
     0,
     "QTY",
     dsBrowse,
     3,
     {"0.QTY=1"}},
    {"ReadOnlyColumnTakesNoTyping",
     0,
     "NAME",
     nullptr,
     {"type:x"},
     {"kd X", "kp x"},
     0,
     "NAME",
     dsBrowse,
     3,
     {"0.NAME=Alfa"}},
    {"ReadOnlyFieldTakesNoTyping",
     0,
     "PRICE",
     [](TDbCtrlsTest& t) { t.Price->SetReadOnly(true); },
     {"type:1"},
     {"kd 1", "kp 1"},
     0,
     "PRICE",
     dsBrowse,
     3,
     {"0.PRICE=10"}},
    {"ReadOnlyGridTakesNoTypingNorInsert",
     0,
     "QTY",
     [](TDbCtrlsTest& t) { t.Grid->SetReadOnly(true); },
     {"type:1", "Ins"},
     {"kd 1", "kp 1", "kd Ins"},
     0,
     "QTY",
     dsBrowse,
     3,
     {"0.QTY=1"}},
    {"WithoutEditingDownDoesNotAppend",
     2,
     "QTY",
     [](TDbCtrlsTest& t) {
         // Works on the current set and takes one option out, so the other options of the grid
         // stay as they were.
         TDBGridOptions o = t.Grid->Options();
         t.Grid->SetOptions(o.Exclude(dgEditing));
     },
     {"Down", "type:1"},
     {"kd Down", "kd 1", "kp 1"},
     2,
     "QTY",
     dsBrowse,
     3,
     {"2.QTY=3"}},
    {"ConversionErrorKeepsSelectionAndText",
     0,
     "QTY",
     [](TDbCtrlsTest& t) { t.Dialogs->ExpectErrorContaining("abc"); },
     {"text:abc", "Tab"},
     {"state dsEdit", "kd Tab", "error"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=1"},
     "abc"},
    {"ConversionErrorKeepsTheRow",
     0,
     "QTY",
     [](TDbCtrlsTest& t) { t.Dialogs->ExpectErrorContaining("1-"); },
     {"type:1-", "Down"},
     {"kd 1", "kp 1", "state dsEdit", "kd -", "kp -", "kd Down", "error"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=1"},
     "1-"},
    {"CtrlDeleteConfirmed",
     1,
     "CODE",
     [](TDbCtrlsTest& t) { t.Dialogs->ExpectConfirm(true, "Excluir o registro?"); },
     {"C-Del"},
     {"kd C-Del", "confirm Excluir o registro?", "delete"},
     1,
     "CODE",
     dsBrowse,
     2,
     {"1.CODE=C"}},
    {"CtrlDeleteRefused",
     1,
     "CODE",
     [](TDbCtrlsTest& t) { t.Dialogs->ExpectConfirm(false, "Excluir o registro?"); },
     {"C-Del"},
     {"kd C-Del", "confirm Excluir o registro?"},
     1,
     "CODE",
     dsBrowse,
     3,
     {"1.CODE=B"}},
    {"LeavingTheGridStoresTheText",
     0,
     "QTY",
     nullptr,
     {"type:3", "leave"},
     {"kd 3", "kp 3", "state dsEdit"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=3"}},
    {"LeavingTheGridCancelsAnUntouchedNewRow",
     2,
     "CODE",
     nullptr,
     {"Down", "leave"},
     {"kd Down", "beforeinsert", "state dsInsert", "state dsBrowse", "cancel"},
     2,
     "CODE",
     dsBrowse,
     3,
     {}},
    {"NavigatorPostStoresThePendingText",
     0,
     "QTY",
     nullptr,
     {"type:5", "nav:post"},
     {"kd 5", "kp 5", "state dsEdit", "beforepost QTY=5", "state dsBrowse", "afterpost"},
     0,
     "QTY",
     dsBrowse,
     3,
     {"0.QTY=5"},
     "5"},
    {"SpeedButtonPostStoresThePendingText",
     0,
     "QTY",
     nullptr,
     {"type:5", "sbt"},
     {"kd 5", "kp 5", "state dsEdit", "beforepost QTY=5", "state dsBrowse", "afterpost"},
     0,
     "QTY",
     dsBrowse,
     3,
     {"0.QTY=5"},
     "5"},
    {"PostWithAPendingTextTheFieldRefuses",
     0,
     "QTY",
     [](TDbCtrlsTest& t) { t.Dialogs->ExpectErrorContaining("abc"); },
     {"text:abc", "sbt"},
     {"state dsEdit", "error"},
     0,
     "QTY",
     dsEdit,
     3,
     {"0.QTY=1"},
     "abc"},
    {"BeforeInsertFocusControlStartsTheNewRowThere",
     2,
     "CODE",
     [](TDbCtrlsTest& t) {
         // Takes the place of the fixture's handler, so it has to write the "beforeinsert" entry
         // itself.
         t.Cds->BeforeInsert = [&t](TDataSet*) {
             t.Log.push_back("beforeinsert");
             // Runs while row C is still current, which is why the log has "colexit CODE=C" ahead
             // of "state dsInsert". The new row then opens in QTY.
             t.Qty->FocusControl();
         };
     },
     {"Down", "type:4"},
     {"kd Down", "beforeinsert", "colexit CODE=C", "colenter QTY", "state dsInsert", "kd 4", "kp 4"},
     3,
     "QTY",
     dsInsert,
     4,
     {"3.QTY="},
     "4"},
};
INSTANTIATE_TEST_SUITE_P(Editing, GridScenario, ::testing::ValuesIn(EditingCases),
                         [](const auto& info) { return String(info.param.Name); });

// ---- the edit button ---------------------------------------------------------------------------------------

struct TButtonCase {
    const char* Name;
    // Decides together with PickList what the cell offers: the button, the list or neither.
    TColumnButtonStyle Style;
    // Whether the column is given lines to pick from, not whether the list shows; that is
    // ShowsPickList.
    bool PickList;
    bool ShowsButton;
    bool ShowsPickList;
};

// A fixture type of its own, because a parameterized test takes one parameter type and these cases
// are not TGridCase.
class GridEditButton : public TDbCtrlsTest, public ::testing::WithParamInterface<TButtonCase> {};

// Presses the button in both ways a user can, by a click and by Ctrl+Enter, and expects the event
// from both or from neither.
TEST_P(GridEditButton, FiresOnlyWhereTheStyleShowsIt) {
    const TButtonCase& c = GetParam();
    TColumn* column = Grid->Columns()->Items(ColumnOf("CODE"));
    column->SetButtonStyle(c.Style);
    if (c.PickList) column->PickList()->SetLines({"A", "B"});
    Grid->SetSelectedIndex(ColumnOf("CODE"));
    Log.clear();

    EXPECT_EQ(Grid->ShowsEditButton(ColumnOf("CODE")), c.ShowsButton);
    EXPECT_EQ(Grid->ShowsPickList(ColumnOf("CODE")), c.ShowsPickList);
    // Called for the styles without a button as well: the grid itself has to ignore the click
    // there.
    Grid->UserEditButtonClick();
    Key(VK_RETURN, TShiftState{ssCtrl});
    std::vector<String> expected;
    // With a button the log is editbutton, kd C-Enter, editbutton; without one it is kd C-Enter
    // alone. The key is logged in both cases, since OnKeyDown runs before the grid acts on it.
    if (c.ShowsButton) expected.push_back("editbutton");
    expected.push_back("kd C-Enter");
    if (c.ShowsButton) expected.push_back("editbutton");
    EXPECT_EQ(Log, expected);
    // Another column never shows it.
    EXPECT_FALSE(Grid->ShowsEditButton(ColumnOf("QTY")));
}

// An ellipsis wins over a pick list, cbsNone hides a list that is there, and cbsAuto shows the
// list only when it has lines.
const TButtonCase ButtonCases[] = {
    {"Ellipsis", cbsEllipsis, false, true, false},
    {"EllipsisWithPickList", cbsEllipsis, true, true, false},
    {"None", cbsNone, true, false, false},
    {"AutoWithoutPickList", cbsAuto, false, false, false},
    {"AutoWithPickList", cbsAuto, true, false, true},
};
INSTANTIATE_TEST_SUITE_P(Styles, GridEditButton, ::testing::ValuesIn(ButtonCases),
                         [](const auto& info) { return String(info.param.Name); });

// ---- the rest ------------------------------------------------------------------------------------------------

using GridTest = TDbCtrlsTest;

// Goes past the ConversionError scenarios: the user corrects the refused text and the same key
// then works.
TEST_F(GridTest, ConversionErrorMessageReachesTheDialogs) {
    Grid->SetSelectedIndex(ColumnOf("QTY"));
    Dialogs->ExpectErrorContaining("abc");
    Grid->UserSetEditorText("abc");
    Key(VK_TAB);
    // Fatal, so that the next line does not index an empty list.
    ASSERT_EQ(Dialogs->Errors().size(), 1u);
    EXPECT_FALSE(Dialogs->Errors()[0].empty());
    // The refused text still counts as not stored; without that the second Tab would have nothing
    // to write.
    EXPECT_TRUE(Grid->EditorModified());
    // Corrected, the same Tab goes through.
    Grid->UserSetEditorText("2.5");
    Key(VK_TAB);
    EXPECT_EQ(Grid->SelectedField(), Price);
    // The field has the corrected value although the row is not posted: Tab within a row stores
    // without posting.
    EXPECT_EQ(Qty->AsFloat(), 2.5);
}

TEST_F(GridTest, FocusControlSelectsTheColumnTakesTheFocusAndOpensTheEditor) {
    // The focus starts outside the grid, so that the check below shows the call bringing it back.
    Other->SetFocus();
    Log.clear();
    Qty->FocusControl();
    EXPECT_TRUE(Grid->Focused());
    EXPECT_EQ(Grid->SelectedField(), Qty);
    EXPECT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->EditorText(), "1");
    // No "state dsEdit" here: opening the editor does not yet start an edit of the row.
    EXPECT_EQ(Log, (std::vector<String>{"colexit CODE=A", "colenter QTY"}));
    // The editor selects its text: the first character replaces it.
    Type("7");
    // The result is 7 and not 17. After F2 the same typing appends, as F2ThenTypingAppends shows
    // with 15.
    EXPECT_EQ(Grid->EditorText(), "7");
}

// With its column hidden, PRICE has no cell to go to, so both the focus and the selected column
// stay where they were.
TEST_F(GridTest, FocusControlOfAFieldWithoutVisibleColumnLeavesTheFocus) {
    Grid->Columns()->Items(ColumnOf("PRICE"))->SetVisible(false);
    Other->SetFocus();
    Price->FocusControl();
    EXPECT_TRUE(Other->Focused());
    EXPECT_EQ(Grid->SelectedField(), Code);
}

TEST_F(GridTest, CellTextReadsEveryRowWithoutMovingTheCurrentOne) {
    // Record 2 is row 1, so the first two reads below are of rows that are not current.
    Cds->SetRecNo(2);
    EXPECT_EQ(Grid->CellText(0, ColumnOf("NAME")), "Alfa");
    EXPECT_EQ(Grid->CellText(2, ColumnOf("PRICE")), "30");
    EXPECT_EQ(Grid->CellText(1, ColumnOf("CODE")), "B");
    // One row past the end reads as empty text and raises nothing.
    EXPECT_EQ(Grid->CellText(3, 0), "");
    EXPECT_EQ(Cds->RecNo(), 2);
    // The title falls back in steps: the column's own caption, then the field's display label,
    // then the field name. The lines below set the label and the caption in turn, and each one
    // hides the step under it.
    EXPECT_EQ(Grid->TitleText(ColumnOf("QTY")), "QTY");
    Qty->SetDisplayLabel("Quantidade");
    EXPECT_EQ(Grid->TitleText(ColumnOf("QTY")), "Quantidade");
    Grid->Columns()->Items(ColumnOf("QTY"))->Title()->SetCaption("Qtd.");
    EXPECT_EQ(Grid->TitleText(ColumnOf("QTY")), "Qtd.");
}

TEST_F(GridTest, ValueWrittenByCodeReplacesTheEditorText) {
    // A search that picks a value while the user has typed into the column: the pick wins, and leaving
    // the column does not write the typed text over it.
    Type("q");
    EXPECT_EQ(Grid->EditorText(), "q");
    // The typed q has already put the row in dsEdit, so this writes into the same pending edit.
    Code->SetAsString("PICKED");
    EXPECT_EQ(Grid->EditorText(), "PICKED");
    // Leaving the column is the moment at which a stale q would be written over the pick.
    Key(VK_TAB);
    EXPECT_EQ(Code->AsString(), "PICKED");
}

TEST_F(GridTest, DefaultColumnsFollowTheVisibleFields) {
    // A second grid without columns of its own; the fixture's grid has four explicit ones and
    // would not show the default behaviour.
    auto* grid = new TDBGrid(Form);
    grid->SetParent(Form);
    Name->SetVisible(false);
    grid->SetDataSource(Dts);
    // NAME is hidden, so CODE, QTY and PRICE remain and PRICE moves up to index 2. Fatal, because
    // the lines below index the columns.
    ASSERT_EQ(grid->ColumnCount(), 3);
    EXPECT_TRUE(grid->DefaultColumns());
    EXPECT_EQ(grid->Columns()->Items(0)->FieldName(), "CODE");
    EXPECT_EQ(grid->Columns()->Items(1)->FieldName(), "QTY");
    EXPECT_EQ(grid->CellText(1, 2), "20");
    // Numbers stand right-justified unless a column says otherwise.
    EXPECT_EQ(grid->Columns()->Items(1)->Alignment(), taRightJustify);
    EXPECT_EQ(grid->Columns()->Items(0)->Alignment(), taLeftJustify);
}

TEST_F(GridTest, ColumnsFollowFieldsThatComeAndGoWithTheDataset) {
    // The column is held across Close: it outlives the link to its field.
    TColumn* column = Grid->Columns()->Items(ColumnOf("QTY"));
    EXPECT_EQ(column->Field(), Qty);
    Cds->Close();
    // The field object itself still exists, as the form owns it; the column just stops reporting
    // it while the dataset is closed.
    EXPECT_EQ(column->Field(), nullptr);
    EXPECT_EQ(Grid->RowCount(), 0);
    // With no rows there is no current one, and -1 says so; 0 would name a row.
    EXPECT_EQ(Grid->Row(), -1);
    // Keys on a closed grid do nothing and raise nothing.
    Run({"type:1", "Down", "Tab"});
    EXPECT_EQ(Cds->State(), dsInactive);
}

TEST_F(GridTest, CtrlTabLeavesTheGridForTheNextOrPreviousControlWithTheTypedValueStored) {
    // First (tab order 0), the grid, the navigator (no tab stop), Other.
    auto* first = new TEdit(Form);
    first->SetParent(Form);
    // Puts a control ahead of the grid, so that going back has a target different from going
    // forward.
    first->SetTabOrder(0);
    ASSERT_TRUE(User.Focus(Grid));
    Grid->SetSelectedIndex(ColumnOf("QTY"));
    Log.clear();
    Run({"type:5", "C-Tab"});
    // The navigator lies between the two but is no tab stop, so it is passed over.
    EXPECT_EQ(TUserDriver::Focused(), Other);
    EXPECT_EQ(Log, (std::vector<String>{"kd 5", "kp 5", "state dsEdit", "kd C-Tab"}))
        << "the grid saw the key and left it: no column move";
    EXPECT_EQ(Grid->SelectedField()->FieldName(), "QTY");
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_EQ(Cell(0, "QTY"), "5") << "leaving the grid stored what was typed";

    ASSERT_TRUE(User.Focus(Grid));
    // Run strips both prefixes, so this is Tab with Ctrl and Shift held.
    Run({"C-S-Tab"});
    EXPECT_EQ(TUserDriver::Focused(), first);
    // Plain Tab stays the grid's.
    ASSERT_TRUE(User.Focus(Grid));
    Run({"Tab"});
    // From QTY a plain Tab moves to PRICE and the focus does not leave the grid; Ctrl is what
    // makes the difference.
    EXPECT_EQ(TUserDriver::Focused(), Grid);
    EXPECT_EQ(Grid->SelectedField()->FieldName(), "PRICE");
}

TEST_F(GridTest, OnKeyDownConsumingAKeyStopsTheGrid) {
    // Replaces the logging handler. The key comes by reference, and setting it to 0 tells the grid
    // that it has been handled; otherwise Down would go to row 1.
    Grid->OnKeyDown = [](TObject*, uint16_t& key, TShiftState) {
        if (key == VK_DOWN) key = 0;
    };
    Key(VK_DOWN);
    EXPECT_EQ(Grid->Row(), 0);
}

// A peer that counts what its control told it.
class TCountingPeer : public IControlPeer {
public:
    // The kind of change is the index into Count.
    void Changed(TPeerChange change) override { ++Count[change]; }
    void ControlDestroyed() override {}
    // Sized by pcState, so that value has to stay the highest kind of change for each kind to have
    // a slot.
    int Count[pcState + 1] = {};
};

TEST_F(GridTest, PeerHearsSelectionEditorAndValueChanges) {
    TCountingPeer peer;
    // The peer is a local and the grid lives until the fixture is destroyed, so it has to be
    // detached before the test returns.
    Grid->SetPeer(&peer);
    Key(VK_RIGHT);
    // Only growth is checked, here and below, as the number of notices for one change is no part
    // of the promise.
    EXPECT_GT(peer.Count[pcState], 0);  // the selection moved
    // Taken on NAME, the read-only column, so that the typing below can be shown to add nothing.
    const int state = peer.Count[pcState];
    Type("x");  // read-only column: nothing changes
    EXPECT_EQ(peer.Count[pcState], state);
    Key(VK_RIGHT);
    Type("4");
    EXPECT_GT(peer.Count[pcState], state);  // the editor opened
    const int data = peer.Count[pcData];
    // Written to PRICE while the editor is open in QTY, so the notice comes from a cell that is
    // not being edited.
    Price->SetAsFloat(11);
    EXPECT_GT(peer.Count[pcData], data);  // a value the cells show
    Grid->SetPeer(nullptr);
}

TEST_F(GridTest, AlwaysShowEditorKeepsTheEditorOpenAcrossMoves) {
    // Adds the option to those already set instead of replacing them.
    Grid->SetOptions(Grid->Options() | TDBGridOptions{dgAlwaysShowEditor});
    // The focus goes out and back, so that the grid is entered with the option on.
    Other->SetFocus();
    Grid->SetFocus();
    EXPECT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->EditorText(), "A");
    Key(VK_TAB);
    EXPECT_TRUE(Grid->EditorMode());
    // NAME is read-only and its editor is open all the same: the option governs showing the text,
    // not changing it.
    EXPECT_EQ(Grid->EditorText(), "Alfa");
    Key(VK_DOWN);
    EXPECT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->EditorText(), "Beta");
}

TEST_F(GridTest, PickFromTheDropDownListGoesInAsTypedText) {
    TColumn* column = Grid->Columns()->Items(ColumnOf("NAME"));
    // The fixture makes this column read-only, which would refuse the pick.
    column->SetReadOnly(false);
    column->PickList()->SetLines({"Delta", "Épsilon"});
    Grid->SetSelectedIndex(ColumnOf("NAME"));
    Grid->UserSetEditorText("Épsilon");
    // The É takes two bytes in UTF-8, so a count of bytes would give 8 here.
    EXPECT_EQ(Grid->EditorCaret(), 7);  // characters, not bytes
    // Until Enter the pick is only text in the editor; this stores it in the field.
    Key(VK_RETURN);
    EXPECT_EQ(Name->AsString(), "Épsilon");
}

}  // namespace

// The editor's selection by keys: Shift with Home, End, Left and Right selects from the anchor, and what
// is typed, erased or pasted next takes the selection's place.
struct TSelectionCase {
    const char* Name;
    std::vector<String> Steps;
    // The whole text of the editor after the steps, before anything is stored.
    const char* Editor;
    // Character positions from 0. While something is selected the caret is at the end that moves:
    // "S-Home" from position 2 gives start 0, length 2, caret 0.
    int SelStart, SelLength, Caret;
};

TEST_F(GridTest, ShiftedCaretKeysSelectAndTheNextEditReplacesTheSelection) {
    // Each case starts from a cell that holds 1. In ShiftLeftBackOverTheAnchorShrinks the anchor
    // is 3, behind "123", and the caret goes 2, 1, 2, which leaves one character selected from 2.
    // In RightCollapsesToTheEnd positions 0 to 2 are selected, Right drops the selection at 2, and
    // the 9 goes in there: 1293 with the caret at 3.
    const TSelectionCase cases[] = {
        {"ShiftHomeThenTyping", {"type:56", "S-Home", "type:7"}, "7", 1, 0, 1},
        {"HomeShiftEndThenTyping", {"type:89", "Home", "S-End", "type:1"}, "1", 1, 0, 1},
        {"ShiftHomeSelectsUpToTheCaret", {"type:123", "Left", "S-Home"}, "123", 0, 2, 0},
        {"ShiftLeftTwiceThenBackspace", {"type:123", "S-Left", "S-Left", "Back"}, "1", 1, 0, 1},
        {"ShiftRightThenDelete", {"type:123", "Home", "S-Right", "Del"}, "23", 0, 0, 0},
        {"ShiftLeftBackOverTheAnchorShrinks", {"type:123", "S-Left", "S-Left", "S-Right"}, "123", 2, 1, 2},
        {"LeftCollapsesToTheStart", {"type:123", "S-Home", "Left", "type:9"}, "9123", 1, 0, 1},
        {"RightCollapsesToTheEnd", {"type:123", "Home", "S-Right", "S-Right", "Right", "type:9"}, "1293", 3, 0, 3},
        {"F2ShiftLeftThenTypingStartsTheEditWithTheSelection", {"F2", "S-Left", "type:4"}, "4", 1, 0, 1},
        {"F2HomeThenTypingGoesInAtTheStart", {"F2", "Home", "type:4"}, "41", 1, 0, 1},
    };
    for (const TSelectionCase& c : cases) {
        // The cases share one test, so this adds the name of the failing one to the message.
        SCOPED_TRACE(c.Name);
        Cds->SetRecNo(1);
        Grid->SetSelectedIndex(ColumnOf("QTY"));  // 1, "1" in the cell
        Run(c.Steps);
        ASSERT_TRUE(Grid->EditorMode());
        EXPECT_EQ(Grid->EditorText(), c.Editor);
        EXPECT_EQ(Grid->EditorCaret(), c.Caret);
        EXPECT_EQ(Grid->EditorSelStart(), c.SelStart);
        EXPECT_EQ(Grid->EditorSelLength(), c.SelLength);
        // One Esc for the text and one for the row, so that the next case finds the 1 again.
        Run({"Esc", "Esc"});
        // Fatal, because a row left in edit would carry this case's state into the next one.
        ASSERT_EQ(Cds->State(), dsBrowse);
    }
}

TEST_F(GridTest, APasteReplacesTheSelection) {
    Cds->SetRecNo(1);
    Grid->SetSelectedIndex(ColumnOf("QTY"));
    // Left puts the caret at 3, between 3 and 4, and the two shifted steps select "23".
    Run({"type:1234", "Left", "S-Left", "S-Left"});
    // The line break is dropped and 90 takes the place of 23: 1, 90 and 4 give 1904.
    Grid->UserPaste("9\n0");
    EXPECT_EQ(Grid->EditorText(), "1904");
    // Down posts the row, which shows that the pasted text is stored as typed text is.
    Run({"Down"});
    EXPECT_EQ(Cell(0, "QTY"), "1904");
}
