// The dataset's state machine: the order of events and notifications of every transition, where rows go,
// what an exception in a before-event leaves, and the notifications around DisableControls.
#include "tests/db/DBFixtures.h"

namespace {

using TLog = std::vector<String>;

// Three posted rows (services 00001..00003), the second current, then every event logged.
class StateMachine : public ::testing::Test {
protected:
    // Declared ahead of Events, so it is destroyed after it: the log goes away while the dataset
    // and owner it was attached to still exist.
    TEfetivos E;
    TEventLog Events;
    void SetUp() override {
        // The dataset has to be open before rows can be put in it.
        E.Cds->CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            E.Row("01", EncodeDate(2024, 3, 5), "0000" + std::to_string(i), "S" + std::to_string(i), i);
        // First then Next leaves the cursor on 00002, so each test starts with a neighbour on both
        // sides: an insert has a row to go before, and a delete has a row to follow.
        E.Cds->First();
        E.Cds->Next();
        // Attached last, so that loading the rows and moving to the second one leave nothing in
        // the log. Tests that do not call Take first rely on the log starting empty here.
        Events.Attach(E.Cds, E.Owner.get());
    }
    String Current() { return E.F("CDSERVFILI")->AsString(); }
};

// One transition: Before prepares, Action is the step under test, and Expected is the complete log
// of Action alone. After is checked separately because the log shows state changes, not the state
// a quiet action leaves.
struct TTransitionCase {
    const char* Name;
    std::function<void(TEfetivos&)> Before;  // brings the dataset to the state the transition starts from
    std::function<void(TEfetivos&)> Action;
    // Compared entry by entry, so order and repetitions count. An empty list means the action must
    // notify nobody.
    TLog Expected;
    TDataSetState After;
};

// StateMachine is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class Transitions : public StateMachine, public ::testing::WithParamInterface<TTransitionCase> {};

TEST_P(Transitions, RunEventsInOrder) {
    const TTransitionCase& c = GetParam();
    // A null Before means the transition starts from browse on row 00002. Calling an empty
    // std::function would throw, hence the test.
    if (c.Before) c.Before(E);
    // Drops what Before logged. In PostEdit, for example, the entries of Edit are discarded here
    // and PostLog is compared with those of Post alone.
    Events.Take();
    c.Action(E);
    EXPECT_EQ(Events.Take(), c.Expected);
    EXPECT_EQ(E.Cds->State(), c.After);
}

// Shared by the posts of an insert and of an edit. Links are asked for their pending text before
// BeforePost, so a handler sees the final values; the state is back to browse before the links
// hear of the changed rows, and AfterPost closes the sequence.
const TLog PostLog{
    "link.UpdateData", "BeforePost", "link.EditingChanged", "StateChange:dsBrowse", "link.DataSetChanged",
    "DataChange(nil)", "AfterPost"};

// Insert and Append expect the same log, since they differ in where the row goes, which a later
// test checks. Names become part of the gtest names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Transitions,
    ::testing::Values(
        TTransitionCase{"Insert",
                        nullptr,
                        [](TEfetivos& e) { e.Cds->Insert(); },
                        {"BeforeInsert", "BeforeScroll", "link.EditingChanged", "StateChange:dsInsert", "OnNewRecord",
                         "link.DataSetChanged", "DataChange(nil)", "AfterInsert", "AfterScroll"},
                        dsInsert},
        TTransitionCase{"Append",
                        nullptr,
                        [](TEfetivos& e) { e.Cds->Append(); },
                        {"BeforeInsert", "BeforeScroll", "link.EditingChanged", "StateChange:dsInsert", "OnNewRecord",
                         "link.DataSetChanged", "DataChange(nil)", "AfterInsert", "AfterScroll"},
                        dsInsert},
        TTransitionCase{"Edit",
                        nullptr,
                        [](TEfetivos& e) { e.Cds->Edit(); },
                        {"BeforeEdit", "link.EditingChanged", "StateChange:dsEdit", "link.RecordChanged(nil)",
                         "DataChange(nil)", "AfterEdit"},
                        dsEdit},
        TTransitionCase{"SetValue",
                        [](TEfetivos& e) { e.Cds->Edit(); },
                        [](TEfetivos& e) { e.F("QTCLIEEFET")->SetAsFloat(9); },
                        {"link.RecordChanged(QTCLIEEFET)", "DataChange(QTCLIEEFET)"},
                        dsEdit},
        TTransitionCase{"PostInsert",
                        [](TEfetivos& e) {
                            // The insert and the value are logged too, but that part is taken away
                            // before Post runs.
                            e.Cds->Insert();
                            e.F("CDSERVFILI")->SetAsString("X");
                        },
                        [](TEfetivos& e) { e.Cds->Post(); }, PostLog, dsBrowse},
        TTransitionCase{"PostEdit", [](TEfetivos& e) { e.Cds->Edit(); }, [](TEfetivos& e) { e.Cds->Post(); }, PostLog,
                        dsBrowse},
        TTransitionCase{"CancelInsert",
                        [](TEfetivos& e) { e.Cds->Insert(); },
                        [](TEfetivos& e) { e.Cds->Cancel(); },
                        {"BeforeCancel", "link.EditingChanged", "StateChange:dsBrowse", "link.DataSetChanged",
                         "DataChange(nil)", "AfterCancel"},
                        dsBrowse},
        TTransitionCase{"CancelInBrowseDoesNothing", nullptr, [](TEfetivos& e) { e.Cds->Cancel(); }, {}, dsBrowse},
        TTransitionCase{
            "Delete",
            nullptr,
            [](TEfetivos& e) { e.Cds->Delete(); },
            {"BeforeDelete", "BeforeScroll", "link.DataSetChanged", "DataChange(nil)", "AfterDelete", "AfterScroll"},
            dsBrowse},
        TTransitionCase{"DeleteWhileEditing",
                        [](TEfetivos& e) { e.Cds->Edit(); },
                        [](TEfetivos& e) { e.Cds->Delete(); },
                        {"BeforeDelete", "BeforeScroll", "link.EditingChanged", "StateChange:dsBrowse",
                         "link.DataSetChanged", "DataChange(nil)", "AfterDelete", "AfterScroll"},
                        dsBrowse},
        TTransitionCase{"DeleteWhileInsertingCancels",
                        [](TEfetivos& e) { e.Cds->Insert(); },
                        [](TEfetivos& e) { e.Cds->Delete(); },
                        {"BeforeCancel", "link.EditingChanged", "StateChange:dsBrowse", "link.DataSetChanged",
                         "DataChange(nil)", "AfterCancel"},
                        dsBrowse},
        TTransitionCase{"Next",
                        nullptr,
                        [](TEfetivos& e) { e.Cds->Next(); },
                        {"BeforeScroll", "link.DataSetChanged", "DataChange(nil)", "AfterScroll"},
                        dsBrowse},
        TTransitionCase{"NextPostsAModifiedInsert",
                        [](TEfetivos& e) {
                            // Writing a value marks the new row as modified, so Next posts it
                            // instead of cancelling it. Next asks the links for their text once to
                            // find that out, and Post asks again, which is why link.UpdateData
                            // stands twice; the untouched insert below has it once.
                            e.Cds->Insert();
                            e.F("CDSERVFILI")->SetAsString("X");
                        },
                        [](TEfetivos& e) { e.Cds->Next(); },
                        {"link.UpdateData", "link.UpdateData", "BeforePost", "link.EditingChanged",
                         "StateChange:dsBrowse", "link.DataSetChanged", "DataChange(nil)", "AfterPost", "BeforeScroll",
                         "link.DataSetChanged", "DataChange(nil)", "AfterScroll"},
                        dsBrowse},
        TTransitionCase{
            "NextCancelsAnUntouchedInsert",
            [](TEfetivos& e) { e.Cds->Insert(); },
            [](TEfetivos& e) { e.Cds->Next(); },
            {"link.UpdateData", "BeforeCancel", "link.EditingChanged", "StateChange:dsBrowse", "link.DataSetChanged",
             "DataChange(nil)", "AfterCancel", "BeforeScroll", "link.DataSetChanged", "DataChange(nil)", "AfterScroll"},
            dsBrowse},
        TTransitionCase{"Close",
                        nullptr,
                        [](TEfetivos& e) { e.Cds->Close(); },
                        {"BeforeClose", "link.ActiveChanged", "StateChange:dsInactive", "AfterClose"},
                        dsInactive},
        TTransitionCase{"Open",
                        [](TEfetivos& e) { e.Cds->Close(); },
                        [](TEfetivos& e) { e.Cds->CreateDataSet(); },
                        {"BeforeOpen", "link.ActiveChanged", "StateChange:dsBrowse", "AfterOpen", "AfterScroll"},
                        dsBrowse},
        TTransitionCase{"SetDataSetAgainRelinks",
                        nullptr,
                        [](TEfetivos& e) { e.Cds->DataSources()[0]->SetDataSet(e.Cds); },
                        {"link.ActiveChanged", "link.DataSetChanged"},
                        dsBrowse}),
    [](const auto& info) { return String(info.param.Name); });

// Starts on 00002 of three rows and follows one insert and one append through RecNo, the displayed
// rows and the stored order.
TEST_F(StateMachine, InsertGoesBeforeTheCurrentRowAndAppendAfterTheLast) {
    // The new row takes position 2, the place of the current row, and pushes 00002 down to 3.
    E.Cds->Insert();
    EXPECT_EQ(E.Cds->RecNo(), 2);
    EXPECT_EQ(E.Cds->RecordCount(), 3) << "the new row is not counted before it is posted";
    // The displayed rows include the pending one: three stored plus one new.
    EXPECT_EQ(E.Cds->DisplayRowCount(), 4);
    E.F("CDSERVFILI")->SetAsString("X");
    // DisplayText counts rows from 0 while RecNo counts from 1, so the new row with RecNo 2 is
    // display row 1 and 00002 is display row 2.
    EXPECT_EQ(E.Cds->DisplayText(1, E.F("CDSERVFILI")), "X");
    EXPECT_EQ(E.Cds->DisplayText(2, E.F("CDSERVFILI")), "00002");
    E.Cds->Post();
    EXPECT_EQ(E.ServicesInView(), "00001,X,00002,00003");
    EXPECT_EQ(Current(), "X");
    EXPECT_EQ(E.Cds->RecNo(), 2);

    // Four rows are stored by now, so the appended row gets RecNo 5, wherever the cursor was.
    E.Cds->Append();
    EXPECT_EQ(E.Cds->RecNo(), 5);
    E.F("CDSERVFILI")->SetAsString("Y");
    E.Cds->Post();
    EXPECT_EQ(E.ServicesInView(), "00001,X,00002,00003,Y");
    EXPECT_EQ(E.Cds->RecNo(), 5);
}

// Walks the rows down to none: after a delete the next row becomes current, or the new last one
// when there is no next. On the empty view RecNo is 0, Bof and Eof hold together, and another
// Delete raises an error.
TEST_F(StateMachine, CancelAndDeleteChooseTheCurrentRow) {
    E.Cds->Append();
    E.Cds->Cancel();
    EXPECT_EQ(Current(), "00002") << "the row current before the append";
    E.Cds->Delete();
    EXPECT_EQ(Current(), "00003") << "the row that followed";
    E.Cds->Delete();
    EXPECT_EQ(Current(), "00001") << "the new last row";
    E.Cds->Delete();
    EXPECT_TRUE(E.Cds->IsEmpty());
    EXPECT_EQ(E.Cds->RecNo(), 0);
    EXPECT_TRUE(E.Cds->Eof() && E.Cds->Bof());
    EXPECT_THROW(E.Cds->Delete(), EDatabaseError);
    E.Cds->Edit();  // on an empty view, Edit inserts
    EXPECT_EQ(E.Cds->State(), dsInsert);
}

// One before-event that aborts, the action that fires it, and the state that must survive.
// Expected is the state Before left, because the action must not get as far as changing it.
struct TRaiseCase {
    const char* Name;
    // A pointer to a member of TDataSet, so one test body can put the aborting handler into
    // whichever event the case names.
    TDataSetNotifyEvent TDataSet::*Event;
    std::function<void(TEfetivos&)> Before;
    std::function<void(TEfetivos&)> Action;
    TDataSetState Expected;
};

class BeforeEventRaises : public StateMachine, public ::testing::WithParamInterface<TRaiseCase> {};

// Takes a picture of rows, position and one field value, lets the event abort the action, and
// compares everything again.
TEST_P(BeforeEventRaises, LeavesTheStateAndTheRowsAsTheyWere) {
    const TRaiseCase& c = GetParam();
    if (c.Before) c.Before(E);
    // Taken after Before, so that a pending edit or insert is part of what must be preserved.
    const std::vector<String> rows = Dump(E.Cds);
    const int recNo = E.Cds->RecNo();
    // In the cases prepared by the two helpers below this is the unposted 42, so the comparison
    // shows that an aborted Post or Cancel keeps what was typed.
    const String value = E.F("QTCLIEEFET")->AsString();
    Events.Take();
    // Replaces the handler of this one event. Abort raises EAbort, which must reach the caller of
    // the action.
    E.Cds->*c.Event = [](TDataSet*) { Abort(); };
    EXPECT_THROW(c.Action(E), EAbort);
    EXPECT_EQ(E.Cds->State(), c.Expected);
    EXPECT_EQ(Dump(E.Cds), rows);
    EXPECT_EQ(E.Cds->RecNo(), recNo);
    EXPECT_EQ(E.F("QTCLIEEFET")->AsString(), value);
    // The log need not be empty: an aborted Append has already logged BeforeInsert when
    // BeforeScroll raises, and an aborted Post has already asked the links for their text. What
    // must be absent is a state change.
    for (const String& entry : Events.Take()) EXPECT_EQ(entry.find("StateChange"), String::npos) << entry;
}

// Leaves the dataset in dsEdit on the current row with an unposted change, so that an aborted Post
// or Cancel has something to lose.
void EditAndChange(TEfetivos& e) {
    e.Cds->Edit();
    e.F("QTCLIEEFET")->SetAsFloat(42);
}
// Leaves an unposted new row in dsInsert, placed before the current row.
void InsertAndFill(TEfetivos& e) {
    e.Cds->Insert();
    e.F("CDSERVFILI")->SetAsString("X");
    e.F("QTCLIEEFET")->SetAsFloat(42);
}

// BeforeScroll is tried twice, since both an insert and a plain move fire it. In the insert it
// comes after BeforeInsert, so the abort arrives when the operation is already under way.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeforeEventRaises,
    ::testing::Values(
        TRaiseCase{"BeforeInsert", &TDataSet::BeforeInsert, nullptr, [](TEfetivos& e) { e.Cds->Insert(); }, dsBrowse},
        TRaiseCase{"BeforeScrollOfInsert", &TDataSet::BeforeScroll, nullptr, [](TEfetivos& e) { e.Cds->Append(); },
                   dsBrowse},
        TRaiseCase{"BeforeEdit", &TDataSet::BeforeEdit, nullptr, [](TEfetivos& e) { e.Cds->Edit(); }, dsBrowse},
        TRaiseCase{"BeforePostOfInsert", &TDataSet::BeforePost, InsertAndFill, [](TEfetivos& e) { e.Cds->Post(); },
                   dsInsert},
        TRaiseCase{"BeforePostOfEdit", &TDataSet::BeforePost, EditAndChange, [](TEfetivos& e) { e.Cds->Post(); },
                   dsEdit},
        TRaiseCase{"BeforeCancel", &TDataSet::BeforeCancel, EditAndChange, [](TEfetivos& e) { e.Cds->Cancel(); },
                   dsEdit},
        TRaiseCase{"BeforeDelete", &TDataSet::BeforeDelete, nullptr, [](TEfetivos& e) { e.Cds->Delete(); }, dsBrowse},
        TRaiseCase{"BeforeClose", &TDataSet::BeforeClose, nullptr, [](TEfetivos& e) { e.Cds->Close(); }, dsBrowse},
        TRaiseCase{"BeforeScrollOfNext", &TDataSet::BeforeScroll, nullptr, [](TEfetivos& e) { e.Cds->Next(); },
                   dsBrowse}),
    [](const auto& info) { return String(info.param.Name); });

TEST_F(StateMachine, AfterABeforePostAbortTheRowCanStillBePostedOrCancelled) {
    // Captured by reference, so the handler that aborts the first Post lets the second one through
    // without being replaced.
    bool refuse = true;
    E.Cds->BeforePost = [&](TDataSet*) {
        if (refuse) Abort();
    };
    InsertAndFill(E);
    EXPECT_THROW(E.Cds->Post(), EAbort);
    EXPECT_EQ(E.F("CDSERVFILI")->AsString(), "X");
    refuse = false;
    // Nothing is typed again: the row kept by the failed Post is the one stored, at its place
    // before 00002.
    E.Cds->Post();
    EXPECT_EQ(E.ServicesInView(), "00001,X,00002,00003");
}

// By the time OnNewRecord runs the state is already dsInsert, so an exception there needs undoing,
// unlike one in a before-event.
TEST_F(StateMachine, AnExceptionInOnNewRecordReturnsToBrowse) {
    E.Cds->OnNewRecord = [](TDataSet*) { throw Exception("falhou"); };
    EXPECT_THROW(E.Cds->Insert(), Exception);
    // The links hear of the state going to dsInsert and back, with no DataSetChanged and no
    // AfterInsert. OnNewRecord is missing from the list because the throwing handler took the
    // place of the logging one.
    EXPECT_EQ(Events.Take(),
              (TLog{"BeforeInsert", "BeforeScroll", "link.EditingChanged", "StateChange:dsInsert",
                    "link.EditingChanged", "StateChange:dsBrowse"}));
    EXPECT_EQ(E.Cds->State(), dsBrowse);
    EXPECT_EQ(Current(), "00002");
    EXPECT_EQ(E.Cds->TotalRecordCount(), 3);
}

// Default values filled in by the handler must not make a new row look edited, or moving away
// would store a row the user did not touch.
TEST_F(StateMachine, OnNewRecordValuesDoNotCountAsAModification) {
    E.Cds->OnNewRecord = [](TDataSet* ds) { ds->FieldByName("QTCLIEEFET")->SetAsFloat(0); };
    E.Cds->Append();
    EXPECT_EQ(E.F("QTCLIEEFET")->AsString(), "0");
    EXPECT_FALSE(E.Cds->Modified());
    E.Cds->First();  // an unmodified new row is cancelled, not posted
    EXPECT_EQ(E.Cds->TotalRecordCount(), 3);
}

TEST_F(StateMachine, PostStoresTheTextALinkIsEditingBeforeBeforePost) {
    // Stands in for a control whose text is not yet in the field: the link writes 7 when Post asks
    // for it.
    Events.Link->OnUpdateData = [&] { E.F("QTCLIEEFET")->SetAsString("7"); };
    // Starts at -1, so a handler that did not run cannot be taken for one that saw 7.
    double seenInBeforePost = -1;
    E.Cds->BeforePost = [&](TDataSet*) { seenInBeforePost = E.F("QTCLIEEFET")->AsFloat(); };
    // The test writes nothing itself between Edit and Post; the new value can come from the link
    // alone.
    E.Cds->Edit();
    E.Cds->Post();
    EXPECT_EQ(seenInBeforePost, 7.0);
    EXPECT_EQ(E.F("QTCLIEEFET")->AsFloat(), 7.0);
}

// DisableControls nests: two calls need two EnableControls before links and data sources hear
// anything.
TEST_F(StateMachine, ControlsDisabledHearNothingUntilTheLastEnable) {
    E.Cds->DisableControls();
    E.Cds->DisableControls();
    E.Cds->Next();
    E.Cds->Insert();
    E.F("CDSERVFILI")->SetAsString("X");
    E.Cds->EnableControls();
    TLog log = Events.Take();
    TLog eventsOnly;
    // Events of the dataset itself, such as BeforeScroll, still fire while controls are disabled,
    // so the log is not empty. This picks out by prefix the entries addressed to links and data
    // sources.
    for (const String& s : log)
        if (s.rfind("link.", 0) == 0 || s.rfind("StateChange", 0) == 0 || s.rfind("DataChange", 0) == 0)
            eventsOnly.push_back(s);
    EXPECT_EQ(eventsOnly, TLog{}) << "still disabled once";
    E.Cds->EnableControls();
    // The last enable reports the net result once: the state went from browse to insert and the
    // rows changed. The move, the insert and the written field get no notifications of their own.
    EXPECT_EQ(Events.Take(),
              (TLog{"link.EditingChanged", "StateChange:dsInsert", "link.DataSetChanged", "DataChange(nil)"}));
    EXPECT_FALSE(E.Cds->ControlsDisabled());
}

TEST_F(StateMachine, NavigationVisitsEveryRowOnce) {
    String seen;
    // Eof turns true when Next fails to leave the last row, not on arriving there; otherwise the
    // loop would miss 00003. The loop below relies on the same rule for Bof and 00001.
    for (E.Cds->First(); !E.Cds->Eof(); E.Cds->Next()) seen += E.F("CDSERVFILI")->AsString() + ";";
    EXPECT_EQ(seen, "00001;00002;00003;");
    // The failed Next leaves the cursor on the last row.
    EXPECT_EQ(E.Cds->RecNo(), 3);
    seen.clear();
    for (E.Cds->Last(); !E.Cds->Bof(); E.Cds->Prior()) seen += E.F("CDSERVFILI")->AsString() + ";";
    EXPECT_EQ(seen, "00003;00002;00001;");
    // MoveBy returns the rows really moved: from row 1 of 3, a request for 10 gives 2 and sets
    // Eof. The way back gives -2 and sets Bof.
    EXPECT_EQ(E.Cds->MoveBy(10), 2);
    EXPECT_TRUE(E.Cds->Eof());
    EXPECT_EQ(E.Cds->MoveBy(-10), -2);
    EXPECT_TRUE(E.Cds->Bof());
    E.Cds->SetRecNo(3);
    EXPECT_EQ(Current(), "00003");
}

// A row is checked against the filter when it is posted: it is stored either way, but leaves the
// view if it does not match, and another row must become current.
TEST_F(StateMachine, AnInsertedRowTheFilterDoesNotAdmitLeavesTheView) {
    E.Cds->SetFilter("CDFILIAL = '01'");
    E.Cds->SetFiltered(true);
    E.Cds->Next();  // 00002
    E.Cds->Insert();
    E.F("CDFILIAL")->SetAsString("02");
    E.F("CDSERVFILI")->SetAsString("X");
    E.Cds->Post();
    EXPECT_EQ(E.ServicesInView(), "00001,00002,00003");
    EXPECT_EQ(Current(), "00002") << "the row now at the new row's place";
    // Counts stored rows, the hidden one included, while the view still shows three.
    EXPECT_EQ(E.Cds->TotalRecordCount(), 4);
    // Without the filter the row appears where it was inserted, before 00002, so hiding it did not
    // move it.
    E.Cds->SetFiltered(false);
    EXPECT_EQ(E.ServicesInView(), "00001,X,00002,00003");

    E.Cds->SetFiltered(true);
    // The same through an edit, now on the last row: nothing follows 00003 when it leaves the
    // view, so the row before it becomes current.
    E.Cds->Last();
    E.Cds->Edit();
    E.F("CDFILIAL")->SetAsString("03");
    E.Cds->Post();
    EXPECT_EQ(E.ServicesInView(), "00001,00002");
    EXPECT_EQ(Current(), "00002");
}

TEST_F(StateMachine, AppendRecordValuesAddsRowsWithoutEvents) {
    // The comma as decimal separator is what lets the text "2,5" below be stored as 2.5.
    TFormatScope formats("dd/mm/yyyy", '/', ',');
    E.Cds->SetFilter("CDFILIAL = '01'");
    E.Cds->SetFiltered(true);
    Events.Take();
    E.Cds->DisableControls();
    // Eight values in field order, mixing types on purpose: text for a number, an integer, a null
    // and an unassigned Variant. The name is longer than its field and is cut to 20 characters.
    E.Cds->AppendRecordValues({Variant("01"), Variant(EncodeDate(2024, 3, 6)), Variant("00004"),
                               Variant("Um nome bem mais longo que vinte"), Variant("2,5"), Variant(1), Variant::Null(),
                               Variant()});
    // Stored, but the filter hides it: five rows in total, four in view.
    E.Cds->AppendRecordValues({Variant("02"), Variant::Null(), Variant("00005"), Variant("Outra"), Variant(1.0),
                               Variant(), Variant(), Variant()});
    E.Cds->EnableControls();
    // One notification for both rows, sent by EnableControls, and none of the insert or post
    // events.
    EXPECT_EQ(Events.Take(), (TLog{"link.DataSetChanged", "DataChange(nil)"}));
    EXPECT_EQ(E.Cds->State(), dsBrowse);
    EXPECT_EQ(E.ServicesInView(), "00001,00002,00003,00004");
    EXPECT_EQ(E.Cds->TotalRecordCount(), 5);
    // An assertion that stops the test, because the checks below read the row found here.
    ASSERT_TRUE(E.Cds->Locate("CDSERVFILI", Variant("00004"), {}));
    EXPECT_EQ(E.F("NMSERVICO")->AsString(), "Um nome bem mais lon");
    EXPECT_EQ(E.F("QTCLIEEFET")->AsFloat(), 2.5);
    EXPECT_EQ(E.F("QTFUNEFET")->AsFloat(), 1.0);
    EXPECT_TRUE(E.F("QTDOAEFET")->IsNull());
    EXPECT_THROW(E.Cds->AppendRecordValues({Variant("01")}), EDatabaseError) << "one value per field";
    E.Cds->Edit();
    // Eight values is the right number, so the error here comes from the edit state and not from
    // the count.
    EXPECT_THROW(E.Cds->AppendRecordValues(std::vector<Variant>(8)), EDatabaseError) << "not while editing";
}

// Destroys the dataset first and then the data source, each while the object pointing to it is
// still alive, and checks that the pointers left behind become null.
TEST(DataSetLifetime, DataSetAndSourceLetGoOfEachOtherAndOfTheirLinks) {
    std::vector<String> log;
    TRecordingLink link(log, "link");
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* source = new TDataSource(owner.get());
    link.SetDataSource(source);
    {
        // Lives in an inner block, so the dataset is destroyed at its end while the source and the
        // link remain.
        TEfetivos e;
        e.Cds->CreateDataSet();
        source->SetDataSet(e.Cds);
        EXPECT_TRUE(link.Active());
        // Forgets the entries of opening and linking, so the log holds what the destruction sends.
        log.clear();
    }
    EXPECT_EQ(source->DataSet(), nullptr);
    // Without this the loop below would pass on an empty log.
    ASSERT_FALSE(log.empty());
    for (const String& entry : log) EXPECT_EQ(entry, "link.ActiveChanged");
    EXPECT_FALSE(link.Active());
    // Destroys the source along with its owner; the link is a local and outlives it.
    owner.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
}

// Deleting a field closes the dataset by a shorter way than Close: links and sources are told, but
// BeforeClose and AfterClose are not fired.
TEST(DataSetLifetime, AFieldDestroyedUnderAnOpenDataSetClosesItWithoutDataSetEvents) {
    TEfetivos e;
    TEventLog events;
    events.Attach(e.Cds, e.Owner.get());
    e.Cds->CreateDataSet();
    e.Row("01", EncodeDate(2024, 3, 5), "00001", "S", 1);
    events.Take();
    delete e.F("NMSERVICO");
    EXPECT_FALSE(e.Cds->Active());
    // The deleted field has taken itself out of the list, leaving seven of eight.
    EXPECT_EQ(e.Cds->FieldCount(), 7);
    EXPECT_EQ(events.Take(), (TLog{"link.ActiveChanged", "StateChange:dsInactive"}));
    e.Cds->CreateDataSet();  // opens again with the seven fields left
    EXPECT_THROW(e.F("CDFILIAL")->SetDataSet(nullptr), EDatabaseError) << "fields stay while the dataset is open";
}

// Disabling a source hides the dataset from its links without closing it: the source reports
// dsInactive while the dataset goes on working.
TEST(DataSource, DisabledSourceShowsAnInactiveDataSetToItsLinks) {
    TEfetivos e;
    std::vector<String> log;
    auto* source = new TDataSource(e.Owner.get());
    TRecordingLink link(log, "link");
    link.SetDataSource(source);
    source->SetDataSet(e.Cds);
    e.Cds->CreateDataSet();
    EXPECT_EQ(source->State(), dsBrowse);
    source->SetEnabled(false);
    EXPECT_EQ(source->State(), dsInactive);
    EXPECT_FALSE(link.Active());
    // Drops what disabling itself sent, so the check below is about Append alone.
    log.clear();
    e.Cds->Append();
    EXPECT_EQ(log, std::vector<String>{}) << "a disabled source passes nothing on";
    // Back to browse before the source is enabled, so that the edit state found below comes from
    // link.Edit.
    e.Cds->Cancel();
    source->SetEnabled(true);
    EXPECT_TRUE(link.Edit()) << "AutoEdit puts the dataset in edit state";
    EXPECT_EQ(e.Cds->State(), dsInsert) << "an empty dataset inserts instead";
    e.Cds->Cancel();
    // Without AutoEdit the link may not start an edit: Edit returns false and the dataset stays in
    // browse.
    source->SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(e.Cds->State(), dsBrowse);
}

}  // namespace

// Follows one field through browse, edit, post, append and close, comparing its current value with
// the stored one.
TEST_F(StateMachine, OldValueIsTheStoredRowsValueWhateverTheEditWrote) {
    // The same field object is used throughout, even after Close, where OldValue gives null
    // instead of raising an error.
    TField* code = E.F("CDSERVFILI");
    EXPECT_EQ(code->OldValue().AsString(), "00002") << "browse: the current value";
    E.Cds->Edit();
    code->SetAsString("X");
    EXPECT_EQ(code->AsString(), "X");
    EXPECT_EQ(code->OldValue().AsString(), "00002");
    E.Cds->Post();
    EXPECT_EQ(code->OldValue().AsString(), "X") << "posted: the stored value is the new one";
    E.Cds->Append();
    code->SetAsString("Y");
    EXPECT_TRUE(code->OldValue().IsNull()) << "a new row has nothing stored";
    E.Cds->Cancel();
    E.Cds->Close();
    EXPECT_TRUE(code->OldValue().IsNull());
}
