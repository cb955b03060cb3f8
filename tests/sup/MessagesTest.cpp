// TMessages: lookup by exact key, the first line of a key, texts holding the separator, unknown keys.
#include "host/sup/Messages.h"

#include <gtest/gtest.h>

namespace {

class MessagesTest : public ::testing::Test {
protected:
    MessagesTest() {
        FMessages.Messages()->SetLines({"Excl|Confirma exclusão?", "Servico|Serviço", "sem separador", "Dup|primeira",
                                        "Dup|segunda", "Barra|a|b", "Vazia|", "|sem chave"});
    }
    TMessages FMessages{nullptr};
};

TEST_F(MessagesTest, ReturnsTheTextOfTheKey) {
    EXPECT_EQ(FMessages.Msg("Excl"), "Confirma exclusão?");
    EXPECT_EQ(FMessages.Msg("Servico"), "Serviço");
    EXPECT_EQ(FMessages.Msg("Barra"), "a|b");  // only the first separator splits
    EXPECT_EQ(FMessages.Msg("Dup"), "primeira");  // the first line of a key counts
    EXPECT_EQ(FMessages.Msg("Vazia"), "");
}

TEST_F(MessagesTest, KeysAreExactCaseAndBlanksIncluded) {
    EXPECT_TRUE(FMessages.HasMsg("Excl"));
    EXPECT_FALSE(FMessages.HasMsg("excl"));
    EXPECT_FALSE(FMessages.HasMsg("EXCL"));
    EXPECT_FALSE(FMessages.HasMsg("Excl "));
    EXPECT_FALSE(FMessages.HasMsg("sem separador"));  // a line without "|" holds no message
}

TEST_F(MessagesTest, FollowsChangesOfItsLines) {
    FMessages.Messages()->Add("Nova|texto novo");
    EXPECT_EQ(FMessages.Msg("Nova"), "texto novo");
    FMessages.Messages()->Clear();
    EXPECT_FALSE(FMessages.HasMsg("Excl"));
}

// An unknown key is a fault of the program: a debug build stops on the assertion, a release build raises.
TEST_F(MessagesTest, UnknownKeyIsAProgrammerError) {
#ifdef NDEBUG
    try {
        FMessages.Msg("excl");
        FAIL() << "no exception for an unknown key";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Mensagem 'excl' não cadastrada");
    }
#else
    EXPECT_DEATH(FMessages.Msg("excl"), "key not in the message table");
#endif
}

}  // namespace
