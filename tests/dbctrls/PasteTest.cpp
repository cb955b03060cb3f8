// A paste into the grid's open editor: the clipboard's text, without its line breaks, goes in at the
// caret (counted in characters), as if the whole new text had been typed; with the editor closed, or
// in a column that cannot be edited, nothing changes.
#include "tests/dbctrls/DBCtrlsFixture.h"

namespace {

struct TPasteCase {
    const char* Name;
    int Caret;
    const char* Clipboard;
    const char* Text;
};

void PrintTo(const TPasteCase& c, std::ostream* os) { *os << c.Name; }

class GridPaste : public TDbCtrlsTest, public ::testing::WithParamInterface<TPasteCase> {};

TEST_P(GridPaste, GoesInAtTheCaret) {
    const TPasteCase& c = GetParam();
    Grid->SetSelectedIndex(ColumnOf("CODE"));
    Grid->UserSetEditorText("Ação");
    Grid->SetEditorCaret(c.Caret);
    Grid->UserPaste(c.Clipboard);
    EXPECT_TRUE(Grid->EditorMode());
    EXPECT_EQ(Grid->EditorText(), c.Text);
    EXPECT_EQ(Cds->State(), dsEdit);
    Key(VK_RETURN);
    EXPECT_EQ(Code->AsString(), c.Text);
}

const TPasteCase kPastes[] = {
    {"AtTheEnd", 4, "xy", "Açãoxy"},          {"AtTheStart", 0, "xy", "xyAção"},
    {"AfterAWideCharacter", 2, "-", "Aç-ão"}, {"LineBreaksDropped", 4, "1\r\n2\n", "Ação12"},
    {"OnlyLineBreaks", 1, "\r\n", "Ação"},    {"WideCharactersPasted", 1, "éç", "Aéçção"},
};
INSTANTIATE_TEST_SUITE_P(Clipboard, GridPaste, ::testing::ValuesIn(kPastes),
                         [](const auto& info) { return String(info.param.Name); });

using GridPasteRefused = TDbCtrlsTest;

TEST_F(GridPasteRefused, WithTheEditorClosedNothingChanges) {
    Grid->SetSelectedIndex(ColumnOf("CODE"));
    Grid->HideEditor();
    Grid->UserPaste("xy");
    EXPECT_FALSE(Grid->EditorMode());
    EXPECT_EQ(Cds->State(), dsBrowse);
    EXPECT_EQ(Code->AsString(), "A");
}

TEST_F(GridPasteRefused, AColumnMadeReadOnlyKeepsItsText) {
    Grid->SetSelectedIndex(ColumnOf("CODE"));
    Grid->SetEditorMode(true);
    ASSERT_TRUE(Grid->EditorMode());
    Grid->Columns()->Items(ColumnOf("CODE"))->SetReadOnly(true);
    Grid->UserPaste("xy");
    EXPECT_EQ(Grid->EditorText(), "A");
    EXPECT_EQ(Cds->State(), dsBrowse);
}

}  // namespace
