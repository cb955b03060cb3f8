// TFieldDataLink, TDBEdit, TDBText and TDBNavigator; their rules stand at the top of DBCtrls.h.
#include "vcl/db/DBCtrls.h"

#include "vcl/db/DBConsts.h"
#include "vcl/controls/Forms.h"

namespace {

// Backspace (0x08) gives false here, which is why TDBEdit::KeyPress tests for it separately.
bool IsTypedChar(Char key) { return key >= 0x20 && key != 0x7F; }

}  // namespace

// ---- TFieldDataLink ----------------------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const String& v) {
    // Setting the same name again must not reach DataChange, which would show the field's value
    // over typed text and clear FModified.
    if (FFieldName == v) return;
    FFieldName = v;
    DataChange();
}

// The field is looked up by name on each call, so no field pointer is kept that could outlive a
// closed or replaced dataset.
TField* TFieldDataLink::Field() const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || FFieldName.empty()) return nullptr;
    return ds->FindField(FFieldName);
}

bool TFieldDataLink::CanModify() const {
    TField* field = Field();
    return !FReadOnly && field && !field->ReadOnly();
}

// The result is the state after the request, so a request that starts no edit gives false while
// the dataset is browsing.
bool TFieldDataLink::Edit() {
    if (CanModify()) TDataLink::Edit();
    return Editing();
}

void TFieldDataLink::Reset() { DataChange(); }

void TFieldDataLink::UpdateRecord() { UpdateData(); }

// FModified is cleared after the handler, so a change mark set while the handler fills the control
// is cleared too.
void TFieldDataLink::DataChange() {
    if (OnDataChange) OnDataChange();
    FModified = false;
}

void TFieldDataLink::ActiveChanged() {
    if (OnActiveChange) OnActiveChange();
    DataChange();
}

void TFieldDataLink::DataSetChanged() { DataChange(); }

// A null field stands for the whole record. A change to another field is ignored, so text typed
// here survives it.
void TFieldDataLink::RecordChanged(TField* field) {
    if (!field || field == Field()) DataChange();
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange) OnEditingChange();
}

// FModified is cleared after the handler returns. When the handler throws on a refused text, the
// mark stays and the next UpdateRecord tries again. Without a field the typed text is simply
// dropped.
void TFieldDataLink::UpdateData() {
    if (!FModified) return;
    if (Field() && OnUpdateData) OnUpdateData();
    FModified = false;
}

bool TFieldDataLink::FocusField(TField* field) {
    if (!field || field != Field() || !Control || !Control->CanFocus()) return false;
    Control->SetFocus();
    return true;
}

// ---- TDBEdit -----------------------------------------------------------------------------------------------

VCL_PUBLISHED(TDBEdit, TCustomEdit) {
    c.Property("DataSource", &TDBEdit::SetDataSource);
    c.Property("DataField", &TDBEdit::SetDataField);
    // Bound to TDBEdit's own setter, so that a form definition reaches the link's read-only flag
    // as well as the box's.
    c.Property("ReadOnly", &TDBEdit::SetReadOnly);
}

TDBEdit::TDBEdit(TComponent* AOwner) : TCustomEdit(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
    // FocusField needs this to move the focus here; with a null Control it answers false.
    FDataLink->Control = this;
    FDataLink->OnDataChange = [this] { DataChange(); };
    FDataLink->OnUpdateData = [this] { UpdateData(); };
    FDataLink->OnEditingChange = [this] { NotifyPeer(pcState); };
}

// The link holds callbacks that capture this, so it is destroyed while the rest of the edit is
// still whole.
TDBEdit::~TDBEdit() { FDataLink.reset(); }

void TDBEdit::SetDataSource(TDataSource* source) {
    if (source == FDataLink->DataSource()) return;
    FDataLink->SetDataSource(source);
    // With a null source DataChange returns at once, so this call leaves the box's text as it is.
    DataChange();
}

void TDBEdit::SetDataField(const String& v) { FDataLink->SetFieldName(v); }

// Both flags are needed: the base's governs the box itself, the link's makes CanModify refuse to
// start an edit.
void TDBEdit::SetReadOnly(bool v) {
    TCustomEdit::SetReadOnly(v);
    FDataLink->SetReadOnly(v);
}

void TDBEdit::DataChange() {
    // Without a data source nothing ever reaches here: code fills the box.
    if (!FDataLink->DataSource()) return;
    TField* field = FDataLink->Field();
    // A limit is taken from the field when none was given (0) or when the present one came from a
    // field. With MaxLength 0, a text field of Size 20 sets 20 and a later one of Size 40 sets 40;
    // a given limit of 10 stays 10.
    if (field && field->DataType() == ftString && (MaxLength() == 0 || FMaxLengthFromField)) {
        SetMaxLength(field->Size());
        FMaxLengthFromField = true;
    } else if (!field && FMaxLengthFromField) {
        // The field's limit goes away with the field, back to 0, so the next text field can set
        // its own.
        SetMaxLength(0);
        FMaxLengthFromField = false;
    }
    // Makes Change treat the coming text as the field's, so the link is not marked modified by it.
    FShowing = true;
    try {
        SetText(field ? field->Text() : String());
    } catch (...) {
        // If the flag stayed set after an exception, later typing would not be marked as modified
        // and would not be stored.
        FShowing = false;
        throw;
    }
    FShowing = false;
    SetModified(false);
}

// Field() is not null here: TFieldDataLink::UpdateData tests it before calling OnUpdateData.
void TDBEdit::UpdateData() { FDataLink->Field()->SetText(Text()); }

// Asking is also acting: the link tries to put the dataset into edit in order to answer.
bool TDBEdit::EditCanModify() { return FDataLink->Edit(); }

void TDBEdit::Change() {
    if (!FShowing) FDataLink->SetModified();
    TCustomEdit::Change();
}

void TDBEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // Delete and Shift+Insert (paste) change the text without typing a character.
    if (key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) FDataLink->Edit();
    TCustomEdit::KeyDown(key, shift);
}

void TDBEdit::KeyPress(Char& key) {
    TField* field = FDataLink->Field();
    // The field judges the character before Edit is called, so a refused character does not put
    // the dataset into edit. Backspace skips that test because it adds no character.
    if (IsTypedChar(key) || key == U'\b') {
        if (IsTypedChar(key) && field && !field->IsValidChar(key))
            key = 0;
        else if (!FDataLink->Edit())
            key = 0;
    } else if (key == 0x1B && field) {
        // Shows the field's value and clears the modified mark; the dataset stays in whatever
        // state it was. Without a field Esc goes on to the base class.
        FDataLink->Reset();
        key = 0;
    }
    if (key) TCustomEdit::KeyPress(key);
}

void TDBEdit::DoExit() {
    // A text the field refuses keeps the focus here: the exception cancels the focus move.
    FDataLink->UpdateRecord();
    TCustomEdit::DoExit();
}

// ---- TDBText -----------------------------------------------------------------------------------------------

VCL_PUBLISHED(TDBText, TLabel) {
    c.Property("DataSource", &TDBText::SetDataSource);
    c.Property("DataField", &TDBText::SetDataField);
}

TDBText::TDBText(TComponent* AOwner) : TLabel(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
    // The label keeps its given size while its caption changes from row to row.
    SetAutoSize(false);
    // No Control and no OnUpdateData are set: the label takes no focus and has nothing to store.
    FDataLink->OnDataChange = [this] { DataChange(); };
}

TDBText::~TDBText() { FDataLink.reset(); }

void TDBText::SetDataSource(TDataSource* source) {
    if (source == FDataLink->DataSource()) return;
    FDataLink->SetDataSource(source);
    DataChange();
}

void TDBText::SetDataField(const String& v) { FDataLink->SetFieldName(v); }

// Without a data source Field() is null and the caption becomes empty, whereas TDBEdit keeps its
// text in that case.
void TDBText::DataChange() {
    TField* field = FDataLink->Field();
    SetCaption(field ? field->Text() : String());
}

// ---- TDBNavigator ------------------------------------------------------------------------------------------

class TDBNavigator::TNavDataLink : public TDataLink {
public:
    explicit TNavDataLink(TDBNavigator* navigator) : FNavigator(navigator) {}
    // The link stores no state of its own. The events just notify the peer, and ButtonEnabled
    // works out its answer from the dataset when asked.
    void ActiveChanged() override { FNavigator->NotifyPeer(pcState); }
    void DataSetChanged() override { FNavigator->NotifyPeer(pcState); }
    void EditingChanged() override { FNavigator->NotifyPeer(pcState); }

private:
    TDBNavigator* FNavigator;
};

VCL_PUBLISHED(TDBNavigator, TCustomControl) {
    c.Property("DataSource", &TDBNavigator::SetDataSource);
    c.Property("VisibleButtons", &TDBNavigator::SetVisibleButtons);
    c.Object("Hints", &TDBNavigator::Hints);
    c.Property("Flat", &TDBNavigator::SetFlat);
    c.Property("ConfirmDelete", &TDBNavigator::SetConfirmDelete);
    c.Event("BeforeAction", &TDBNavigator::BeforeAction);
    c.Event("OnClick", &TDBNavigator::OnNavClick);
}

TDBNavigator::TDBNavigator(TComponent* AOwner)
    : TCustomControl(AOwner),
      FDataLink(std::make_unique<TNavDataLink>(this)),
      FVisibleButtons{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh},
      FHints(std::make_unique<TStrings>()) {
    // Tab passes the navigator by, in keeping with buttons that leave the focus where it is.
    SetTabStop(false);
    FHints->OnChange = [this](TObject*) { NotifyPeer(pcHint); };
}

TDBNavigator::~TDBNavigator() { FDataLink.reset(); }

TDataSource* TDBNavigator::DataSource() const { return FDataLink->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* source) {
    FDataLink->SetDataSource(source);
    NotifyPeer(pcState);
}

void TDBNavigator::SetVisibleButtons(TButtonSet v) {
    FVisibleButtons = v;
    NotifyPeer(pcState);
}

void TDBNavigator::SetFlat(bool v) {
    FFlat = v;
    NotifyPeer(pcState);
}

// The base is updated before the peer is told, because ButtonEnabled reads Enabled().
void TDBNavigator::SetEnabled(bool v) {
    TCustomControl::SetEnabled(v);
    NotifyPeer(pcState);
}

bool TDBNavigator::ButtonEnabled(TNavigateBtn button) const {
    if (!Enabled() || !FDataLink->Active()) return false;
    TDataSet* ds = FDataLink->DataSet();
    const bool editing = FDataLink->Editing();
    switch (button) {
    case nbFirst:
    case nbPrior: return !ds->Bof();
    case nbNext:
    case nbLast: return !ds->Eof();
    case nbInsert:
    case nbRefresh: return true;
    // Bof alone is not enough to disable Delete, since it also holds at the start of a view that
    // has rows.
    case nbDelete: return !(ds->Bof() && ds->Eof());
    case nbEdit: return !editing;
    case nbPost:
    case nbCancel: return editing;
    }
    return false;
}

String TDBNavigator::DefaultHint(TNavigateBtn button) {
    // Indexed by TNavigateBtn, so the order must match the enum: nbDelete is 5 and picks
    // SNavDeleteHint.
    static const char* const hints[NavigateButtonCount] = {
        SNavFirstHint,  SNavPriorHint, SNavNextHint, SNavLastHint,   SNavInsertHint,
        SNavDeleteHint, SNavEditHint,  SNavPostHint, SNavCancelHint, SNavRefreshHint,
    };
    return hints[button];
}

String TDBNavigator::ButtonHint(TNavigateBtn button) const {
    const int index = static_cast<int>(button);
    // With two Hints lines, an empty one and "Back", nbFirst gets its default, nbPrior gets
    // "Back", and nbNext (index 2, past the end) gets its default.
    if (index < FHints->Count() && !FHints->Strings(index).empty()) return FHints->Strings(index);
    return DefaultHint(button);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    TDataSet* ds = FDataLink->DataSet();
    if (ds && ds->Active()) {
        // An exception from BeforeAction stops the click before the dataset operation, and
        // OnNavClick is then not called.
        if (BeforeAction) BeforeAction(this, button);
        switch (button) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbEdit: ds->Edit(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        case nbRefresh: ds->CheckBrowseMode(); break;
        case nbDelete:
            // The question is asked only when FConfirmDelete is set. Answering no skips the
            // delete, but OnNavClick still runs below.
            if (!FConfirmDelete || Application->Dialogs().Confirm(SDeleteRecordQuestion)) ds->Delete();
            break;
        }
    }
    // Outside the test for an open dataset, so the event also fires when there was nothing to
    // operate on.
    if (OnNavClick) OnNavClick(this, button);
    NotifyPeer(pcState);
}

void TDBNavigator::UserClickButton(TNavigateBtn button) {
    Application->Dispatch([this, button] {
        // Tested inside the dispatched call, so the state that counts is the one at the moment the
        // click runs.
        if (!Showing() || !EnabledInParents() || !ButtonVisible(button) || !ButtonEnabled(button)) return;
        BtnClick(button);
    });
}
