// The whole-content copy by sharing: a write on either side leaves the other side's rows, filter and
// current row as they were, for every kind of change; the snapshot that the screen takes before an
// insert; saves of rows that lie in pieces, byte for byte those of rows that lie together; the file's
// layout, read and written; the rows in view kept across switching the filter off and on.
#include "tests/db/DBFixtures.h"

#include "vcl/db/DataPacket.h"
#include "tests/support/FaultInjection.h"

#include <cstring>
#include <functional>

namespace {

const TDateTime D5 = EncodeDate(2024, 3, 5);
const TDateTime D6 = EncodeDate(2024, 3, 6);

// Rows of three branches and two dates.
void Fill(TEfetivos& e) {
    if (!e.Cds->Active()) e.Cds->CreateDataSet();
    e.Row("01", D5, "00001", "Limpeza", 1, 2, 3);
    e.Row("02", D5, "00002", "Manutenção elétrica", 0.5, -1, -1);
    e.Row("01", D6, "00003", "Ação", 4, 0, 0);
    e.Row("03", D5, "00004", "Vigilância", 2, 2, 2);
    e.Row("01", D5, "00005", "Jardinagem", 7, 1, 0);
    e.Row("02", D6, "00006", "Copa", 3, 3, 3);
}

// Every row that a dataset holds, whatever its filter, read through a copy so that the dataset itself
// is not touched (its current row and filter stay).
std::vector<String> AllRows(TClientDataSet* cds) {
    TEfetivos reader("cdsLeitura");
    reader.Cds->SetData(cds->Data());
    return Dump(reader.Cds);
}

// What one side shows and holds.
struct TSideState {
    std::vector<String> InView, All;
    int RecNo = 0;
    String Filter;
    bool Filtered = false;
    String Current;
    friend bool operator==(const TSideState&, const TSideState&) = default;
};

TSideState StateOf(TEfetivos& e) {
    return {Dump(e.Cds),     AllRows(e.Cds),    e.Cds->RecNo(),
            e.Cds->Filter(), e.Cds->Filtered(), e.F("CDSERVFILI")->AsString()};
}

std::ostream& operator<<(std::ostream& os, const TSideState& s) {
    os << "RecNo " << s.RecNo << ", current " << s.Current << ", filter '" << s.Filter << "' "
       << (s.Filtered ? "on" : "off") << ", " << s.InView.size() << " in view of " << s.All.size() << ":";
    for (const String& line : s.All) os << "\n  " << line;
    return os;
}

struct TFiles {
    String Other;  // a file of other rows
    String Working;  // the working set's file, saved before the copy
};

struct TChangeCase {
    const char* Name;
    std::function<void(TEfetivos& writer, const TFiles& files)> Change;
};

class CopyOnWrite : public ::testing::TestWithParam<std::tuple<TChangeCase, bool>> {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TTempDir Dir;
    TEfetivos E{"cdsEfetivos"};
    TEfetivos Aux{"cdsAux"};
};

TEST_P(CopyOnWrite, AWriteOnOneSideLeavesTheOtherAsItWas) {
    const auto& [change, writeTheCopy] = GetParam();
    Fill(E);
    // A file that the load case reads, holding other rows.
    TEfetivos other("cdsOutro");
    other.Cds->CreateDataSet();
    other.Row("09", D6, "00099", "De outro arquivo", 9);
    const TFiles files{Dir.File("OUTRO.cds"), Dir.File("EFETIVOS.cds")};
    other.Cds->SaveToFile(files.Other);
    // The merge case: the working set's key fields and its file, which another writer changes below.
    E.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    E.Cds->SaveToFile(files.Working);

    Aux.Cds->SetData(E.Cds->Data());
    Aux.Cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    ASSERT_EQ(AllRows(Aux.Cds), AllRows(E.Cds));
    // Each side with a filter and a current row of its own.
    E.Cds->SetFilter("CDFILIAL = '01'");
    E.Cds->SetFiltered(true);
    E.Cds->Next();
    Aux.Cds->Last();

    TEfetivos& writer = writeTheCopy ? Aux : E;
    TEfetivos& reader = writeTheCopy ? E : Aux;
    const TSideState before = StateOf(reader);
    const std::vector<String> writerBefore = AllRows(writer.Cds);
    change.Change(writer, files);
    EXPECT_NE(AllRows(writer.Cds), writerBefore) << "the change changed nothing";
    EXPECT_EQ(StateOf(reader), before);

    // The reader's rows stay its own for its own writes too, and the writer keeps what it did.
    const std::vector<String> writerAfter = AllRows(writer.Cds);
    reader.Cds->Append();
    reader.F("CDFILIAL")->SetAsString("01");
    reader.F("CDSERVFILI")->SetAsString("00777");
    reader.Cds->Post();
    EXPECT_EQ(AllRows(writer.Cds), writerAfter);
    EXPECT_EQ(AllRows(reader.Cds).size(), before.All.size() + 1);
}

void EditName(TEfetivos& w, const String& name) {
    w.Cds->First();
    w.Cds->Edit();
    w.F("NMSERVICO")->SetAsString(name);
    w.Cds->Post();
}

const TChangeCase Changes[] = {
    {"Insert",
     [](TEfetivos& w, const TFiles&) {
         w.Cds->First();
         w.Cds->Insert();
         w.F("CDFILIAL")->SetAsString("01");
         w.F("DTEFETPLAN")->SetAsDateTime(D5);
         w.F("CDSERVFILI")->SetAsString("00010");
         w.Cds->Post();
     }},
    {"Append", [](TEfetivos& w, const TFiles&) { w.Row("01", D5, "00011", "No fim", 1); }},
    {"EditShorter", [](TEfetivos& w, const TFiles&) { EditName(w, "L"); }},
    {"EditLonger", [](TEfetivos& w, const TFiles&) { EditName(w, "Limpeza das áreas comuns"); }},
    {"EditSameLength", [](TEfetivos& w, const TFiles&) { EditName(w, "Limpexa"); }},
    {"Delete",
     [](TEfetivos& w, const TFiles&) {
         w.Cds->First();
         w.Cds->Delete();
     }},
    {"EmptyDataSet", [](TEfetivos& w, const TFiles&) { w.Cds->EmptyDataSet(); }},
    {"Load", [](TEfetivos& w, const TFiles& f) { w.Cds->LoadFromFile(f.Other); }},
    {"SetData",
     [](TEfetivos& w, const TFiles& f) {
         TEfetivos source("cdsFonte");
         source.Cds->LoadFromFile(f.Other);
         w.Cds->SetData(source.Cds->Data());
     }},
    {"AppendRecordValues",
     [](TEfetivos& w, const TFiles&) {
         w.Cds->AppendRecordValues({Variant("01"), Variant(D6), Variant("00012"), Variant("Carga"), Variant(1.0),
                                    Variant(), Variant(), Variant()});
     }},
    {"MergingSave",
     [](TEfetivos& w, const TFiles& f) {
         // The writer's own edit, then another host adds a row to the file: the save merges the edit
         // over the file and the writer's rows become the merged ones.
         EditName(w, "Editado antes da gravação");
         TEfetivos host("cdsOutroHost");
         host.Cds->LoadFromFile(f.Working);
         host.Row("05", D6, "00050", "Do outro host", 5);
         host.Cds->SaveToFile(f.Working);
         const int rows = w.Cds->TotalRecordCount();
         w.Cds->SaveToFile(f.Working);
         EXPECT_EQ(w.Cds->TotalRecordCount(), rows + 1) << "the other host's row was not merged in";
     }},
};

String CaseName(const ::testing::TestParamInfo<std::tuple<TChangeCase, bool>>& info) {
    return String(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "ByTheCopy" : "ByTheOriginal");
}

INSTANTIATE_TEST_SUITE_P(EveryChange, CopyOnWrite, ::testing::Combine(::testing::ValuesIn(Changes), ::testing::Bool()),
                         CaseName);

// ---- the snapshot before an insert, as the screen takes it ------------------------------------------------

class Snapshot : public ::testing::Test {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TEfetivos E{"cdsEfetivos"};
    TEfetivos Aux{"cdsAux"};
};

TEST_F(Snapshot, TakenBeforeEachInsertItSeesEveryRowOfEveryBranchAndDate) {
    Fill(E);
    E.Cds->SetFilter("CDFILIAL = '01' AND DTEFETPLAN = '05/03/2024'");
    E.Cds->SetFiltered(true);
    E.Cds->BeforeInsert = [this](TDataSet*) { Aux.Cds->SetData(E.Cds->Data()); };
    for (int round = 0; round < 4; ++round) {
        const int held = E.Cds->TotalRecordCount();
        const std::vector<String> all = AllRows(E.Cds);
        E.Cds->Insert();
        EXPECT_EQ(Aux.Cds->TotalRecordCount(), held);
        EXPECT_EQ(Dump(Aux.Cds), all) << "round " << round;
        // The duplicate test of the screen looks over every branch and date.
        EXPECT_TRUE(Aux.Cds->Locate("CDSERVFILI;DTEFETPLAN", VarArrayOf({Variant("00006"), Variant(D6)}), {}));
        EXPECT_EQ(Aux.F("CDFILIAL")->AsString(), "02");
        EXPECT_FALSE(Aux.Cds->Locate("CDSERVFILI;DTEFETPLAN",
                                     VarArrayOf({Variant("0010" + std::to_string(round)), Variant(D5)}), {}));
        E.F("CDFILIAL")->SetAsString("01");
        E.F("DTEFETPLAN")->SetAsDateTime(D5);
        E.F("CDSERVFILI")->SetAsString("0010" + std::to_string(round));
        E.F("NMSERVICO")->SetAsString("Novo " + std::to_string(round));
        E.Cds->Post();
        EXPECT_EQ(Aux.Cds->TotalRecordCount(), held) << "the snapshot took the row posted after it";
        EXPECT_EQ(E.Cds->TotalRecordCount(), held + 1);
        // The snapshot edits on its own meanwhile (a longer text: written at the buffer's end, which
        // both sides share).
        Aux.Cds->First();
        Aux.Cds->Edit();
        Aux.F("NMSERVICO")->SetAsString("Alterado só na cópia, com um texto mais longo " + std::to_string(round));
        Aux.Cds->Post();
    }
    // Each insert goes before the current row, the one posted last.
    EXPECT_EQ(E.ServicesInView(), "00103,00102,00101,00100,00001,00005");
    for (const String& line : AllRows(E.Cds)) EXPECT_EQ(line.find("Alterado"), String::npos) << line;
}

// ---- saves of rows in pieces ------------------------------------------------------------------------------

class GatheredSave : public ::testing::Test {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TTempDir Dir;
    TEfetivos E{"cdsEfetivos"};

    // The file of the same rows laid out together: a dataset that appends them in order.
    std::string CompactBytes(TClientDataSet* cds) {
        TEfetivos compact("cdsCompacto");
        compact.Cds->CreateDataSet();
        TEfetivos reader("cdsLeitura");
        reader.Cds->SetData(cds->Data());
        for (reader.Cds->First(); !reader.Cds->Eof(); reader.Cds->Next()) {
            std::vector<Variant> values;
            for (int i = 0; i < reader.Cds->FieldCount(); ++i) values.push_back(reader.Cds->Fields(i)->Value());
            compact.Cds->AppendRecordValues(values);
        }
        const String path = Dir.File("COMPACTO.cds");
        compact.Cds->SaveToFile(path);
        return ReadBytes(path);
    }

    // Rows scattered by every kind of change: inserts in the middle, edits that grow, shrink and keep
    // their length, deletes; `rows` rows first.
    void Scatter(int rows) {
        E.Cds->CreateDataSet();
        for (int i = 0; i < rows; ++i)
            E.Cds->AppendRecordValues({Variant("01"), Variant(D5), Variant(std::to_string(10000 + i)),
                                       Variant("Serviço " + std::to_string(i)), Variant(1.0 * i), Variant(),
                                       Variant(2.0), Variant()});
        E.Cds->First();
        for (int i = 0; i < rows; ++i) {
            switch (i % 4) {
            case 0:
                E.Cds->Edit();
                E.F("NMSERVICO")->SetAsString("Serviço mais longo " + std::to_string(i));
                E.Cds->Post();
                break;
            case 1:
                E.Cds->Insert();
                E.F("CDSERVFILI")->SetAsString("N" + std::to_string(i));
                E.Cds->Post();
                E.Cds->Next();
                break;
            case 2:
                E.Cds->Edit();
                E.F("NMSERVICO")->SetAsString("S");
                E.Cds->Post();
                break;
            default:
                if (i % 8 == 3) E.Cds->Delete();
                break;
            }
            E.Cds->Next();
        }
    }
};

TEST_F(GatheredSave, RowsInPiecesAreSavedByteForByteAsRowsTogether) {
    for (int rows : {0, 1, 7, 3000}) {  // 3000 rows lie in more pieces than one gathered write takes
        SCOPED_TRACE(rows);
        E.Cds->Close();
        Scatter(rows);
        const String path = Dir.File("EFETIVOS.cds");
        E.Cds->SaveToFile(path);
        const std::string gathered = ReadBytes(path);
        EXPECT_EQ(gathered, CompactBytes(E.Cds));
        TEfetivos back("cdsVolta");
        back.Cds->LoadFromFile(path);
        EXPECT_EQ(Dump(back.Cds), Dump(E.Cds));
    }
}

TEST_F(GatheredSave, ACopysRowsBetweenTheOthersAppendedBytesAndShortWritesSaveTheSame) {
    Scatter(200);
    TEfetivos aux("cdsAux");
    aux.Cds->SetData(E.Cds->Data());
    // Both sides append into the buffer they share: each one's rows lie between the other's.
    for (int i = 0; i < 20; ++i) {
        E.Row("01", D6, "E" + std::to_string(i), "Do original", i);
        aux.Row("02", D6, "A" + std::to_string(i), "Da cópia", i);
    }
    // Writes cut at odd sizes end in the middle of pieces, each side's at other places.
    const std::pair<TEfetivos*, size_t> sides[] = {{&E, 101}, {&aux, 106}};
    for (const auto& [side, most] : sides) {
        const String name = side->Cds->Name() + ".cds";
        const String path = Dir.File(name);
        {
            const TFaultArm shortWrites = TFaultArm::Writes(Dir.Path(), TemporaryFilesOf(name), most);
            side->Cds->SaveToFile(path);
            EXPECT_GT(shortWrites.Calls(), 2);
        }
        EXPECT_EQ(ReadBytes(path), CompactBytes(side->Cds)) << side->Cds->Name();
    }
}

TEST(PacketChecksumOfPieces, ManyPiecesGiveTheSumOfTheWhole) {
    std::vector<uint8_t> bytes(100000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
    std::vector<TFilePiece> pieces;
    for (size_t at = 0, n = 1; at < bytes.size(); at += n, n = n % 97 + 1)
        pieces.push_back(TFilePiece{bytes.data() + at, std::min(n, bytes.size() - at)});
    pieces.insert(pieces.begin() + 10, TFilePiece{nullptr, 0});  // an empty piece changes nothing
    EXPECT_EQ(PacketChecksum(pieces), PacketChecksum(bytes.data(), bytes.size()));
}

// ---- the file's layout, both ways ---------------------------------------------------------------------------

// A file laid out byte by byte as the data packet's layout gives it (DataPacket.cpp), for a dataset of
// one text and one number: what older saves wrote, and what every save must still write.
std::string HandMadeFile() {
    std::string b;
    auto u8 = [&](uint8_t v) { b.push_back(static_cast<char>(v)); };
    auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u64 = [&](uint64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); };
    auto f64 = [&](double v) { b.append(reinterpret_cast<const char*>(&v), 8); };
    b.append(
        "\x89"
        "CDS\r\n\x1A\n",
        8);
    u16(1);
    u16(40);
    u32(2);  // fields
    u64(2);  // rows
    u64(8 + 8 + 8 + 9);  // field table
    u64(19 + 23);  // rows' bytes
    u8(1);
    u8(0);
    u16(8);
    u32(20);
    b.append("CDFILIAL");
    u8(3);
    u8(0);
    u16(9);
    u32(0);
    b.append("QTTOTEFET");
    // Record 1: "01" and 2.5; record 2: "Ação" (6 bytes) and no number.
    u32(19);
    u8(0b11);
    u32(19);
    f64(2.5);
    b.append("01");
    u32(23);
    u8(0b01);
    u32(23);
    f64(0);
    b.append("A\xC3\xA7\xC3\xA3o");
    uint8_t sum[PacketChecksumSize];
    StoreChecksum(sum, PacketChecksum(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    b.append(reinterpret_cast<const char*>(sum), sizeof sum);
    return b;
}

TEST(PacketLayout, AFileOfTheLayoutLoadsAndSavesIntoTheSameBytes) {
    TTempDir dir;
    const std::string bytes = HandMadeFile();
    const String path = dir.File("ANTIGO.cds");
    WriteBytes(path, bytes);
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* cds = new TClientDataSet(owner.get());
    auto* branch = new TStringField(owner.get());
    branch->SetFieldName("CDFILIAL");
    branch->SetDataSet(cds);
    auto* total = new TFloatField(owner.get());
    total->SetFieldName("QTTOTEFET");
    total->SetDataSet(cds);
    cds->LoadFromFile(path);
    ASSERT_EQ(cds->RecordCount(), 2);
    EXPECT_EQ(branch->AsString(), "01");
    EXPECT_EQ(total->AsFloat(), 2.5);
    cds->Next();
    EXPECT_EQ(branch->AsString(), "Ação");
    EXPECT_TRUE(total->IsNull());

    const String saved = dir.File("NOVO.cds");
    cds->SaveToFile(saved);
    EXPECT_EQ(ReadBytes(saved), bytes);
    // The same rows written anew, one by one, and in pieces after changes that end where they began.
    cds->EmptyDataSet();
    cds->AppendRecordValues({Variant("01"), Variant(2.5)});
    cds->AppendRecordValues({Variant("X"), Variant(1.0)});
    cds->Last();
    cds->Edit();
    branch->SetAsString("Ação");
    total->Clear();
    cds->Post();
    cds->SaveToFile(saved);
    EXPECT_EQ(ReadBytes(saved), bytes);
}

// ---- the rows in view across switching the filter off and on ---------------------------------------------

TEST(FilterSwitch, TheRowsInViewComeBackAsTheFilterAdmitsThemWhateverChangedInBetween) {
    TFormatScope formats{"dd/mm/yyyy", '/', ','};
    TTempDir dir;
    TEfetivos e;
    Fill(e);
    e.Cds->SetFilter("CDFILIAL = '01'");
    e.Cds->SetFiltered(true);
    const String path = dir.File("EFETIVOS.cds");
    auto cycle = [&] {
        e.Cds->SetFiltered(false);
        e.Cds->SaveToFile(path);
        e.Cds->SetFiltered(true);
        return e.ServicesInView();
    };
    EXPECT_EQ(cycle(), "00001,00003,00005");
    EXPECT_EQ(e.Cds->RecNo(), 1);
    // Rows changed while the filter is off: the view is what the filter admits now.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"append", [&] { e.Row("01", D6, "00020", "Nova", 1); }},
        {"edit out",
         [&] {
             e.Cds->First();
             e.Cds->Edit();
             e.F("CDFILIAL")->SetAsString("04");
             e.Cds->Post();
         }},
        {"delete",
         [&] {
             e.Cds->Last();
             e.Cds->Delete();
         }},
        {"load", [&] { e.Cds->LoadFromFile(path); }},
        {"filter text", [&] { e.Cds->SetFilter("CDFILIAL = '02'"); }},
        {"filter options", [&] { e.Cds->SetFilterOptions(TFilterOptions{foCaseInsensitive}); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        e.Cds->SetFiltered(false);
        change();
        e.Cds->SetFiltered(true);
        std::vector<String> admitted;
        TEfetivos all("cdsTudo");
        all.Cds->SetData(e.Cds->Data());
        all.Cds->SetFilter(e.Cds->Filter());
        all.Cds->SetFilterOptions(e.Cds->FilterOptions());
        all.Cds->SetFiltered(true);
        EXPECT_EQ(e.ServicesInView(), all.ServicesInView());
        EXPECT_EQ(cycle(), all.ServicesInView());
    }
}

}  // namespace
