// Pesquisa::Pesquisar_Plus: what the list shows, a pick, a cancel, and the two flags.
#include "host/sup/Pesquisa.h"

#include "vcl/db/DBClient.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

// Drives Pesquisar_Plus over an in-memory dataset of three services, with scripted dialogs
// answering in place of a user. A test queues its answer with ExpectPick or ExpectPickCancel
// before the call, then looks at the list the dialog was given and at the record the dataset was
// left on. List rows count from 0 and RecNo from 1, so a pick of 2 among three distinct rows means
// record 3.
class PesquisaTest : public ::testing::Test {
protected:
    PesquisaTest() {
        FCds = new TClientDataSet(&FRoot);
        FCds->SetName("cdsServ");
        FCode = AddField("CDSERVFILI", "Código", 15);
        FName = AddField("NMSERVICO", "Serviço", 40);
        FHidden = AddField("CDFILIAL", "Filial", 5);
        // The branch stays out of the list but not out of the data, so two records can differ in
        // it and still show the same text.
        FHidden->SetVisible(false);
        FCds->CreateDataSet();
        const struct {
            const char *Code, *Name, *Branch;
        } rows[] = {{"00001", "Limpeza geral", "001"}, {"00002", "Jardinagem", "001"}, {"00003", "Portaria", "001"}};
        for (const auto& r : rows)
            FCds->AppendRecordValues(std::vector<Variant>{Variant(r.Code), Variant(r.Name), Variant(r.Branch)});
        FSource = new TDataSource(&FRoot);
        FSource->SetDataSet(FCds);
    }
    TStringField* AddField(const char* name, const char* label, int width) {
        auto* f = new TStringField(&FRoot);
        f->SetFieldName(name);
        f->SetDisplayLabel(label);
        f->SetDisplayWidth(width);
        f->SetDataSet(FCds);
        return f;
    }

    // Declared first and so destroyed last: the dataset, its fields and the data source are
    // created with it as owner, and the raw pointers below only refer to them.
    TComponent FRoot{nullptr};
    TClientDataSet* FCds = nullptr;
    TStringField *FCode = nullptr, *FName = nullptr, *FHidden = nullptr;
    TDataSource* FSource = nullptr;
    TScriptedDialogs FDialogs;
};

TEST_F(PesquisaTest, ListsTheVisibleFieldsOfEveryRowUnderTheTitle) {
    FCds->SetRecNo(2);
    FDialogs.ExpectPick(2, "Serviço");
    ASSERT_TRUE(Pesquisa::Pesquisar_Plus(FSource, "Serviço", false, true));
    const TPickList& list = FDialogs.Last()->List;
    EXPECT_EQ(list.Columns, (std::vector<String>{"Código", "Serviço"}));
    EXPECT_EQ(list.ColumnWidths, (std::vector<int>{15, 40}));
    ASSERT_EQ(list.Rows.size(), 3u);
    EXPECT_EQ(list.Rows[1], (std::vector<String>{"00002", "Jardinagem"}));
    EXPECT_EQ(list.Current, 1);  // the list opens on the dataset's current row
    EXPECT_EQ(FCds->RecNo(), 3);  // the dataset stands on the picked row
    EXPECT_EQ(FCode->AsString(), "00003");
}

// A service withdrawn twice on a date is two rows of the query that show the same: the list shows it
// once, and a pick of a later row lands on that row of the dataset.
TEST_F(PesquisaTest, RowsThatShowTheSameAreListedOnce) {
    // Differs from record 2 in the hidden branch only, so records 2 and 4 share list row 1. Five
    // records then give four rows, and "00004" is list row 3 but record 5; taking the list index
    // for a record number would land on record 4.
    FCds->AppendRecordValues(std::vector<Variant>{Variant("00002"), Variant("Jardinagem"), Variant("002")});
    FCds->AppendRecordValues(std::vector<Variant>{Variant("00004"), Variant("Lavanderia"), Variant("001")});
    FCds->SetRecNo(4);  // the second "00002 Jardinagem"
    FDialogs.ExpectPick(3, "Serviço");
    ASSERT_TRUE(Pesquisa::Pesquisar_Plus(FSource, "Serviço", false, true));
    const TPickList& list = FDialogs.Last()->List;
    ASSERT_EQ(list.Rows.size(), 4u);
    EXPECT_EQ(list.Rows[1], (std::vector<String>{"00002", "Jardinagem"}));
    EXPECT_EQ(list.Rows[3], (std::vector<String>{"00004", "Lavanderia"}));
    EXPECT_EQ(list.Current, 1) << "the current row is the one that shows as it";
    EXPECT_EQ(FCds->RecNo(), 5);
    EXPECT_EQ(FCode->AsString(), "00004");
}

TEST_F(PesquisaTest, CancelLeavesTheDatasetWhereItStood) {
    FCds->SetRecNo(2);
    FDialogs.ExpectPickCancel();
    EXPECT_FALSE(Pesquisa::Pesquisar_Plus(FSource, "Serviço", false, true));
    EXPECT_EQ(FCds->RecNo(), 2);
}

TEST_F(PesquisaTest, WithoutTitlesTheColumnsHaveNone) {
    FDialogs.ExpectPick(0);
    EXPECT_TRUE(Pesquisa::Pesquisar_Plus(FSource, "Serviço", false, false));
    EXPECT_EQ(FDialogs.Last()->List.Columns, (std::vector<String>{"", ""}));
}

// The third argument is the request to open. A closed dataset without it, and a null source even
// with it, both return false before a dialog appears, which is why no answer is queued here.
TEST_F(PesquisaTest, ClosedDatasetShowsNothingUnlessAskedToOpen) {
    FCds->Close();
    EXPECT_FALSE(Pesquisa::Pesquisar_Plus(FSource, "Serviço", false, true));
    EXPECT_TRUE(FDialogs.Shown().empty());
    EXPECT_FALSE(Pesquisa::Pesquisar_Plus(nullptr, "Serviço", true, true));
    EXPECT_TRUE(FDialogs.Shown().empty());
}

TEST_F(PesquisaTest, EmptyDatasetOpensAListThatCanOnlyBeCancelled) {
    FCds->EmptyDataSet();
    FDialogs.ExpectPickCancel();
    EXPECT_FALSE(Pesquisa::Pesquisar_Plus(FSource, "Serviço", false, true));
    EXPECT_TRUE(FDialogs.Last()->List.Rows.empty());
}

}  // namespace
