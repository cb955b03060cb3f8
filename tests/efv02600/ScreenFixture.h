// The Efetivos screen as a user meets it: the real PKG_EFV02600.bpl loaded through the host's package
// loader, the data module over a small database (SQLite, or the test PostgreSQL server), the branch
// context of the host, scripted dialogs and the user driver.
//
// Each test gets a fresh screen: SetUp loads the package and calls IniProc, TearDown unloads it (which
// destroys the screen). Each test program runs in a folder of its own, so the counts file beside it,
// EFETIVOS.cds, is the program's alone; SetUp removes it.
#pragma once

#include "host/ger/DBGeral.h"
#include "vcl/db/DBClient.h"
#include "tests/db_support/DBTestSupport.h"
#include "host/app/PackageLoader.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/UserDriver.h"

#include <gtest/gtest.h>

class TDBGrid;
class TDBEdit;
class TDateEditPlus;
class TBtnPesquisa;
class TADOIBQuery;

// One effective-count row as the counts file holds it.
struct TCountRow {
    String Filial;
    TDateTime Data;
    String Servico;
    String Nome;
    double Clientes = 0, Funcionarios = 0, Doacoes = 0, Total = 0;
    bool operator==(const TCountRow&) const = default;
};
void PrintTo(const TCountRow& row, std::ostream* os);

// What a screen test runs on: the database engine and where the counts live (the counts file beside the
// executable, or the table EFETIVO of that database). An engine alone means the counts file.
struct TScreenParam {
    TTestEngine Engine = TTestEngine::Sqlite;
    TCountsStore Store = csFile;
    TScreenParam(TTestEngine engine, TCountsStore store = csFile) : Engine(engine), Store(store) {}
    operator TTestEngine() const { return Engine; }
};
void PrintTo(const TScreenParam& param, std::ostream* os);
// "Sqlite", "Postgres" for the file; "SqliteTabela", "PostgresTabela" for the table.
String ScreenParamName(const TScreenParam& param);

class TScreenTest : public ::testing::TestWithParam<TScreenParam> {
public:
    static void SetUpTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs before the screen opens (the branch context, the database); tests that need another start
    // override it.
    virtual void BeforeOpen() {}
    // Whether SetUp opens the screen (launch tests open it themselves).
    virtual bool OpensAtSetUp() const { return true; }

    // Loads the package (once) and calls IniProc; Form is the screen afterwards.
    void OpenScreen();
    void LoadPackage();
    void CloseScreen();  // unloads the package, destroying the screen

    TComponent* Component(const String& name) const;
    template <class T>
    T* Get(const String& name) const {
        T* typed = dynamic_cast<T*>(Component(name));
        EXPECT_NE(typed, nullptr) << name;
        return typed;
    }

    TDateEditPlus* DateEdit() const;
    TDBEdit* Weekday() const;
    TDBGrid* Grid() const;
    TClientDataSet* Rows() const;  // cdsEfetivos

    // The user types a date into the date editor (replacing its text) and leaves it for the grid: true
    // when the focus reached the grid.
    void TypeDate(const String& text);
    bool LeaveForGrid();
    bool EnterDate(const String& text) {
        TypeDate(text);
        return LeaveForGrid();
    }
    // In the grid, as a user: Insert, the service code, then Tab past the name to the three counts,
    // each typed (an empty one left as it is); the row stays being inserted.
    void TypeNewRow(const String& service, const String& clientes = "1", const String& funcionarios = "2",
                    const String& doacoes = "3");

    // Runs every statement on the test's database (through its own connection).
    void Exec(const String& sql);

    static String CountsFile();
    static void WriteCountsFile(const std::vector<TCountRow>& rows);
    static std::vector<TCountRow> ReadCountsFile();
    // The rows of the test's counts store, whichever it is: the file, or the table (in the order written).
    void WriteStored(const std::vector<TCountRow>& rows);
    std::vector<TCountRow> ReadStored();
    TCountsStore Store() const { return GetParam().Store; }
    // The table the test's counts live in with the database store (one of the program's own).
    String FTable;
    std::vector<TCountRow> RowsInView() const;  // the grid's rows, as the working set has them in view

    static TDateTime Day(int year, int month, int day) { return EncodeDate(year, month, day); }

    TScriptedDialogs Dialogs;
    TUserDriver User;
    TPackageLoader Loader;
    TLoadedPackage* Package = nullptr;
    TCustomForm* Form = nullptr;
    std::unique_ptr<TTestConnection> Connection;
};

// Instantiates a TScreenTest-derived suite on both engines.
#define EFV_ON_BOTH_ENGINES(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Postgres), \
                             [](const auto& info) { return ScreenParamName(info.param); })
// The same on both engines with either counts store.
#define EFV_ON_BOTH_ENGINES_AND_STORES(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite,                                                                           \
                             ::testing::Values(TScreenParam(TTestEngine::Sqlite), TScreenParam(TTestEngine::Postgres), \
                                               TScreenParam(TTestEngine::Sqlite, csDatabase),                          \
                                               TScreenParam(TTestEngine::Postgres, csDatabase)),                       \
                             [](const auto& info) { return ScreenParamName(info.param); })
