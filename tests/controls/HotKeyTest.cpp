// A caption as it is drawn: the hot-key mark '&' is not shown, "&&" shows one '&'.
#include "vcl/controls/Controls.h"

#include <gtest/gtest.h>

namespace {

struct THotKeyCase {
    const char* Caption;
    const char* Drawn;
};

class StripHotKeyTest : public ::testing::TestWithParam<THotKeyCase> {};

TEST_P(StripHotKeyTest, DropsTheMarkAndKeepsALiteralAmpersand) {
    EXPECT_EQ(StripHotKey(GetParam().Caption), GetParam().Drawn);
}

// Pairs are taken from the left: in "&&&x" the first two make a literal '&' and the third marks
// the x, so "&x" is drawn, while "&&&&" is two pairs and draws "&&". A mark that ends the caption
// is dropped although no character follows it. The last caption opens with U+E000, which must come
// through unchanged beside an "&&".
INSTANTIATE_TEST_SUITE_P(Captions, StripHotKeyTest,
                         ::testing::Values(THotKeyCase{"&Gravar", "Gravar"}, THotKeyCase{"Ex&cluir", "Excluir"},
                                           THotKeyCase{"Sem marca", "Sem marca"}, THotKeyCase{"", ""},
                                           THotKeyCase{"Preço && &Ação", "Preço & Ação"}, THotKeyCase{"&&&x", "&x"},
                                           THotKeyCase{"&&&&", "&&"}, THotKeyCase{"fim&", "fim"}, THotKeyCase{"&", ""},
                                           THotKeyCase{"&Édito", "Édito"},
                                           THotKeyCase{"\xEE\x80\x80&&", "\xEE\x80\x80&"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
