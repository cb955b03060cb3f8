// Standard controls: the label and the edit box.
//
// Editing model of the edit box. The presentation owns the caret and the selection; it passes each key
// to UserKeyDown and each typed character to UserKeyPress, and when the text changed it reports the whole
// new text through UserSetText. The model keeps the text: UserSetText is ignored (and the peer told
// pcText, so that it shows the model's text again) when the edit is read-only, not enabled, or
// EditCanModify refuses; otherwise the text is brought to CharCase and cut to MaxLength characters, and
// when it differs from the text held, Modified is set and Change runs (OnChange). A programmatic
// SetText brings the text to CharCase too and runs Change when it differs; it does not cut to MaxLength.
// The edit's own key-press handling drops typed characters while read-only and brings them to CharCase.
#pragma once

#include "vcl/controls/Controls.h"

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
VCL_ENUM(TEditCharCase, "ecNormal", "ecUpperCase", "ecLowerCase")

enum TTextLayout { tlTop, tlCenter, tlBottom };
VCL_ENUM(TTextLayout, "tlTop", "tlCenter", "tlBottom")

// A caption drawn on its parent; takes no focus. FocusControl names the control that its accelerator
// would focus (kept, and cleared when that control goes). Its colour follows the parent's by default.
class TLabel : public TGraphicControl {
    VCL_CLASS(TLabel)
public:
    explicit TLabel(TComponent* AOwner);
    ~TLabel() override;
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) {
        FAutoSize = v;
        NotifyPeer(pcState);
    }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v) {
        FTransparent = v;
        NotifyPeer(pcState);
    }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v) {
        FAlignment = v;
        NotifyPeer(pcState);
    }
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout v) {
        FLayout = v;
        NotifyPeer(pcState);
    }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v) {
        FWordWrap = v;
        NotifyPeer(pcState);
    }
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* v);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool FAutoSize = true;
    bool FTransparent = false;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FWordWrap = false;
    TWinControl* FFocusControl = nullptr;
};

// The base of every edit box (TEdit, the data-aware edit, the date editor); see the top of this file.
class TCustomEdit : public TWinControl {
    VCL_CLASS(TCustomEdit)
public:
    explicit TCustomEdit(TComponent* AOwner);

    void SetText(const String& v) override;
    // User input: the whole text after the user's edit, through Application's dispatch.
    void UserSetText(const String& text);

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) {
        FReadOnly = v;
        NotifyPeer(pcState);
    }
    int MaxLength() const { return FMaxLength; }  // characters; 0: no limit
    void SetMaxLength(int v) {
        FMaxLength = v < 0 ? 0 : v;
        NotifyPeer(pcState);
    }
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase v);
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool v) { FAutoSelect = v; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v) {
        FBorderStyle = v;
        NotifyPeer(pcState);
    }

    TNotifyEvent OnChange;

    // The text brought to the edit's CharCase.
    String ApplyCharCase(const String& text) const;

protected:
    virtual void Change();  // runs OnChange
    // Whether the user may change the text now (a data-aware edit puts its dataset into edit state
    // here and may raise); true by default.
    virtual bool EditCanModify() { return true; }
    void KeyPress(Char& key) override;

private:
    bool FReadOnly = false;
    int FMaxLength = 0;
    TEditCharCase FCharCase = ecNormal;
    bool FModified = false;
    bool FAutoSelect = true;
    bool FAutoSize = true;
    TBorderStyle FBorderStyle = bsSingle;
};

class TEdit : public TCustomEdit {
    VCL_CLASS(TEdit)
public:
    using TCustomEdit::TCustomEdit;
};
