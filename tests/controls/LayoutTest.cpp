// Layout: Align resolution, client areas of panels, forms, scroll boxes and page controls, anchors, and
// the font / colour / hint settings children take from their parents.
#include "vcl/controls/ComCtrls.h"
#include "tests/controls/ControlsTestSupport.h"
#include "vcl/controls/ExtCtrls.h"

namespace {

struct TChild {
    // The bounds are those the child has before it is aligned. They matter afterwards too:
    // children with the same Align are ordered by them, and the size across the stacking direction
    // is replaced by the parent's.
    TAlign Align;
    int Left, Top, Width, Height;
    bool Visible = true;
};

struct TAlignCase {
    const char* Name;
    std::vector<TChild> Children;  // created in this order
    // In the order of Children, not in the order in which the space is given out.
    std::vector<TRect> Expected;  // bounds as Left, Top, Right, Bottom
    bool Reading = false;  // all children placed while the parent is being read, aligned at Loaded
    friend void PrintTo(const TAlignCase& c, std::ostream* os) { *os << c.Name; }
};

class AlignTest : public ::testing::TestWithParam<TAlignCase> {};

// Right and bottom are the first pixels outside the control, so neighbours without a gap share a
// number: one ends at 20 and the next begins at 20.
TRect BoundsOf(const TControl* c) { return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; }

// A parent of 200 x 100 without borders.
TEST_P(AlignTest, ChildrenAreStackedByAlignInThePartsLeft) {
    const TAlignCase& c = GetParam();
    TPanel parent(nullptr);
    parent.SetBevelOuter(bvNone);
    parent.SetBounds(0, 0, 200, 100);
    // Declared after the parent, so the children are destroyed before it.
    std::vector<std::unique_ptr<TPanel>> children;
    if (c.Reading) parent.BeginLoading();
    for (const TChild& want : c.Children) {
        auto child = std::make_unique<TPanel>(nullptr);
        child->SetBounds(want.Left, want.Top, want.Width, want.Height);
        child->SetVisible(want.Visible);
        child->SetParent(&parent);
        // Align comes last, when the child has its bounds, visibility and parent. Unless the
        // parent is being read, this call places the child at once among those already there, so
        // the order of creation can influence the result.
        child->SetAlign(want.Align);
        children.push_back(std::move(child));
    }
    // Ends the reading, and all the children are aligned in one pass from the bounds they were
    // given.
    if (c.Reading) parent.Loaded();
    ASSERT_EQ(children.size(), c.Expected.size());
    for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(BoundsOf(children[i].get()), c.Expected[i]) << "filho " << i;
}

// "AllFive" shows the order whatever the order of creation: top takes 0 to 20, bottom 70 to 100,
// left and right the height between them, client the 40 to 150 that remains. Among equals the
// child nearest its edge goes first: of two bottoms ending at 10 and 100, the second gets the
// edge. Two tops at the same place keep the child order when read together; one added later goes
// below one already aligned. An invisible child keeps its bounds. In "OverfullClientGetsNothing"
// top and bottom overlap, and the client gets height 0, never a negative one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignTest,
    ::testing::Values(
        TAlignCase{"Top", {{alTop, 5, 7, 50, 20}}, {{0, 0, 200, 20}}},
        TAlignCase{"Bottom", {{alBottom, 5, 7, 50, 30}}, {{0, 70, 200, 100}}},
        TAlignCase{"Left", {{alLeft, 5, 7, 40, 10}}, {{0, 0, 40, 100}}},
        TAlignCase{"Right", {{alRight, 5, 7, 50, 10}}, {{150, 0, 200, 100}}},
        TAlignCase{"Client", {{alClient, 5, 7, 1, 1}}, {{0, 0, 200, 100}}},
        TAlignCase{"AllFive",
                   {{alClient, 0, 0, 1, 1},
                    {alRight, 0, 0, 50, 1},
                    {alLeft, 0, 0, 40, 1},
                    {alBottom, 0, 0, 1, 30},
                    {alTop, 0, 0, 1, 20}},
                   {{40, 20, 150, 70}, {150, 20, 200, 70}, {0, 20, 40, 70}, {0, 70, 200, 100}, {0, 0, 200, 20}}},
        TAlignCase{"TopsInChildOrderWhenAtTheSamePlace",
                   {{alTop, 0, 0, 1, 10}, {alTop, 0, 0, 1, 15}, {alTop, 0, 0, 1, 5}},
                   {{0, 0, 200, 10}, {0, 10, 200, 25}, {0, 25, 200, 30}},
                   true},
        TAlignCase{"ANewTopGoesBelowTheOnesInPlace",
                   {{alTop, 0, 0, 1, 10}, {alTop, 0, 0, 1, 15}},
                   {{0, 0, 200, 10}, {0, 10, 200, 25}}},
        TAlignCase{
            "TopsByTheirTop", {{alTop, 0, 40, 1, 10}, {alTop, 0, 0, 1, 15}}, {{0, 15, 200, 25}, {0, 0, 200, 15}}, true},
        TAlignCase{"BottomsLowestFirst",
                   {{alBottom, 0, 0, 1, 10}, {alBottom, 0, 90, 1, 10}},
                   {{0, 80, 200, 90}, {0, 90, 200, 100}},
                   true},
        TAlignCase{"LeftsByTheirLeft",
                   {{alLeft, 50, 0, 10, 1}, {alLeft, 0, 0, 20, 1}},
                   {{20, 0, 30, 100}, {0, 0, 20, 100}},
                   true},
        TAlignCase{"RightsRightmostFirst",
                   {{alRight, 0, 0, 30, 1}, {alRight, 170, 0, 30, 1}},
                   {{140, 0, 170, 100}, {170, 0, 200, 100}},
                   true},
        TAlignCase{"InvisibleTakesNoRoom",
                   {{alTop, 0, 0, 1, 20, false}, {alClient, 0, 0, 1, 1}},
                   {{0, 0, 1, 20}, {0, 0, 200, 100}}},
        TAlignCase{"NoneStaysPut", {{alNone, 5, 7, 50, 20}, {alTop, 0, 0, 1, 10}}, {{5, 7, 55, 27}, {0, 0, 200, 10}}},
        TAlignCase{"OverfullClientGetsNothing",
                   {{alTop, 0, 0, 1, 60}, {alBottom, 0, 0, 1, 60}, {alClient, 0, 0, 1, 1}},
                   {{0, 0, 200, 60}, {0, 40, 200, 100}, {0, 60, 200, 60}}}),
    [](const auto& info) { return String(info.param.Name); });

TEST(AlignChanges, ChangesOfSizeVisibilityAndAlignRealignTheSiblings) {
    TPanel parent(nullptr);
    parent.SetBevelOuter(bvNone);
    parent.SetBounds(0, 0, 200, 100);
    TPanel top(nullptr), client(nullptr);
    top.SetParent(&parent);
    top.SetHeight(20);
    top.SetAlign(alTop);
    client.SetParent(&parent);
    client.SetAlign(alClient);
    // The client has what the top panel leaves, 20 to 100. Each change below is made to the top
    // panel or the parent, and the client must follow without being touched itself.
    EXPECT_EQ(BoundsOf(&client), (TRect{0, 20, 200, 100}));
    top.SetHeight(30);  // an aligned control keeps the size it may choose
    EXPECT_EQ(BoundsOf(&top), (TRect{0, 0, 200, 30}));
    EXPECT_EQ(BoundsOf(&client), (TRect{0, 30, 200, 100}));
    top.SetLeft(50);  // but not its place
    EXPECT_EQ(top.Left(), 0);
    // A hidden control gives up its room at once, and showing it again takes the room back.
    top.SetVisible(false);
    EXPECT_EQ(BoundsOf(&client), (TRect{0, 0, 200, 100}));
    top.SetVisible(true);
    parent.SetBounds(0, 0, 300, 150);
    EXPECT_EQ(BoundsOf(&top), (TRect{0, 0, 300, 30}));
    EXPECT_EQ(BoundsOf(&client), (TRect{0, 30, 300, 150}));
    // On the left it is the width that the control may choose, and it still has the 300 it was
    // stretched to as a top panel. It fills the parent until the width is set to 40.
    top.SetAlign(alLeft);
    EXPECT_EQ(BoundsOf(&top), (TRect{0, 0, 300, 150}));  // its width was 300
    top.SetWidth(40);
    EXPECT_EQ(BoundsOf(&client), (TRect{40, 0, 300, 150}));
    // Leaving the parent frees the room just as hiding does.
    top.SetParent(nullptr);
    EXPECT_EQ(BoundsOf(&client), (TRect{0, 0, 300, 150}));
}

TEST(ClientAreas, PanelBordersScrollBoxesFormsAndPagesTakeTheirRoom) {
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 200, 100);
    panel.SetBevelOuter(bvRaised);
    panel.SetBevelInner(bvLowered);
    // The insets add up on each side: 1 for the outer bevel, 1 for the inner one and 2 for
    // BorderWidth make 4, so a client child runs from 4 to 196. Without the inner bevel it is 3.
    panel.SetBorderWidth(2);
    TPanel inPanel(nullptr);
    inPanel.SetParent(&panel);
    inPanel.SetAlign(alClient);
    EXPECT_EQ(BoundsOf(&inPanel), (TRect{4, 4, 196, 96}));
    panel.SetBevelInner(bvNone);
    EXPECT_EQ(BoundsOf(&inPanel), (TRect{3, 3, 197, 97}));
    // The single border takes 2 pixels from each side, so the client area is 196 x 96. The child's
    // position counts from the corner of that area: the inset of 3 stays at the left, and the
    // right edge is 196 - 3 = 193.
    panel.SetBorderStyle(bsSingle);  // the client area itself shrinks
    EXPECT_EQ(panel.ClientWidth(), 196);
    EXPECT_EQ(BoundsOf(&inPanel), (TRect{3, 3, 193, 93}));

    TScrollBox box(nullptr);
    box.SetBounds(0, 0, 100, 50);
    // A scroll box has the single border from the start, 2 pixels on each side.
    EXPECT_EQ(box.ClientWidth(), 96);
    box.SetBorderStyle(bsNone);
    EXPECT_EQ(box.ClientWidth(), 100);

    // A form of 569 x 436 at 96 dpi: 4-pixel frame, 19-pixel caption.
    TForm form(nullptr);
    form.SetBounds(394, 181, 569, 436);
    // 569 less two frames of 4 is 561; 436 less the same two frames and the caption of 19 is 409.
    EXPECT_EQ(form.ClientWidth(), 561);
    EXPECT_EQ(form.ClientHeight(), 409);
    TPanel bar(nullptr);
    bar.SetParent(&form);
    bar.SetHeight(32);
    bar.SetAlign(alTop);
    EXPECT_EQ(bar.Width(), 561);
    // The other way round: the form grows around the requested client height, 300 + 8 + 19 = 327.
    form.SetClientHeight(300);
    EXPECT_EQ(form.Height(), 327);

    TPageControl pages(nullptr);
    pages.SetBounds(0, 97, 561, 275);
    TTabSheet sheet(nullptr);
    sheet.SetPageControl(&pages);
    // The row of tabs takes the upper 24 pixels, and a margin of 4 is left on the other three
    // sides: 561 - 8 = 553 and 275 - 24 - 4 = 247.
    EXPECT_EQ(BoundsOf(&sheet), (TRect{4, 24, 557, 271}));  // 553 x 247
}

TEST(AnchorsTest, UnalignedChildrenKeepTheirDistanceToTheEdgesTheyAreAnchoredTo) {
    TPanel parent(nullptr);
    parent.SetBevelOuter(bvNone);
    parent.SetBounds(0, 0, 200, 100);
    TPanel right(nullptr), both(nullptr), plain(nullptr);
    for (TPanel* p : {&right, &both, &plain}) p->SetParent(&parent);
    right.SetBounds(150, 60, 30, 20);
    // The anchors are set while the parent is still 200 x 100; those are the distances that must
    // be kept when it grows.
    right.SetAnchors(TAnchors{akRight, akBottom});
    both.SetBounds(10, 10, 100, 20);
    both.SetAnchors(TAnchors{akLeft, akTop, akRight});
    plain.SetBounds(10, 40, 20, 20);
    // The parent grows by 100 across and 50 down. The first panel keeps its size and moves by
    // both, from 150, 60 to 250, 110. The second is held at left and right, so its width grows
    // from 100 to 200. The third has the default anchors and stays.
    parent.SetBounds(0, 0, 300, 150);
    EXPECT_EQ(BoundsOf(&right), (TRect{250, 110, 280, 130}));
    EXPECT_EQ(BoundsOf(&both), (TRect{10, 10, 210, 30}));
    EXPECT_EQ(BoundsOf(&plain), (TRect{10, 40, 30, 60}));
}

// ---- settings taken from the parent ------------------------------------------------------------------------

class InheritanceTest : public TFormTest {};

TEST_F(InheritanceTest, ChildrenWithParentFontFollowTheParentsFontUntilTheyGetOneOfTheirOwn) {
    auto* pan = Make<TPanel>("pan");
    auto* lbl = Make<TLabel>("lbl", pan);
    auto* edt = Make<TEdit>("edt", pan);
    Form->Font()->SetName("Arial");
    EXPECT_EQ(pan->Font()->Name(), "Arial");
    EXPECT_EQ(lbl->Font()->Name(), "Arial");
    // Changing any part of its own font is enough to cut the label off from the parent: ParentFont
    // turns False by itself.
    lbl->Font()->SetStyle(TFontStyles{fsBold});
    EXPECT_FALSE(lbl->ParentFont());
    // The change passes through the panel, which sets no font of its own, down to the edit.
    Form->Font()->SetHeight(-13);
    EXPECT_EQ(edt->Font()->Height(), -13);
    EXPECT_EQ(lbl->Font()->Height(), -11);  // its own font stays
    // The label had taken over Arial while it still followed the parent, and it keeps that copy.
    EXPECT_EQ(lbl->Font()->Name(), "Arial");
    // Following again takes the parent's font as a whole, so the bold style goes along with the
    // old height.
    lbl->SetParentFont(true);
    EXPECT_EQ(lbl->Font()->Height(), -13);
    EXPECT_TRUE(lbl->Font()->Style().Empty());
    // A control that arrives takes its new parent's font.
    TForm other(nullptr);
    other.Font()->SetName("Courier New");
    edt->SetParent(&other);
    EXPECT_EQ(edt->Font()->Name(), "Courier New");
}

TEST_F(InheritanceTest, ParentColorAndParentShowHintFollowTheParent) {
    auto* pan = Make<TPanel>("pan");
    auto* lbl = Make<TLabel>("lbl", pan);  // a label takes its parent's colour by default
    auto* edt = Make<TEdit>("edt", pan);  // an edit has its own
    pan->SetColor(clInfoBk);
    EXPECT_EQ(lbl->Color(), clInfoBk);
    EXPECT_EQ(edt->Color(), clWindow);
    // As with the font, a colour of its own ends the following, and the next change of the panel
    // passes the label by.
    lbl->SetColor(clRed);
    EXPECT_FALSE(lbl->ParentColor());
    pan->SetColor(clBtnFace);
    EXPECT_EQ(lbl->Color(), clRed);
    edt->SetParentColor(true);
    EXPECT_EQ(edt->Color(), clBtnFace);

    Form->SetShowHint(true);
    EXPECT_TRUE(pan->ShowHint());
    EXPECT_TRUE(edt->ShowHint());
    edt->SetShowHint(false);
    EXPECT_FALSE(edt->ParentShowHint());
    // Off and on again, so that a change comes down from the form after the edit got its own
    // setting. The edit must ignore it.
    Form->SetShowHint(false);
    Form->SetShowHint(true);
    EXPECT_FALSE(edt->ShowHint());
}

// ---- parents, children and peers ---------------------------------------------------------------------------

TEST(ControlTree, AParentThatGoesOrphansItsChildrenAndTheOwnerDestroysThem) {
    int destroyed = 0;
    // Counts destructions through a reference, because the test cannot ask the object itself once
    // it is gone.
    struct TCounted : TEdit {
        TCounted(TComponent* owner, int& count) : TEdit(owner), Count(count) {}
        ~TCounted() override { ++Count; }
        int& Count;
    };
    TForm form(nullptr);
    auto* pan = new TPanel(&form);
    pan->SetParent(&form);
    // Owner and parent differ on purpose here: the form owns the edit and will destroy it, while
    // the panel only shows it.
    auto* edt = new TCounted(&form, destroyed);
    edt->SetParent(pan);
    TRecordingPeer panPeer, edtPeer;
    pan->SetPeer(&panPeer);
    edt->SetPeer(&edtPeer);
    delete pan;
    EXPECT_TRUE(panPeer.Destroyed);
    // Deleting the parent does not delete the child. The edit merely loses its Parent and is still
    // safe to read, as the next lines do.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(edt->Parent(), nullptr);
    EXPECT_GE(edtPeer.Count(pcVisible), 1);  // told that it is not where it was
    EXPECT_EQ(form.ControlCount(), 0);
    // The form destroys the edit at the end of the test, after the peers declared below it are
    // gone, so the edit must not hold its peer any longer. The panel's peer was dealt with when
    // the panel was deleted.
    edt->SetPeer(nullptr);
}

TEST(ControlTree, ParentChangesTellThePeers) {
    TPanel a(nullptr), b(nullptr), child(nullptr);
    TRecordingPeer pa, pb, pc;
    a.SetPeer(&pa);
    b.SetPeer(&pb);
    child.SetPeer(&pc);
    child.SetParent(&a);
    child.SetParent(&b);
    // The same notice serves for a child that comes and for one that goes, so moving the child
    // from a to b adds one to each of them.
    EXPECT_EQ(pa.Count(pcChildren), 2);  // in and out
    EXPECT_EQ(pb.Count(pcChildren), 1);
    EXPECT_GE(pc.Count(pcVisible), 2);  // placed in a, then in b
    EXPECT_EQ(a.ControlCount(), 0);
    EXPECT_EQ(b.Controls(0), &child);
    child.SetText("x");
    child.SetColor(clRed);
    // Four values set in one call make one notice, not four.
    child.SetBounds(1, 2, 3, 4);
    EXPECT_EQ(pc.Count(pcText), 1);
    EXPECT_EQ(pc.Count(pcColor), 1);
    EXPECT_EQ(pc.Count(pcBounds), 1);
    child.SetText("x");  // no change, no word
    EXPECT_EQ(pc.Count(pcText), 1);
    // The peers are declared after the controls and are destroyed first, so each control lets go
    // of its peer before that happens.
    a.SetPeer(nullptr);
    b.SetPeer(nullptr);
    child.SetPeer(nullptr);
}

}  // namespace
