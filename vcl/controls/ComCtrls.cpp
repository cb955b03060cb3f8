// The page control and its tab sheets; the rules are at the top of ComCtrls.h.
#include "vcl/controls/ComCtrls.h"

#include "vcl/controls/Forms.h"

#include <algorithm>
#include <cassert>

// ---- TTabSheet -----------------------------------------------------------------------------------------

VCL_PUBLISHED(TTabSheet, TWinControl) {
    c.Property("Caption", &TControl::SetCaption);
    c.Property("PageControl", &TTabSheet::SetPageControl);
    c.Property("PageIndex", &TTabSheet::SetPageIndex);
    c.Property("TabVisible", &TTabSheet::SetTabVisible);
    c.Property("ImageIndex", &TTabSheet::SetImageIndex);
}

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(false);
    SetAlign(alClient);  // the page control's display area
}

// Leaving through SetPageControl lets RemovePage pick another active page and clear both links. A
// sheet in no page control returns at once there, and the base destructor deals with a plain
// parent.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* v) {
    if (v == FPageControl) return;
    // The old page control lets go first. RemovePage clears the sheet's link and parent, so
    // InsertPage starts with a sheet that belongs nowhere.
    if (FPageControl) FPageControl->RemovePage(this);
    if (v)
        v->InsertPage(this);
    else
        SetParent(nullptr);
}

void TTabSheet::SetParentComponent(TComponent* parent) {
    if (auto* pc = dynamic_cast<TPageControl*>(parent))
        SetPageControl(pc);
    else
        TWinControl::SetParentComponent(parent);
}

int TTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int v) {
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    // The sheet is in the list, so the upper bound is at least 0. With 3 pages, 5 becomes 2; after
    // the erase 2 pages are left and begin() + 2 is the end, still a valid place to insert.
    v = std::clamp(v, 0, static_cast<int>(pages.size()) - 1);
    pages.erase(std::find(pages.begin(), pages.end(), this));
    pages.insert(pages.begin() + v, this);
    FPageControl->NotifyPeer(pcState);
}

void TTabSheet::SetTabVisible(bool v) {
    if (v == FTabVisible) return;
    FTabVisible = v;
    // Hiding the tab of the active page leaves that page active and shown; the flag matters to
    // NextPage and SelectPageByUser, which pass over or refuse such a page.
    if (FPageControl) FPageControl->NotifyPeer(pcState);
}

void TTabSheet::SetText(const String& v) {
    TWinControl::SetText(v);
    if (FPageControl) FPageControl->NotifyPeer(pcState);
}

// ---- TPageControl --------------------------------------------------------------------------------------

VCL_PUBLISHED(TPageControl, TWinControl) {
    c.Property("ActivePage", &TPageControl::SetActivePage);
    c.Property("MultiLine", &TPageControl::SetMultiLine);
    c.Event("OnChange", &TPageControl::OnChange);
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 289, 193); }

TPageControl::~TPageControl() {
    // Sheets may outlive the page control. Without their link they do not call RemovePage on a
    // destroyed object from their own destructors.
    for (TTabSheet* page : FPages) page->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

void TPageControl::InsertPage(TTabSheet* page) {
    FPages.push_back(page);
    page->FPageControl = this;
    page->SetParent(this);
    if (!FActivePage) FActivePage = page;
    ShowActivePage();
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    // The index is taken before the erase, while the iterator is valid. With A, B, C and B active,
    // index 1 then means C; with C active, min(2, 1) gives B.
    int index = static_cast<int>(it - FPages.begin());
    FPages.erase(it);
    page->FPageControl = nullptr;
    if (page == FActivePage) {
        if (FPages.empty())
            FActivePage = nullptr;
        else
            FActivePage = FPages[std::min(index, static_cast<int>(FPages.size()) - 1)];
    }
    page->SetParent(nullptr);
    ShowActivePage();
}

void TPageControl::ShowActivePage() {
    // The other sheets are hidden before the active one is shown, so two sheets are not visible
    // together at the end of a change.
    for (TTabSheet* page : FPages)
        if (page != FActivePage) page->SetVisible(false);
    if (FActivePage) FActivePage->SetVisible(true);
    NotifyPeer(pcState);
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->FPageControl != this) return;
    if (page == FActivePage) return;
    if (!IsLoading() && FActivePage) {
        TCustomForm* form = ParentForm();
        TWinControl* focused = form ? form->FocusedControl() : nullptr;
        if (focused && FActivePage->ContainsControl(focused)) {
            // FActivePage is assigned only after this step, so an exception from SetFocus leaves
            // the old page active and shown. SetFocus throws for a control that cannot take the
            // focus, hence the test and the other branch.
            if (CanFocus())
                SetFocus();  // the exit events of the page's controls; an exception cancels the change
            else
                form->DefocusControl(FActivePage);
        }
    }
    FActivePage = page;
    ShowActivePage();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < PageCount() ? FPages[index] : nullptr);
}

void TPageControl::UserSelectPage(TTabSheet* page) {
    InitApplication();
    Application->Dispatch([this, page] { SelectPageByUser(page); });
}

void TPageControl::SelectPageByUser(TTabSheet* page) {
    // The checks run inside the dispatch, on the state at that moment, and cover both clicks and
    // keys. Code that calls SetActivePage directly passes none of them and raises no OnChange.
    if (!Showing() || !EnabledInParents() || !page || page->FPageControl != this || !page->TabVisible()) return;
    if (page == FActivePage) return;
    SetActivePage(page);
    if (FActivePage == page && OnChange) OnChange(this);
}

TTabSheet* TPageControl::NextPage(bool forward, bool wrap) const {
    const int count = PageCount();
    if (count == 0) return nullptr;
    const int from = ActivePageIndex();
    const int step = forward ? 1 : -1;
    // With no active page the search starts just outside the list: from -1 the first step forward
    // reaches page 0, from count the first step back reaches the last page.
    int i = from < 0 ? (forward ? -1 : count) : from;
    for (int n = 0; n < count; ++n) {
        i += step;
        if (i < 0 || i >= count) {
            if (!wrap) return nullptr;
            i = (i + count) % count;
        }
        if (i == from) return nullptr;
        if (FPages[i]->TabVisible()) return FPages[i];
    }
    return nullptr;
}

void TPageControl::KeyDown(uint16_t& key, TShiftState shift) {
    const bool ctrl = shift.Contains(ssCtrl);
    if (shift.Contains(ssAlt)) return TWinControl::KeyDown(key, shift);
    TTabSheet* to = nullptr;
    if ((key == VK_LEFT || key == VK_RIGHT) && !ctrl)
        to = NextPage(key == VK_RIGHT, false);
    else if ((key == VK_PRIOR || key == VK_NEXT) && ctrl)
        to = NextPage(key == VK_NEXT, true);
    else
        return TWinControl::KeyDown(key, shift);
    // A zero key makes UserKeyDown stop before the form's own KeyDown. SelectPageByUser is called
    // directly because UserKeyDown already runs inside the dispatch.
    key = 0;
    if (to) SelectPageByUser(to);
}

void TPageControl::AdjustClientRect(TRect& rect) const {
    TWinControl::AdjustClientRect(rect);
    // A client area of 289 by 193 leaves 281 by 165 for the sheets.
    rect.Left += 4;
    rect.Top += 24;
    rect.Right -= 4;
    rect.Bottom -= 4;
}
