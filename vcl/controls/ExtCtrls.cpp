// The panel: bevels and border take their room from the area its children are aligned in.
#include "vcl/controls/ExtCtrls.h"

#include <algorithm>

// Publishes the panel's properties to the form reader and keeps the children's layout in step with
// the panel's edges. The bevel and border setters ignore an unchanged value and otherwise go
// through one shared step that tells the peer and re-aligns; alignment then takes the room from
// the client size and AdjustClientRect.
VCL_PUBLISHED(TCustomPanel, TCustomControl) {
    c.Property("Caption", &TControl::SetCaption);
    c.Property("BevelInner", &TCustomPanel::SetBevelInner);
    c.Property("BevelOuter", &TCustomPanel::SetBevelOuter);
    c.Property("BevelWidth", &TCustomPanel::SetBevelWidth);
    c.Property("BorderWidth", &TCustomPanel::SetBorderWidth);
    c.Property("BorderStyle", &TCustomPanel::SetBorderStyle);
    c.Property("Alignment", &TCustomPanel::SetAlignment);
    c.Property("ParentBackground", &TCustomPanel::SetParentBackground);
    c.Property("FullRepaint", &TCustomPanel::SetFullRepaint);
    c.Property("AutoSize", &TCustomPanel::SetAutoSize);
}

VCL_PUBLISHED(TPanel, TCustomPanel) {}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    SetTabStop(false);
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
    if (v == FBevelInner) return;
    FBevelInner = v;
    BordersChanged();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
    if (v == FBevelOuter) return;
    FBevelOuter = v;
    BordersChanged();
}

void TCustomPanel::SetBevelWidth(int v) {
    // Raised to at least 1 before the comparison, so setting 0 on a panel whose bevel width is 1
    // changes nothing.
    v = std::max(1, v);
    if (v == FBevelWidth) return;
    FBevelWidth = v;
    BordersChanged();
}

void TCustomPanel::SetBorderWidth(int v) {
    v = std::max(0, v);
    if (v == FBorderWidth) return;
    FBorderWidth = v;
    BordersChanged();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    BordersChanged();
}

void TCustomPanel::BordersChanged() {
    NotifyPeer(pcState);
    // The panel's own bounds did not change, so nothing else would place the children again.
    AlignControls();
}

int TCustomPanel::ClientWidth() const { return std::max(0, Width() - (FBorderStyle == bsNone ? 0 : 4)); }
int TCustomPanel::ClientHeight() const { return std::max(0, Height() - (FBorderStyle == bsNone ? 0 : 4)); }

void TCustomPanel::AdjustClientRect(TRect& rect) const {
    TCustomControl::AdjustClientRect(rect);
    // With BorderWidth 2, BevelWidth 3 and both bevels on, this is 2 + 3 + 3 = 8: a client area
    // 100 wide keeps 8 to 92.
    int border = FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
    rect.Left += border;
    rect.Top += border;
    rect.Right -= border;
    rect.Bottom -= border;
}
