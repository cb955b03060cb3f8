// The page control and its tab sheets.
//
// A tab sheet belongs to at most one page control; it is placed there by SetPageControl (or by the form
// reader, through SetParentComponent, when the sheet is read inside the page control). The page control
// is the sheet's parent, and the sheet fills the page control's display area (the client area less 4
// pixels on each side and a row of tabs, 24 pixels, at the top). Only the active page is visible, so the
// controls on the other pages cannot take the focus. The first sheet that arrives becomes the active
// page when there is none; when the active page goes, the next one (or the previous) takes its place.
//
// Changing the active page while the focus is on a control inside the old page first moves the focus
// to the page control, with the exit events; an exception there cancels the change. UserSelectPage is
// the user's click on a tab.
//
// The page control is a tab stop of its own (TabStop true, as a form definition that says nothing
// leaves it); while it holds the focus its keys change pages as the user's click does (OnChange after
// a change): Left / Right the previous / next page whose tab is visible, stopping at the first and the
// last; Ctrl+PageUp / Ctrl+PageDown the same, going round from the last to the first. The keys are
// consumed even where there is no page to go to; with Alt they are not the page control's.
#pragma once

#include "vcl/controls/Controls.h"

class TPageControl;

class TTabSheet : public TWinControl {
    VCL_CLASS(TTabSheet)
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* v);
    int PageIndex() const;  // -1 outside a page control
    void SetPageIndex(int v);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v) { FImageIndex = v; }
    void SetText(const String& v) override;  // the caption is the tab's text

    void SetParentComponent(TComponent* parent) override;

protected:
    bool Focusable() const override { return true; }

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    int FImageIndex = -1;
};

class TPageControl : public TWinControl {
    VCL_CLASS(TPageControl)
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int index) const { return FPages.at(index); }
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* page);  // a page of this control, or nullptr
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool v) {
        FMultiLine = v;
        NotifyPeer(pcState);
    }
    // User input: a click on the page's tab, through Application's dispatch.
    void UserSelectPage(TTabSheet* page);

    void AdjustClientRect(TRect& rect) const override;

    TNotifyEvent OnChange;  // after the user changed the active page

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;  // page keys, see the top of this file

private:
    friend class TTabSheet;
    // The user's change of page (a click or a key), inside Application's dispatch.
    void SelectPageByUser(TTabSheet* page);
    // The page whose tab is visible next to the active one; nullptr at an end unless wrap.
    TTabSheet* NextPage(bool forward, bool wrap) const;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void ShowActivePage();
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    bool FMultiLine = false;
};
