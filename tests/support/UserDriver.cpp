/*
 * Acts on controls as a user would, through their User... methods, so that their handlers run as
 * well. Type splits a text into characters and Char carries each one through key-down, character
 * and key-up. The character step goes to a typer from the shared Typers map if the control's class
 * or an ancestor has one, otherwise to the built-in typing for edits or a plain key press. A
 * missing control fails the test and ends the call instead of crashing.
 */
#include "tests/support/UserDriver.h"

#include "vcl/controls/ComCtrls.h"
#include "vcl/controls/Forms.h"
#include "vcl/controls/StdCtrls.h"
#include "vcl/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A function-local static is built on first use, so typers can be registered even during static
// initialisation. The key is the address of the class info, not its contents.
std::map<const TClassInfo*, TUserDriver::TTyper>& Typers() {
    static std::map<const TClassInfo*, TUserDriver::TTyper> typers;
    return typers;
}

String NameOf(const TControl* control) {
    if (!control) return "(nenhum)";
    return control->Name().empty() ? control->ClassName() : control->Name();
}

// Char checks InheritsFrom before calling this, which the static_cast relies on. The text gets the
// character that UserKeyPress returns, not `ch`, and zero means there is nothing to insert.
void TypeIntoEdit(TWinControl* control, Char ch) {
    auto* edit = static_cast<TCustomEdit*>(control);
    Char left = edit->UserKeyPress(ch);
    if (!left) return;
    // VK_BACK is 8, below 0x20 too, so it is exempted by name to reach TypedText.
    if (left != VK_BACK && left < 0x20) return;  // Enter, Esc and control characters insert nothing
    edit->UserSetText(TUserDriver::TypedText(edit->Text(), left));
}

}  // namespace

TWinControl* TUserDriver::Focused() {
    InitApplication();
    return Screen->ActiveControl();
}

// Only a null control fails the test here; a refused focus is just returned as false, for the
// caller to judge.
bool TUserDriver::Focus(TWinControl* control) {
    if (!control) {
        ADD_FAILURE() << "Focus: nenhum controle";
        return false;
    }
    return control->UserFocus();
}

void TUserDriver::Click(TControl* control) {
    if (!control) {
        ADD_FAILURE() << "Click: nenhum controle";
        return;
    }
    control->UserClick();
}

void TUserDriver::Key(TWinControl* control, uint16_t key, TShiftState shift) {
    if (!control) {
        ADD_FAILURE() << "Key: nenhum controle";
        return;
    }
    // UserFocus is called only when the control lacks the focus, so repeated keys on one control
    // cause no further focus requests.
    if (!control->Focused() && !control->UserFocus()) {
        ADD_FAILURE() << "Key: o controle " << NameOf(control) << " não recebeu o foco (está com " << NameOf(Focused())
                      << ")";
        return;
    }
    control->UserKeyDown(key, shift);
    // The focus is read again because the key-down may have moved it: the key-up goes to the
    // control focused now, or nowhere if there is none.
    if (TWinControl* now = Focused()) now->UserKeyUp(key, shift);
}

void TUserDriver::Key(uint16_t key, TShiftState shift) {
    TWinControl* control = Focused();
    if (!control) {
        ADD_FAILURE() << "Key: nenhum controle está com o foco";
        return;
    }
    control->UserKeyDown(key, shift);
    if (TWinControl* now = Focused()) now->UserKeyUp(key, shift);
}

// Within the class, Char names this method, so the character type has to be written ::Char.
void TUserDriver::Char(::Char ch) {
    TWinControl* control = Focused();
    if (!control) {
        ADD_FAILURE() << "Char: nenhum controle está com o foco";
        return;
    }
    uint16_t key = 0;
    TShiftState shift;
    bool hasKey = KeyOfChar(ch, key, shift);
    // A false from UserKeyDown suppresses the character, but the key-up still follows. A character
    // without an entry in KeyOfChar, such as 'ç', skips both key events and goes straight to the
    // character step.
    if (hasKey && !control->UserKeyDown(key, shift)) {
        if (TWinControl* now = Focused()) now->UserKeyUp(key, shift);
        return;
    }
    // A handler of the key-down may have moved the focus: the character goes where the key went, as the
    // desktop sends it to the widget that received the key.
    const TTyper* typer = nullptr;
    // Searches from the control's own class upwards, so the nearest registered class wins and a
    // typer for a base class also serves its descendants.
    for (const TClassInfo* cls = &control->ClassInfo(); cls && !typer; cls = cls->Parent()) {
        auto it = Typers().find(cls);
        if (it != Typers().end()) typer = &it->second;
    }
    if (typer)
        (*typer)(control, ch);
    else if (control->InheritsFrom(TCustomEdit::StaticClass()))
        TypeIntoEdit(control, ch);
    else
        control->UserKeyPress(ch);
    if (hasKey)
        if (TWinControl* now = Focused()) now->UserKeyUp(key, shift);
}

void TUserDriver::Type(const String& text) {
    // Decoding first makes 'ç', two bytes in UTF-8, a single keystroke. Char looks up the focus
    // each time, so if it moves midway the remaining characters go to the new control.
    for (::Char ch : Utf8Decode(text)) Char(ch);
}

void TUserDriver::ClearText() {
    auto* edit = dynamic_cast<TCustomEdit*>(Focused());
    if (!edit) {
        ADD_FAILURE() << "ClearText: o controle com o foco (" << NameOf(Focused()) << ") não é uma caixa de texto";
        return;
    }
    // One VK_DELETE stroke empties the whole box, whatever its length; if the key-down returns
    // false, the text stays.
    if (edit->UserKeyDown(VK_DELETE, {})) edit->UserSetText("");
    if (TWinControl* now = Focused()) now->UserKeyUp(VK_DELETE, {});
}

void TUserDriver::SelectPage(TPageControl* pageControl, TTabSheet* page) {
    if (!pageControl) {
        ADD_FAILURE() << "SelectPage: nenhum controle de páginas";
        return;
    }
    pageControl->UserSelectPage(page);
}

// Registering a class again replaces its typer. Only the address of `cls` is kept, so the object
// must outlive the entry.
void TUserDriver::RegisterTyper(const TClassInfo& cls, TTyper typer) { Typers()[&cls] = std::move(typer); }

void TUserDriver::UnregisterTyper(const TClassInfo& cls) { Typers().erase(&cls); }

// Letter keys carry the uppercase code: 'a' gives 97 - 97 + 65 = 65 without shift, 'A' gives 65
// with ssShift. When the result is false, `key` is left untouched and `shift` is empty.
bool TUserDriver::KeyOfChar(::Char ch, uint16_t& key, TShiftState& shift) {
    shift = {};
    if (ch >= 'a' && ch <= 'z') {
        key = static_cast<uint16_t>(ch - 'a' + 'A');
        return true;
    }
    if (ch >= 'A' && ch <= 'Z') {
        key = static_cast<uint16_t>(ch);
        shift.Include(ssShift);
        return true;
    }
    if (ch >= '0' && ch <= '9') {
        key = static_cast<uint16_t>(ch);
        return true;
    }
    struct TKeyOf {
        ::Char Ch;
        uint16_t Key;
        bool Shift;
    };
    // Pairs follow the US keyboard layout, so '!' is key '1' with shift. Plain letters and digits
    // have returned before this point.
    static const TKeyOf keys[] = {
        {' ', VK_SPACE, false},
        {'\b', VK_BACK, false},
        {'\r', VK_RETURN, false},
        {'\n', VK_RETURN, false},
        {'\t', VK_TAB, false},
        {0x1B, VK_ESCAPE, false},
        {'+', VK_OEM_PLUS, true},
        {'=', VK_OEM_PLUS, false},
        {'-', VK_OEM_MINUS, false},
        {'_', VK_OEM_MINUS, true},
        {',', VK_OEM_COMMA, false},
        {'<', VK_OEM_COMMA, true},
        {'.', VK_OEM_PERIOD, false},
        {'>', VK_OEM_PERIOD, true},
        {'/', VK_OEM_2, false},
        {'?', VK_OEM_2, true},
        {';', VK_OEM_1, false},
        {':', VK_OEM_1, true},
        {'`', VK_OEM_3, false},
        {'~', VK_OEM_3, true},
        {'[', VK_OEM_4, false},
        {'{', VK_OEM_4, true},
        {'\\', VK_OEM_5, false},
        {'|', VK_OEM_5, true},
        {']', VK_OEM_6, false},
        {'}', VK_OEM_6, true},
        {'\'', VK_OEM_7, false},
        {'"', VK_OEM_7, true},
        {'!', '1', true},
        {'@', '2', true},
        {'#', '3', true},
        {'$', '4', true},
        {'%', '5', true},
        {'^', '6', true},
        {'&', '7', true},
        {'*', '8', true},
        {'(', '9', true},
        {')', '0', true},
    };
    for (const TKeyOf& k : keys) {
        if (k.Ch == ch) {
            key = k.Key;
            if (k.Shift) shift.Include(ssShift);
            return true;
        }
    }
    return false;
}

String TUserDriver::TypedText(const String& text, ::Char ch) {
    // Backspace comes in as a character, since '\b' and VK_BACK are both 8; it shortens the text
    // instead of being appended.
    if (ch == VK_BACK) return Utf8DropLast(text);
    String result = text;
    Utf8Append(result, ch);
    return result;
}
