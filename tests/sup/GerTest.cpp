// The general module: the data module made from its definition, its connection for the host, and the
// about data.
#include "host/ger/DBGeral.h"
#include "host/ger/Geral.h"
#include "host/ger/Sobre.h"
#include "tests/sup/SupDb.h"

#include "host/sup/ADOIBQuery.h"
#include "vcl/classes/Reader.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a freshly created data module in the global dtmDBGeral and destroys it
// afterwards. The tests follow the module from lookup by name, through Configure and Connect with
// their failures, to a screen definition whose query finds the module's components by name and
// reads rows through them. Configure must come before Connect, because it only stores the driver
// and database and closes what was open. A separate test at the end checks the list of loaded
// modules and the about text built for a given title.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->CreateForm(dtmDBGeral);
        ASSERT_NE(dtmDBGeral, nullptr);
    }
    // Also right after a test that has destroyed the module itself: destruction resets the global
    // pointer, and deleting a null pointer does nothing.
    void TearDown() override { delete dtmDBGeral; }
};

// The database and the transaction refer to each other, so both directions are checked; a
// definition that sets only one of the links would fail here.
TEST_F(DataModuleTest, IsFoundByNameWithItsConnections) {
    EXPECT_EQ(dtmDBGeral->Name(), "dtmDBGeral");
    EXPECT_EQ(FindGlobalComponent("dtmDBGeral"), dtmDBGeral);
    ASSERT_NE(dtmDBGeral->adcGeral, nullptr);
    ASSERT_NE(dtmDBGeral->dtbGeral, nullptr);
    ASSERT_NE(dtmDBGeral->ibtGeral, nullptr);
    EXPECT_EQ(dtmDBGeral->FindComponent("adcGeral"), dtmDBGeral->adcGeral);
    EXPECT_EQ(dtmDBGeral->dtbGeral->DefaultTransaction(), dtmDBGeral->ibtGeral);
    EXPECT_EQ(dtmDBGeral->ibtGeral->DefaultDatabase(), dtmDBGeral->dtbGeral);
}

TEST_F(DataModuleTest, DestroyingItClearsTheGlobalReference) {
    delete dtmDBGeral;
    EXPECT_EQ(dtmDBGeral, nullptr);
    EXPECT_EQ(FindGlobalComponent("dtmDBGeral"), nullptr);
}

TEST_F(DataModuleTest, ConfigureGivesTheConnectionItsDatabase) {
    const std::string path = CreateDemoSqliteDatabase();
    ASSERT_FALSE(path.empty());
    dtmDBGeral->Configure("QSQLITE", path);
    dtmDBGeral->Connect();
    EXPECT_TRUE(dtmDBGeral->adcGeral->Connected());
    EXPECT_TRUE(dtmDBGeral->adcGeral->Database().isOpen());

    // Reconfiguring an open connection drops it at once, but the bad path is only noticed on
    // Connect. That must raise, because SQLite would by default create a missing file and carry on
    // with an empty database.
    dtmDBGeral->Configure("QSQLITE", path + ".nao-existe");  // closes; opens nothing
    EXPECT_FALSE(dtmDBGeral->adcGeral->Connected());
    EXPECT_THROW(dtmDBGeral->Connect(), EDatabaseError);
}

// Configure accepts any driver name; the error comes from Connect, and its message has to hold the
// name so that a wrong setting can be recognised.
TEST_F(DataModuleTest, UnknownDriverIsAClearError) {
    dtmDBGeral->Configure("QNAOEXISTE", "x");
    try {
        dtmDBGeral->Connect();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("QNAOEXISTE"), String::npos) << e.Message();
    }
}

// A screen's definition names the data module's components; the query's every setting is published.
TEST_F(DataModuleTest, ScreenDefinitionReachesTheConnectionsByName) {
    // Only configured, not connected: the query's Open near the end has to bring the connection up
    // itself.
    const std::string path = CreateDemoSqliteDatabase();
    ASSERT_FALSE(path.empty());
    dtmDBGeral->Configure("QSQLITE", path);

    const char* text = R"(object dtmTeste: TDataModule
  object qryDataEfe: TADOIBQuery
    Active = False
    AutoCalcFields = True
    ADOConnection = dtmDBGeral.adcGeral
    ADOCacheSize = 1
    ADOCursorLocation = clUseClient
    ADOCursorType = ctKeyset
    ADOLockType = ltReadOnly
    ADOEnableBCD = False
    ADOExecuteOptions = []
    ADOFiltered = False
    ADOMarshalOptions = moMarshalAll
    ADOMaxRecords = 0
    ADOPrepared = False
    ParamCheck = True
    DataBase = dtmDBGeral.dtbGeral
    Transaction = dtmDBGeral.ibtGeral
    CachedUpdates = False
    ObjectView = False
    Constraints = <>
    SQL.Strings = (
      'SELECT  DISTINCT RET.DTRETIRADA'
      ' FROM RETIRADA RET'
      'WHERE CDFILIAL       =  :P_CDFILIAL'
      ' ORDER BY RET.DTRETIRADA'
      ''
      ' '
      ' ')
    Params = <
      item
        DataType = ftString
        Name = 'P_CDFILIAL'
        ParamType = ptUnknown
      end>
    object qryDataEfeDTRETIRADA: TADOIBDateTimeField
      DisplayLabel = 'Data'
      FieldName = 'DTRETIRADA'
    end
  end
  object dtsDataEfe: TDataSource
    DataSet = qryDataEfe
  end
end
)";
    // Declared inside the test, so the root and the components read into it are gone before
    // TearDown deletes the module that they refer to.
    TDataModule root(nullptr);
    ReadComponent(ParseFormDefinition(text, "TDTMTESTE"), &root, "TDTMTESTE");
    auto* q = dynamic_cast<TADOIBQuery*>(root.FindComponent("qryDataEfe"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->ADOConnection(), dtmDBGeral->adcGeral);
    EXPECT_EQ(q->DataBase(), dtmDBGeral->dtbGeral);
    EXPECT_EQ(q->Transaction(), dtmDBGeral->ibtGeral);
    EXPECT_EQ(q->ADOCursorType(), ctKeyset);
    EXPECT_EQ(q->ADOLockType(), ltReadOnly);
    EXPECT_FALSE(q->Active());
    // The blank lines at the end of the statement are kept: four lines of SQL and three blank
    // ones.
    EXPECT_EQ(q->SQL()->Count(), 7);
    // The parameter is named both in the SQL text and in the Params list of the definition; the
    // two must merge into one entry that has the listed type.
    ASSERT_EQ(q->Params()->Count(), 1);
    EXPECT_EQ(q->ParamByName("P_CDFILIAL").DataType(), ftString);
    ASSERT_EQ(q->FieldCount(), 1);
    EXPECT_EQ(q->Fields(0)->DisplayLabel(), "Data");
    auto* source = dynamic_cast<TDataSource*>(root.FindComponent("dtsDataEfe"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->DataSet(), q);

    q->ParamByName("P_CDFILIAL").SetAsString("002");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 105);
    EXPECT_EQ(q->FieldByName("DTRETIRADA")->AsDateTime(), EncodeDate(2026, 1, 1));
}

TEST(SobreTest, ListsTheLoadedModulesInLoadOrder) {
    const std::vector<TModuloCarregado> modules = ModulosCarregados();
    // Gives the position in the list, or -1 if the module isn't there. The ASSERT_GE checks must
    // come before modules[ger] is used as an index.
    auto find = [&](const String& name) {
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i].Nome == name) return static_cast<int>(i);
        return -1;
    };
    const int rtl = find("_rtl"), sup = find("_sup"), ger = find("_ger");
    ASSERT_GE(rtl, 0);
    ASSERT_GE(sup, 0);
    ASSERT_GE(ger, 0);
    EXPECT_LT(rtl, sup);  // the library below registers first
    EXPECT_LT(sup, ger);
    EXPECT_NE(modules[ger].Arquivo.find("lib_ger.so"), String::npos) << modules[ger].Arquivo;
    EXPECT_EQ(NomeModuloGeral(), String("_ger"));

    const String text = TextoSobre("Host");
    // rfind with position 0 can only match at the start, so this tests that the text begins with
    // the title on a line of its own.
    EXPECT_EQ(text.rfind("Host\n", 0), 0u);
    EXPECT_NE(text.find("_sup  "), String::npos);
}

}  // namespace
