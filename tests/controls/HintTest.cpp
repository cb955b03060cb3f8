// A hint's two parts: "short|long", the short one for a tooltip, the long one for a status line.
#include "vcl/controls/Controls.h"

#include <gtest/gtest.h>

namespace {

struct THintCase {
    const char* Hint;
    const char* Short;
    const char* Long;
};

class HintPartsTest : public ::testing::TestWithParam<THintCase> {};

TEST_P(HintPartsTest, SplitAtTheFirstBar) {
    const THintCase& c = GetParam();
    EXPECT_EQ(GetShortHint(c.Hint), c.Short);
    EXPECT_EQ(GetLongHint(c.Hint), c.Long);
}

INSTANTIATE_TEST_SUITE_P(
    Hints, HintPartsTest,
    ::testing::Values(THintCase{"Pesquisar", "Pesquisar", "Pesquisar"},
                      THintCase{"Início|Vai ao primeiro registro", "Início", "Vai ao primeiro registro"},
                      THintCase{"|Só a linha de status", "", "Só a linha de status"},
                      THintCase{"Só a dica|", "Só a dica", ""}, THintCase{"a|b|c", "a", "b|c"}, THintCase{"", "", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
