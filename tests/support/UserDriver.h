// The user driver: drives controls as a user would, through the same entry points the Qt widgets call
// (UserFocus, UserKeyDown, UserKeyPress, UserKeyUp, UserSetText, UserClick, UserSelectPage). What a
// handler raises is handled inside those entry points (Application's dispatch), as on the desktop, so a
// failed check shows up as a dialog in TScriptedDialogs and not as an exception in the test.
//
//     TUserDriver user;
//     user.Focus(edtNome);            // false when an exit handler refused the move
//     user.Type("Maria");             // keystrokes on the focused control
//     user.Tab();                     // Tab on the focused control: the form moves the focus
//     user.Key(VK_F9);                // a key without a character
//     user.Click(sbtConfirmar);       // a click; the focus stays where it is
//
// A keystroke (Char, Type) is what the desktop delivers for one key: UserKeyDown with the key's virtual
// key code (letters and digits by their code, punctuation by the US layout's VK_OEM codes; characters
// without a key get no key-down), then, unless the key-down was consumed, the character (UserKeyPress,
// and for an edit box the resulting text, UserSetText, with the character appended or, for Backspace, the
// last character removed), then UserKeyUp on whatever has the focus then. Typing goes to the focused
// control of the active form.
//
// Controls that take typed text in other ways (the grid's cell editor) plug in a typer for their class:
// TUserDriver::RegisterTyper(TDBGrid::StaticClass(), ...) — a typer receives the character after the
// key-down was left unconsumed and does what the widget would (UserKeyPress, then the control's own text
// entry point). Without one, a control gets UserKeyPress alone; a TCustomEdit gets the edit typer.
#pragma once

#include "vcl/controls/Controls.h"

#include <functional>

class TCustomEdit;
class TPageControl;
class TTabSheet;

class TUserDriver {
public:
    using TTyper = std::function<void(TWinControl* control, ::Char ch)>;

    // The focus to the control, as a click into it or the desktop's focus would: true when it has the
    // focus afterwards.
    bool Focus(TWinControl* control);
    // A click on the control (a button, a label, a panel); the focus does not move. A control that takes
    // the focus on a click (an edit, a grid) is focused with Focus first.
    void Click(TControl* control);
    // A key without a character: key down and key up. On a control: it is focused first (a failure when
    // it cannot be); without one: on the focused control.
    void Key(TWinControl* control, uint16_t key, TShiftState shift = {});
    void Key(uint16_t key, TShiftState shift = {});
    void Tab() { Key(VK_TAB); }
    void ShiftTab() { Key(VK_TAB, TShiftState{ssShift}); }
    // Keystrokes of characters on the focused control.
    void Char(::Char ch);
    void Type(const String& text);
    // Select-all and Delete in the focused edit box: its text becomes empty.
    void ClearText();
    // The user's click on a page's tab.
    void SelectPage(TPageControl* pageControl, TTabSheet* page);

    // The focused control of the active form (nullptr when none).
    static TWinControl* Focused();

    static void RegisterTyper(const TClassInfo& cls, TTyper typer);
    static void UnregisterTyper(const TClassInfo& cls);
    // The virtual key code of the key that types ch, and the shift it takes; false for a character
    // without a key of its own (accented letters, symbols outside the US layout).
    static bool KeyOfChar(::Char ch, uint16_t& key, TShiftState& shift);
    // What an edit box shows after the character is typed at the end of text.
    static String TypedText(const String& text, ::Char ch);
};
