// TTableProvider against both engines: client datasets with the counts' eight fields loading from and
// saving to a table of their own (a copy of EFETIVO), as two hosts would: what a load brings for a
// restriction, every kind of change written by key, a key another host took first told to the one that
// lost, and changes kept when the table cannot take them.
#include "host/ger/CountsTransfer.h"
#include "host/sup/ADOIBQuery.h"
#include "host/sup/TableProvider.h"
#include "tests/sup/SupDb.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// Holds only the fields the tests compare. The defaulted comparison makes whole TCounts vectors
// comparable, so one EXPECT_EQ checks values, row count and order together.
struct TCount {
    String Filial;
    TDateTime Data;
    String Servico;
    double Clientes = 0;
    bool operator==(const TCount&) const = default;
};
// GoogleTest finds this by argument lookup, so it must stay in TCount's namespace; without it a
// failed comparison would print raw bytes. The date appears as its plain number.
void PrintTo(const TCount& c, std::ostream* os) {
    *os << "{" << c.Filial << ", " << c.Data.Value << ", " << c.Servico << ", " << c.Clientes << "}";
}
using TCounts = std::vector<TCount>;

const TDateTime Jan5 = EncodeDate(2026, 1, 5);
const TDateTime Jan8 = EncodeDate(2026, 1, 8);

// Each test runs once per engine on an empty table of its own. Tests build hosts with NewHost,
// change them with Add or the dataset's calls, and compare what a host holds (Held) with what the
// table holds (Table).
class TableProviderTest : public ::testing::TestWithParam<TTestEngine> {
protected:
    // A fatal failure in here keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        FConnection = new TADOConnection(&FRoot);
        ASSERT_TRUE(ConfigureTestConnection(*FConnection, GetParam()));
        FTransaction = new TIBTransaction(&FRoot);
        FTransaction->SetADOConnection(FConnection);
        const bool pg = GetParam() == TTestEngine::Postgres;
        // Static because GoogleTest builds a new fixture object for each test. The process id
        // keeps apart test runs sharing a database, the counter the tests of one run: the third
        // table of process 412 is EFETIVO_T412_3.
        static std::atomic<int> counter{0};
        FTable = "EFETIVO_T" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        // INCLUDING ALL brings the primary key along on Postgres. Neither statement copies rows:
        // LIKE takes the structure only, and WHERE 0 matches nothing.
        Exec(pg ? "CREATE TABLE " + FTable + " (LIKE EFETIVO INCLUDING ALL)"
                : "CREATE TABLE " + FTable + " AS SELECT * FROM EFETIVO WHERE 0");
        if (!pg) {  // CREATE TABLE AS keeps no key: the schema's own statement, renamed
            // The copy just made holds the name, so it has to go before the keyed table can be
            // created under it.
            Exec("DROP TABLE " + FTable);
            // The primary key names the same three columns, in the same order, as SetKeyFields in
            // NewHost. It is what makes the engine refuse a second row with a key already there.
            Exec("CREATE TABLE " + FTable +
                 " (CDFILIAL VARCHAR(20) NOT NULL, DTEFETPLAN TEXT NOT NULL, CDSERVFILI VARCHAR(20) NOT NULL,"
                 " NMSERVICO VARCHAR(20), QTCLIEEFET DOUBLE, QTFUNEFET DOUBLE, QTDOAEFET DOUBLE, QTTOTEFET DOUBLE,"
                 " PRIMARY KEY (CDFILIAL, DTEFETPLAN, CDSERVFILI))");
        }
        // Comes last because NewProvider reads the table name, the connection and the transaction
        // set above.
        FProvider = NewProvider();
    }
    // Also runs when SetUp stopped early, hence the test for a connection that is open or was
    // used. The result of the DROP is not checked, so a table that was never created adds no
    // second failure.
    void TearDown() override {
        if (FConnection->Connected() || FConnection->HasServed()) {
            QSqlQuery q(FConnection->Database());
            q.exec(QString::fromStdString("DROP TABLE " + FTable));
        }
    }
    // A failed assertion returns from this helper only: the caller goes on to its next statement,
    // with the test already marked as failed.
    void Exec(const String& sql) {
        QSqlQuery q(FConnection->Database());
        ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << sql << ": " << q.lastError().text().toStdString();
    }
    // Each call gives another provider over the same table, connection and transaction, which is
    // how a test gets a second host. The running number keeps the names apart under the one owner,
    // and the provider is activated only once it is fully set up.
    TTableProvider* NewProvider() {
        auto* p = new TTableProvider(&FRoot);
        p->SetName("prvTeste" + std::to_string(++FProviders));
        p->SetTableName(FTable);
        // The tests compare rows in the order written, so the provider needs a column that follows
        // it. On SQLite rowid serves: a new row normally gets the highest one plus one.
        p->SetOrderBy(GetParam() == TTestEngine::Postgres ? "NRLINHA" : "rowid");
        p->SetADOConnection(FConnection);
        p->SetTransaction(FTransaction);
        p->SetActive(true);
        return p;
    }
    // A host's working set: the eight fields, keyed by branch, date and service, over the provider,
    // restricted to one date when given.
    TClientDataSet* NewHost(TTableProvider* provider, std::optional<TDateTime> date = std::nullopt) {
        auto* cds = new TClientDataSet(&FRoot);
        auto add = [&](TField* field, const char* name) {
            field->SetFieldName(name);
            field->SetDataSet(cds);
        };
        // The order of these calls is the order of the fields. The import test relies on it when
        // it reads QTCLIEEFET as value 4, counted from 0.
        add(new TStringField(cds), "CDFILIAL");
        add(new TDateTimeField(cds), "DTEFETPLAN");
        add(new TStringField(cds), "CDSERVFILI");
        add(new TStringField(cds), "NMSERVICO");
        add(new TFloatField(cds), "QTCLIEEFET");
        add(new TFloatField(cds), "QTFUNEFET");
        add(new TFloatField(cds), "QTDOAEFET");
        add(new TFloatField(cds), "QTTOTEFET");
        cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
        cds->SetProvider(provider);
        // The parameter bears the name of the column it restricts. Without a date no parameter is
        // created, and the load is unrestricted.
        if (date) cds->Params()->CreateParam(ftDateTime, "DTEFETPLAN", ptInput)->SetAsDateTime(*date);
        return cds;
    }
    // Changes the working set only; nothing reaches the table before SaveToFile. The three other
    // quantities stay unset, and Held does not read them.
    static void Add(TClientDataSet* cds, const TCount& c) {
        cds->Append();
        cds->FieldByName("CDFILIAL")->SetAsString(c.Filial);
        cds->FieldByName("DTEFETPLAN")->SetAsDateTime(c.Data);
        cds->FieldByName("CDSERVFILI")->SetAsString(c.Servico);
        cds->FieldByName("NMSERVICO")->SetAsString("Serviço " + c.Servico);
        cds->FieldByName("QTCLIEEFET")->SetAsFloat(c.Clientes);
        cds->Post();
    }
    // Moves the dataset's cursor and leaves it past the last row, so a test that goes on to edit
    // must place it again with First or Locate.
    static TCounts Held(TClientDataSet* cds) {
        TCounts rows;
        for (cds->First(); !cds->Eof(); cds->Next())
            rows.push_back({cds->FieldByName("CDFILIAL")->AsString(), cds->FieldByName("DTEFETPLAN")->AsDateTime(),
                            cds->FieldByName("CDSERVFILI")->AsString(), cds->FieldByName("QTCLIEEFET")->AsFloat()});
        return rows;
    }
    // The table's rows, read by a dataset of its own without restriction.
    TCounts Table() {
        // Reads through FProvider, so that provider must be active and set to FTable when Table is
        // called.
        TClientDataSet* reader = NewHost(FProvider);
        reader->LoadFromFile("EFETIVOS.cds");
        return Held(reader);
    }

    // Owner given to the connection, transaction, providers and datasets. Being a member, it
    // outlives TearDown, which still needs the connection to drop the table.
    TComponent FRoot{nullptr};
    TADOConnection* FConnection = nullptr;
    TIBTransaction* FTransaction = nullptr;
    TTableProvider* FProvider = nullptr;
    String FTable;
    int FProviders = 0;
};

TEST_P(TableProviderTest, ALoadBringsTheRowsOfItsRestrictionInTheOrderWrittenAndIsEmptyOnlyWithTheTable) {
    TClientDataSet* writer = NewHost(FProvider);
    EXPECT_TRUE(writer->StoreHolds("EFETIVOS.cds")) << "a table is always there";
    writer->LoadFromFile("EFETIVOS.cds");
    EXPECT_TRUE(writer->Active());
    EXPECT_EQ(writer->TotalRecordCount(), 0) << "an empty table: an empty working set";
    // Deliberately not in key order: sorted by key, the second row would come first, so a load
    // that sorted the rows would fail the comparison.
    const TCounts written{
        {"002", Jan8, "00009", 1}, {"001", Jan5, "00003", 2}, {"001", Jan8, "00001", 3}, {"003", Jan8, "00002", 4}};
    for (const TCount& c : written) Add(writer, c);
    writer->SaveToFile("EFETIVOS.cds");
    EXPECT_EQ(Held(writer), written) << "every row, in the order written";

    TClientDataSet* jan8 = NewHost(FProvider, Jan8);
    jan8->LoadFromFile("EFETIVOS.cds");
    EXPECT_EQ(Held(jan8), (TCounts{written[0], written[2], written[3]})) << "the date's rows across branches";

    TClientDataSet* jan12 = NewHost(FProvider, EncodeDate(2026, 1, 12));
    jan12->LoadFromFile("EFETIVOS.cds");
    // The load falls back to a row of another date. A count of 0 thus tells the caller that the
    // whole table is empty, not just the date asked for.
    ASSERT_EQ(jan12->TotalRecordCount(), 1) << "a date without rows in a table with rows: not empty";
    EXPECT_NE(Held(jan12)[0].Data, EncodeDate(2026, 1, 12)) << "and the row it holds is of another date";
}

TEST_P(TableProviderTest, EveryChangeIsWrittenByKeyAndAnotherHostSeesItAtItsNextSave) {
    TClientDataSet* a = NewHost(FProvider, Jan8);
    // b gets its own provider, so the hosts meet only in the table. Both load while it is empty,
    // so neither knows of the rows the other adds.
    TClientDataSet* b = NewHost(NewProvider(), Jan8);
    a->LoadFromFile("EFETIVOS.cds");
    b->LoadFromFile("EFETIVOS.cds");
    Add(a, {"001", Jan8, "00001", 1});
    Add(a, {"001", Jan8, "00002", 2});
    a->SaveToFile("EFETIVOS.cds");
    Add(b, {"002", Jan8, "00001", 7});
    b->SaveToFile("EFETIVOS.cds");
    EXPECT_EQ(Held(b), (TCounts{{"002", Jan8, "00001", 7}, {"001", Jan8, "00001", 1}, {"001", Jan8, "00002", 2}}))
        << "the other host's rows are in view after a save, after the host's own";

    // a edits one row, changes the key of another; b deletes the row a edits: the later save wins.
    a->First();
    a->Edit();
    a->FieldByName("QTCLIEEFET")->SetAsFloat(10);
    a->Post();
    a->Next();
    // A key change has to remove the row under 00002 as well as write one under 00005; the
    // expected table below holds only the latter.
    a->Edit();
    a->FieldByName("CDSERVFILI")->SetAsString("00005");
    a->Post();
    // Branch and service are both needed: b's first row is 002 with the same service 00001, and a
    // search by service alone would stop there.
    ASSERT_TRUE(b->Locate("CDFILIAL;CDSERVFILI", VarArrayOf({Variant(String("001")), Variant(String("00001"))}),
                          TLocateOptions{}));
    b->Delete();
    // b must save first, so that a's edit meets a key that is already gone from the table.
    b->SaveToFile("EFETIVOS.cds");
    a->SaveToFile("EFETIVOS.cds");
    EXPECT_TRUE(a->RowsNotAdded().empty());
    // Traced: b's delete leaves 002/00001 and 001/00002; a's save writes 001/00001 again with 10,
    // then moves 00002 to 00005, keeping its 2.
    const TCounts expected{{"002", Jan8, "00001", 7}, {"001", Jan8, "00001", 10}, {"001", Jan8, "00005", 2}};
    EXPECT_EQ(Table(), expected) << "the edit put back the row b deleted; the moved row is at the end";
    EXPECT_EQ(Held(a), (TCounts{expected[1], expected[2], expected[0]})) << "a's rows where a held them";
    b->SaveToFile("EFETIVOS.cds");  // nothing of its own: the save reads what is there
    EXPECT_EQ(Held(b), expected);
}

TEST_P(TableProviderTest, AKeyTakenFirstByAnotherHostIsToldToTheOneThatLostAndItsRowStays) {
    TClientDataSet* a = NewHost(FProvider, Jan8);
    TClientDataSet* b = NewHost(NewProvider(), Jan8);
    // Both load before either saves, so each finds the key free and only the save can reveal the
    // clash.
    a->LoadFromFile("EFETIVOS.cds");
    b->LoadFromFile("EFETIVOS.cds");
    Add(a, {"001", Jan8, "00003", 1});
    Add(b, {"001", Jan8, "00003", 2});
    Add(b, {"001", Jan8, "00004", 3});
    a->SaveToFile("EFETIVOS.cds");
    EXPECT_TRUE(a->RowsNotAdded().empty());
    b->SaveToFile("EFETIVOS.cds");
    ASSERT_EQ(b->RowsNotAdded().size(), 1u);
    // A lost row is told by its key values alone, in the order of SetKeyFields: branch, date,
    // service.
    EXPECT_EQ(b->RowsNotAdded()[0],
              (std::vector<Variant>{Variant(String("001")), Variant(Jan8), Variant(String("00003"))}));
    // For 00003 b now shows the 1 that a wrote in place of its own 2, while 00004 went in with its
    // 3.
    EXPECT_EQ(Held(b), (TCounts{{"001", Jan8, "00003", 1}, {"001", Jan8, "00004", 3}}))
        << "the first host's row is kept; the rest of b's changes are written";
}

TEST_P(TableProviderTest, ChangesTheTableCannotTakeStayWithTheRowsAndAreWrittenAtTheNextSave) {
    TClientDataSet* a = NewHost(FProvider, Jan8);
    a->LoadFromFile("EFETIVOS.cds");
    Add(a, {"001", Jan8, "00001", 1});
    const String table = FTable;
    // Renaming the provider's target makes the save fail while the connection stays good, so
    // restoring the name is all the retry needs.
    FProvider->SetTableName("NAO_EXISTE");
    try {
        a->SaveToFile("EFETIVOS.cds");
        ADD_FAILURE() << "saved into a missing table";
    } catch (const ERowsNotSaved& e) {
        // Searching backwards from position 0 can match only at the start, so 0 means the message
        // begins with this text.
        EXPECT_EQ(e.Message().rfind("As linhas não foram gravadas no banco de dados; elas continuam na tela", 0), 0u)
            << e.Message();
        EXPECT_NE(e.Message().find("A tabela NAO_EXISTE do banco de dados não pôde ser gravada"), String::npos)
            << "the table is named: " << e.Message();
    }
    EXPECT_EQ(Held(a), (TCounts{{"001", Jan8, "00001", 1}})) << "the row stays in the working set";
    EXPECT_EQ(FProvider->PendingCount(*a), 1);

    FProvider->SetTableName(table);
    a->EmptyDataSet();  // another date loaded meanwhile: the pending change is not the working set's
    // Three things in order: the provider writes the change it kept, the count of pending changes
    // falls from 1 to 0, and the read then brings the row back into the emptied dataset.
    a->LoadFromFile("EFETIVOS.cds");
    EXPECT_EQ(FProvider->PendingCount(*a), 0);
    EXPECT_EQ(Table(), (TCounts{{"001", Jan8, "00001", 1}})) << "written before the load";
    EXPECT_EQ(Held(a), (TCounts{{"001", Jan8, "00001", 1}}));
}

TEST_P(TableProviderTest, AnInactiveProviderLeavesTheDatasetToItsFile) {
    FProvider->SetActive(false);
    TClientDataSet* a = NewHost(FProvider);
    const String file = ExtractFileDir(ParamStr(0)) + "/provedor-inativo-" + std::to_string(::getpid()) + ".cds";
    // A file left by an earlier run with the same process id would make the StoreHolds check below
    // fail.
    DeleteFile(file);
    EXPECT_FALSE(a->StoreHolds(file));
    a->CreateDataSet();
    Add(a, {"001", Jan8, "00001", 1});
    a->SaveToFile(file);
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(a->StoreHolds(file));
    // Table reads through FProvider, so it has to be active again to show what the table holds.
    FProvider->SetActive(true);
    EXPECT_EQ(Table(), TCounts{}) << "nothing went to the table";
    DeleteFile(file);
}

// Moving the counts between a file and the table (efetivos-cds importar / exportar).
TEST_P(TableProviderTest, ImportAddsWhatTheTableLacksOnceListsConflictsAndExportWritesTheTableBack) {
    const String dir = ExtractFileDir(ParamStr(0));
    const String source = dir + "/importar-" + std::to_string(::getpid()) + ".cds";
    const String target = dir + "/exportar-" + std::to_string(::getpid()) + ".cds";
    DeleteFile(source);
    DeleteFile(target);
    const TCounts rows{{"001", Jan5, "00002", 1}, {"002", Jan8, "00003", 2}, {"001", Jan8, "00005", 3}};
    {
        // Written by a version whose row has a field more: the table has no column for it.
        TClientDataSet* file = NewHost(nullptr);
        file->SetProvider(nullptr);
        // Added after the eight common fields, so their positions do not shift, and before
        // CreateDataSet, which builds the dataset from the fields it has.
        auto* extra = new TStringField(file);
        extra->SetFieldName("OBSERVACAO");
        extra->SetDataSet(file);
        file->CreateDataSet();
        for (const TCount& c : rows) Add(file, c);
        file->SavePacketToFile(source);
    }
    // Each call reads the same source file into a new dataset, so the results differ only by what
    // the table holds at that moment.
    auto import = [&] {
        TClientDataSet* file = NewHost(nullptr);
        file->SetProvider(nullptr);
        file->LoadFromFile(source);
        return ImportCounts(*file, *FProvider);
    };
    TImportResult first = import();
    EXPECT_EQ(first.Added, 3);
    EXPECT_EQ(first.Present, 0);
    EXPECT_TRUE(first.Conflicts.empty());
    TImportResult second = import();
    EXPECT_EQ(second.Added, 0) << "a second import adds nothing";
    EXPECT_EQ(second.Present, 3);
    EXPECT_TRUE(second.Conflicts.empty());

    TClientDataSet* other = NewHost(NewProvider(), Jan8);
    other->LoadFromFile("EFETIVOS.cds");
    // The service alone is enough here: of the three rows, 00003 is the only one with it, and its
    // date, Jan8, is in this host's restriction.
    ASSERT_TRUE(other->Locate("CDSERVFILI", Variant(String("00003")), TLocateOptions{}));
    other->Edit();
    other->FieldByName("QTCLIEEFET")->SetAsFloat(20);
    other->Post();
    other->SaveToFile("EFETIVOS.cds");
    TImportResult third = import();
    // The three rows of the file are accounted for as 0 added, 2 equal and 1 in conflict, 00003,
    // which has 2 in the file and 20 in the table.
    EXPECT_EQ(third.Added, 0);
    EXPECT_EQ(third.Present, 2);
    ASSERT_EQ(third.Conflicts.size(), 1u);
    EXPECT_EQ(third.Conflicts[0].InFile.at(4).AsFloat(), 2);
    EXPECT_EQ(third.Conflicts[0].InTable.at(4).AsFloat(), 20) << "the table's row is kept, not written over";

    TClientDataSet* exported = NewHost(nullptr);
    exported->SetProvider(nullptr);
    EXPECT_EQ(ExportCounts(*exported, *FProvider, target), 3);
    TClientDataSet* back = NewHost(nullptr);
    back->SetProvider(nullptr);
    back->LoadFromFile(target);
    EXPECT_EQ(Held(back), Table()) << "the file holds the table's rows";
    // The export just above created the target, so the same call now has to refuse it.
    EXPECT_THROW(ExportCounts(*exported, *FProvider, target), EFileError) << "an existing file is not replaced";
    DeleteFile(source);
    DeleteFile(target);
}

INSTANTIATE_TEST_SUITE_P(Engines, TableProviderTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Postgres),
                         [](const auto& info) { return String(TestEngineName(info.param)); });

}  // namespace
