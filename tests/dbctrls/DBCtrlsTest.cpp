// The navigator, the data-aware edit and the data-aware text over the fixture's dataset.
#include "tests/dbctrls/DBCtrlsFixture.h"

#include <functional>

namespace {

// A peer that counts what its control told it.
class TCountingPeer : public IControlPeer {
public:
    void Changed(TPeerChange change) override { ++Count[change]; }
    void ControlDestroyed() override {}
    // Indexed by the kind of change. The size relies on pcState being the highest value that a
    // control reports; a kind added after it would need a larger array.
    int Count[pcState + 1] = {};
};

// ---- navigator: enabled buttons by state -------------------------------------------------------------------

struct TNavStateCase {
    const char* Name;
    std::function<void(TDbCtrlsTest&)> Setup;
    // The complete set: a button that is not listed must be disabled.
    TButtonSet Enabled;
};

// GoogleTest builds a new fixture for each case, so every Setup starts on the first of three rows,
// in browse state and with the grid focused.
class NavigatorState : public TDbCtrlsTest, public ::testing::WithParamInterface<TNavStateCase> {};

TEST_P(NavigatorState, EnablesTheButtonsOfTheState) {
    GetParam().Setup(*this);
    // Goes through all buttons and compares both ways, so a button that is wrongly enabled fails
    // just like one that is wrongly disabled. The button's name is added to the message.
    for (int i = 0; i < NavigateButtonCount; ++i) {
        const auto button = static_cast<TNavigateBtn>(i);
        EXPECT_EQ(Nav->ButtonEnabled(button), GetParam().Enabled.Contains(button))
            << TEnumNames<TNavigateBtn>::Names()[i];
    }
}

// With three rows, First and Prior are off on row 1, Next and Last are off on row 3, and one step
// from the start reaches row 2, where all four are on.
const TNavStateCase NavStateCases[] = {
    {"Closed", [](TDbCtrlsTest& t) { t.Cds->Close(); }, {}},
    {"AtTheFirstRow", [](TDbCtrlsTest& t) { t.Cds->First(); }, {nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbRefresh}},
    {"AtTheLastRow", [](TDbCtrlsTest& t) { t.Cds->Last(); }, {nbFirst, nbPrior, nbInsert, nbDelete, nbEdit, nbRefresh}},
    {"InBetween",
     [](TDbCtrlsTest& t) { t.Cds->Next(); },
     {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbRefresh}},
    {"Editing",
     [](TDbCtrlsTest& t) {
         // Moves to the middle row first, so the set differs from that of InBetween only by the
         // edit itself: Edit goes off, Post and Cancel come on.
         t.Cds->Next();
         t.Cds->Edit();
     },
     {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel, nbRefresh}},
    // Edit stays enabled on an empty view, as in the class library: editing there starts a new row.
    {"Empty", [](TDbCtrlsTest& t) { t.Cds->EmptyDataSet(); }, {nbInsert, nbEdit, nbRefresh}},
    {"NavigatorDisabled", [](TDbCtrlsTest& t) { t.Nav->SetEnabled(false); }, {}},
    {"DataSourceDisabled", [](TDbCtrlsTest& t) { t.Dts->SetEnabled(false); }, {}},
    {"WithoutDataSource", [](TDbCtrlsTest& t) { t.Nav->SetDataSource(nullptr); }, {}},
};
// The case name becomes the end of the test name, as in
// States/NavigatorState.EnablesTheButtonsOfTheState/Closed. GoogleTest therefore needs the names
// to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(States, NavigatorState, ::testing::ValuesIn(NavStateCases),
                         [](const auto& info) { return String(info.param.Name); });

// ---- navigator: clicks -------------------------------------------------------------------------------------

struct TNavClickCase {
    const char* Name;
    // May be null when the fixture's starting state is what the case needs.
    std::function<void(TDbCtrlsTest&)> Setup;
    TNavigateBtn Button;
    std::function<void(TDbCtrlsTest&)> Check;
};

class NavigatorClick : public TDbCtrlsTest, public ::testing::WithParamInterface<TNavClickCase> {};

TEST_P(NavigatorClick, DoesWhatTheButtonSays) {
    // Calling an empty std::function throws, hence the test for it.
    if (GetParam().Setup) GetParam().Setup(*this);
    Nav->UserClickButton(GetParam().Button);
    GetParam().Check(*this);
}

// Every case starts on row 1 in browse state. The Check functions read the dataset and the
// dialogs, not the navigator, so they show what the click really did.
const TNavClickCase NavClickCases[] = {
    {"NextMoves", nullptr, nbNext, [](TDbCtrlsTest& t) { EXPECT_EQ(t.Cds->RecNo(), 2); }},
    {"LastMoves", nullptr, nbLast, [](TDbCtrlsTest& t) { EXPECT_EQ(t.Cds->RecNo(), 3); }},
    {"InsertInserts", nullptr, nbInsert, [](TDbCtrlsTest& t) { EXPECT_EQ(t.Cds->State(), dsInsert); }},
    {"EditEdits", nullptr, nbEdit, [](TDbCtrlsTest& t) { EXPECT_EQ(t.Cds->State(), dsEdit); }},
    {"CancelCancels",
     [](TDbCtrlsTest& t) {
         // Row 1 holds QTY 1. The 99 is only in the edit buffer, so after Cancel the field must
         // read 1 again.
         t.Cds->Edit();
         t.Qty->SetAsFloat(99);
     },
     nbCancel,
     [](TDbCtrlsTest& t) {
         EXPECT_EQ(t.Cds->State(), dsBrowse);
         EXPECT_EQ(t.Qty->AsFloat(), 1);
     }},
    {"NextWhileEditingPostsFirst",
     [](TDbCtrlsTest& t) {
         // Leaves an edit open when the button is clicked. Afterwards the dataset stands on row 2,
         // so the check reads row 1 through Cell(0, "QTY") to see that the 99 was posted and not
         // lost.
         t.Cds->Edit();
         t.Qty->SetAsFloat(99);
     },
     nbNext,
     [](TDbCtrlsTest& t) {
         EXPECT_EQ(t.Cds->RecNo(), 2);
         EXPECT_EQ(t.Cell(0, "QTY"), "99");
     }},
    {"RefreshPostsAPendingEdit",
     [](TDbCtrlsTest& t) {
         // Refresh does not have to move off the row, so the check looks for the browse state as
         // well as for the stored 98.
         t.Cds->Edit();
         t.Qty->SetAsFloat(98);
     },
     nbRefresh,
     [](TDbCtrlsTest& t) {
         EXPECT_EQ(t.Cds->State(), dsBrowse);
         EXPECT_EQ(t.Cell(0, "QTY"), "98");
     }},
    {"DeleteConfirmed", [](TDbCtrlsTest& t) { t.Dialogs->ExpectConfirm(true, "Excluir o registro?"); }, nbDelete,
     [](TDbCtrlsTest& t) {
         // Row A was the current one; once it is gone, two rows remain and B has moved up into its
         // place.
         EXPECT_EQ(t.Cds->RecordCount(), 2);
         EXPECT_EQ(t.Code->AsString(), "B");
     }},
    {"DeleteRefused", [](TDbCtrlsTest& t) { t.Dialogs->ExpectConfirm(false, "Excluir o registro?"); }, nbDelete,
     [](TDbCtrlsTest& t) { EXPECT_EQ(t.Cds->RecordCount(), 3); }},
    {"DeleteWithoutConfirmation", [](TDbCtrlsTest& t) { t.Nav->SetConfirmDelete(false); }, nbDelete,
     [](TDbCtrlsTest& t) {
         // The count shows that the row was deleted, and the empty list that nobody was asked.
         EXPECT_EQ(t.Cds->RecordCount(), 2);
         EXPECT_TRUE(t.Dialogs->Shown().empty());
     }},
    // Post in browse would raise: a disabled button must not run at all (no error dialog either).
    {"DisabledButtonDoesNothing", nullptr, nbPost, [](TDbCtrlsTest& t) { EXPECT_TRUE(t.Dialogs->Shown().empty()); }},
    {"HiddenButtonDoesNothing",
     [](TDbCtrlsTest& t) {
         // On row 1 the Next button would be enabled, so hiding it is the one thing that can keep
         // the dataset on row 1.
         t.Nav->SetVisibleButtons({nbFirst, nbPrior});
     },
     nbNext, [](TDbCtrlsTest& t) { EXPECT_EQ(t.Cds->RecNo(), 1); }},
    {"DisabledNavigatorDoesNothing", [](TDbCtrlsTest& t) { t.Nav->SetEnabled(false); }, nbNext,
     [](TDbCtrlsTest& t) { EXPECT_EQ(t.Cds->RecNo(), 1); }},
};
INSTANTIATE_TEST_SUITE_P(Clicks, NavigatorClick, ::testing::ValuesIn(NavClickCases),
                         [](const auto& info) { return String(info.param.Name); });

using NavigatorTest = TDbCtrlsTest;

TEST_F(NavigatorTest, DefaultHintsInPortuguese) {
    // In the order of TNavigateBtn, with one text for each of the NavigateButtonCount buttons; a
    // new button needs its line here, or the loop reads past the end.
    const char* const expected[] = {"Primeiro registro",   "Registro anterior", "Próximo registro", "Último registro",
                                    "Inserir registro",    "Excluir registro",  "Editar registro",  "Gravar alterações",
                                    "Cancelar alterações", "Atualizar dados"};
    // The defaults are not stored in the Hints list: it is empty, and ButtonHint supplies them.
    ASSERT_EQ(Nav->Hints()->Count(), 0);
    for (int i = 0; i < NavigateButtonCount; ++i)
        EXPECT_EQ(Nav->ButtonHint(static_cast<TNavigateBtn>(i)), expected[i]) << i;
}

TEST_F(NavigatorTest, HintsLinesReplaceTheDefaultsByIndex) {
    TCountingPeer peer;
    Nav->SetPeer(&peer);
    Nav->Hints()->SetLines({"", "Anterior"});
    EXPECT_GT(peer.Count[pcHint], 0);
    EXPECT_EQ(Nav->ButtonHint(nbFirst), "Primeiro registro");  // an empty line keeps the default
    EXPECT_EQ(Nav->ButtonHint(nbPrior), "Anterior");
    EXPECT_EQ(Nav->ButtonHint(nbNext), "Próximo registro");  // past the list's end
    // The peer is a local variable, while the navigator lives until the fixture is destroyed, so
    // it must be detached before the test ends.
    Nav->SetPeer(nullptr);
}

TEST_F(NavigatorTest, ClickRunsBeforeActionTheOperationThenOnClickWithTheFocusWhereItIs) {
    Nav->BeforeAction = [this](TObject*, TNavigateBtn b) {
        // Logging the record number in both handlers shows on which side of the move each one ran:
        // it is still 1 before and already 3 after.
        Log.push_back(String("before ") + TEnumNames<TNavigateBtn>::Names()[b] + " at " + std::to_string(Cds->RecNo()));
    };
    Nav->OnNavClick = [this](TObject*, TNavigateBtn b) {
        Log.push_back(String("click ") + TEnumNames<TNavigateBtn>::Names()[b] + " at " + std::to_string(Cds->RecNo()));
    };
    Nav->UserClickButton(nbLast);
    EXPECT_EQ(Log, (std::vector<String>{"before nbLast at 1", "click nbLast at 3"}));
    // The grid had the focus from the fixture, and clicking the navigator must not take it away.
    EXPECT_TRUE(Grid->Focused());
}

TEST_F(NavigatorTest, AnAbortInBeforeActionStopsTheOperationSilently) {
    // Abort raises the silent exception: the move does not happen, and no error dialog may appear.
    Nav->BeforeAction = [](TObject*, TNavigateBtn) { Abort(); };
    Nav->UserClickButton(nbNext);
    EXPECT_EQ(Cds->RecNo(), 1);
    EXPECT_TRUE(Dialogs->Shown().empty());
}

TEST_F(NavigatorTest, PeerHearsStateChanges) {
    TCountingPeer peer;
    Nav->SetPeer(&peer);
    Cds->Next();
    // The move to row 2 already causes notifications, so its count is kept as the base and Edit
    // has to add to it.
    const int afterScroll = peer.Count[pcState];
    EXPECT_GT(afterScroll, 0);
    Cds->Edit();
    EXPECT_GT(peer.Count[pcState], afterScroll);
    Nav->SetPeer(nullptr);
}

// ---- TDBText -----------------------------------------------------------------------------------------------

using DBTextTest = TDbCtrlsTest;

TEST_F(DBTextTest, FollowsTheCurrentRowAndItsValues) {
    auto* text = new TDBText(Form);
    text->SetParent(Form);
    // The field name alone shows nothing; the caption fills once the data source is set as well.
    text->SetDataField("NAME");
    EXPECT_EQ(text->Caption(), "");
    text->SetDataSource(Dts);
    EXPECT_EQ(text->Caption(), "Alfa");
    EXPECT_FALSE(text->AutoSize());
    Cds->Next();
    EXPECT_EQ(text->Caption(), "Beta");
    Key(VK_DOWN);  // the grid moves the same dataset
    EXPECT_EQ(text->Caption(), "Gama");
    // The text follows the edit buffer: the new value shows before any post, and Cancel brings
    // back the stored one.
    Cds->Edit();
    Name->SetAsString("Ômega");
    EXPECT_EQ(text->Caption(), "Ômega");
    Cds->Cancel();
    EXPECT_EQ(text->Caption(), "Gama");
    text->SetDataField("PRICE");
    EXPECT_EQ(text->Caption(), "30");
    // A field name that the dataset does not have gives an empty caption instead of an exception.
    text->SetDataField("NOSUCHFIELD");
    EXPECT_EQ(text->Caption(), "");
    text->SetDataField("NAME");
    Cds->Close();
    EXPECT_EQ(text->Caption(), "");
}

// ---- TDBEdit -----------------------------------------------------------------------------------------------

class DBEditTest : public TDbCtrlsTest {
protected:
    DBEditTest() {
        NameEdit = MakeEdit("NAME");
        QtyEdit = MakeEdit("QTY");
        // The base constructor has already cleared the log; this removes whatever binding the two
        // edits may have added.
        Log.clear();
    }
    TDBEdit* MakeEdit(const char* field) {
        // The form owns the edit, so nothing has to be freed here.
        auto* e = new TDBEdit(Form);
        e->SetParent(Form);
        e->SetDataSource(Dts);
        e->SetDataField(field);
        return e;
    }
    TDBEdit* NameEdit;
    TDBEdit* QtyEdit;
};

TEST_F(DBEditTest, ShowsTheFieldAndFollowsTheRows) {
    EXPECT_EQ(NameEdit->Text(), "Alfa");
    EXPECT_EQ(QtyEdit->Text(), "1");
    EXPECT_EQ(NameEdit->MaxLength(), 20);  // the text field's size
    // A length of 0 means no limit; the number field sets none.
    EXPECT_EQ(QtyEdit->MaxLength(), 0);
    Cds->Last();
    EXPECT_EQ(NameEdit->Text(), "Gama");
    Cds->Edit();
    Name->SetAsString("Zeta");
    EXPECT_EQ(NameEdit->Text(), "Zeta");
}

TEST_F(DBEditTest, TypingEditsTheDatasetAndLeavingStoresTheText) {
    ASSERT_TRUE(NameEdit->UserFocus());
    TypeEdit(NameEdit, "x");
    // The first typed character puts the dataset into edit state, and that one state change is all
    // that gets logged.
    EXPECT_EQ(Log, (std::vector<String>{"state dsEdit"}));
    EXPECT_EQ(NameEdit->Text(), "Alfax");
    EXPECT_EQ(Name->AsString(), "Alfa");  // not stored yet
    ASSERT_TRUE(Other->UserFocus());
    EXPECT_EQ(Name->AsString(), "Alfax");
    // Leaving the edit moves its text into the field but does not post the record.
    EXPECT_EQ(Cds->State(), dsEdit);
}

TEST_F(DBEditTest, PostFromAButtonStoresTheTextNotYetLeft) {
    ASSERT_TRUE(NameEdit->UserFocus());
    TypeEdit(NameEdit, "y");
    // The click does not move the focus, so the edit has no exit on which to store its text. The
    // post itself must fetch it, or the "y" would be lost.
    Nav->UserClickButton(nbPost);
    EXPECT_EQ(Cds->State(), dsBrowse);
    EXPECT_EQ(Cell(0, "NAME"), "Alfay");
    EXPECT_TRUE(NameEdit->Focused());
}

TEST_F(DBEditTest, CharacterTheFieldRefusesIsNotTyped) {
    ASSERT_TRUE(QtyEdit->UserFocus());
    TypeEdit(QtyEdit, "a");
    EXPECT_EQ(QtyEdit->Text(), "1");
    // The refused character must not even start an edit, so the dataset is still browsing.
    EXPECT_EQ(Cds->State(), dsBrowse);
}

TEST_F(DBEditTest, ConversionErrorOnExitKeepsTheFocus) {
    ASSERT_TRUE(QtyEdit->UserFocus());
    // UserSetText replaces the text as a whole, and in that way "abc" gets past the check that
    // refuses single characters.
    QtyEdit->UserSetText("abc");
    EXPECT_EQ(Cds->State(), dsEdit);
    // The expectation is set before the change of focus that brings up the dialog.
    Dialogs->ExpectErrorContaining("abc");
    // The failed conversion makes the focus change report false. The bad text stays in the box for
    // the user to correct, and once it reads "4" the same exit succeeds and stores it.
    EXPECT_FALSE(Other->UserFocus());
    EXPECT_TRUE(QtyEdit->Focused());
    EXPECT_EQ(QtyEdit->Text(), "abc");
    QtyEdit->UserSetText("4");
    EXPECT_TRUE(Other->UserFocus());
    EXPECT_EQ(Qty->AsFloat(), 4);
}

TEST_F(DBEditTest, EscShowsTheFieldAgain) {
    ASSERT_TRUE(NameEdit->UserFocus());
    TypeEdit(NameEdit, "x");
    // One Esc keystroke arrives in two parts, the key and then its character, and the test sends
    // both.
    NameEdit->UserKeyDown(VK_ESCAPE, {});
    EXPECT_EQ(NameEdit->UserKeyPress(0x1B), 0u);  // consumed by the edit
    EXPECT_EQ(NameEdit->Text(), "Alfa");
    ASSERT_TRUE(Other->UserFocus());
    // Leaving after Esc must not store the "x" that was thrown away.
    EXPECT_EQ(Name->AsString(), "Alfa");
}

struct TRefusalCase {
    const char* Name;
    // The edit is passed as an argument because NameEdit is a protected member, which the lambdas
    // in the table cannot reach.
    std::function<void(DBEditTest&, TDBEdit*)> Setup;
};

class DBEditRefusal : public DBEditTest, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(DBEditRefusal, TypingChangesNothing) {
    GetParam().Setup(*this, NameEdit);
    ASSERT_TRUE(NameEdit->UserFocus());
    // Tries both ways in which text can enter: a typed character and a replacement of the whole
    // text.
    TypeEdit(NameEdit, "x");
    NameEdit->UserSetText("whole");
    EXPECT_EQ(NameEdit->Text(), "Alfa");
    EXPECT_EQ(Cds->State(), dsBrowse);
    EXPECT_EQ(Name->AsString(), "Alfa");
}

// The refusal comes from a different object in each case: the edit, its field or the data source.
const TRefusalCase RefusalCases[] = {
    {"ReadOnlyEdit", [](DBEditTest&, TDBEdit* e) { e->SetReadOnly(true); }},
    {"ReadOnlyField", [](DBEditTest& t, TDBEdit*) { t.Name->SetReadOnly(true); }},
    {"AutoEditOff", [](DBEditTest& t, TDBEdit*) { t.Dts->SetAutoEdit(false); }},
};
INSTANTIATE_TEST_SUITE_P(Refusals, DBEditRefusal, ::testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return String(info.param.Name); });

TEST_F(DBEditTest, WithoutDataSourceItIsABoxThatCodeFills) {
    auto* box = new TDBEdit(Form);
    box->SetParent(Form);
    box->SetText("0001");
    EXPECT_EQ(box->Text(), "0001");
    ASSERT_TRUE(box->UserFocus());
    // With no field behind it, the box ignores typed and replaced text alike, while SetText from
    // code works before and after.
    TypeEdit(box, "9");
    box->UserSetText("zz");
    EXPECT_EQ(box->Text(), "0001");
    box->SetText("Filial Centro");
    EXPECT_EQ(box->Text(), "Filial Centro");
    EXPECT_TRUE(Other->UserFocus());  // leaving it stores nothing anywhere
}

TEST_F(DBEditTest, FocusControlFocusesTheEditOfAFieldTheGridDoesNotShow) {
    // The column is hidden so that the grid is no candidate for the focus, and the focus is first
    // moved to Other, so that finding it on QtyEdit can only be the work of FocusControl.
    Grid->Columns()->Items(ColumnOf("QTY"))->SetVisible(false);
    ASSERT_TRUE(Other->UserFocus());
    Qty->FocusControl();
    EXPECT_TRUE(QtyEdit->Focused());
}

}  // namespace
