// The client dataset's three guarantees of the file (a save takes every row whatever the filter; it
// replaces the whole earlier content; a load replaces every row by exactly the file's), the copy of the
// whole content through Data, and the fields a file must bring.
#include "tests/db/DBFixtures.h"

namespace {

// Fixture of the tests below. Each test gets a temporary directory and a dataset E that has its
// fields but is still closed, so a test calls Fill or CreateDataSet before it needs rows. Most
// results are checked by comparing Dump of two datasets; Dump walks the rows in view, so a
// comparison of whole contents needs the filter off on both sides.
class ClientDataSet : public ::testing::Test {
protected:
    // Fixes day before month: the text '05/03/2024' in the filters below has to mean D5, the 5th
    // of March, and DateToStr must produce the same form.
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TTempDir Dir;
    // Its component name is 'cdsEfetivos', which the expected error messages quote.
    TEfetivos E;
    const TDateTime D5 = EncodeDate(2024, 3, 5);
    const TDateTime D6 = EncodeDate(2024, 3, 6);

    // Rows of three branches and two dates, with every kind of value: texts with multi-byte characters,
    // a time of day, counts without value, a count that is no round number.
    void Fill(TEfetivos& e) {
        // CreateDataSet raises on an open dataset, so it runs only on a closed one; filling an
        // open dataset adds the five rows after those it already holds.
        if (!e.Cds->Active()) e.Cds->CreateDataSet();
        e.Row("01", D5, "00001", "Limpeza", 1, 2, 3);
        // A count of -1 stands for no value: QTFUNEFET of this row reads back as null. 0.1 has no
        // exact binary form, so a round trip through decimal text could show up as a difference.
        e.Row("02", D5, "00002", "Manutenção elétrica", 0.1, -1, -1);
        e.Row("01", D6, "00003", "Ação", 1e300, 0, 0);
        // 0.75 of a day is 18:00, so this row has the day of D5 but not the same value.
        e.Row("03", TDateTime(D5.Value + 0.75), "00004", "", 2, 2, 2);
        // Only the branch and the service code have values. With its date null, this row passes a
        // filter on branch '01' alone but fails one that also asks for a date.
        e.Cds->AppendRecordValues(
            {Variant("01"), Variant(), Variant("00005"), Variant(), Variant(), Variant(), Variant(), Variant()});
    }
};

TEST_F(ClientDataSet, ASaveWithTheFilterOnWritesEveryRow) {
    Fill(E);
    // Taken before the filter goes on, since a dump made later would hold only the row in view.
    const std::vector<String> all = Dump(E.Cds);
    E.Cds->SetFilter("CDFILIAL   = '01' AND DTEFETPLAN = '05/03/2024'");
    E.Cds->SetFiltered(true);
    // Of the three rows of branch '01', 00003 has the other date and 00005 has none, which leaves
    // 00001.
    ASSERT_EQ(E.Cds->RecordCount(), 1);
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path, dfBinary);
    EXPECT_EQ(E.Cds->RecordCount(), 1) << "the save does not touch the view";

    TEfetivos other("cdsOutro");
    other.Cds->LoadFromFile(path);
    EXPECT_EQ(Dump(other.Cds), all);
}

TEST_F(ClientDataSet, ASaveReplacesTheWholeEarlierContent) {
    Fill(E);
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path);
    E.Cds->EmptyDataSet();
    // EmptyDataSet leaves the dataset open, so a row can be added without creating it again. The
    // second file is shorter than the first, so any leftover of the five rows would show in the
    // load.
    E.Row("09", D6, "00009", "Só esta", 9);
    E.Cds->SaveToFile(path);
    TEfetivos other("cdsOutro");
    other.Cds->LoadFromFile(path);
    EXPECT_EQ(Dump(other.Cds), Dump(E.Cds));
    EXPECT_EQ(other.Cds->TotalRecordCount(), 1);

    E.Cds->EmptyDataSet();
    E.Cds->SaveToFile(path);
    other.Cds->LoadFromFile(path);
    EXPECT_TRUE(other.Cds->Active());
    EXPECT_EQ(other.Cds->TotalRecordCount(), 0) << "an open dataset without rows saves a file without rows";
    // The lock file beside the data file stays after the saves; only these two names may remain.
    EXPECT_EQ(Dir.Names(), (std::vector<String>{".EFETIVOS.cds.lock", "EFETIVOS.cds"})) << "no temporary file is left";
}

TEST_F(ClientDataSet, RowsChangedInPlaceAreSavedInTheirOrder) {
    // Rows edited longer (moved to the end of the row buffer), inserted in the middle and deleted in the
    // middle no longer lie in order: the save must still write them in the dataset's order.
    Fill(E);
    // The steps, from 00001: its name grows; Next goes to 00002 and Insert puts 0000X before it;
    // two Next calls pass 00002 and stop on 00003, which is deleted. That gives the order asserted
    // below.
    E.Cds->First();
    E.Cds->Edit();
    E.F("NMSERVICO")->SetAsString("Um nome bem mais longo");
    E.Cds->Post();
    E.Cds->Next();
    E.Cds->Insert();
    E.F("CDSERVFILI")->SetAsString("0000X");
    E.Cds->Post();
    E.Cds->Next();
    E.Cds->Next();
    E.Cds->Delete();
    ASSERT_EQ(E.ServicesInView(), "00001,0000X,00002,00004,00005");
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path);
    TEfetivos other("cdsOutro");
    other.Cds->LoadFromFile(path);
    EXPECT_EQ(Dump(other.Cds), Dump(E.Cds));
    TEfetivos copy("cdsCopia");
    // The copy through Data must follow the dataset's order just as the file does, so the same
    // scattered rows are checked both ways.
    copy.Cds->SetData(E.Cds->Data());
    EXPECT_EQ(Dump(copy.Cds), Dump(E.Cds));
}

TEST_F(ClientDataSet, ALoadReplacesEveryRowByExactlyTheFilesInOrder) {
    Fill(E);
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path);

    TEfetivos target("cdsAlvo");
    target.Cds->CreateDataSet();
    // Neither old row is of branch '01', and neither code is in the file, so a row that survived
    // the load would show in the full dump once the filter is off.
    target.Row("77", D6, "77777", "Antiga", 7);
    target.Row("78", D6, "78787", "Antiga 2", 8);
    target.Cds->SetFilter("CDFILIAL = '01'");
    target.Cds->SetFiltered(true);
    target.Cds->Append();  // a pending row is given up by the load
    target.F("CDFILIAL")->SetAsString("01");
    target.Cds->LoadFromFile(path);
    EXPECT_EQ(target.Cds->State(), dsBrowse);
    EXPECT_TRUE(target.Cds->Filtered()) << "the filter settings survive a load";
    EXPECT_EQ(target.Cds->Filter(), "CDFILIAL = '01'");
    // The kept filter is applied to the loaded rows: 00001, 00003 and 00005 are of branch '01',
    // the last one even without a date.
    EXPECT_EQ(target.ServicesInView(), "00001,00003,00005");
    EXPECT_EQ(target.Cds->RecNo(), 1);
    target.Cds->SetFiltered(false);
    EXPECT_EQ(Dump(target.Cds), Dump(E.Cds));
    // Field for field: the doubles come back bit for bit, the time of day stays.
    ASSERT_TRUE(target.Cds->Locate("CDSERVFILI", Variant("00002"), {}));
    // Exact equality is meant here; a tolerance would hide a lost bit.
    EXPECT_EQ(target.F("QTCLIEEFET")->AsFloat(), 0.1);
    EXPECT_TRUE(target.F("QTFUNEFET")->IsNull());
    ASSERT_TRUE(target.Cds->Locate("CDSERVFILI", Variant("00004"), {}));
    EXPECT_EQ(target.F("DTEFETPLAN")->AsDateTime().Value, D5.Value + 0.75);
    EXPECT_EQ(target.F("NMSERVICO")->AsString(), "");
    EXPECT_FALSE(target.F("NMSERVICO")->IsNull()) << "an empty text is a value";
}

TEST_F(ClientDataSet, ALoadIntoAClosedDataSetOpensIt) {
    Fill(E);
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path);
    TEfetivos target("cdsAlvo");
    TEventLog events;
    // Attached before the load, so that the events of the opening are logged as well.
    events.Attach(target.Cds, target.Owner.get());
    target.Cds->LoadFromFile(path);
    // The order matters: the link hears of the opening before the state changes to dsBrowse, and
    // AfterOpen comes before AfterScroll.
    EXPECT_EQ(
        events.Take(),
        (std::vector<String>{"BeforeOpen", "link.ActiveChanged", "StateChange:dsBrowse", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(Dump(target.Cds), Dump(E.Cds));
    target.Cds->LoadFromFile(path);  // an open dataset stays open: its rows change
    // Take returned the opening events above, so this list holds only what the second load fired:
    // no close, no open and no state change.
    EXPECT_EQ(events.Take(), (std::vector<String>{"link.DataSetChanged", "DataChange(nil)"}));
}

TEST_F(ClientDataSet, WithoutPersistentFieldsTheFileBringsThem) {
    Fill(E);
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path);
    TComponent owner(nullptr);
    auto* bare = new TClientDataSet(&owner);
    bare->LoadFromFile(path);
    // The dataset had no fields of its own; all eight, with their names, types and sizes, were
    // made from the file.
    ASSERT_EQ(bare->FieldCount(), 8);
    EXPECT_EQ(bare->Fields(1)->FieldName(), "DTEFETPLAN");
    EXPECT_EQ(bare->Fields(1)->DataType(), ftDateTime);
    EXPECT_EQ(bare->Fields(3)->Size(), 20);
    EXPECT_EQ(Dump(bare), Dump(E.Cds));
    bare->Close();
    EXPECT_EQ(bare->FieldCount(), 0) << "fields that came with the data go with it";
}

TEST_F(ClientDataSet, TheSameFieldsInAnotherOrderLoadByName) {
    Fill(E);
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path);
    TEfetivos reordered("cdsOutraOrdem");
    // Move NMSERVICO to the end and make it shorter: the rows are laid out anew, its texts cut.
    TField* name = reordered.F("NMSERVICO");
    // The field is detached first, then resized and attached again, which puts it after the other
    // fields. File and dataset now differ in both the position and the size of NMSERVICO.
    name->SetDataSet(nullptr);
    name->SetSize(5);
    name->SetDataSet(reordered.Cds);
    reordered.Cds->LoadFromFile(path);
    ASSERT_TRUE(reordered.Cds->Locate("CDSERVFILI", Variant("00002"), {}));
    // "Manutenção elétrica" cut to size 5. The cut falls before the first multi-byte character, so
    // this does not show whether the size counts bytes or characters.
    EXPECT_EQ(reordered.F("NMSERVICO")->AsString(), "Manut");
    EXPECT_EQ(reordered.F("QTCLIEEFET")->AsFloat(), 0.1);
    EXPECT_EQ(reordered.Cds->TotalRecordCount(), 5);
}

// One way in which a dataset's fields fail to fit the file. Name becomes part of the test's name,
// so it may hold only letters and digits; Fault is the end of the message, after the file and the
// dataset are named.
struct TMismatchCase {
    const char* Name;
    std::function<void(TEfetivos&)> Change;  // how the dataset's fields differ from the file's
    String Fault;
};

// Joins the fixture above with a parameter, so that the cases can use Fill, Dir and E.
class FieldMismatch : public ClientDataSet, public ::testing::WithParamInterface<TMismatchCase> {};

TEST_P(FieldMismatch, IsRefusedNamingTheFileAndTheFieldAndChangesNothing) {
    const TMismatchCase& c = GetParam();
    Fill(E);
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path);
    const std::string bytes = ReadBytes(path);

    TEfetivos target("cdsAlvo");
    // The fields change while the dataset is still closed; CreateDataSet then opens it with the
    // altered set.
    c.Change(target);
    target.Cds->CreateDataSet();
    // One row with 1 in every field, whatever the number and type of the fields, so that the dump
    // has content a refused load could damage.
    target.Cds->AppendRecordValues(std::vector<Variant>(static_cast<size_t>(target.Cds->FieldCount()), Variant(1)));
    const std::vector<String> before = Dump(target.Cds);
    String message = MessageOf<EDataPacketError>([&] { target.Cds->LoadFromFile(path); });
    EXPECT_EQ(message, "O arquivo '" + path + "' não serve para 'cdsAlvo': " + c.Fault);
    EXPECT_EQ(Dump(target.Cds), before);
    // A refused load must leave the file as it was, too.
    EXPECT_EQ(ReadBytes(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldMismatch,
    ::testing::Values(TMismatchCase{"OtherType",
                                    [](TEfetivos& e) {
                                        // Deleting a field takes it out of the dataset, so a text
                                        // field can then be added under the same name.
                                        delete e.F("QTTOTEFET");
                                        e.AddString("QTTOTEFET");
                                    },
                                    "o campo 'QTTOTEFET' é número no arquivo e texto em 'cdsAlvo'"},
                      TMismatchCase{"NoFieldInCommon",
                                    [](TEfetivos& e) {
                                        while (e.Cds->FieldCount() > 0) delete e.Cds->Fields(0);
                                        // Without at least one field CreateDataSet itself would
                                        // raise, and the load would not be reached.
                                        e.AddString("OUTRO");
                                    },
                                    "não tem nenhum dos campos de 'cdsAlvo'"}),
    [](const auto& info) { return String(info.param.Name); });

TEST_F(ClientDataSet, DataCopiesEveryRowWhateverTheFilter) {
    Fill(E);
    E.Cds->SetFilter("CDFILIAL = '02'");
    E.Cds->SetFiltered(true);
    E.Cds->Append();  // the pending row is not part of the content
    E.F("CDFILIAL")->SetAsString("02");

    TEfetivos aux("cdsAux");
    aux.Cds->SetData(E.Cds->Data());
    EXPECT_TRUE(aux.Cds->Active());
    // Dropping the pending row and the filter brings all five rows of E into view for the
    // comparison; the packet was taken before, with both still in place.
    E.Cds->Cancel();
    E.Cds->SetFiltered(false);
    EXPECT_EQ(Dump(aux.Cds), Dump(E.Cds));

    // Each side changes on its own afterwards.
    aux.Cds->First();
    aux.Cds->Edit();
    aux.F("NMSERVICO")->SetAsString("Trocado");
    aux.Cds->Post();
    E.Cds->First();
    // The edit of the copy's first row, also 00001, did not reach the original.
    EXPECT_EQ(E.F("NMSERVICO")->AsString(), "Limpeza");
    TDataPacket snapshot = E.Cds->Data();
    aux.Cds->SetData(snapshot);
    TEfetivos second("cdsAux2");  // the same packet taken again gives the same rows
    second.Cds->SetData(snapshot);
    EXPECT_EQ(Dump(second.Cds), Dump(aux.Cds));
    // E stands on 00001 since First above. Its delete leaves E with four rows, while the copy and
    // the packet keep five.
    E.Cds->Delete();
    EXPECT_EQ(aux.Cds->TotalRecordCount(), 5);
    EXPECT_EQ(snapshot.RecordCount(), 5);
    aux.Cds->Last();
    aux.Cds->Delete();
    // The packet does not follow its taker either: the copy now has four rows, the packet still
    // five.
    EXPECT_EQ(snapshot.RecordCount(), 5);
    EXPECT_EQ(E.Cds->TotalRecordCount(), 4);

    // Another copy replaces all rows of the target again.
    aux.Cds->SetData(E.Cds->Data());
    EXPECT_EQ(Dump(aux.Cds), Dump(E.Cds));
    aux.Cds->SetData(TDataPacket());
    EXPECT_FALSE(aux.Cds->Active()) << "an empty packet closes";
}

TEST_F(ClientDataSet, DataOfAClosedDataSetIsEmptyAndCopiesRefuseOtherFields) {
    // E has fields but was not opened yet; asking for its data gives an empty packet and does not
    // raise.
    EXPECT_TRUE(E.Cds->Data().IsEmpty());
    Fill(E);
    TDataPacket data = E.Cds->Data();
    EXPECT_EQ(data.FieldCount(), 8);
    EXPECT_EQ(data.FieldName(1), "DTEFETPLAN");
    EXPECT_EQ(data.FieldType(4), ftFloat);
    EXPECT_EQ(data.FieldSize(0), 20);
    EXPECT_EQ(data.RecordCount(), 5);
    TComponent owner(nullptr);
    auto* other = new TClientDataSet(&owner);
    other->SetName("cdsOutro");
    auto* f = new TFloatField(&owner);
    // The same name as the packet's text field, but a number here: fields are matched by name and
    // then refused for their type.
    f->SetFieldName("CDFILIAL");
    f->SetDataSet(other);
    EXPECT_EQ(MessageOf<EDataPacketError>([&] { other->SetData(data); }),
              "Os dados não servem para 'cdsOutro': o campo 'CDFILIAL' é texto nos dados e número em 'cdsOutro'");
    // The fields are checked before the dataset opens, so a refusal leaves it closed.
    EXPECT_FALSE(other->Active());
}

TEST_F(ClientDataSet, OpeningNeedsASourceOfRows) {
    TComponent owner(nullptr);
    auto* bare = new TClientDataSet(&owner);
    bare->SetName("cdsVazio");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { bare->CreateDataSet(); }),
              "O conjunto de dados 'cdsVazio' não tem campos definidos: não é possível criá-lo");
    // E has fields, but Open alone brings no rows and raises; CreateDataSet below starts it with
    // none.
    EXPECT_THROW(E.Cds->Open(), EDatabaseError);
    E.Cds->CreateDataSet();
    EXPECT_THROW(E.Cds->CreateDataSet(), EDatabaseError) << "already open";
}

TEST_F(ClientDataSet, EmptyDataSetRemovesRowsInViewOrNot) {
    Fill(E);
    E.Cds->SetFilter("CDFILIAL = '02'");
    E.Cds->SetFiltered(true);
    E.Cds->EmptyDataSet();
    EXPECT_TRUE(E.Cds->Active());
    // Only 00002 was in view; the other four rows had to go as well.
    EXPECT_EQ(E.Cds->TotalRecordCount(), 0);
    E.Cds->SetFiltered(false);
    EXPECT_TRUE(E.Cds->IsEmpty());
}

TEST_F(ClientDataSet, SavesThatCannotBeMadeRaise) {
    const String path = Dir.File("EFETIVOS.cds");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { E.Cds->SaveToFile(path); }),
              "Não foi possível gravar '" + path + "': o conjunto de dados 'cdsEfetivos' está fechado");
    Fill(E);
    // Only the format is wrong now, since the dataset is open: both XML formats are refused.
    EXPECT_THROW(E.Cds->SaveToFile(path, dfXML), EDatabaseError);
    EXPECT_THROW(E.Cds->SaveToFile(path, dfXMLUTF8), EDatabaseError);
    // None of the three failed saves may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(MessageOf<EFileError>([&] { E.Cds->LoadFromFile(Dir.File("nada.cds")); }),
              "Não foi possível ler '" + Dir.File("nada.cds") + "': o arquivo não existe");
}

TEST_F(ClientDataSet, LoadingTheScreensFileTwiceShowsTheSameRows) {
    // The load of the screen: empty, switch the filter off, load, switch it on, set the filter text.
    Fill(E);
    const String path = Dir.File("EFETIVOS.cds");
    E.Cds->SaveToFile(path);
    // The second round starts with the filter of the first still on, so it shows that neither old
    // rows nor the old filter disturb a reload.
    for (int round = 0; round < 2; ++round) {
        E.Cds->EmptyDataSet();
        E.Cds->SetFiltered(false);
        E.Cds->LoadFromFile(path);
        E.Cds->SetFiltered(true);
        // Five and not ten: the load replaces the rows and does not add to them. The total counts
        // rows outside the filter too.
        ASSERT_EQ(E.Cds->TotalRecordCount(), 5);
        E.Cds->SetFiltered(false);
        E.Cds->SetFilter("CDFILIAL   = '01' AND DTEFETPLAN = '" + DateToStr(D5) + "'");
        E.Cds->SetFiltered(true);
        // Branch '01' also has 00003, of the next day, and 00005, without a date; both stay out of
        // view.
        EXPECT_EQ(E.ServicesInView(), "00001") << round;
    }
}

}  // namespace
