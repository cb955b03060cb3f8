// The grid's and the navigator's widgets over a client dataset: cells typed into through the real
// view, posted, and the selection and the editor as the headless grid holds them.
#include "tests/qt/QtTestSupport.h"
#include "vcl/qt/QtDBCtrls.h"

#include "vcl/db/DBClient.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "vcl/controls/StdCtrls.h"

#include <QClipboard>
#include <QHeaderView>
#include <QToolButton>

namespace {

// A two-row dataset feeds a grid and a navigator through one data source. Tests act on the Qt
// widgets and then check the headless controls and the dataset, or change those and check the
// widgets.
class QtGridTest : public QtFormTest {
protected:
    void SetUp() override {
        QtFormTest::SetUp();
        Data = new TClientDataSet(Form);
        auto* code = new TStringField(Form);
        code->SetFieldName("CODIGO");
        code->SetDisplayLabel("Código");
        // Both fields are attached before CreateDataSet, which builds the dataset's structure from
        // them.
        code->SetDataSet(Data);
        auto* count = new TFloatField(Form);
        count->SetFieldName("QTDE");
        count->SetDisplayLabel("Quantidade");
        count->SetDataSet(Data);
        Data->CreateDataSet();
        for (auto [c, q] : {std::pair{"00001", 1.0}, std::pair{"00002", 2.0}}) {
            Data->Append();
            Data->FieldByName("CODIGO")->SetAsString(c);
            Data->FieldByName("QTDE")->SetAsFloat(q);
            Data->Post();
        }
        // Appending leaves the dataset on its last row, so it is moved back; the tests count on
        // starting at row 0.
        Data->First();
        Source = new TDataSource(Form);
        Source->SetDataSet(Data);

        // Added before the grid so that it takes the first focus, which lets a test see the focus
        // move into the grid.
        Before = Add<TEdit>(5, 5, 60, 21);
        Grid = Add<TDBGrid>(5, 30, 300, 150);
        Grid->SetOptions(TDBGridOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines,
                                        dgTabs, dgConfirmDelete, dgCancelOnExit});
        auto* c1 = Grid->Columns()->Add();
        c1->SetFieldName("CODIGO");
        c1->SetWidth(91);
        auto* c2 = Grid->Columns()->Add();
        c2->SetFieldName("QTDE");
        c2->SetWidth(69);
        Grid->SetDataSource(Source);
        Navigator = Add<TDBNavigator>(5, 190, 240, 25);
        Navigator->SetDataSource(Source);
        ASSERT_NE(ShowForm(), nullptr);
        // The grid's widget is looked up after the form is shown, and a failed cast stops the test
        // here instead of leaving a null View for its body.
        View = dynamic_cast<TQtDBGrid*>(QtPeerOf(Grid));
        ASSERT_NE(View, nullptr);
    }

    // Row and column are model indexes from 0, so the title row and the indicator are not counted.
    // The rectangle is in viewport coordinates.
    QRect CellRect(int row, int col) { return View->visualRect(View->Model()->index(row, col)); }
    void ClickCell(int row, int col) {
        QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, CellRect(row, col).center());
    }
    // Buttons are found by object name, such as "nbPost"; an unknown name gives null.
    QToolButton* NavButton(const char* name) { return WidgetOf(Navigator)->findChild<QToolButton*>(name); }

    TClientDataSet* Data = nullptr;
    TDataSource* Source = nullptr;
    TEdit* Before = nullptr;
    TDBGrid* Grid = nullptr;
    TDBNavigator* Navigator = nullptr;
    TQtDBGrid* View = nullptr;
};

}  // namespace

TEST_F(QtGridTest, TheViewShowsTheGridsRowsTitlesAndWidths) {
    ASSERT_EQ(View->Model()->rowCount(), 2);
    ASSERT_EQ(View->Model()->columnCount(), 2);
    EXPECT_EQ(View->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("Código"));
    EXPECT_EQ(View->Model()->index(1, 0).data().toString(), "00002");
    // The field is a float, yet 2.0 is shown as "2", without decimals.
    EXPECT_EQ(View->Model()->index(1, 1).data().toString(), "2");
    EXPECT_EQ(View->columnWidth(0), 91);
    EXPECT_EQ(View->columnWidth(1), 69);
    EXPECT_EQ(View->currentIndex(), View->Model()->index(0, 0));
}

TEST_F(QtGridTest, AClickOnACellFocusesTheGridAndSelectsTheCell) {
    int exits = 0;
    Before->OnExit = [&](TObject*) { ++exits; };
    ASSERT_EQ(Form->ActiveControl(), Before);
    // One click has to do two things: move the focus, which runs the edit's OnExit once, and
    // select the cell.
    ClickCell(1, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(Form->ActiveControl(), Grid);
    EXPECT_TRUE(View->hasFocus());
    EXPECT_EQ(Grid->Row(), 1);
    EXPECT_EQ(Grid->SelectedIndex(), 1);
    // RecNo counts from 1 and Row from 0, so the second row is 2 here and 1 above.
    EXPECT_EQ(Data->RecNo(), 2);
    EXPECT_EQ(View->currentIndex(), View->Model()->index(1, 1)) << "the view follows the headless selection";
}

TEST_F(QtGridTest, ACellTypedIntoAndPostedByTheNavigatorKeepsTheValue) {
    ClickCell(0, 1);
    // The keys go to the view while no editor is open. The first one must open the editor and
    // replace the cell's text: "1" becomes "42", not "142".
    QTest::keyClicks(View, "42");
    EXPECT_EQ(Data->State(), dsEdit);
    ASSERT_TRUE(Grid->EditorMode());
    EXPECT_TRUE(View->Editor()->isVisible());
    EXPECT_EQ(View->Editor()->text(), "42");
    EXPECT_TRUE(View->Editor()->hasFocus()) << "the editor holds the grid's focus while it is open";
    // The row header doubles as the indicator column, and "I" marks the row being edited.
    EXPECT_EQ(View->Model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "I");

    QToolButton* post = NavButton("nbPost");
    ASSERT_NE(post, nullptr);
    EXPECT_TRUE(post->isEnabled());
    // The editor is still open with text not yet in the field, so Post has to store that text
    // first or the old 1 would be posted.
    QTest::mouseClick(post, Qt::LeftButton);
    EXPECT_EQ(Data->State(), dsBrowse);
    EXPECT_EQ(Data->FieldByName("QTDE")->AsFloat(), 42.0) << "the typed text was stored before the post";
    EXPECT_EQ(View->Model()->index(0, 1).data().toString(), "42");
    EXPECT_FALSE(post->isEnabled());
}

TEST_F(QtGridTest, KeysTypedIntoTheOpenEditorGoThroughTheGrid) {
    std::vector<Char> pressed;
    Grid->OnKeyPress = [&](TObject*, Char& key) {
        pressed.push_back(key);
        // Setting the key to 0 swallows it. It is recorded first, so all three keys appear in the
        // list though only 9 and 8 reach the text.
        if (key == U'x') key = 0;
    };
    ClickCell(0, 0);
    // F2 opens the editor on the existing text, unlike typing into the cell, so 9 and 8 are added
    // to "00001" and give "0000198".
    QTest::keyClick(View, Qt::Key_F2);
    ASSERT_TRUE(View->Editor()->isVisible());
    QTest::keyClicks(View->Editor(), "9x8");
    EXPECT_EQ(pressed, (std::vector<Char>{U'9', U'x', U'8'}));
    EXPECT_EQ(Grid->EditorText(), "0000198");
    EXPECT_EQ(View->Editor()->text(), "0000198");
    QTest::keyClick(View->Editor(), Qt::Key_Down);
    EXPECT_EQ(Data->RecNo(), 2) << "Down left the row, which posted it";
    // Down moved to the second row, so the dataset goes back to read what was posted in the first.
    Data->First();
    EXPECT_EQ(Data->FieldByName("CODIGO")->AsString(), "0000198");
}

TEST_F(QtGridTest, APasteInTheOpenEditorGoesToTheGridWithoutLineBreaks) {
    ClickCell(0, 0);
    QTest::keyClick(View, Qt::Key_F2);
    ASSERT_TRUE(View->Editor()->isVisible());
    // Breaks both inside and at the end: with "\r\n" and "\n" dropped, "98" is what gets added to
    // "00001".
    QApplication::clipboard()->setText("9\r\n8\n");
    QTest::keyClick(View->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Grid->EditorText(), "0000198");
    EXPECT_EQ(View->Editor()->text(), "0000198");
    EXPECT_EQ(Data->State(), dsEdit);
}

TEST_F(QtGridTest, EscRevertsTheCellAndTheViewFollows) {
    ClickCell(1, 1);
    QTest::keyClicks(View, "7");
    ASSERT_EQ(View->Editor()->text(), "7");
    // Two presses, each sent to its own widget: the first to the open editor, the second to the
    // view. Only after both are the dataset's state and the cell's old value checked.
    QTest::keyClick(View->Editor(), Qt::Key_Escape);
    QTest::keyClick(View, Qt::Key_Escape);
    EXPECT_EQ(Data->State(), dsBrowse);
    EXPECT_FALSE(View->Editor()->isVisible());
    EXPECT_EQ(View->Model()->index(1, 1).data().toString(), "2");
}

TEST_F(QtGridTest, TheEllipsisButtonStandsWhereTheGridSaysAndClicksGoToIt) {
    int clicks = 0;
    Grid->OnEditButtonClick = [&](TObject*) { ++clicks; };
    ClickCell(0, 0);
    EXPECT_FALSE(View->EditButton()->isVisible());
    Grid->Columns()->Items(0)->SetButtonStyle(cbsEllipsis);
    // The button style was changed on the headless column, so the forms are synchronised before
    // the widget is examined.
    QtSyncForms();
    ASSERT_TRUE(View->EditButton()->isVisible());
    // Testing the button's centre checks that it stands in the cell without fixing its size or its
    // exact edge.
    EXPECT_TRUE(CellRect(0, 0).contains(View->EditButton()->geometry().center()));
    QTest::mouseClick(View->EditButton(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(QtGridTest, TheNavigatorsButtonsFollowTheDatasetAndClicksMoveIt) {
    QToolButton* first = NavButton("nbFirst");
    QToolButton* next = NavButton("nbNext");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(first->isEnabled()) << "on the first row";
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(next->toolTip(), "") << "ShowHint is off";
    Navigator->SetShowHint(true);
    // Brings the changed ShowHint to the buttons before their tooltips are read.
    QtSyncForms();
    EXPECT_EQ(next->toolTip(), QString::fromUtf8("Próximo registro"));
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(Data->RecNo(), 2);
    EXPECT_EQ(View->currentIndex().row(), 1);
    EXPECT_TRUE(first->isEnabled());
    // With two rows, nbNext has already reached the last one; nbLast is clicked as well before the
    // buttons that move forward are expected to be disabled.
    QTest::mouseClick(NavButton("nbLast"), Qt::LeftButton);
    EXPECT_FALSE(next->isEnabled()) << "at the end";
    EXPECT_FALSE(NavButton("nbLast")->isEnabled());
    // Holds after every click above: the edit that had the focus at the start still has it.
    EXPECT_EQ(Form->ActiveControl(), Before) << "the navigator takes no focus";
}

TEST_F(QtGridTest, ResizingAColumnInTheViewSetsItsWidth) {
    // resizeSection emits the same sectionResized signal as dragging the header's edge, so it
    // stands in for the user. The headless column must go from 91 to 120.
    View->horizontalHeader()->resizeSection(0, 120);
    EXPECT_EQ(Grid->Columns()->Items(0)->Width(), 120);
}
