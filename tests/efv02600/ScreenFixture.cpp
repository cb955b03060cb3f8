/*
 * Runs each screen test against a real database and a loaded screen package, and gives the test
 * its counts rows from outside the screen. SetUp clears old counts files, points the data module
 * at the chosen engine, store and table, and only then opens the screen; TearDown undoes this in
 * reverse. Tests act through the simulated user and compare results as TCountRow values. Rows are
 * read either through the screen's own dataset or through separate datasets over the file or the
 * table.
 */
#include "tests/efv02600/ScreenFixture.h"

#include "efv02600/EfetivosLayout.h"

#include "host/sup/ADOIBQuery.h"
#include "vcl/db/DBCtrls.h"
#include "host/ger/DBGeral.h"
#include "vcl/db/DBGrids.h"
#include "host/sup/DateEditPlus.h"
#include "host/sup/Filial.h"
#include "vcl/classes/Reader.h"

#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

#include <filesystem>

void PrintTo(const TCountRow& row, std::ostream* os) {
    *os << "{" << row.Filial << ", " << DateToStr(row.Data) << ", " << row.Servico << ", " << row.Nome << ", "
        << row.Clientes << ", " << row.Funcionarios << ", " << row.Doacoes << ", " << row.Total << "}";
}

void PrintTo(const TScreenParam& param, std::ostream* os) { *os << ScreenParamName(param); }

// The suffix keeps the two stores of one engine apart, since GoogleTest refuses two tests with the
// same name.
String ScreenParamName(const TScreenParam& param) {
    return String(TestEngineName(param.Engine)) + (param.Store == csDatabase ? "Tabela" : "");
}

// The date and decimal settings must match what the tests type: "08/01/2026" is read as 8 January
// and "1,5" as 1.5. The data module is created once and shared by later suites, so whatever a test
// sets on it lasts until it is set again.
void TScreenTest::SetUpTestSuite() {
    InitApplication();
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    FormatSettings().DateSeparator = '/';
    FormatSettings().DecimalSeparator = ',';
    if (!dtmDBGeral) Application->CreateForm(dtmDBGeral);
}

void TScreenTest::SetUp() {
    // The counts file and whatever an earlier test kept aside beside it.
    namespace fs = std::filesystem;
    // Matches by prefix: "EFETIVOS.cds" and any name that goes on from there are removed, while a
    // name with something before it stays.
    for (const auto& entry : fs::directory_iterator(ExtractFileDir(ParamStr(0))))
        if (entry.path().filename().string().rfind("EFETIVOS.cds", 0) == 0) fs::remove(entry.path());

    Connection = std::make_unique<TTestConnection>(GetParam().Engine);
    ASSERT_TRUE(Connection->IsOpen());
    if (GetParam() == TTestEngine::Sqlite) {
        dtmDBGeral->Configure("QSQLITE", Connection->SqlitePath());
    } else {
        TPgTestSettings pg;
        ASSERT_TRUE(ReadPgTestSettings(pg));
        dtmDBGeral->Configure("QPSQL", pg.Database, pg.Host, pg.Port, pg.User);
    }
    dtmDBGeral->SetCountsStore(Store());
    // SQLite's database is the test's own, with its EFETIVO; the shared server gets a table of this
    // program's, emptied for each test, so that programs running side by side never meet.
    FTable = "EFETIVO";
    if (GetParam() == TTestEngine::Postgres) {
        FTable = "EFETIVO_TESTE_" + std::to_string(::getpid());
        // INCLUDING ALL brings the defaults, constraints and indexes of EFETIVO along. A process
        // 4321 works on EFETIVO_TESTE_4321; if that table already exists it is kept as it is, and
        // the DELETE below empties it.
        Exec("CREATE TABLE IF NOT EXISTS " + FTable + " (LIKE EFETIVO INCLUDING ALL)");
    }
    Exec("DELETE FROM " + FTable);
    dtmDBGeral->prvEfetivos->SetTableName(FTable);
    SetFilialContext("001", "Filial Centro");
    // The hook runs with the connection, table and branch ready but the screen still closed, so
    // rows a subclass inserts here are in the database before the screen first reads it.
    BeforeOpen();
    if (OpensAtSetUp()) OpenScreen();
}

void TScreenTest::TearDown() {
    // The screen is unloaded before its store is switched and its table dropped.
    CloseScreen();
    // The data module outlives the test, so the store goes back to the file for whoever comes
    // next.
    if (dtmDBGeral) dtmDBGeral->SetCountsStore(csFile);
    // The shared server keeps nothing of the test's own.
    if (Connection && Connection->IsOpen() && FTable != "EFETIVO") {
        // The query lives only in this block: Qt wants queries gone before their connection is
        // closed by the reset below.
        QSqlQuery drop(Connection->Database());
        drop.exec(QString::fromStdString("DROP TABLE IF EXISTS " + FTable));
    }
    Dialogs.VerifyAllConsumed();
    Connection.reset();
}

void TScreenTest::LoadPackage() {
    if (!Package) Package = &Loader.Load(String(EFV_BIN_DIR) + "/PKG_EFV02600.bpl");
}

void TScreenTest::OpenScreen() {
    LoadPackage();
    Package->IniProc();
    Form = dynamic_cast<TCustomForm*>(FindGlobalComponent("frmEfetivos"));
    ASSERT_NE(Form, nullptr);
}

// Both pointers are cleared because the form goes with its package; Component then returns null,
// and a second call does nothing.
void TScreenTest::CloseScreen() {
    if (Package) Loader.Unload(*Package);
    Package = nullptr;
    Form = nullptr;
}

TComponent* TScreenTest::Component(const String& name) const { return Form ? Form->FindComponent(name) : nullptr; }

TDateEditPlus* TScreenTest::DateEdit() const { return Get<TDateEditPlus>("dbdData"); }
TDBEdit* TScreenTest::Weekday() const { return Get<TDBEdit>("dbeData"); }
TDBGrid* TScreenTest::Grid() const { return Get<TDBGrid>("dbgPadrao"); }
TClientDataSet* TScreenTest::Rows() const { return Get<TClientDataSet>("cdsEfetivos"); }

// Replaces the text but leaves the focus in the date edit; LeaveForGrid is the step that moves on.
void TScreenTest::TypeDate(const String& text) {
    ASSERT_TRUE(User.Focus(DateEdit()));
    User.ClearText();
    User.Type(text);
}

bool TScreenTest::LeaveForGrid() { return User.Focus(Grid()); }

// The first Tab leaves the service column and the second passes over the name. Nothing is posted:
// the row stays in insert state with the last count still in the editor, and the test chooses how
// to post or cancel.
void TScreenTest::TypeNewRow(const String& service, const String& clientes, const String& funcionarios,
                             const String& doacoes) {
    ASSERT_TRUE(User.Focus(Grid()));
    User.Key(VK_INSERT);
    ASSERT_EQ(Rows()->State(), dsInsert);
    User.Type(service);
    User.Tab();
    User.Tab();
    User.Type(clientes);
    User.Tab();
    User.Type(funcionarios);
    User.Tab();
    User.Type(doacoes);
}

// A failing statement marks the test as failed with the database's message, but ASSERT returns
// from Exec alone, so the caller goes on with its next line.
void TScreenTest::Exec(const String& sql) {
    QSqlQuery query(Connection->Database());
    ASSERT_TRUE(query.exec(QString::fromStdString(sql))) << query.lastError().text().toStdString();
}

String TScreenTest::CountsFile() { return ExtractFileDir(ParamStr(0)) + "/EFETIVOS.cds"; }

namespace {

// A client dataset with the row's fields, as the screen's form definition declares them.
std::unique_ptr<TClientDataSet> CountsDataSet() {
    auto cds = std::make_unique<TClientDataSet>(nullptr);
    AddEfetivosFields(*cds);
    return cds;
}

// A null count reads as 0 here, so a row posted with empty counts compares equal to one with
// zeros; a test that cares must ask the field itself with IsNull.
TCountRow CurrentRow(TDataSet* ds) {
    TCountRow row;
    row.Filial = ds->FieldByName("CDFILIAL")->AsString();
    row.Data = ds->FieldByName("DTEFETPLAN")->AsDateTime();
    row.Servico = ds->FieldByName("CDSERVFILI")->AsString();
    row.Nome = ds->FieldByName("NMSERVICO")->AsString();
    row.Clientes = ds->FieldByName("QTCLIEEFET")->AsFloat();
    row.Funcionarios = ds->FieldByName("QTFUNEFET")->AsFloat();
    row.Doacoes = ds->FieldByName("QTDOAEFET")->AsFloat();
    row.Total = ds->FieldByName("QTTOTEFET")->AsFloat();
    return row;
}

// The row appended and posted, field by field, as a user's post writes it.
void AppendRow(TClientDataSet& cds, const TCountRow& row) {
    cds.Append();
    cds.FieldByName("CDFILIAL")->SetAsString(row.Filial);
    cds.FieldByName("DTEFETPLAN")->SetAsDateTime(row.Data);
    cds.FieldByName("CDSERVFILI")->SetAsString(row.Servico);
    cds.FieldByName("NMSERVICO")->SetAsString(row.Nome);
    cds.FieldByName("QTCLIEEFET")->SetAsFloat(row.Clientes);
    cds.FieldByName("QTFUNEFET")->SetAsFloat(row.Funcionarios);
    cds.FieldByName("QTDOAEFET")->SetAsFloat(row.Doacoes);
    // The total is stored as given, not summed, so a test can write a row whose total disagrees
    // with its counts.
    cds.FieldByName("QTTOTEFET")->SetAsFloat(row.Total);
    cds.Post();
}

}  // namespace

void TScreenTest::WriteCountsFile(const std::vector<TCountRow>& rows) {
    auto cds = CountsDataSet();
    cds->CreateDataSet();
    for (const TCountRow& row : rows) AppendRow(*cds, row);
    cds->SaveToFile(CountsFile(), dfBinary);
}

// Reads with a dataset of its own, without the screen's filter, so rows of other branches and
// dates are returned too.
std::vector<TCountRow> TScreenTest::ReadCountsFile() {
    auto cds = CountsDataSet();
    cds->LoadFromFile(CountsFile());
    std::vector<TCountRow> rows;
    for (cds->First(); !cds->Eof(); cds->Next()) rows.push_back(CurrentRow(cds.get()));
    return rows;
}

// Walks the screen's own dataset, so rows its filter hides are left out. Controls are disabled so
// that the grid does not follow the walk, and the record number is restored before they are
// enabled again; with no current record there is nothing to restore.
std::vector<TCountRow> TScreenTest::RowsInView() const {
    TClientDataSet* cds = Rows();
    std::vector<TCountRow> rows;
    if (!cds->Active()) return rows;
    const int current = cds->RecNo();
    cds->DisableControls();
    for (cds->First(); !cds->Eof(); cds->Next()) rows.push_back(CurrentRow(cds));
    if (current > 0) cds->SetRecNo(current);
    cds->EnableControls();
    return rows;
}

// ---- the rows of the counts store, whichever it is -------------------------------------------------------

namespace {

// A dataset with the screen's fields over the data module's provider: what the table holds.
std::unique_ptr<TClientDataSet> TableDataSet() {
    std::unique_ptr<TClientDataSet> cds = CountsDataSet();
    cds->SetKeyFields("CDFILIAL;DTEFETPLAN;CDSERVFILI");
    cds->SetProvider(dtmDBGeral->prvEfetivos);
    return cds;
}

}  // namespace

// In the table store, the DELETE comes before the load so that the dataset starts empty and the
// save leaves just the given rows. It names the same table SetUp gave the provider.
void TScreenTest::WriteStored(const std::vector<TCountRow>& rows) {
    if (Store() == csFile) return WriteCountsFile(rows);
    Exec("DELETE FROM " + FTable);
    auto cds = TableDataSet();
    cds->LoadFromFile(CountsFile());
    for (const TCountRow& row : rows) AppendRow(*cds, row);
    cds->SaveToFile(CountsFile());
}

std::vector<TCountRow> TScreenTest::ReadStored() {
    if (Store() == csFile) return ReadCountsFile();
    auto cds = TableDataSet();
    cds->LoadFromFile(CountsFile());
    std::vector<TCountRow> rows;
    for (cds->First(); !cds->Eof(); cds->Next()) rows.push_back(CurrentRow(cds.get()));
    return rows;
}
