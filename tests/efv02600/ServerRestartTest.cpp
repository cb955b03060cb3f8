// The screen over a shared server that restarts, or stops for a while: the date is checked on leaving
// the date editor as usual once the server is back. These stop and start the test server itself through
// the command that EFV_PG_CTL names (TestServerCtl), so they never run beside another test.
#include "tests/efv02600/ScreenFixture.h"

#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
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

// The server is the shared one; SQLite has no server to restart.
INSTANTIATE_TEST_SUITE_P(Postgres, ServerRestartTest, ::testing::Values(TTestEngine::Postgres),
                         [](const auto& info) { return String(TestEngineName(info.param)); });

}  // namespace
