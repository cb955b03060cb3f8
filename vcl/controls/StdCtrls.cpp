// The label and the edit box; the edit box's editing model is at the top of StdCtrls.h.
#include "vcl/controls/StdCtrls.h"

#include "vcl/controls/Forms.h"
#include "vcl/rtl/Utf8.h"

// ---- TLabel --------------------------------------------------------------------------------------------

VCL_PUBLISHED(TLabel, TGraphicControl) {
    c.Property("Caption", &TControl::SetCaption);
    c.Property("AutoSize", &TLabel::SetAutoSize);
    c.Property("Transparent", &TLabel::SetTransparent);
    c.Property("Alignment", &TLabel::SetAlignment);
    c.Property("Layout", &TLabel::SetLayout);
    c.Property("WordWrap", &TLabel::SetWordWrap);
    c.Property("FocusControl", &TLabel::SetFocusControl);
}

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
}

// Takes the label off its target's notification list, so that a target that outlives the label
// does not keep a pointer to it.
TLabel::~TLabel() {
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
}

// The old target is released before the new one is registered, so the label is registered with at
// most one control through this link. Null just ends the link.
void TLabel::SetFocusControl(TWinControl* v) {
    if (v == FFocusControl) return;
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = v;
    if (v) v->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // The target is itself going away here, so the pointer is only dropped; the destructor and
    // SetFocusControl then find null and leave the dead control alone.
    if (operation == opRemove && FFocusControl && component == FFocusControl) FFocusControl = nullptr;
}

// ---- TCustomEdit ---------------------------------------------------------------------------------------

VCL_PUBLISHED(TCustomEdit, TWinControl) {
    c.Property("ReadOnly", &TCustomEdit::SetReadOnly);
    c.Property("MaxLength", &TCustomEdit::SetMaxLength);
    c.Property("CharCase", &TCustomEdit::SetCharCase);
    c.Property("AutoSelect", &TCustomEdit::SetAutoSelect);
    c.Property("AutoSize", &TCustomEdit::SetAutoSize);
    c.Property("BorderStyle", &TCustomEdit::SetBorderStyle);
    c.Event("OnChange", &TCustomEdit::OnChange);
}

// Published here and not in TCustomEdit, so other descendants do not take a Text property from
// their base.
VCL_PUBLISHED(TEdit, TCustomEdit) { c.Property("Text", &TControl::SetText); }

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    FColor = clWindow;
    SetBounds(0, 0, 121, 21);
}

String TCustomEdit::ApplyCharCase(const String& text) const {
    switch (FCharCase) {
    case ecUpperCase: return Utf8UpperCase(text);
    case ecLowerCase: return Utf8LowerCase(text);
    default: return text;
    }
}

// The comparison follows the case conversion: with ecUpperCase and "ABC" held, setting "abc"
// changes nothing and runs no OnChange.
void TCustomEdit::SetText(const String& v) {
    String text = ApplyCharCase(v);
    if (text == Text()) return;
    TWinControl::SetText(text);
    Change();
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
    if (v == FCharCase) return;
    FCharCase = v;
    NotifyPeer(pcState);
    // Passes the held text through the new case: "Abc" becomes "ABC" under ecUpperCase and runs
    // Change, while "ABC" stays as it is, silently.
    SetText(Text());
}

void TCustomEdit::UserSetText(const String& text) {
    InitApplication();
    bool ok = Application->Dispatch([&] {
        // EditCanModify comes last because it may have side effects, such as putting a dataset
        // into edit state; a read-only or disabled edit never gets that far.
        if (FReadOnly || !EnabledInParents() || !EditCanModify()) {
            NotifyPeer(pcText);
            return;
        }
        String t = ApplyCharCase(text);
        // Cut after the case conversion, so the limit holds for the final text: with MaxLength 3
        // and ecUpperCase, "abcd" gives "ABC".
        if (FMaxLength > 0) t = Utf8Left(t, static_cast<size_t>(FMaxLength));
        if (t != text) NotifyPeer(pcText);  // the presentation shows what the model kept
        if (t == Text()) return;
        // Set before SetText, so an OnChange handler already sees Modified as true.
        FModified = true;
        SetText(t);
    });
    if (!ok) NotifyPeer(pcText);
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

void TCustomEdit::KeyPress(Char& key) {
    if (FReadOnly) {
        // Other control characters pass even while read-only; a key set to 0 is dropped.
        if (key >= 32 || key == VK_BACK) key = 0;
        return;
    }
    if (key < 32) return;
    if (FCharCase == ecUpperCase) key = CharUpper(key);
    if (FCharCase == ecLowerCase) key = CharLower(key);
}
