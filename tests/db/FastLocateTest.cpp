// Locate over many rows in view goes by the key digests that the rows keep; it must find exactly the row
// that the row-by-row comparison finds, for every kind of key and option, also after the rows changed
// and in a copy that shares the digests. The reference is the row-by-row search itself, run over the
// same rows cut into pieces too small to be searched by digest.
#include "tests/db/DBFixtures.h"

#include <functional>

namespace {

const TDateTime D5 = EncodeDate(2024, 3, 5);
const TDateTime D6 = EncodeDate(2024, 3, 6);
constexpr int Rows = 9000;  // more than the digests need
constexpr int Piece = 1000;  // fewer than they need

String Branch(int i) {
    static const char* const names[] = {"ab", "AB", "Ab", "ação", "AÇÃO", "Ação ", "x", ""};
    return names[i % 8];
}

std::vector<Variant> RowOf(int i) {
    Variant none;
    return {i % 97 == 0 ? none : Variant(Branch(i)),
            Variant(TDateTime((i % 3 ? D5 : D6).Value + (i % 11 == 0 ? 0.5 : 0))),
            Variant("S" + std::to_string(i % 1500)),
            i % 13 == 0 ? none : Variant("Nome " + std::to_string(i % 7)),
            Variant(i % 5 == 0 ? -0.0 : static_cast<double>(i % 4)),
            Variant(),
            Variant(2.5),
            Variant(1.0 * i)};
}

struct TFastLocateCase {
    const char* Name;
    const char* Fields;
    std::function<Variant()> Key;
    TLocateOptions Options;
};

// Where the row-by-row search finds the key in the rows of `cds` (all of them, no filter): the RecNo of
// the first match, 0 when none.
int Reference(TClientDataSet* cds, const TFastLocateCase& c) {
    TEfetivos all("cdsTodos");
    all.Cds->SetData(cds->Data());
    int base = 0;
    for (all.Cds->First(); !all.Cds->Eof(); base += Piece) {
        TEfetivos piece("cdsPedaco");
        piece.Cds->CreateDataSet();
        for (int k = 0; k < Piece && !all.Cds->Eof(); ++k, all.Cds->Next()) {
            std::vector<Variant> values;
            for (int f = 0; f < all.Cds->FieldCount(); ++f) values.push_back(all.Cds->Fields(f)->Value());
            piece.Cds->AppendRecordValues(values);
        }
        if (piece.Cds->Locate(c.Fields, c.Key(), c.Options)) return base + piece.Cds->RecNo();
    }
    return 0;
}

class FastLocate : public ::testing::TestWithParam<TFastLocateCase> {
protected:
    TFormatScope Formats{"dd/mm/yyyy", '/', ','};
    TEfetivos E;
    void SetUp() override {
        E.Cds->CreateDataSet();
        for (int i = 0; i < Rows; ++i) E.Cds->AppendRecordValues(RowOf(i));
    }
    void Expect(TEfetivos& e, const char* when) {
        const TFastLocateCase& c = GetParam();
        const int want = Reference(e.Cds, c);
        e.Cds->First();
        EXPECT_EQ(e.Cds->Locate(c.Fields, c.Key(), c.Options), want > 0) << when;
        if (want > 0) {
            EXPECT_EQ(e.Cds->RecNo(), want) << when;
        }
    }
};

TEST_P(FastLocate, FindsWhatTheRowByRowSearchFinds) {
    Expect(E, "as loaded");
    Expect(E, "again, with the digests made");
    // Changes after the digests were made: the first match edited out, rows inserted before it,
    // deleted, and edited into a match.
    const TFastLocateCase& c = GetParam();
    for (int round = 0; round < 3; ++round) {
        E.Cds->First();
        if (E.Cds->Locate(c.Fields, c.Key(), c.Options)) {
            E.Cds->Edit();
            E.F("CDSERVFILI")->SetAsString("Z" + std::to_string(round));
            E.F("CDFILIAL")->SetAsString("zz");
            E.F("QTCLIEEFET")->SetAsFloat(99);
            E.Cds->Post();
        }
        E.Cds->SetRecNo(5 + round);
        E.Cds->Delete();
        E.Cds->SetRecNo(3);
        E.Cds->Insert();
        const std::vector<Variant> v = RowOf(round * 7 + 1);
        for (int f = 0; f < E.Cds->FieldCount(); ++f) E.Cds->Fields(f)->SetValue(v[static_cast<size_t>(f)]);
        E.Cds->Post();
        Expect(E, "after changes");
        // The first row edited into a match: the values of a matching row copied into it.
        E.Cds->First();
        if (E.Cds->Locate(c.Fields, c.Key(), c.Options) && E.Cds->RecNo() > 1) {
            std::vector<Variant> values;
            for (int f = 0; f < E.Cds->FieldCount(); ++f) values.push_back(E.Cds->Fields(f)->Value());
            E.Cds->First();
            E.Cds->Edit();
            for (int f = 0; f < E.Cds->FieldCount(); ++f) E.Cds->Fields(f)->SetValue(values[static_cast<size_t>(f)]);
            E.Cds->Post();
            Expect(E, "after an edit into a match");
        }
    }
    // A copy shares the digests; each side's changes keep both right.
    TEfetivos copy("cdsAux");
    copy.Cds->SetData(E.Cds->Data());
    Expect(copy, "in the copy");
    copy.Cds->First();
    copy.Cds->Delete();
    E.Cds->Last();
    E.Cds->Delete();
    Expect(copy, "in the copy after both changed");
    Expect(E, "in the original after both changed");
    // A filter that keeps most rows in view: the digests over the rows in view.
    E.Cds->SetFilter("QTTOTEFET >= 100");
    E.Cds->SetFiltered(true);
    TEfetivos filtered("cdsFiltrado");
    filtered.Cds->SetData(E.Cds->Data());
    filtered.Cds->SetFilter("QTTOTEFET < 100");
    filtered.Cds->SetFiltered(true);
    while (!filtered.Cds->IsEmpty()) filtered.Cds->Delete();  // what the filter hides, removed
    filtered.Cds->SetFiltered(false);
    const int want = Reference(filtered.Cds, c);
    EXPECT_EQ(E.Cds->Locate(c.Fields, c.Key(), c.Options), want > 0) << "filtered";
    if (want > 0) {
        EXPECT_EQ(E.Cds->RecNo(), want) << "filtered";
    }
}

const TFastLocateCase Cases[] = {
    {"TwoFieldsPresent",
     "CDSERVFILI;DTEFETPLAN",
     [] {
         return VarArrayOf({Variant("S3"), Variant(D5)});
     },
     {}},
    {"TwoFieldsAbsent",
     "CDSERVFILI;DTEFETPLAN",
     [] {
         return VarArrayOf({Variant("S3"), Variant(D6)});
     },
     {}},
    {"DateWithTimeOfDay",
     "DTEFETPLAN;CDSERVFILI",
     [] {
         return VarArrayOf({Variant(TDateTime(D5.Value + 0.5)), Variant("S11")});
     },
     {}},
    {"TextWithCase", "CDFILIAL", [] { return Variant("AB"); }, {}},
    {"TextWithoutCase", "CDFILIAL", [] { return Variant("aB"); }, TLocateOptions{loCaseInsensitive}},
    {"AccentsWithoutCase", "CDFILIAL", [] { return Variant("AÇão"); }, TLocateOptions{loCaseInsensitive}},
    {"AccentsWithCase", "CDFILIAL", [] { return Variant("AÇÃO"); }, {}},
    {"TrailingBlankCounts", "CDFILIAL", [] { return Variant("ação "); }, TLocateOptions{loCaseInsensitive}},
    {"EmptyText", "CDFILIAL", [] { return Variant(""); }, {}},
    {"PartialWithoutCase", "CDFILIAL", [] { return Variant("AÇ"); }, TLocateOptions{loCaseInsensitive, loPartialKey}},
    {"PartialWithCase", "NMSERVICO", [] { return Variant("Nome 6"); }, TLocateOptions{loPartialKey}},
    {"PartialOnNumbersOnly", "QTCLIEEFET;QTDOAEFET",
     [] {
         return VarArrayOf({Variant(3.0), Variant(2.5)});
     },
     TLocateOptions{loPartialKey}},
    {"NullKey",
     "NMSERVICO;CDSERVFILI",
     [] {
         return VarArrayOf({Variant::Null(), Variant("S26")});
     },
     {}},
    {"NullText", "CDFILIAL", [] { return Variant(); }, TLocateOptions{loCaseInsensitive}},
    {"NumberAbsent", "QTCLIEEFET", [] { return Variant(7.0); }, {}},
    {"MinusZeroIsZero",
     "QTCLIEEFET;CDFILIAL",
     [] {
         return VarArrayOf({Variant(0.0), Variant("x")});
     },
     {}},
    {"NumberGivenAsText", "QTTOTEFET", [] { return Variant("4321"); }, {}},
    {"ThreeFieldsWithoutCase", "CDFILIAL;DTEFETPLAN;CDSERVFILI",
     [] {
         return VarArrayOf({Variant("ab"), Variant(D5), Variant("s1")});
     },
     TLocateOptions{loCaseInsensitive}},
    {"NoValueField", "QTFUNEFET", [] { return Variant::Null(); }, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FastLocate, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return String(info.param.Name); });

}  // namespace
