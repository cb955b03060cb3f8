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
// The form keeps the focused control (ActiveControl). A form that is not showing keeps the control it
// is to focus and focuses it, running the enter events, when it is shown and activated; a shown form
// without one focuses the first control in tab order that can take the focus. Hiding, disabling,
// removing or destroying the focused control (or a parent of it) clears the form's focused control
// without running exit events. An exception raised by an enter handler goes on to the caller with the
// focus already on B. A handler that moves the focus itself ends the move it interrupted.
//
// Keys. Key codes are the class library's virtual key codes. UserKeyDown runs OnKeyDown first, then the
// control's own handling (KeyDown) unless the handler set the key to 0; UserKeyPress likewise with
// OnKeyPress and KeyPress, a character set to 0 being consumed. With the form's KeyPreview on, the
// form's OnKeyDown / OnKeyPress run before the control's. A key the control left unconsumed then goes to
// the form's own handling (Tab / Shift+Tab, with or without Ctrl, move the focus). The entry points
// return the key or character as the handling left it, 0 when consumed (or when a handler raised): the
// presentation types a character only when UserKeyDown and then UserKeyPress returned it non-zero.
//
// Layout. Left and Top are in the parent's client coordinates. Align places the children within the
// parent's client area less what AdjustClientRect takes (a panel's bevels, a page control's tabs):
// alTop ones stacked from the top ordered by their Top, alBottom ones from the bottom ordered by their
// bottom edge (lowest first), then alLeft by Left and alRight by right edge (rightmost first), and
// alClient ones taking what is left; controls at the same position keep their order among the parent's
// children; invisible children take no room. Alignment runs after any change of a child's bounds,
// visibility or Align, of the children, and of the parent's size; while a component is being read it
// waits for Loaded. A child that is not aligned keeps its distance to the right and bottom edges of its
// parent when it is anchored there (akRight / akBottom), and stretches when anchored on both sides.
//
// Inheritance. With ParentFont on (the default) a control's Font is a copy of its parent's, kept up to
// date; changing the control's own font turns ParentFont off. ParentColor and ParentShowHint work the
// same way for Color and ShowHint.
//
// Tab order. TabOrder is the control's place among its parent's focusable children (0 first); setting it
// moves the control there and renumbers the others. While a component is being read, the values are
// kept and applied in Loaded, so they mean the final places whatever order they came in. A control
// without a parent keeps its TabOrder for the parent it gets.
//
// Peers. A control tells its peer what changed (TPeerChange). A control whose parent changed tells its
// own peer pcVisible and the old and new parents tell theirs pcChildren. The peer hears
// ControlDestroyed first thing in the control's destruction; a parent that goes clears its children's
// parent pointers (the owner destroys them, not the parent).
#pragma once

#include "vcl/controls/Graphics.h"

#include <cstdint>

class TWinControl;
class TCustomForm;

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
VCL_ENUM(TAlignment, "taLeftJustify", "taRightJustify", "taCenter")

// Border styles of panels, scroll boxes and forms (a form takes the whole list).
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
VCL_ENUM(TBorderStyle, "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin")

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
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
    // Letters and digits are their upper-case ASCII codes: 'A' = 0x41, '0' = 0x30.
};

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

bool IdentToCursor(const String& ident, TCursor& cursor);  // "crHourGlass"; letter case ignored
String CursorToString(TCursor cursor);  // the name, or the number

// A cursor as a form definition gives it: a crXxx name or a number.
struct TCursorValue {
    TCursor Value = crDefault;
};
template <>
struct TDfmConvert<TCursorValue> {
    static TCursorValue From(const TDfmValue& v, TReaderContext& r);
};

// What changed in a control, for its peer.
enum TPeerChange {
    pcBounds,
    pcVisible,
    pcEnabled,
    pcText,
    pcColor,
    pcFont,
    pcHint,
    pcFocus,
    pcChildren,
    pcGlyph,
    pcData,  // data-aware controls: the rows, the current row or a value changed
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
    bool EnabledInParents() const;  // enabled, and every parent enabled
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
    void SetCursor(TCursorValue v) { SetCursor(v.Value); }

    IControlPeer* Peer() const { return FPeer; }
    void SetPeer(IControlPeer* peer) { FPeer = peer; }
    void NotifyPeer(TPeerChange change) const {
        if (FPeer) FPeer->Changed(change);
    }

    // User input: a click (buttons, labels). Runs through Application's dispatch; ignored unless the
    // control is showing and enabled in all its parents. The focus does not move.
    void UserClick();
    virtual void Click();  // runs OnClick

    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override;
    void Loaded() override;

    TNotifyEvent OnClick;

protected:
    TColor FColor = clBtnFace;
    // Runs after the parent changed (the control is already in the new parent's lists).
    virtual void ParentChanged() {}
    void RequestAlign();  // the parent re-aligns when this control takes part in alignment
    // Clears the form's focused control, without exit events, when it is this control or lies inside it.
    void ReleaseFocus();

private:
    friend class TWinControl;
    void FontChanged();
    void InheritFromParent();  // font, colour and hint setting from the parent, where Parent... is on
    void DetachPeer();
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
    bool FInheritingFont = false;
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

    int TabOrder() const;  // -1 without a parent (and no TabOrder kept for one)
    void SetTabOrder(int v);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool v) { FTabStop = v; }

    // Resolves Align for the children: alTop ones stacked from the top in order, alBottom from the
    // bottom, then alLeft, alRight, and alClient taking what is left (see the top of this file).
    void AlignControls();
    // The size of the area the children stand in (a form's less its frame and caption bar).
    virtual int ClientWidth() const { return Width(); }
    virtual int ClientHeight() const { return Height(); }
    // The part of the client area that alignment fills, in client coordinates; it starts as the whole
    // client area.
    virtual void AdjustClientRect(TRect& rect) const;
    TRect ClientRect() const { return TRect{0, 0, ClientWidth(), ClientHeight()}; }

    // Focus.
    virtual bool CanFocus() const;  // on a form, showing, enabled (and every parent enabled), focusable
    bool Focused() const;  // the focused control of its form
    void SetFocus();  // raises Exception when the control cannot take the focus
    // The next control in tab order after `current` among this control's descendants: the descendants
    // in tab order (each control followed by its own), from the one after `current` round to `current`
    // itself, the first that can take the focus (and has TabStop, when checkTabStop). nullptr for none.
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const;
    void SelectNext(TWinControl* current, bool forward, bool checkTabStop);
    // This control's descendants in tab order, each followed by its own.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;

    // User input entry points (run through Application's dispatch). UserFocus returns whether the
    // control has the focus afterwards; when it has not, the control that has it tells its peer
    // pcFocus, so that the presentation puts the focus back there. The key entry points return what
    // the handling left of the key (0: consumed) and ignore a control that is not enabled or not
    // showing (a closed screen's control runs no key handler, whatever widget still holds a key).
    bool UserFocus();
    uint16_t UserKeyDown(uint16_t key, TShiftState shift);
    Char UserKeyPress(Char key);
    uint16_t UserKeyUp(uint16_t key, TShiftState shift);

    // The event chain that focus moves run (the form calls these).
    virtual void DoEnter();
    virtual void DoExit();

    void Loaded() override;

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
    virtual void KeyUp(uint16_t& key, TShiftState shift);
    virtual bool Focusable() const { return true; }
    friend class TControl;
    friend class TCustomForm;

private:
    void UpdateTabOrder(int v);
    void FixupTabList();  // applies the TabOrder values kept while reading
    void AnchorChildren(int oldClientWidth, int oldClientHeight);
    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;
    bool FTabStop = true;
    bool FAligning = false;
    int FKeptTabOrder = -1;  // TabOrder set while reading or without a parent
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

// A hint is "short|long": the short part is what a tooltip shows, the long one belongs to a status
// line. A hint without '|' is both.
String GetShortHint(const String& hint);
String GetLongHint(const String& hint);

// A caption as it is drawn: '&' marks the letter of its hot key and is not shown; "&&" is one '&'.
String StripHotKey(const String& caption);
