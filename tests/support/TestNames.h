// Names of the cases of parameterised tests, for the name generator of INSTANTIATE_TEST_SUITE_P: the
// case's index and the letters and digits of a text of the case, so that every test has a stable name
// that CTest can run it by (letters, digits and '_' only; the index keeps them unique).
//
//   INSTANTIATE_TEST_SUITE_P(Values, ParserValueTest, ::testing::Values(...),
//                            [](const auto& info) { return CaseName(info.index, info.param.Text); });
//   -> Values/ParserValueTest.Parses/03_it_s
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

inline std::string CaseName(std::size_t index, const std::string& text) {
    constexpr std::size_t MaxLength = 48;
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", index);
    std::string name(number);
    bool gap = true;
    for (unsigned char c : text) {
        if (name.size() >= MaxLength) break;
        const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!word) {
            gap = true;
            continue;
        }
        if (gap) name += '_';
        name += static_cast<char>(c);
        gap = false;
    }
    return name;
}
