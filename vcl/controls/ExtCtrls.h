// The panel.
#pragma once

#include "vcl/controls/Controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
VCL_ENUM(TBevelCut, "bvNone", "bvLowered", "bvRaised", "bvSpace")

// A container with a caption and bevels. Its children are aligned inside the bevels and the border:
// on each side BorderWidth, plus BevelWidth for an outer and for an inner bevel that is not bvNone.
// BorderStyle bsSingle makes the client area 2 pixels smaller on each side. Takes no Tab stop.
class TCustomPanel : public TCustomControl {
    VCL_CLASS(TCustomPanel)
public:
    explicit TCustomPanel(TComponent* AOwner);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut v);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int v);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int v);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v) {
        FAlignment = v;
        NotifyPeer(pcState);
    }
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool v) {
        FParentBackground = v;
        NotifyPeer(pcColor);
    }
    bool FullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool v) { FFullRepaint = v; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }

    int ClientWidth() const override;
    int ClientHeight() const override;
    void AdjustClientRect(TRect& rect) const override;

private:
    void BordersChanged();
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TBorderStyle FBorderStyle = bsNone;
    TAlignment FAlignment = taCenter;
    bool FParentBackground = false;
    bool FFullRepaint = true;
    bool FAutoSize = false;
};

class TPanel : public TCustomPanel {
    VCL_CLASS(TPanel)
public:
    using TCustomPanel::TCustomPanel;
};
