// Controls: the headless model of what is on a screen.
//
// A control is a plain object with a parent, bounds in 96-dpi pixels, alignment, visibility, enabled
// state, caption or text, colour, font, hint and tab order. Align is resolved here, not by the desktop.
// Each control may carry a peer (the presentation's widget); the control tells it what changed, and the
// peer calls the control's user-input entry points (User...), which run through Application's dispatch:
// what a handler raises there goes to Application->HandleException (EAbort silent, anything else shown).
// Programmatic calls (SetFocus, SetText ...) propagate exceptions to their caller as usual.
//
// Focus. Each form has one focused control. Moving the focus from A to B runs the OnExit of A and then of
// each of its parents, child first, up to (not including) the first parent A and B have in common; then
// the OnEnter of each control from below that common parent down to B. An exception raised by an exit
// handler cancels the move: the focus stays on A and the exception goes on to the caller.
//
// Keys. Key codes are the class library's virtual key codes. UserKeyDown runs OnKeyDown first, then the
// control's own handling (KeyDown) unless the handler set the key to 0; UserKeyPress likewise with
// OnKeyPress and KeyPress, a character set to 0 being consumed.
#pragma once

#include "Graphics.h"

#include <cstdint>

class TWinControl;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
VCL_ENUM(TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom")

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
VCL_ENUM(TAnchorKind, "akLeft", "akTop", "akRight", "akBottom")
using TAnchors = TSet<TAnchorKind>;

enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
VCL_ENUM(TShiftStateFlag, "ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble")
using TShiftState = TSet<TShiftStateFlag>;

using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, Char& Key)>;

// Virtual key codes.
enum : uint16_t {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76,
    VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B,
};

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crHourGlass = -11;

// What changed in a control, for its peer.
enum TPeerChange {
    pcBounds, pcVisible, pcEnabled, pcText, pcColor, pcFont, pcHint, pcFocus, pcChildren, pcGlyph,
    pcData,   // data-aware controls: the rows, the current row or a value changed
    pcState,  // other state that the peer draws (a button's down state, a grid's selection ...)
};

class IControlPeer {
public:
    virtual ~IControlPeer() = default;
    virtual void Changed(TPeerChange change) = 0;
    virtual void ControlDestroyed() = 0;  // the control is going; the peer must not touch it again
};

class TControl : public TComponent {
    VCL_CLASS(TControl)
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);
    TCustomForm* ParentForm() const;  // the form the control stands on, or nullptr

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign v);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors v) { FAnchors = v; }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool v);
    bool Showing() const;  // visible, and every parent visible
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool v);
    const String& Caption() const { return FText; }
    void SetCaption(const String& v) { SetText(v); }
    const String& Text() const { return FText; }
    virtual void SetText(const String& v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool v);
    TFont* Font() const { return FFont.get(); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool v);
    const String& Hint() const { return FHint; }
    void SetHint(const String& v);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool v);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool v);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor v) { FCursor = v; }

    IControlPeer* Peer() const { return FPeer; }
    void SetPeer(IControlPeer* peer) { FPeer = peer; }
    void NotifyPeer(TPeerChange change) const { if (FPeer) FPeer->Changed(change); }

    // User input: a click (buttons, labels). Runs through Application's dispatch.
    void UserClick();
    virtual void Click();

    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override;

    TNotifyEvent OnClick;

protected:
    TColor FColor = clBtnFace;

private:
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors{akLeft, akTop};
    bool FVisible = true;
    bool FEnabled = true;
    String FText;
    bool FParentColor = false;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    String FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TCursor FCursor = crDefault;
    IControlPeer* FPeer = nullptr;
};

// A control that can hold other controls and take the input focus.
class TWinControl : public TControl {
    VCL_CLASS(TWinControl)
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls.at(index); }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    bool ContainsControl(const TControl* control) const;  // control is this or lies inside it

    int TabOrder() const;
    void SetTabOrder(int v);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool v) { FTabStop = v; }

    // Resolves Align for the children: alTop ones stacked from the top in order, alBottom from the
    // bottom, then alLeft, alRight, and alClient taking what is left.
    void AlignControls();
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }

    // Focus.
    virtual bool CanFocus() const;  // showing, enabled (and every parent enabled), and focusable
    bool Focused() const;
    void SetFocus();                // raises Exception when the control cannot take the focus
    // The next control in tab order after `current` among this control's descendants.
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const;
    void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

    // User input entry points (run through Application's dispatch).
    void UserFocus();
    void UserKeyDown(uint16_t key, TShiftState shift);
    void UserKeyPress(Char key);

    // The event chain that focus moves run (the form calls these).
    virtual void DoEnter();
    virtual void DoExit();

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

protected:
    // The control's own key handling, after its handlers left the key unconsumed. The default handling
    // of Tab (next control) and Shift+Tab lives in the form.
    virtual void KeyDown(uint16_t& key, TShiftState shift);
    virtual void KeyPress(Char& key);
    virtual bool Focusable() const { return true; }
    friend class TControl;
    friend class TCustomForm;

private:
    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    bool FTabStop = true;
};

// A control that draws itself and takes no focus (labels, speed buttons).
class TGraphicControl : public TControl {
    VCL_CLASS(TGraphicControl)
public:
    using TControl::TControl;
};

class TCustomControl : public TWinControl {
    VCL_CLASS(TCustomControl)
public:
    using TWinControl::TWinControl;
};
