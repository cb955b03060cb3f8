// The screen over a shared server that restarts, or stops for a while: the date is checked on leaving
// the date editor as usual once the server is back. These stop and start the test server itself through
// the command that EFV_PG_CTL names (TestServerCtl), so they never run beside another test.
#include "tests/efv02600/ScreenFixture.h"

#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"

#include "tests/db_support/StallingRelay.h"

#include <QSqlQuery>

#include <chrono>
#include "host/sup/DateEditPlus.h"

namespace {

class ServerRestartTest : public TScreenTest {
protected:
    void TearDown() override {
        if (FStopped) {
            EXPECT_TRUE(TestServerCtl("start")) << "the server is left running for the other tests";
        }
        TScreenTest::TearDown();
    }

    bool FStopped = false;  // the server has to be started again after the test
};

TEST_P(ServerRestartTest, ARestartGoesUnnoticedWhenTheDateIsLeft) {
    ASSERT_TRUE(EnterDate("05/01/2026"));
    ASSERT_TRUE(TestServerCtl("restart"));
    TypeDate("08/01/2026");
    EXPECT_TRUE(LeaveForGrid()) << "the lost session is reopened and the date checked on the new one";
    EXPECT_EQ(Weekday()->Text(), "Quinta");
    EXPECT_TRUE(Rows()->Active());
}

TEST_P(ServerRestartTest, WhileTheServerIsAwayTheDateHoldsTheFocusAndOnceBackItIsLeft) {
    ASSERT_TRUE(EnterDate("05/01/2026"));
    ASSERT_TRUE(TestServerCtl("stop"));
    FStopped = true;
    TypeDate("08/01/2026");
    Dialogs.ExpectErrorContaining("A conexão com o banco de dados foi perdida e não pôde ser refeita");
    EXPECT_FALSE(LeaveForGrid()) << "the date could not be checked: the focus stays in the editor";
    Dialogs.VerifyAllConsumed();
    EXPECT_EQ(DateEdit()->Text(), "08/01/2026") << "what the user typed is kept";

    ASSERT_TRUE(TestServerCtl("start"));
    FStopped = false;
    EXPECT_TRUE(LeaveForGrid()) << "usable again once the server is back: the next try connects anew";
    EXPECT_EQ(Weekday()->Text(), "Quinta");
    EXPECT_TRUE(Rows()->Active());
}

TEST_P(ServerRestartTest, KeysInTheGridWhileTheServerIsAwayBringOneMessageAndOnceBackTheGridWorks) {
    ASSERT_TRUE(EnterDate("05/01/2026"));
    ASSERT_TRUE(TestServerCtl("stop"));
    FStopped = true;
    // Every key checks the date again (a character twice); the user is told once for the whole outage,
    // with the driver's text as the detail, never as the message.
    Dialogs.ExpectError(
        "A conexão com o banco de dados foi perdida e não pôde ser refeita; tente de novo em instantes.");
    for (int i = 0; i < 3; ++i) {
        User.Key(VK_DOWN);
        User.Char(U'1');
    }
    Dialogs.VerifyAllConsumed();
    ASSERT_NE(Dialogs.Last(), nullptr);
    EXPECT_NE(Dialogs.Last()->Detail.find("Não foi possível conectar"), String::npos) << Dialogs.Last()->Detail;

    ASSERT_TRUE(TestServerCtl("start"));
    FStopped = false;
    User.Key(VK_INSERT);  // the next key checks the date anew and goes on
    EXPECT_EQ(Rows()->State(), dsInsert);
}

// The counts in the table of the shared server: rows typed while the server is away or the table is
// held by another session are never lost, the user is told, and the next post writes them.
class TableStoreServerTest : public ServerRestartTest {
protected:
    void TypeAndPost(const String& service, const String& clientes) {
        TypeNewRow(service, clientes, "", "");
        Get<TDBNavigator>("dbnPadrao")->UserClickButton(nbPost);
    }
    std::vector<String> StoredServices() {
        std::vector<String> services;
        for (const TCountRow& row : ReadStored()) services.push_back(row.Servico + "=" + FloatToStr(row.Clientes));
        return services;
    }
};

TEST_P(TableStoreServerTest, ARestartBetweenTwoPostsCostsNoRow) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    TypeAndPost("2", "1");
    ASSERT_TRUE(TestServerCtl("restart"));
    TypeAndPost("3", "2");
    EXPECT_EQ(Rows()->State(), dsBrowse);
    EXPECT_EQ(StoredServices(), (std::vector<String>{"00002=1", "00003=2"}));
}

TEST_P(TableStoreServerTest, APostWhileTheServerIsStoppedIsKeptAndPostedOnceItIsBack) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    TypeAndPost("2", "1");
    // A row typed whole, and then the server stops before the post.
    ASSERT_TRUE(User.Focus(Grid()));
    User.Key(VK_INSERT);
    User.Type("3");
    User.Tab();
    User.Tab();
    User.Type("2");
    ASSERT_TRUE(TestServerCtl("stop"));
    FStopped = true;
    // The post's own check of the service reads the database: the row stays in the editor, as typed.
    Dialogs.ExpectError(
        "A conexão com o banco de dados foi perdida e não pôde ser refeita; tente de novo em instantes.");
    Get<TDBNavigator>("dbnPadrao")->UserClickButton(nbPost);
    Dialogs.VerifyAllConsumed();
    EXPECT_EQ(Rows()->State(), dsInsert) << "the row is still the user's";
    ASSERT_TRUE(TestServerCtl("start"));
    FStopped = false;
    Get<TDBNavigator>("dbnPadrao")->UserClickButton(nbPost);
    EXPECT_EQ(Rows()->State(), dsBrowse);
    EXPECT_EQ(StoredServices(), (std::vector<String>{"00002=1", "00003=2"}));
}

TEST_P(TableStoreServerTest, APostWhileAnotherSessionHoldsTheTableIsToldKeptAndWrittenAtTheNextPost) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    TypeAndPost("2", "1");
    TTestConnection other(TTestEngine::Postgres);
    ASSERT_TRUE(other.IsOpen());
    QSqlQuery lock(other.Database());
    ASSERT_TRUE(lock.exec("BEGIN"));
    ASSERT_TRUE(lock.exec(QString::fromStdString("LOCK TABLE " + FTable + " IN ACCESS EXCLUSIVE MODE")));
    Dialogs.ExpectErrorContaining("As linhas não foram gravadas no banco de dados; elas continuam na tela");
    TypeAndPost("3", "2");
    Dialogs.VerifyAllConsumed();
    ASSERT_NE(Dialogs.Last(), nullptr);
    EXPECT_NE(Dialogs.Last()->Text.find("bloqueados por outra sessão"), String::npos) << Dialogs.Last()->Text;
    EXPECT_EQ(Rows()->State(), dsBrowse);
    EXPECT_EQ(RowsInView().size(), 2u) << "the row stays in the working set";
    ASSERT_TRUE(lock.exec("COMMIT"));
    EXPECT_EQ(StoredServices(), (std::vector<String>{"00002=1"})) << "not written while the table was held";

    // Closing with the row not written asks; no keeps the screen and the row.
    Dialogs.ExpectConfirm(false,
                          "Há linhas que ainda não foram gravadas no banco de dados. Fechar assim mesmo e "
                          "perdê-las?");
    Form->UserClose();
    EXPECT_TRUE(Form->Visible());

    TypeAndPost("5", "3");  // the next post writes what was kept and its own row
    EXPECT_EQ(StoredServices(), (std::vector<String>{"00002=1", "00003=2", "00005=3"}));
    EXPECT_EQ(RowsInView().size(), 3u);
    Form->UserClose();  // nothing left unsaved: no question
    EXPECT_FALSE(Form->Visible());
}

INSTANTIATE_TEST_SUITE_P(Postgres, TableStoreServerTest,
                         ::testing::Values(TScreenParam(TTestEngine::Postgres, csDatabase)),
                         [](const auto& info) { return ScreenParamName(info.param); });

// The screen's connection through a relay that goes silent mid-session: a key in the grid waits at
// most the bound (2 s here), the user reads one message for the whole outage, and once the bytes pass
// again the next key works.
class StalledServerTest : public TScreenTest {
protected:
    static constexpr int Bound = 2;
    void BeforeOpen() override {
        TPgTestSettings pg;
        ASSERT_TRUE(ReadPgTestSettings(pg));
        FRelay = std::make_unique<TStallingRelay>(pg.Host, pg.Port);
        ASSERT_TRUE(FRelay->Ready());
        dtmDBGeral->Configure("QPSQL", pg.Database, FRelay->Folder(), pg.Port, pg.User, "connect_timeout=2", Bound);
    }
    void TearDown() override {
        TScreenTest::TearDown();
        FRelay.reset();
    }
    // Seconds that a key down in the grid takes.
    double TimedKey(uint16_t key) {
        const auto start = std::chrono::steady_clock::now();
        User.Key(key);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::unique_ptr<TStallingRelay> FRelay;
};

TEST_P(StalledServerTest, AKeyWaitsAtMostTheBoundOneMessageTellsTheOutageAndOnceTheServerAnswersTheGridWorks) {
    ASSERT_TRUE(EnterDate("08/01/2026"));
    FRelay->Stall();
    Dialogs.ExpectError(
        "O banco de dados não respondeu em 2 segundos e a operação foi cancelada. Verifique a rede e o "
        "servidor; a próxima ação tenta de novo.");
    const double first = TimedKey(VK_DOWN);
    Dialogs.VerifyAllConsumed();
    EXPECT_LT(first, Bound + 1.0) << "the key's date check ends at its bound";
    ASSERT_NE(Dialogs.Last(), nullptr);
    EXPECT_FALSE(Dialogs.Last()->Detail.empty()) << "what the client saw is the detail";
    const double second = TimedKey(VK_DOWN);  // the next key connects anew through the dead relay: silent
    EXPECT_LT(second, 2 + 1.0) << "bounded by the connect timeout";

    FRelay->Resume();
    User.Key(VK_INSERT);
    EXPECT_EQ(Rows()->State(), dsInsert) << "the date checked again on a new session, the key taken";
}

INSTANTIATE_TEST_SUITE_P(Postgres, StalledServerTest, ::testing::Values(TScreenParam(TTestEngine::Postgres)),
                         [](const auto& info) { return ScreenParamName(info.param); });

// The server is the shared one; SQLite has no server to restart.
INSTANTIATE_TEST_SUITE_P(Postgres, ServerRestartTest, ::testing::Values(TTestEngine::Postgres),
                         [](const auto& info) { return String(TestEngineName(info.param)); });

}  // namespace
