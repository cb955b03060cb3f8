// Data-aware single-field controls and the navigator.
//
// TFieldDataLink ties a control to one field (DataField) of its data source's dataset: the control shows
// the field's text of the current row, follows row and value changes (OnDataChange), and stores what the
// user typed when the dataset posts or the control is left (OnUpdateData, only when the user changed
// the text since it was shown: Modified). A value written into the field by code shows at once and
// replaces what was typed.
//
// TDBEdit. With a data link: shows Field->Text(); the first character typed puts the dataset into edit
// (the data source's AutoEdit; a character the field refuses (IsValidChar) or a dataset that cannot be
// edited leaves the text as it is), the text goes into the field when the edit is left (a conversion
// error keeps the focus there) and at the start of every Post; Esc shows the field's value again.
// MaxLength follows a text field's Size unless one was given. Without a data source it is a box that
// code fills with SetText and that the user cannot type into, as the class library's data-aware edit.
//
// TDBText. A label that shows the field's text of the current row ("" without one).
//
// TDBNavigator. Ten buttons (TNavigateBtn), of which VisibleButtons are shown. A button is enabled by the
// dataset's state as the class library's navigator enables it: nothing while the data source is not
// active or the navigator is disabled; First/Prior while not Bof; Next/Last while not Eof; Insert always;
// Edit in browse; Post/Cancel in edit or insert; Delete unless the view is empty (Bof and Eof);
// Refresh always. A click (UserClickButton, through Application's dispatch, ignored for a hidden or
// disabled button) runs BeforeAction, the button's dataset operation, then OnClick (OnNavClick); Delete
// asks "Excluir o registro?" first when ConfirmDelete; Refresh posts or cancels a pending edit
// (CheckBrowseMode) — the rows of an in-memory dataset need no re-reading. Its buttons take no focus:
// a click runs with the focus where it is. A button's hint is the Hints line of its index when that
// line is not empty, else the default: "Primeiro registro", "Registro anterior", "Próximo registro",
// "Último registro", "Inserir registro", "Excluir registro", "Editar registro", "Gravar alterações",
// "Cancelar alterações", "Atualizar dados". The peer hears pcState when enabled states or visible
// buttons may have changed and pcHint when the hints did.
#pragma once

#include "vcl/db/DB.h"
#include "vcl/controls/StdCtrls.h"

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;

    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& v);
    // The field of that name in the open dataset; nullptr while closed or when the dataset has none.
    TField* Field() const;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    // Not ReadOnly, and a field that is not ReadOnly.
    bool CanModify() const;
    // Puts the dataset into edit for the user's change: true when it is editing afterwards.
    bool Edit();
    bool Modified() const { return FModified; }
    void SetModified() { FModified = true; }
    // Shows the field's value again, dropping what was typed.
    void Reset();
    // Stores what was typed when it was modified (UpdateData).
    void UpdateRecord();

    // The control that FocusField focuses; nullptr for one that takes no focus.
    TWinControl* Control = nullptr;
    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;

    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;
    bool FocusField(TField* field) override;

private:
    void DataChange();
    String FFieldName;
    bool FReadOnly = false;
    bool FModified = false;
};

class TDBEdit : public TCustomEdit {
    VCL_CLASS(TDBEdit)
public:
    explicit TDBEdit(TComponent* AOwner);
    ~TDBEdit() override;

    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    const String& DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const String& v);
    TField* Field() const { return FDataLink->Field(); }
    // Hides TCustomEdit's: a read-only data-aware edit never puts its dataset into edit.
    bool ReadOnly() const { return TCustomEdit::ReadOnly(); }
    void SetReadOnly(bool v);

    void DoExit() override;

protected:
    bool EditCanModify() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(Char& key) override;
    void Change() override;

private:
    void DataChange();
    void UpdateData();
    std::unique_ptr<TFieldDataLink> FDataLink;
    bool FShowing = false;  // the text being set is the field's, not the user's
    bool FMaxLengthFromField = false;
};

class TDBText : public TLabel {
    VCL_CLASS(TDBText)
public:
    explicit TDBText(TComponent* AOwner);
    ~TDBText() override;

    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* source);
    const String& DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const String& v);
    TField* Field() const { return FDataLink->Field(); }

private:
    void DataChange();
    std::unique_ptr<TFieldDataLink> FDataLink;
};

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
VCL_ENUM(TNavigateBtn, "nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert", "nbDelete", "nbEdit", "nbPost", "nbCancel",
         "nbRefresh")
using TButtonSet = TSet<TNavigateBtn>;
inline constexpr int NavigateButtonCount = nbRefresh + 1;

using TNavClickEvent = std::function<void(TObject* Sender, TNavigateBtn Button)>;

class TDBNavigator : public TCustomControl {
    VCL_CLASS(TDBNavigator)
public:
    explicit TDBNavigator(TComponent* AOwner);
    ~TDBNavigator() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TButtonSet VisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(TButtonSet v);
    TStrings* Hints() const { return FHints.get(); }
    bool Flat() const { return FFlat; }
    void SetFlat(bool v);
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool v) { FConfirmDelete = v; }

    bool ButtonVisible(TNavigateBtn button) const { return FVisibleButtons.Contains(button); }
    bool ButtonEnabled(TNavigateBtn button) const;
    String ButtonHint(TNavigateBtn button) const;
    static String DefaultHint(TNavigateBtn button);

    // What a click on the button does, without the checks of a user's click; exceptions propagate.
    void BtnClick(TNavigateBtn button);
    // A user's click on a button: through Application's dispatch; nothing for a hidden or disabled
    // button or a navigator that is not showing and enabled.
    void UserClickButton(TNavigateBtn button);

    TNavClickEvent BeforeAction;
    TNavClickEvent OnNavClick;  // "OnClick" in form definitions

    void SetEnabled(bool v) override;

private:
    class TNavDataLink;
    std::unique_ptr<TNavDataLink> FDataLink;
    TButtonSet FVisibleButtons;
    std::unique_ptr<TStrings> FHints;
    bool FFlat = false;
    bool FConfirmDelete = true;
};
