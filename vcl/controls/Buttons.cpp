// The speed button; its group rules are at the top of Buttons.h.
#include "vcl/controls/Buttons.h"

#include <algorithm>

// Keeps a speed button's pressed state and lets one button per group be down among siblings of one
// parent. Click and the Down property both go through SetDown, which has UpdateExclusive release
// the others. The peer is told when the state changes.
VCL_PUBLISHED(TSpeedButton, TGraphicControl) {
    c.Property("Caption", &TControl::SetCaption);
    c.Object("Glyph", &TSpeedButton::Glyph);
    c.Property("NumGlyphs", &TSpeedButton::SetNumGlyphs);
    c.Property("Flat", &TSpeedButton::SetFlat);
    c.Property("AllowAllUp", &TSpeedButton::SetAllowAllUp);
    c.Property("GroupIndex", &TSpeedButton::SetGroupIndex);
    c.Property("Down", &TSpeedButton::SetDown);
    c.Property("Layout", &TSpeedButton::SetLayout);
    c.Property("Margin", &TSpeedButton::SetMargin);
    c.Property("Spacing", &TSpeedButton::SetSpacing);
    c.Property("Transparent", &TSpeedButton::SetTransparent);
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
    SetBounds(0, 0, 23, 22);
    FGlyph->OnChange = [this](TObject*) { NotifyPeer(pcGlyph); };
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetNumGlyphs(int v) {
    v = std::clamp(v, 1, 4);
    if (v == FNumGlyphs) return;
    FNumGlyphs = v;
    NotifyPeer(pcGlyph);
}

void TSpeedButton::SetDown(bool v) {
    // With GroupIndex 0 nothing stays down, so Down set before GroupIndex is lost.
    if (FGroupIndex == 0) v = false;
    if (v == FDown) return;
    if (FDown && !FAllowAllUp) return;  // the one down button of a group stays down
    FDown = v;
    NotifyPeer(pcState);
    if (v) UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int v) {
    if (v == FGroupIndex) return;
    FGroupIndex = v;
    if (v == 0 && FDown) {
        FDown = false;
        NotifyPeer(pcState);
    }
    // A down button moved from group 1 to 2 releases the one already down in 2.
    UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
    if (FGroupIndex == 0 || !FDown || !Parent()) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
        if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
            // Written directly, since SetDown(false) returns early when the other's FAllowAllUp is
            // false.
            other->FDown = false;
            other->NotifyPeer(pcState);
        }
    }
}

void TSpeedButton::Click() {
    // Toggles first, so the inherited Click runs with the new state; without FAllowAllUp, a down
    // button stays down.
    if (FGroupIndex != 0) SetDown(!FDown);
    TGraphicControl::Click();
}
