// TControl and TWinControl: parent and children, bounds and alignment, inherited font / colour / hint
// setting, tab order, focus and the user-input entry points. The rules are at the top of Controls.h;
// the form's part of focus (the exit/enter chain) is in Forms.cpp.
#include "vcl/controls/Controls.h"

#include "vcl/controls/Forms.h"
#include "vcl/classes/VclConsts.h"

#include <algorithm>
#include <cassert>

namespace {

TApplication& App() {
    InitApplication();
    return *Application;
}

struct TCursorName {
    TCursor Cursor;
    const char* Name;
};

// The table serves both directions, names to values and values to names. A cursor that is not
// listed is written as its number.
const TCursorName CursorNames[] = {
    {crDefault, "crDefault"},     {crNone, "crNone"},           {crArrow, "crArrow"},
    {crCross, "crCross"},         {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
    {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},
};

// Copies the parent's colour to the children that take it, down the tree.
void PropagateColor(TControl* control);
void PropagateShowHint(TControl* control);

}  // namespace

bool IdentToCursor(const String& ident, TCursor& cursor) {
    for (const TCursorName& n : CursorNames) {
        if (SameText(ident, n.Name)) {
            cursor = n.Cursor;
            return true;
        }
    }
    return false;
}

String CursorToString(TCursor cursor) {
    for (const TCursorName& n : CursorNames)
        if (n.Cursor == cursor) return n.Name;
    return std::to_string(cursor);
}

TCursorValue TDfmConvert<TCursorValue>::From(const TDfmValue& v, TReaderContext& r) {
    if (v.Kind == TDfmValue::vkIdent) {
        TCursorValue c;
        // Only identifiers are looked up here. Every other kind of value goes through DfmInteger
        // and is cast without a check against the table.
        if (!IdentToCursor(v.Text, c.Value)) DfmError(r, v.Line, Format(SUnknownCursor, {v.Text}));
        return c;
    }
    return TCursorValue{static_cast<TCursor>(DfmInteger(v, r))};
}

// ---- TControl ------------------------------------------------------------------------------------------

VCL_PUBLISHED(TControl, TComponent) {
    c.Property("Left", &TControl::SetLeft);
    c.Property("Top", &TControl::SetTop);
    c.Property("Width", &TControl::SetWidth);
    c.Property("Height", &TControl::SetHeight);
    c.Property("Align", &TControl::SetAlign);
    c.Property("Anchors", &TControl::SetAnchors);
    c.Property("Color", &TControl::SetColor);
    c.Property("ParentColor", &TControl::SetParentColor);
    c.Object("Font", &TControl::Font);
    c.Property("ParentFont", &TControl::SetParentFont);
    c.Property("Hint", &TControl::SetHint);
    c.Property("ShowHint", &TControl::SetShowHint);
    c.Property("ParentShowHint", &TControl::SetParentShowHint);
    c.Property("Enabled", &TControl::SetEnabled);
    c.Property("Visible", &TControl::SetVisible);
    c.Property("Cursor", static_cast<void (TControl::*)(TCursorValue)>(&TControl::SetCursor));
    c.Event("OnClick", &TControl::OnClick);
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
    // Changes reported by the font object itself arrive here, so editing the font in place has the
    // same effects as assigning one: ParentFont is dropped and the children are updated.
    FFont->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl() {
    DetachPeer();
    // The focus is released while FParent is still set, because ParentForm finds the form by
    // walking up the parents. For a TWinControl its own destructor has already done these steps,
    // and they find nothing left to do.
    ReleaseFocus();
    if (FParent) FParent->RemoveControl(this);
}

void TControl::DetachPeer() {
    if (IControlPeer* peer = FPeer) {
        // FPeer is cleared before the call, so code reached from ControlDestroyed finds no peer,
        // and the second DetachPeer of a TWinControl's destruction does nothing.
        FPeer = nullptr;
        peer->ControlDestroyed();
    }
}

void TControl::SetParent(TWinControl* parent) {
    // Past this test a null parent means FParent is set, so the last branch may use it.
    if (parent == FParent) return;
    if (parent)
        parent->InsertControl(this);
    else
        FParent->RemoveControl(this);
}

// The topmost parent decides: the result is null when it is not a form, and a form without a
// parent gets itself. Callers that must leave the form alone compare the result with this.
TCustomForm* TControl::ParentForm() const {
    const TControl* top = this;
    while (top->FParent) top = top->FParent;
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(top));
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    auto* self = dynamic_cast<TWinControl*>(this);
    // The old client size has to be read before the fields change, since AnchorChildren works from
    // the difference.
    int oldClientWidth = self ? self->ClientWidth() : 0;
    int oldClientHeight = self ? self->ClientHeight() : 0;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    NotifyPeer(pcBounds);
    if (self) {
        // While loading, the children's bounds are taken as they were read; moving them by their
        // anchors would shift them a second time.
        if (!IsLoading()) self->AnchorChildren(oldClientWidth, oldClientHeight);
        self->AlignControls();
    }
    RequestAlign();
}

void TControl::SetAlign(TAlign v) {
    if (v == FAlign) return;
    FAlign = v;
    NotifyPeer(pcBounds);
    // This calls AlignControls directly, not RequestAlign, because a change to alNone must also
    // let the siblings take up the room that is given back.
    if (FParent) FParent->AlignControls();
}

void TControl::RequestAlign() {
    if (FParent && FAlign != alNone && FAlign != alCustom) FParent->AlignControls();
}

void TControl::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    // FVisible is already false here, so while the form moves the focus away CanFocus refuses this
    // control and those inside it.
    if (!v) ReleaseFocus();
    NotifyPeer(pcVisible);
    RequestAlign();
}

// A control without a parent counts as showing when its own flag is set; no form is required.
// CanFocus asks for the form separately.
bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible) return false;
    return true;
}

void TControl::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    if (!v) ReleaseFocus();
    NotifyPeer(pcEnabled);
}

bool TControl::EnabledInParents() const {
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FEnabled) return false;
    return true;
}

void TControl::SetText(const String& v) {
    if (v == FText) return;
    FText = v;
    NotifyPeer(pcText);
}

void TControl::SetColor(TColor v) {
    // Setting a colour ends the inheritance even when the value is the same, so a later change of
    // the parent's colour no longer reaches this control.
    FParentColor = false;
    if (v == FColor) return;
    FColor = v;
    NotifyPeer(pcColor);
    PropagateColor(this);
}

void TControl::SetParentColor(bool v) {
    // Without a parent only the flag is kept; InheritFromParent applies it once the control is
    // inserted somewhere.
    FParentColor = v;
    if (v && FParent && FParent->FColor != FColor) {
        FColor = FParent->FColor;
        NotifyPeer(pcColor);
        PropagateColor(this);
    }
}

void TControl::FontChanged() {
    // FInheritingFont tells a copy from the parent apart from a change made to this font. Without
    // it the first inherited font would switch ParentFont off.
    if (!FInheritingFont) FParentFont = false;
    NotifyPeer(pcFont);
    if (auto* self = dynamic_cast<TWinControl*>(this)) {
        for (TControl* child : self->FControls) {
            if (!child->FParentFont) continue;
            child->FInheritingFont = true;
            // The child's font reports the change to the child's own FontChanged, which carries it
            // on to the next level.
            child->FFont->Assign(*FFont);
            child->FInheritingFont = false;
        }
    }
}

void TControl::SetParentFont(bool v) {
    FParentFont = v;
    if (v && FParent) {
        FInheritingFont = true;
        FFont->Assign(*FParent->FFont);
        FInheritingFont = false;
    }
}

void TControl::SetHint(const String& v) {
    if (v == FHint) return;
    FHint = v;
    NotifyPeer(pcHint);
}

void TControl::SetShowHint(bool v) {
    FParentShowHint = false;
    if (v == FShowHint) return;
    FShowHint = v;
    NotifyPeer(pcHint);
    PropagateShowHint(this);
}

void TControl::SetParentShowHint(bool v) {
    FParentShowHint = v;
    if (v && FParent && FParent->FShowHint != FShowHint) {
        FShowHint = FParent->FShowHint;
        NotifyPeer(pcHint);
        PropagateShowHint(this);
    }
}

// Calling the setters again with true copies the parent's present values; flags that are off leave
// the control's own values alone.
void TControl::InheritFromParent() {
    if (!FParent) return;
    if (FParentFont) SetParentFont(true);
    if (FParentColor) SetParentColor(true);
    if (FParentShowHint) SetParentShowHint(true);
}

namespace {

void PropagateColor(TControl* control) {
    auto* w = dynamic_cast<TWinControl*>(control);
    if (!w) return;
    for (int i = 0; i < w->ControlCount(); ++i) {
        TControl* child = w->Controls(i);
        // SetParentColor calls PropagateColor again when the colour really changed, so the walk
        // goes down the tree and stops at a child that has its own colour or already matches.
        if (child->ParentColor()) child->SetParentColor(true);
    }
}

void PropagateShowHint(TControl* control) {
    auto* w = dynamic_cast<TWinControl*>(control);
    if (!w) return;
    for (int i = 0; i < w->ControlCount(); ++i) {
        TControl* child = w->Controls(i);
        if (child->ParentShowHint()) child->SetParentShowHint(true);
    }
}

}  // namespace

void TControl::ReleaseFocus() {
    TCustomForm* form = ParentForm();
    // A form is its own ParentForm and is not asked to take the focus away from itself.
    if (form && form != this) form->DefocusControl(this);
}

void TControl::UserClick() {
    App().Dispatch([this] {
        // The state is tested inside the dispatch, just before the click. Click called from code
        // skips these tests.
        if (Showing() && EnabledInParents()) Click();
    });
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::SetParentComponent(TComponent* parent) {
    if (!parent) {
        SetParent(nullptr);
        return;
    }
    auto* w = dynamic_cast<TWinControl*>(parent);
    if (!w) throw Exception(Format(SParentNotWinControl, {Name(), ClassName(), parent->Name()}));
    SetParent(w);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::Loaded() {
    TComponent::Loaded();
    // While the parent is still loading nothing is aligned here; the parent's own Loaded aligns
    // all its children at once.
    if (FParent && !FParent->IsLoading()) RequestAlign();
}

// ---- TWinControl ---------------------------------------------------------------------------------------

VCL_PUBLISHED(TWinControl, TControl) {
    c.Property("TabOrder", &TWinControl::SetTabOrder);
    c.Property("TabStop", &TWinControl::SetTabStop);
    c.Event("OnEnter", &TWinControl::OnEnter);
    c.Event("OnExit", &TWinControl::OnExit);
    c.Event("OnKeyDown", &TWinControl::OnKeyDown);
    c.Event("OnKeyPress", &TWinControl::OnKeyPress);
    c.Event("OnKeyUp", &TWinControl::OnKeyUp);
}

VCL_PUBLISHED(TGraphicControl, TControl) {}
VCL_PUBLISHED(TCustomControl, TWinControl) {}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    FAligning = true;  // nothing is aligned any more
    DetachPeer();
    ReleaseFocus();
    if (Parent()) Parent()->RemoveControl(this);
    // The children are the owner's to destroy; they only lose their parent.
    std::vector<TControl*> children;
    // The list is emptied before the children are told, so a ParentChanged that looks at or
    // changes this control's children cannot disturb the loop.
    children.swap(FControls);
    FTabList.clear();
    for (TControl* child : children) {
        child->FParent = nullptr;
        child->ParentChanged();
        child->NotifyPeer(pcVisible);
    }
}

void TWinControl::InsertControl(TControl* control) {
    assert(control && control != this);
    if (control->FParent == this) return;
    // A control must not be put inside one of its own children: the loops that follow FParent
    // upwards would never end.
    assert(!dynamic_cast<TWinControl*>(control) || !static_cast<TWinControl*>(control)->ContainsControl(this));
    if (control->FParent) control->FParent->RemoveControl(control);
    FControls.push_back(control);
    control->FParent = this;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        FTabList.push_back(w);
        // The control was just appended, so it is last in the tab order. A TabOrder set while it
        // had no parent is applied now; during loading it waits for FixupTabList, when all
        // siblings are present.
        if (w->FKeptTabOrder >= 0 && !w->IsLoading()) {
            int kept = w->FKeptTabOrder;
            w->FKeptTabOrder = -1;
            w->UpdateTabOrder(kept);
        }
    }
    // The inherited values are in place before ParentChanged and the peers are told, so they see
    // the final font, colour and hint setting.
    control->InheritFromParent();
    control->ParentChanged();
    control->NotifyPeer(pcVisible);
    NotifyPeer(pcChildren);
    control->RequestAlign();
}

void TWinControl::RemoveControl(TControl* control) {
    if (!control || control->FParent != this) return;
    // This must come before FParent is cleared, or ParentForm would no longer find the form that
    // holds the focus.
    control->ReleaseFocus();
    FTabList.erase(std::remove_if(FTabList.begin(), FTabList.end(),
                                  [control](TWinControl* w) { return static_cast<TControl*>(w) == control; }),
                   FTabList.end());
    FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
    control->FParent = nullptr;
    control->ParentChanged();
    control->NotifyPeer(pcVisible);
    NotifyPeer(pcChildren);
    if (control->FAlign != alNone) AlignControls();
}

bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c; c = c->FParent)
        if (c == this) return true;
    return false;
}

int TWinControl::TabOrder() const {
    // An order that still waits to be applied is reported as it was set, not as the present place
    // in the list.
    if (FKeptTabOrder >= 0) return FKeptTabOrder;
    if (!Parent()) return -1;
    const auto& list = Parent()->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
    if (v < 0) v = 0;
    if (IsLoading() || !Parent()) {
        FKeptTabOrder = v;
        return;
    }
    FKeptTabOrder = -1;
    UpdateTabOrder(v);
}

void TWinControl::UpdateTabOrder(int v) {
    if (!Parent()) return;
    auto& list = Parent()->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    int count = static_cast<int>(list.size());
    if (v >= count) v = count - 1;
    if (v < 0) v = 0;
    // The position counts in the finished list: moving A to 1 in A, B, C gives B, A, C. A value of
    // 5 is cut to 2 there, which is the end once A is taken out.
    list.erase(it);
    list.insert(list.begin() + v, this);
}

void TWinControl::FixupTabList() {
    std::vector<TWinControl*> kept;
    for (TWinControl* w : FTabList)
        if (w->FKeptTabOrder >= 0) kept.push_back(w);
    // Lower orders go first, so each control lands behind those already placed. For A=2, B=0, C=1
    // the list A, B, C becomes B, A, C, then B, C, A, and A stays at 2. The separate list is
    // needed because UpdateTabOrder changes FTabList.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->FKeptTabOrder < b->FKeptTabOrder; });
    for (TWinControl* w : kept) {
        int v = w->FKeptTabOrder;
        w->FKeptTabOrder = -1;
        w->UpdateTabOrder(v);
    }
}

void TWinControl::Loaded() {
    TControl::Loaded();
    FixupTabList();
    // If the parent is still loading, the kept order stays for the parent's FixupTabList, which
    // needs the orders of all the siblings together.
    if (FKeptTabOrder >= 0 && Parent() && !Parent()->IsLoading()) {
        int v = FKeptTabOrder;
        FKeptTabOrder = -1;
        UpdateTabOrder(v);
    }
    AlignControls();
}

void TWinControl::AdjustClientRect(TRect&) const {}

void TWinControl::AlignControls() {
    if (FAligning || IsLoading() || IsDestroying()) return;
    bool any = std::any_of(FControls.begin(), FControls.end(),
                           [](const TControl* c) { return c->FAlign != alNone && c->FAlign != alCustom; });
    if (!any) return;
    // Each SetBounds below asks the parent to align again; the flag turns those nested calls into
    // no-ops. The guard resets it even when a child's SetBounds throws.
    FAligning = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FAligning};

    TRect r = ClientRect();
    AdjustClientRect(r);
    auto place = [&](TAlign align) {
        // Hidden controls take no room. The list is a copy, so the sort leaves the order of
        // FControls as it is.
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->FAlign == align && c->FVisible) list.push_back(c);
        // The control nearest the edge is placed first: for alBottom and alRight that is the one
        // whose far edge is greatest. Equal positions keep their order in FControls.
        auto before = [align](const TControl* a, const TControl* b) {
            switch (align) {
            case alTop: return a->FTop < b->FTop;
            case alBottom: return a->FTop + a->FHeight > b->FTop + b->FHeight;
            case alLeft: return a->FLeft < b->FLeft;
            case alRight: return a->FLeft + a->FWidth > b->FLeft + b->FWidth;
            default: return false;
            }
        };
        std::stable_sort(list.begin(), list.end(), before);
        for (TControl* c : list) {
            int w = c->FWidth, h = c->FHeight;
            switch (align) {
            case alTop:
                c->SetBounds(r.Left, r.Top, r.Width(), h);
                r.Top += h;
                break;
            case alBottom:
                c->SetBounds(r.Left, r.Bottom - h, r.Width(), h);
                r.Bottom -= h;
                break;
            case alLeft:
                c->SetBounds(r.Left, r.Top, w, r.Height());
                r.Left += w;
                break;
            case alRight:
                c->SetBounds(r.Right - w, r.Top, w, r.Height());
                r.Right -= w;
                break;
            // The rectangle is not reduced here, so several alClient controls all get the same
            // area, as the sheets of a page control do.
            default: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
            }
        }
    };
    // The order decides who gets the corners. In 200 by 100, a top control 20 high takes the full
    // width, a left one 50 wide then gets 50 by 80 below it, and alClient the remaining 150 by 80.
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
}

void TWinControl::AnchorChildren(int oldClientWidth, int oldClientHeight) {
    int dw = ClientWidth() - oldClientWidth;
    int dh = ClientHeight() - oldClientHeight;
    if (dw == 0 && dh == 0) return;
    std::vector<TControl*> children = FControls;
    for (TControl* c : children) {
        if (c->FAlign != alNone) continue;
        int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
        // If the client area grows by 30, a control anchored left and right gets 30 wider, one
        // anchored only right moves 30 to the right, and one without akRight stays. The vertical
        // case works the same way with top and bottom.
        if (c->FAnchors.Contains(akRight)) {
            if (c->FAnchors.Contains(akLeft))
                w += dw;
            else
                l += dw;
        }
        if (c->FAnchors.Contains(akBottom)) {
            if (c->FAnchors.Contains(akTop))
                h += dh;
            else
                t += dh;
        }
        c->SetBounds(l, t, w, h);
    }
}

bool TWinControl::CanFocus() const {
    if (!Focusable()) return false;
    TCustomForm* form = ParentForm();
    // A form cannot be focused as a control inside itself; SetFocus handles forms in a branch of
    // its own.
    if (!form || static_cast<const TControl*>(form) == this) return false;
    return Showing() && EnabledInParents();
}

bool TWinControl::Focused() const {
    TCustomForm* form = ParentForm();
    return form && form->FocusedControl() == this;
}

void TWinControl::SetFocus() {
    if (auto* form = dynamic_cast<TCustomForm*>(this)) {
        if (!form->Visible()) throw Exception(Format(SCannotActivateInvisibleForm, {Name()}));
        form->BringToFront();
        return;
    }
    // Callers that may not fail test CanFocus first. Passing this test also means that ParentForm
    // is not null below.
    if (!CanFocus()) throw Exception(Format(SCannotFocus, {Name()}));
    ParentForm()->FocusControl(this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : FTabList) {
        // A control comes before its own children, and those before its next sibling, so tabbing
        // finishes one container before it goes on to the next.
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    int n = static_cast<int>(list.size());
    if (n == 0) return nullptr;
    auto it = std::find(list.begin(), list.end(), current);
    // If current is not in the list, the start is chosen so that the first step reaches the first
    // control going forward, or the last going back.
    int start = it == list.end() ? (forward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    do {
        // Both directions wrap: with 4 controls, 3 goes forward to 0 and 0 goes back to 3. The
        // start itself is tried last, so current can be the result when nothing else qualifies.
        i = forward ? (i + 1) % n : (i == 0 ? n : i) - 1;
        TWinControl* c = list[i];
        if (c->CanFocus() && (!checkTabStop || c->TabStop())) return c;
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
    if (TWinControl* next = FindNextControl(current, forward, checkTabStop)) next->SetFocus();
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

bool TWinControl::UserFocus() {
    App().Dispatch([this] {
        if (CanFocus()) SetFocus();
    });
    if (Focused()) return true;
    // The focus did not arrive here, so the control that holds it has its peer notified and can
    // bring its own focus state back into line with the form's.
    if (TCustomForm* form = ParentForm())
        if (TWinControl* focused = form->FocusedControl()) focused->NotifyPeer(pcFocus);
    return false;
}

uint16_t TWinControl::UserKeyDown(uint16_t key, TShiftState shift) {
    if (!EnabledInParents() || !Showing()) return 0;
    bool ok = App().Dispatch([&] {
        TCustomForm* form = ParentForm();
        // When the form itself gets the key it is treated as a plain control, otherwise its
        // handlers would run twice.
        if (static_cast<TControl*>(form) == this) form = nullptr;
        // The key passes the form's preview, this control's event, its KeyDown and at last the
        // form's KeyDown. Whoever sets it to 0 ends the chain.
        if (form && form->KeyPreview() && form->OnKeyDown) {
            form->OnKeyDown(form, key, shift);
            if (!key) return;
        }
        if (OnKeyDown) {
            OnKeyDown(this, key, shift);
            if (!key) return;
        }
        KeyDown(key, shift);
        if (!key) return;
        if (form) static_cast<TWinControl*>(form)->KeyDown(key, shift);
    });
    // When the dispatch does not succeed the key counts as used, so the caller does not process it
    // further.
    return ok ? key : 0;
}

Char TWinControl::UserKeyPress(Char key) {
    if (!EnabledInParents() || !Showing()) return 0;
    bool ok = App().Dispatch([&] {
        TCustomForm* form = ParentForm();
        if (static_cast<TControl*>(form) == this) form = nullptr;
        if (form && form->KeyPreview() && form->OnKeyPress) {
            form->OnKeyPress(form, key);
            if (!key) return;
        }
        if (OnKeyPress) {
            OnKeyPress(this, key);
            if (!key) return;
        }
        // Unlike a key-down, a character is not passed on to the form after the control; the form
        // sees it only through KeyPreview.
        KeyPress(key);
    });
    return ok ? key : 0;
}

uint16_t TWinControl::UserKeyUp(uint16_t key, TShiftState shift) {
    if (!EnabledInParents() || !Showing()) return 0;
    bool ok = App().Dispatch([&] {
        TCustomForm* form = ParentForm();
        if (static_cast<TControl*>(form) == this) form = nullptr;
        if (form && form->KeyPreview() && form->OnKeyUp) {
            form->OnKeyUp(form, key, shift);
            if (!key) return;
        }
        if (OnKeyUp) {
            OnKeyUp(this, key, shift);
            if (!key) return;
        }
        KeyUp(key, shift);
    });
    return ok ? key : 0;
}

void TWinControl::KeyDown(uint16_t&, TShiftState) {}
void TWinControl::KeyPress(Char&) {}
void TWinControl::KeyUp(uint16_t&, TShiftState) {}

String GetShortHint(const String& hint) {
    // Only the first bar divides the hint: "Open|Opens a file" gives "Open" here and "Opens a
    // file" in GetLongHint. Without a bar both return the whole text.
    const size_t bar = hint.find('|');
    return bar == String::npos ? hint : hint.substr(0, bar);
}

String GetLongHint(const String& hint) {
    const size_t bar = hint.find('|');
    return bar == String::npos ? hint : hint.substr(bar + 1);
}

String StripHotKey(const String& caption) {
    String out;
    out.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        // A single ampersand is dropped, also at the end of the text, and a pair becomes one:
        // "&File" gives "File" and "A && B" gives "A & B". Skipping the second of a pair keeps it
        // from being read as the start of another mark.
        if (caption[i] != '&') {
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}
