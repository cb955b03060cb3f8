// Fuzz target: the filter text. The first byte of the input chooses the filter options (bit 0
// foCaseInsensitive, bit 1 foNoPartialCompare), the rest is the text, set on a dataset with a field of
// every kind and rows of every kind of value (FuzzSupport.h).
//
// Oracles, besides the sanitizers and "no crash, no hang, no exception other than the layer's":
// - a text that is refused (EDatabaseError, or any Exception of the layer) changes nothing: the filter
//   in force and the rows in view stay;
// - a text that is taken admits some rows, and NOT (text) admits exactly the others: every row is in
//   one of the two views and in no more than one.
#include "fuzzing/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const String Baseline = "CDFILIAL = '001' OR QTINT IS NULL";

[[noreturn]] void Fail(const char* what, const String& text) {
    std::fprintf(stderr, "filter oracle: %s\ntext (%zu bytes): %s\n", what, text.size(), text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzInit();
    static TFuzzRows* rows = [] {
        auto* r = new TFuzzRows();
        r->Fill();
        return r;
    }();
    TClientDataSet* ds = rows->Cds;
    TFilterOptions options;
    if (data[0] & 1) options.Include(foCaseInsensitive);
    if (data[0] & 2) options.Include(foNoPartialCompare);
    const String text(reinterpret_cast<const char*>(data) + 1, size - 1);

    ds->SetFiltered(false);
    ds->SetFilter(Baseline);
    ds->SetFilterOptions(options);
    ds->SetFiltered(true);
    const std::vector<int> before = RowsInView(ds);

    try {
        ds->SetFilter(text);
    } catch (const Exception&) {
        if (ds->Filter() != Baseline || RowsInView(ds) != before)
            Fail("a refused text changed the filter in force", text);
        return 0;
    }
    if (Trim(text).empty()) return 0;  // admits every row; "NOT ()" is no text
    std::vector<int> admitted = RowsInView(ds);
    try {
        ds->SetFilter("NOT (" + text + ")");
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Fail("NOT (text) was refused where the text was taken", text);
    }
    std::vector<int> others = RowsInView(ds);
    admitted.insert(admitted.end(), others.begin(), others.end());
    std::sort(admitted.begin(), admitted.end());
    const int total = ds->TotalRecordCount();
    if (static_cast<int>(admitted.size()) != total) Fail("the text and NOT (text) do not admit every row once", text);
    for (int i = 0; i < total; ++i)
        if (admitted[static_cast<size_t>(i)] != i) Fail("the text and NOT (text) do not admit every row once", text);
    return 0;
}
