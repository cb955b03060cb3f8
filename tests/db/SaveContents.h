// The two contents that the save tests write over each other, built alike by the tests and by their
// child program (savechild/SaveChild.cpp): the counts file's eight fields, `rows` rows, and no value of
// content 0 the same as content 1's at the same place.
#pragma once

#include "tests/db/DBFixtures.h"

inline void FillContents(TEfetivos& e, int variant, int rows) {
    e.Cds->CreateDataSet();
    const TDateTime day = EncodeDate(2026, 1, 5 + variant);
    for (int i = 0; i < rows; ++i) {
        const String service = std::to_string(10000 + i);
        e.Row(variant == 0 ? "001" : "002", day, service, "Servico " + service + (variant == 0 ? " a" : " b"),
              i % 97 + variant * 1000, i % 13, variant);
    }
}
