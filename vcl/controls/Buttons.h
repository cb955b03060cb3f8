// The speed button: a tool-bar button that takes no focus.
//
// A click (UserClick) runs with the focus where it is: no exit or enter event runs. With a GroupIndex
// other than 0 the button stays down after a click, and the other buttons of the same parent and group
// come up; clicking a button that is down brings it up only when AllowAllUp. Down of grouped buttons is
// kept the same way when set by code.
#pragma once

#include "vcl/controls/Controls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
VCL_ENUM(TButtonLayout, "blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom")

class TSpeedButton : public TGraphicControl {
    VCL_CLASS(TSpeedButton)
public:
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;

    TBitmap* Glyph() const { return FGlyph.get(); }
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int v);  // 1..4 images side by side in the glyph
    bool Flat() const { return FFlat; }
    void SetFlat(bool v) {
        FFlat = v;
        NotifyPeer(pcState);
    }
    bool Down() const { return FDown; }
    void SetDown(bool v);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool v) { FAllowAllUp = v; }
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout v) {
        FLayout = v;
        NotifyPeer(pcState);
    }
    int Margin() const { return FMargin; }  // -1: the glyph and caption centred
    void SetMargin(int v) {
        FMargin = v;
        NotifyPeer(pcState);
    }
    int Spacing() const { return FSpacing; }
    void SetSpacing(int v) {
        FSpacing = v;
        NotifyPeer(pcState);
    }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) {
        FTransparent = v;
        NotifyPeer(pcState);
    }

    void Click() override;  // the group's down state, then OnClick

private:
    void UpdateExclusive();  // brings up the others of the group when this one is down
    std::unique_ptr<TBitmap> FGlyph;
    int FNumGlyphs = 1;
    bool FFlat = false;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FTransparent = true;
};
