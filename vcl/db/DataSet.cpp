// TDataSet: states, events, navigation, the rows in view, Locate and the notifications of the data
// sources and their links. The state table with every transition's event order heads DataSet.h.
//
// Map of this file: registration; fields; opening and closing; editing (insert, edit, post, cancel,
// delete); navigation; Locate; the filter and the rows in view; rows for lists and loaders;
// notifications.
#include "vcl/db/DB.h"
#include "vcl/db/DBConsts.h"
#include "vcl/db/FilterExpr.h"
#include "vcl/db/RowStore.h"
#include "vcl/classes/TypInfo.h"

#include <algorithm>
#include <cassert>
#include <type_traits>

// Registers each property by its setter and not by its member, so a value that comes in by name
// passes the same checks as one set in code. Values may arrive while the component is still
// loading; SetActive then only notes the wish, and Loaded carries it out.
VCL_PUBLISHED(TDataSet, TComponent) {
    c.Property("Active", &TDataSet::SetActive);
    c.Property("AutoCalcFields", &TDataSet::SetAutoCalcFields);
    c.Property("Filter", &TDataSet::SetFilter);
    c.Property("Filtered", &TDataSet::SetFiltered);
    c.Property("FilterOptions", &TDataSet::SetFilterOptions);
    c.Event("BeforeOpen", &TDataSet::BeforeOpen);
    c.Event("AfterOpen", &TDataSet::AfterOpen);
    c.Event("BeforeClose", &TDataSet::BeforeClose);
    c.Event("AfterClose", &TDataSet::AfterClose);
    c.Event("BeforeInsert", &TDataSet::BeforeInsert);
    c.Event("AfterInsert", &TDataSet::AfterInsert);
    c.Event("BeforeEdit", &TDataSet::BeforeEdit);
    c.Event("AfterEdit", &TDataSet::AfterEdit);
    c.Event("BeforePost", &TDataSet::BeforePost);
    c.Event("AfterPost", &TDataSet::AfterPost);
    c.Event("BeforeCancel", &TDataSet::BeforeCancel);
    c.Event("AfterCancel", &TDataSet::AfterCancel);
    c.Event("BeforeDelete", &TDataSet::BeforeDelete);
    c.Event("AfterDelete", &TDataSet::AfterDelete);
    c.Event("BeforeScroll", &TDataSet::BeforeScroll);
    c.Event("AfterScroll", &TDataSet::AfterScroll);
    c.Event("OnNewRecord", &TDataSet::OnNewRecord);
}

// Calls onLink for the links of each source in turn, then afterSource once for that source. The
// kind of onLink decides how the walk ends: one that returns bool stops everything at its first
// true, and afterSource is then not run for that source; one that returns nothing goes over all of
// them. The result is true only after such an early stop.
template <class OnLink, class AfterSource>
bool TDataSet::WalkLinks(const std::vector<TDataSource*>& sources, bool enabledOnly, OnLink&& onLink,
                         AfterSource&& afterSource) {
    // Handlers may link and unlink sources and controls, or destroy them, while the walk runs: it goes
    // over copies of the lists and visits only what is still in the live list when its turn comes.
    const std::vector<TDataSource*> sourcesAtStart = sources;
    for (TDataSource* s : sourcesAtStart) {
        if (std::find(sources.begin(), sources.end(), s) == sources.end()) continue;
        if (enabledOnly && !s->Enabled()) continue;
        const std::vector<TDataLink*> links = s->FLinks;
        for (TDataLink* l : links) {
            if (std::find(s->FLinks.begin(), s->FLinks.end(), l) == s->FLinks.end()) continue;
            // Decided when the template is compiled, so a callback without a result needs no dummy
            // return value. FocusField is the caller that uses the stopping form.
            if constexpr (std::is_same_v<std::invoke_result_t<OnLink, TDataLink*>, bool>) {
                if (onLink(l)) return true;
            } else {
                onLink(l);
            }
        }
        afterSource(s);
    }
    return false;
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

// Sets the state directly and not through SetActive, so no close event runs on an object that is
// going away.
TDataSet::~TDataSet() {
    // Everything that points here is let go while this object is whole: the fields forget their dataset,
    // the data sources theirs, and the links learn that the dataset is gone.
    FState = dsInactive;
    FStore.reset();
    FBuffer.clear();
    for (TField* f : FFields) {
        // The fields may outlive the dataset, as it owns only those in FDynamicFields. Clearing
        // the pointer first also means that the dynamic fields, destroyed just below, no longer
        // find a dataset to take themselves out of.
        f->FDataSet = nullptr;
        f->FIndex = -1;
    }
    FFields.clear();
    FDynamicFields.clear();
    std::vector<TDataSource*> sources;
    // Swapped into a local list so that the member is already empty when the links are told. Each
    // source loses its pointer before the walk starts, so a link that asks its source for the
    // dataset gets none.
    sources.swap(FDataSources);
    for (TDataSource* s : sources) s->FDataSet = nullptr;
    // Disabled sources are included here, unlike in the other notifications: their links too must
    // learn that the dataset is gone.
    WalkLinks(sources, false, [](TDataLink* l) { l->ActiveChanged(); });
}

String TDataSet::DisplayName() const { return Name().empty() ? ClassName() : Name(); }

void TDataSet::DatabaseError(const String& message) const { throw EDatabaseError(message); }

// Lets calls through during OpenCursor as well, when the state is still dsInactive: InternalOpen
// may use methods such as ClearRows to fill the rows.
void TDataSet::CheckActive() const {
    if (FState == dsInactive && !FOpening) DatabaseError(Format(SDataSetClosed, {DisplayName()}));
}

// True from the moment this component or its owner starts to be destroyed. Event handlers usually
// live in the owner, so none may be called from then on.
bool TDataSet::Silent() const { return IsDestroying() || (Owner() && Owner()->IsDestroying()); }

void TDataSet::DoEvent(const TDataSetNotifyEvent& event) {
    if (event && !Silent()) event(this);
}

// The inherited call comes first: while the component counts as loading, SetActive would merely
// store the wish again. Opening waits until here because fields and filter may be read after
// Active.
void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) {
        FStreamedActive = false;
        SetActive(true);
    }
}

// ---- fields ----------------------------------------------------------------------------------------------

int TDataSet::FieldCount() const { return static_cast<int>(FFields.size()); }

// The assertion reports a bad index in debug builds; at() still throws std::out_of_range where
// assertions are compiled out.
TField* TDataSet::Fields(int index) const {
    assert(index >= 0 && index < FieldCount());
    return FFields.at(static_cast<size_t>(index));
}

// Compares without regard to case, the same way MakeEmptyRows looks for duplicates, so in an open
// dataset at most one field can match. Returns null when there is none; FieldByName raises
// instead.
TField* TDataSet::FindField(const String& name) const {
    for (TField* f : FFields)
        if (SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const String& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseError(Format(SFieldNotFound, {name, DisplayName()}));
    return f;
}

// A field's FIndex is its place in FFields and also its column in the row layout and in FBuffer.
// The list may therefore change only while the dataset is closed. A new field may be one the
// filter names, so the filter must be bound again.
void TDataSet::AddField(TField* field) {
    if (Active()) DatabaseError(Format(SCannotAddFieldOpen, {field->FieldName(), DisplayName()}));
    field->FDataSet = this;
    field->FIndex = static_cast<int>(FFields.size());
    FFields.push_back(field);
    FFilterBound = false;
}

// Called with destroying set when the field itself is going away and cannot be refused; otherwise
// an open dataset raises. A field that is not in the list is ignored.
void TDataSet::RemoveField(TField* field, bool destroying) {
    auto it = std::find(FFields.begin(), FFields.end(), field);
    if (it == FFields.end()) return;
    if (Active()) {
        if (!destroying) DatabaseError(Format(SCannotRemoveFieldOpen, {field->FieldName(), DisplayName()}));
        // A field destroyed under an open dataset (a form going away destroys its fields first): the
        // rows no longer match the fields, so the dataset closes, without running any handler.
        TDataSetState old = FState;
        FState = dsInactive;
        DropRows();
        if (FDisableCount == 0) NotifyStateChange(old);
    }
    FFields.erase(it);
    // Closes the gap in the numbering: with fields 0 to 3 and field 1 removed, the old 2 and 3
    // become 1 and 2.
    for (size_t i = 0; i < FFields.size(); ++i) FFields[i]->FIndex = static_cast<int>(i);
    field->FDataSet = nullptr;
    field->FIndex = -1;
    FFilterBound = false;
}

// Makes a field that the dataset owns, for rows whose structure is known only on opening. It works
// only before the state leaves dsInactive, since AddField refuses an open dataset. CloseCursor
// destroys these fields again.
TField* TDataSet::CreateDynamicField(const String& name, TFieldType type, int size) {
    std::unique_ptr<TField> f;
    switch (type) {
    case ftString: f = std::make_unique<TStringField>(nullptr); break;
    case ftFloat: f = std::make_unique<TFloatField>(nullptr); break;
    case ftDate:
    case ftDateTime: f = std::make_unique<TDateTimeField>(nullptr); break;
    case ftInteger: f = std::make_unique<TIntegerField>(nullptr); break;
    case ftBoolean: f = std::make_unique<TBooleanField>(nullptr); break;
    default: DatabaseError(Format(SFieldTypeNotStorable, {name}));
    }
    f->SetFieldName(name);
    // Set explicitly because one class serves two types: a TDateTimeField stands for both ftDate
    // and ftDateTime.
    f->FDataType = type;
    if (type == ftString) f->FSize = size;
    AddField(f.get());
    FDynamicFields.push_back(std::move(f));
    return FDynamicFields.back().get();
}

void TDataSet::DestroyDynamicFields() {
    while (!FDynamicFields.empty()) FDynamicFields.pop_back();  // each leaves FFields in its destructor
}

// Checks the field list and builds an empty store with one column per field, in FFields order. All
// checks come before the store is made, so a refused definition leaves nothing behind.
std::unique_ptr<TRowStore> TDataSet::MakeEmptyRows() const {
    // While open the fields cannot change: the rows' layout is the one made when the dataset opened.
    if (FStore && FState != dsInactive) return std::make_unique<TRowStore>(FStore->Layout());
    if (FFields.empty()) DatabaseError(Format(SDataSetNoFields, {DisplayName()}));
    if (FFields.size() > 4096) DatabaseError(Format(SDataSetTooManyFields, {DisplayName()}));
    std::vector<TFieldType> types;
    std::vector<int> sizes;
    for (size_t i = 0; i < FFields.size(); ++i) {
        const TField* f = FFields[i];
        if (f->FieldName().empty()) DatabaseError(Format(SFieldWithoutName, {DisplayName(), f->Name()}));
        if (!TRowLayout::CanStore(f->DataType()))
            DatabaseError(Format(SFieldOfTypeNotStorable, {f->FieldName(), DisplayName()}));
        // The size is checked for strings only, and must be 1 to 65535. Other types get size 0 in
        // the layout below, whatever the field says.
        if (f->DataType() == ftString && (f->Size() <= 0 || f->Size() > 65535))
            DatabaseError(Format(SStringFieldBadSize, {f->FieldName(), DisplayName(), std::to_string(f->Size())}));
        // What the data packet can hold, so that every file saved can be read back.
        if (f->FieldName().size() > 255) DatabaseError(Format(SFieldNameTooLong, {f->FieldName(), DisplayName()}));
        // Compares with the earlier fields only, so each pair is looked at once and the message
        // names the later of the two.
        for (size_t k = 0; k < i; ++k)
            if (SameText(FFields[k]->FieldName(), f->FieldName()))
                DatabaseError(Format(SDuplicateFieldName, {DisplayName(), f->FieldName()}));
        types.push_back(f->DataType());
        sizes.push_back(f->DataType() == ftString ? f->Size() : 0);
    }
    return std::make_unique<TRowStore>(TRowLayout(types, sizes));
}

// While editing, the value comes from the pending row in FBuffer; while browsing, from the store
// at the current row. Closed or without a current row it is Null, so callers need not check the
// state first.
Variant TDataSet::FieldValue(const TField* field) const {
    const int i = field->FIndex;
    if (IsEditMode(FState)) return FBuffer[static_cast<size_t>(i)];
    if (FState == dsBrowse && FCurrent >= 0)
        return FStore->Layout().Value(FStore->Row(ViewRow(static_cast<size_t>(FCurrent))), i);
    return Variant::Null();
}

// Reads the row as stored, past the buffer: in dsEdit this is the value before the pending change.
// A row being inserted has no stored version and gives Null.
Variant TDataSet::StoredFieldValue(const TField* field) const {
    if ((FState != dsBrowse && FState != dsEdit) || FCurrent < 0) return Variant::Null();
    return FStore->Layout().Value(FStore->Row(ViewRow(static_cast<size_t>(FCurrent))), field->FIndex);
}

void TDataSet::CheckEditing(const TField* field) const {
    if (!IsEditMode(FState)) DatabaseError(Format(SNotEditing, {field->DisplayLabel(), DisplayName()}));
    if (field->ReadOnly()) DatabaseError(Format(SFieldReadOnly, {field->DisplayLabel()}));
}

void TDataSet::SetFieldValue(TField* field, const Variant& value) {
    CheckEditing(field);
    // Everything from here on works with the normalized value, so FBuffer holds what the field can
    // store and Post can encode it.
    Variant normalized = field->Normalize(value);  // EConvertError before anything changes
    FBuffer[static_cast<size_t>(field->FIndex)] = std::move(normalized);
    FModified = true;
    // Runs after the buffer is changed, so the handler reads the new value through the field. The
    // links hear of it last and thus show whatever the handler added.
    if (field->OnChange && !Silent()) field->OnChange(field);
    NotifyRecordChanged(field);
}

// Asks the links one by one until one of them says it took the focus.
void TDataSet::FocusField(TField* field) {
    WalkLinks(FDataSources, true, [field](TDataLink* l) { return l->FocusField(field); });
}

void TDataSet::FieldLayoutChanged() {
    if (Active() && !Silent()) NotifyDataSetChanged();
}

// ---- opening and closing ---------------------------------------------------------------------------------

void TDataSet::SetActive(bool v) {
    // While loading, the value is only remembered; Loaded opens the dataset once all properties
    // are in.
    if (IsLoading()) {
        FStreamedActive = v;
        return;
    }
    if (v == Active()) return;
    if (v) {
        // Events before the change run while the old state still holds, so an exception from
        // BeforeOpen leaves the dataset closed. OpenCursor has rows, view and current row ready
        // before SetState tells the links, which may read them at once.
        DoEvent(BeforeOpen);
        OpenCursor();
        SetState(dsBrowse);
        DoEvent(AfterOpen);
        DoEvent(AfterScroll);
    } else {
        DoEvent(BeforeClose);
        // The state changes before the rows go: a link told of the closing reads Null from
        // FieldValue and not a row about to vanish. Dynamic fields also need it, as RemoveField
        // treats a field destroyed in an open dataset as a forced close.
        SetState(dsInactive);
        CloseCursor();
        DoEvent(AfterClose);
    }
}

void TDataSet::InternalOpen() { FStore = MakeEmptyRows(); }

// Builds the rows and the view while the state is still dsInactive. FOpening marks this phase:
// CheckActive lets calls through, and the methods that add or adopt rows leave view and
// notifications to this one.
void TDataSet::OpenCursor() {
    FOpening = true;
    try {
        InternalOpen();
        assert(FStore && "InternalOpen must build the rows");
        assert(FStore->Layout().Count() == FieldCount());
        // A filter that was set before any field existed, or whose fields changed since, is not
        // bound yet. It must be bound before RebuildView, which otherwise takes every row as in
        // view.
        if (FFiltered && FFilterExpr && !FFilterBound) BindFilter();
        RebuildView();
    } catch (...) {
        // Puts back the closed condition before passing the exception on, fields made by
        // InternalOpen included, so a later attempt starts afresh.
        FOpening = false;
        FStore.reset();
        FView.clear();
        DestroyDynamicFields();
        throw;
    }
    FOpening = false;
    FBuffer.clear();
    FModified = false;
    FInsertView = -1;
    // FCurrent counts in rows of the view, not of the store, and is -1 exactly when no row is in
    // view.
    FCurrent = ViewCount() ? 0 : -1;
    FBof = true;
    FEof = ViewCount() == 0;
}

// Lets go of every row, the view and the pending row: what a closed dataset holds.
void TDataSet::DropRows() {
    RowsChanged();
    FStore.reset();
    FView.clear();
    FView.shrink_to_fit();
    FBuffer.clear();
    FCurrent = FInsertView = -1;
    FModified = false;
    FBof = FEof = true;
}

void TDataSet::CloseCursor() {
    InternalClose();
    DropRows();
    if (!FDynamicFields.empty()) {
        DestroyDynamicFields();
        // The filter was bound to fields that are now destroyed; the next opening binds it to the
        // new ones.
        FFilterBound = false;
    }
}

// Takes over a whole store in place of the present one. Its layout must have one column per field,
// since fields read their column by FIndex. Outside opening, the first row in view becomes
// current.
void TDataSet::AdoptRows(std::unique_ptr<TRowStore> store) {
    assert(store && store->Layout().Count() == FieldCount());
    RowsChanged();
    FStore = std::move(store);
    if (FOpening) return;  // OpenCursor builds the view
    RebuildView();
    FinishViewChange();
}

// Keeps the store and its layout and lets it take the shared rows. A call from InternalOpen may
// come before there is a store, so one is made from the fields first.
void TDataSet::AdoptRecords(const TSharedRows& rows) {
    if (!FStore) FStore = MakeEmptyRows();
    RowsChanged();
    FStore->Adopt(rows);
    if (FOpening) return;  // OpenCursor builds the view
    RebuildView();
    FinishViewChange();
}

// Empties the store but keeps it and its layout, so the dataset stays open with no current row.
void TDataSet::ClearRows() {
    CheckActive();
    RowsChanged();
    FStore->Clear();
    FView.clear();
    FCurrent = -1;
    FBof = FEof = true;
    if (!FOpening) NotifyDataSetChanged();
}

// ---- editing ---------------------------------------------------------------------------------------------

void TDataSet::Insert() { DoInsert(false); }
void TDataSet::Append() { DoInsert(true); }

// Starts a pending row in FBuffer; the store gets it only in Post. FCurrent stays on the old row
// meanwhile, so that Cancel has a row to return to.
void TDataSet::DoInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    DoEvent(BeforeInsert);
    DoEvent(BeforeScroll);
    const size_t viewCount = ViewCount();
    // The place is kept twice, in the view and in the store. With store rows 1, 4 and 7 in view
    // and the second one current, Insert notes view place 1 and store place 4, so the new row
    // comes before the current one. Append notes the ends of both, view place 3 and the store's
    // count.
    if (append || FCurrent < 0) {
        FInsertView = static_cast<long>(viewCount);
        FInsertStore = FStore->Count();
    } else {
        FInsertView = FCurrent;
        FInsertStore = ViewRow(static_cast<size_t>(FCurrent));
    }
    FBuffer.assign(FFields.size(), Variant::Null());
    FModified = false;
    FBof = FEof = false;
    SetState(dsInsert);
    try {
        DoEvent(OnNewRecord);
    } catch (...) {
        // An exception from OnNewRecord ends the insert: the pending row is dropped and the
        // dataset browses again.
        DiscardBuffer();
        throw;
    }
    // Defaults filled in by OnNewRecord do not count as a change. CheckBrowseMode therefore
    // cancels a new row nobody touched instead of posting it.
    FModified = false;
    NotifyDataSetChanged();
    DoEvent(AfterInsert);
    DoEvent(AfterScroll);
}

void TDataSet::Edit() {
    CheckActive();
    if (IsEditMode(FState)) return;
    // With no row in view there is nothing to edit, so a new row is begun instead.
    if (ViewCount() == 0) {
        Insert();
        return;
    }
    DoEvent(BeforeEdit);
    const uint8_t* row = FStore->Row(ViewRow(static_cast<size_t>(FCurrent)));
    FBuffer.resize(FFields.size());
    // Copies the stored row out, so edits touch only FBuffer and the store keeps the old version
    // until Post.
    for (size_t i = 0; i < FFields.size(); ++i) FBuffer[i] = FStore->Layout().Value(row, static_cast<int>(i));
    FModified = false;
    SetState(dsEdit);
    NotifyRecordChanged(nullptr);
    DoEvent(AfterEdit);
}

std::vector<uint8_t> TDataSet::EncodeBuffer() const {
    std::vector<uint8_t> record;
    FStore->Layout().Encode(FBuffer, record);
    return record;
}

// Writes the pending row to the store. Everything that may refuse it (the links' data, BeforePost,
// required fields, encoding) comes before the first change, so after an exception from these the
// dataset is still editing with its buffer intact.
void TDataSet::Post() {
    CheckActive();
    if (!IsEditMode(FState)) DatabaseError(Format(SNothingToPost, {DisplayName()}));
    // Fetches what controls still hold before BeforePost runs, so the handler sees the final
    // values. Required fields are checked after the handler, which may have filled them in.
    UpdateRecord();
    DoEvent(BeforePost);
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i]->Required() && (FBuffer[i].IsNull() || FBuffer[i].IsEmpty()))
            DatabaseError(Format(SFieldRequired, {FFields[i]->DisplayLabel()}));
    std::vector<uint8_t> record = EncodeBuffer();
    // Asks the filter about the encoded record before the store changes; the answer decides below
    // whether the row stays in view.
    const bool admitted = Admits(record.data());
    RowsChanged();
    if (FState == dsInsert) {
        // RowChanging is told before the store is touched, while the old record can still be read.
        // It gets no old record for an insert and, in Delete, no new one.
        RowChanging(nullptr, record.data());
        FStore->Insert(FInsertStore, record.data());
        // The view is corrected even if the new row is not admitted, because store indexes from
        // this place on have moved up by one.
        ViewInsertRow(FInsertStore, admitted);
        if (admitted) {
            bool found = false;
            FCurrent = static_cast<long>(ViewIndexOf(FInsertStore, found));
        } else {
            // The new row leaves the view: the row now at its place is current.
            FCurrent = std::min<long>(FInsertView, static_cast<long>(ViewCount()) - 1);
        }
    } else {
        const size_t storeIndex = ViewRow(static_cast<size_t>(FCurrent));
        RowChanging(FStore->Row(storeIndex), record.data());
        FStore->Replace(storeIndex, record.data());
        if (!admitted) {
            ViewHideRow(storeIndex);
            // The following row slides into the hidden row's place. If the last of three was
            // hidden, the place becomes 1; if it was the only one, -1.
            FCurrent = std::min<long>(FCurrent, static_cast<long>(ViewCount()) - 1);
        }
    }
    FBuffer.clear();
    FInsertView = -1;
    FModified = false;
    FBof = FEof = ViewCount() == 0;
    SetState(dsBrowse);
    NotifyDataSetChanged();
    DoEvent(AfterPost);
}

// Drops the pending row and goes back to browsing without notifying of the data; Cancel does that
// itself. FCurrent needs no repair, as neither Insert nor Edit moved it.
void TDataSet::DiscardBuffer() {
    FBuffer.clear();
    FInsertView = -1;
    FModified = false;
    FBof = FCurrent <= 0;
    FEof = ViewCount() == 0;
    SetState(dsBrowse);
}

void TDataSet::Cancel() {
    if (!IsEditMode(FState)) return;
    DoEvent(BeforeCancel);
    DiscardBuffer();
    NotifyDataSetChanged();
    DoEvent(AfterCancel);
}

// Deleting a row that was never posted just cancels it. In dsEdit the pending changes are dropped
// with the row and not posted.
void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (ViewCount() == 0 || FCurrent < 0) DatabaseError(Format(SNothingToDelete, {DisplayName()}));
    DoEvent(BeforeDelete);
    DoEvent(BeforeScroll);
    // Worked out after the events, since a handler may have moved the current row.
    const size_t storeIndex = ViewRow(static_cast<size_t>(FCurrent));
    RowChanging(FStore->Row(storeIndex), nullptr);
    RowsChanged();
    FStore->Erase(storeIndex);
    ViewEraseRow(storeIndex);
    const long count = static_cast<long>(ViewCount());
    // The next row takes the deleted one's place; after the last row it is the one before, and -1
    // when none is left.
    if (FCurrent >= count) FCurrent = count - 1;
    FBof = FEof = count == 0;
    const bool wasEditing = FState == dsEdit;
    FBuffer.clear();
    FModified = false;
    if (wasEditing) SetState(dsBrowse);
    NotifyDataSetChanged();
    DoEvent(AfterDelete);
    DoEvent(AfterScroll);
}

void TDataSet::UpdateRecord() {
    if (!IsEditMode(FState)) return;
    WalkLinks(FDataSources, true, [](TDataLink* l) { l->UpdateData(); });
}

// Ends editing before the current row may change. UpdateRecord comes first because a control's
// pending text may be what sets FModified. If Post raises, the exception also stops the caller, so
// navigation does not leave a row that was refused.
void TDataSet::CheckBrowseMode() {
    if (!IsEditMode(FState)) return;
    UpdateRecord();
    if (FModified)
        Post();
    else
        Cancel();
}

// ---- navigation ------------------------------------------------------------------------------------------

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    const long old = FCurrent;
    FCurrent = ViewCount() ? 0 : -1;
    FBof = true;
    FEof = ViewCount() == 0;
    // The links are told only if the current row changed, while the scroll events run either way.
    if (old != FCurrent) NotifyDataSetChanged();
    DoEvent(AfterScroll);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    const long old = FCurrent;
    FCurrent = static_cast<long>(ViewCount()) - 1;
    FEof = true;
    FBof = ViewCount() == 0;
    if (old != FCurrent) NotifyDataSetChanged();
    DoEvent(AfterScroll);
}

// Moves within the view and returns the distance really gone. With 10 rows and FCurrent 7,
// MoveBy(5) aims at 12, stops at 9, sets FEof and returns 2.
int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    const long count = static_cast<long>(ViewCount());
    const long old = FCurrent;
    if (count == 0) {
        FBof = FEof = true;
    } else if (distance > 0 && !FEof) {
        FBof = false;
        long target = FCurrent + distance;
        // FEof is set only by an attempt to pass the last row, not by reaching it. From place 8 of
        // 10, Next lands on 9 with Eof still false, and the following Next sets it; so a loop
        // until Eof handles the last row too.
        if (target > count - 1) {
            target = count - 1;
            FEof = true;
        }
        FCurrent = target;
    } else if (distance < 0 && !FBof) {
        FEof = false;
        long target = FCurrent + distance;
        if (target < 0) {
            target = 0;
            FBof = true;
        }
        FCurrent = target;
    }
    if (old != FCurrent) NotifyDataSetChanged();
    DoEvent(AfterScroll);
    return static_cast<int>(FCurrent - old);
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// A closed dataset is at both ends, so loops over it end at once. During an insert both are false,
// as the pending row is itself a row.
bool TDataSet::Eof() const { return FState == dsInactive ? true : FState == dsInsert ? false : FEof; }
bool TDataSet::Bof() const { return FState == dsInactive ? true : FState == dsInsert ? false : FBof; }
bool TDataSet::IsEmpty() const { return ViewCount() == 0 && FState != dsInsert; }
int TDataSet::RecordCount() const { return static_cast<int>(ViewCount()); }
int TDataSet::TotalRecordCount() const { return FStore ? static_cast<int>(FStore->Count()) : 0; }

// Counts from 1, and 0 means no row. During an insert it is the place the new row takes in the
// view.
int TDataSet::RecNo() const {
    if (FState == dsInactive) return 0;
    if (FState == dsInsert) return static_cast<int>(FInsertView) + 1;
    return static_cast<int>(FCurrent) + 1;
}

void TDataSet::SetRecNo(int v) {
    CheckActive();
    CheckBrowseMode();
    if (ViewCount() == 0) return;
    // Clamped after CheckBrowseMode, which may have posted a row and so changed the count. A
    // number out of range goes to the nearest end.
    v = std::clamp(v, 1, static_cast<int>(ViewCount()));
    if (v != RecNo()) MoveBy(v - RecNo());
}

// ---- Locate ----------------------------------------------------------------------------------------------

namespace {

// One key field's value, converted once to the type of its column so that comparing rows needs no
// Variant. Kind says which of the value members counts; Null means that the row must have no value
// there.
struct TLocateKey {
    int Field = 0;
    TColumnKind Kind = TColumnKind::Text;
    bool Null = false;
    String Text;
    double Number = 0;
    bool Boolean = false;
};

// Cuts at semicolons, trims each piece and drops empty ones: "Name; ;City" gives Name and City.
std::vector<String> SplitFieldNames(const String& text) {
    std::vector<String> names;
    size_t start = 0;
    for (;;) {
        size_t semi = text.find(';', start);
        String name = Trim(text.substr(start, semi == String::npos ? String::npos : semi - start));
        if (!name.empty()) names.push_back(name);
        if (semi == String::npos) break;
        start = semi + 1;
    }
    return names;
}

}  // namespace

// Makes the first row in view that fits all keys current, searching from the top and not from the
// current row. If none fits, the current row stays, yet AfterScroll still runs.
bool TDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckActive();
    std::vector<String> names = SplitFieldNames(keyFields);
    if (names.empty()) DatabaseError(Format(SLocateNoField, {DisplayName()}));
    std::vector<TField*> fields;
    for (const String& n : names) fields.push_back(FieldByName(n));
    std::vector<Variant> values;
    if (fields.size() == 1) {
        if (keyValues.IsArray()) {
            if (keyValues.ArrayCount() != 1)
                DatabaseError(Format(SLocateOneFieldValues, {DisplayName(), std::to_string(keyValues.ArrayCount())}));
            values.push_back(keyValues[0]);
        } else {
            values.push_back(keyValues);
        }
    } else {
        if (!keyValues.IsArray() || keyValues.ArrayCount() != static_cast<int>(fields.size()))
            DatabaseError(Format(SLocateFieldsNeedArray,
                                 {DisplayName(), std::to_string(fields.size()), std::to_string(fields.size())}));
        for (int i = 0; i < keyValues.ArrayCount(); ++i) values.push_back(keyValues[i]);
    }
    const bool fold = options.Contains(loCaseInsensitive);
    const bool partial = options.Contains(loPartialKey);
    const TRowLayout& layout = FStore->Layout();
    std::vector<TLocateKey> keys(fields.size());
    // Converts all keys before CheckBrowseMode, so a value of the wrong type raises before a
    // pending row is posted or an event runs.
    for (size_t k = 0; k < fields.size(); ++k) {
        TLocateKey& key = keys[k];
        const TField* f = fields[k];
        const Variant& v = values[k];
        key.Field = f->FIndex;
        key.Kind = layout.Column(key.Field).Kind;
        key.Null = v.IsNull() || v.IsEmpty();
        if (key.Null) continue;
        switch (key.Kind) {
        case TColumnKind::Text: key.Text = fold ? FoldText(v.AsString()) : v.AsString(); break;
        case TColumnKind::Double: key.Number = f->DataType() == ftFloat ? v.AsFloat() : v.AsDateTime().Value; break;
        // Integer columns are compared as floating-point numbers: a key of 2.5 finds nothing,
        // where rounding it would find a wrong row.
        case TColumnKind::Int: key.Number = v.AsFloat(); break;
        case TColumnKind::Bool: key.Boolean = v.AsBoolean(); break;
        }
    }
    CheckBrowseMode();
    DoEvent(BeforeScroll);
    auto matches = [&](const uint8_t* row) {
        for (const TLocateKey& key : keys) {
            const bool has = layout.HasValue(row, key.Field);
            if (key.Null) {
                if (has) return false;
                continue;
            }
            if (!has) return false;
            switch (key.Kind) {
            case TColumnKind::Text: {
                std::string_view text = layout.Text(row, key.Field);
                bool ok = fold ? (partial ? StartsWithFolded(text, key.Text) : CompareFolded(text, key.Text) == 0)
                               : (partial ? text.substr(0, key.Text.size()) == key.Text : text == key.Text);
                if (!ok) return false;
                break;
            }
            case TColumnKind::Double:
                if (layout.Double(row, key.Field) != key.Number) return false;
                break;
            case TColumnKind::Int:
                if (static_cast<double>(layout.Int(row, key.Field)) != key.Number) return false;
                break;
            case TColumnKind::Bool:
                if (layout.Bool(row, key.Field) != key.Boolean) return false;
                break;
            }
        }
        return true;
    };
    // Over many rows in view the search goes by the key's digest of each row (RowStore.h: KeyDigests),
    // which the store keeps once made: only rows whose digest is the key's are compared. A partial text
    // key has no digest; few rows in view (a filter) are compared one by one.
    const size_t count = ViewCount();
    const bool partialText = partial && std::any_of(keys.begin(), keys.end(), [](const TLocateKey& k) {
                                 return !k.Null && k.Kind == TColumnKind::Text;
                             });
    long at = -1;
    // The digests cover the whole store, so they are used only for at least 4096 rows in view that
    // make up an eighth of it or more. With 5000 in view out of 100000, 40000 is less than 100000
    // and the rows are compared one by one.
    if (!partialText && count >= 4096 && count * 8 >= FStore->Count()) {
        std::vector<int> indexes;
        TKeyDigest digest;
        // The keys go into the digest in the same order as their columns go into indexes, and text
        // with the same folding that KeyDigests is asked for. Otherwise equal values would give
        // different digests and rows would be missed.
        for (const TLocateKey& key : keys) {
            indexes.push_back(key.Field);
            if (key.Null)
                digest.AddNull();
            else if (key.Kind == TColumnKind::Text)
                digest.AddText(key.Text, fold);
            else if (key.Kind == TColumnKind::Bool)
                digest.AddBool(key.Boolean);
            else
                digest.AddNumber(key.Number);
        }
        const uint32_t want = digest.Value();
        const uint32_t* digests = FStore->KeyDigests(indexes, fold).data();
        const bool filtering = FilterActive();
        const uint32_t* view = FView.data();
        for (size_t v = 0; v < count; ++v) {
            const size_t r = filtering ? view[v] : v;
            if (digests[r] != want) continue;
            // Different values can share a digest, so a hit is confirmed by a full comparison.
            if (matches(FStore->Row(r))) {
                at = static_cast<long>(v);
                break;
            }
        }
    } else {
        for (size_t v = 0; v < count && at < 0; ++v)
            if (matches(FStore->Row(ViewRow(v)))) at = static_cast<long>(v);
    }
    const bool found = at >= 0;
    if (found) {
        const long old = FCurrent;
        FCurrent = at;
        FBof = FEof = false;
        if (old != FCurrent) NotifyDataSetChanged();
    }
    DoEvent(AfterScroll);
    return found;
}

// ---- the filter and the rows in view ---------------------------------------------------------------------

bool TDataSet::FilterActive() const { return FFiltered && FFilterExpr && FFilterBound && FStore; }

// The number of rows that navigation and lists see. Without an active filter FView stays empty and
// view places are store places, so unfiltered data costs no index.
size_t TDataSet::ViewCount() const {
    if (!FStore) return 0;
    return FilterActive() ? FView.size() : FStore->Count();
}

size_t TDataSet::ViewRow(size_t viewIndex) const { return FilterActive() ? FView[viewIndex] : viewIndex; }

bool TDataSet::Admits(const uint8_t* row) const {
    return !FilterActive() || FFilterExpr->Matches(FStore->Layout(), row);
}

// With a filter, FView holds the store indexes of the admitted rows in ascending order. The other
// view methods rely on that order for their binary search.
void TDataSet::RebuildView() {
    FView.clear();
    if (!FilterActive()) {
        FView.shrink_to_fit();
        return;
    }
    const size_t count = FStore->Count();
    const TRowLayout& layout = FStore->Layout();
    for (size_t i = 0; i < count; ++i)
        if (FFilterExpr->Matches(layout, FStore->Row(i))) FView.push_back(static_cast<uint32_t>(i));
}

// Gives a store row's place in the view. If the filter hides the row, found is false and the
// result is the place where it would stand.
size_t TDataSet::ViewIndexOf(size_t storeIndex, bool& found) const {
    if (!FilterActive()) {
        found = storeIndex < FStore->Count();
        return storeIndex;
    }
    auto it = std::lower_bound(FView.begin(), FView.end(), static_cast<uint32_t>(storeIndex));
    found = it != FView.end() && *it == storeIndex;
    return static_cast<size_t>(it - FView.begin());
}

// Keeps the view in step after a row was inserted into the store. With 1, 4, 7 in view and a new
// row at 4, the later entries become 5 and 8; an admitted row then goes before them, giving 1, 4,
// 5, 8.
void TDataSet::ViewInsertRow(size_t storeIndex, bool admitted) {
    if (!FilterActive()) return;
    auto it = std::lower_bound(FView.begin(), FView.end(), static_cast<uint32_t>(storeIndex));
    for (auto k = it; k != FView.end(); ++k) ++*k;
    if (admitted) FView.insert(it, static_cast<uint32_t>(storeIndex));
}

// The reverse of ViewInsertRow: with 1, 4, 7 in view, erasing store row 4 leaves 1 and 6. Later
// entries move down even if the erased row was not in view.
void TDataSet::ViewEraseRow(size_t storeIndex) {
    if (!FilterActive()) return;
    auto it = std::lower_bound(FView.begin(), FView.end(), static_cast<uint32_t>(storeIndex));
    if (it != FView.end() && *it == storeIndex) it = FView.erase(it);
    for (auto k = it; k != FView.end(); ++k) --*k;
}

// Takes a row out of the view that remains in the store, so the other entries keep their numbers.
void TDataSet::ViewHideRow(size_t storeIndex) {
    if (!FilterActive()) return;
    auto it = std::lower_bound(FView.begin(), FView.end(), static_cast<uint32_t>(storeIndex));
    if (it != FView.end() && *it == storeIndex) FView.erase(it);
}

void TDataSet::BindFilter() {
    RowsChanged();  // a filter bound anew may admit other rows
    if (!FFilterExpr || FFields.empty()) return;
    FFilterBound = false;
    FFilterExpr->Bind(FFields, FFilterOptions, DisplayName());
    FFilterBound = true;
}

// Must be called by whatever changes rows or filter: it drops the view that SetFiltered keeps for
// switching on again. FKeptValid is separate from the list because a kept view may rightly be
// empty, when the filter admits no row.
void TDataSet::RowsChanged() {
    if (!FKeptValid && FKeptView.empty()) return;
    FKeptValid = false;
    // Swapping with a temporary frees the memory, which clear() would hold on to.
    std::vector<uint32_t>().swap(FKeptView);
}

void TDataSet::ApplyFilterChange() {
    RebuildView();
    FinishViewChange();
}

void TDataSet::FinishViewChange() {
    FCurrent = ViewCount() ? 0 : -1;
    FBof = true;
    FEof = ViewCount() == 0;
    NotifyDataSetChanged();
}

void TDataSet::SetFilter(const String& v) {
    // Parse and bind the new text before anything changes: a bad filter leaves the old one in force.
    std::unique_ptr<TFilterExpr> expr = TFilterExpr::Parse(v);
    if (expr && !FFields.empty()) expr->Bind(FFields, FFilterOptions, DisplayName());
    // A pending row is posted while the old filter is still in force. If that fails, neither the
    // text nor the expression has changed.
    if (Active()) CheckBrowseMode();
    RowsChanged();  // another filter: what the old one admitted is no use
    FFilter = v;
    FFilterExpr = std::move(expr);
    FFilterBound = FFilterExpr && !FFields.empty();
    if (Active() && FFiltered) ApplyFilterChange();
}

// Switching off sets the view aside and switching on takes it back if no row changed meanwhile,
// which spares a test of every row. Either way the first row in view becomes current.
void TDataSet::SetFiltered(bool v) {
    if (v == FFiltered) return;
    if (v && FFilterExpr && !FFilterBound && !FFields.empty()) BindFilter();
    if (Active()) CheckBrowseMode();
    // Taken before FFiltered changes, since FilterActive depends on it, and after CheckBrowseMode,
    // whose Post may still change the view.
    if (!v && FilterActive()) {
        // Kept for switching on again (the save between the two, as the screen does it, changes no row).
        FKeptView = std::move(FView);
        FView.clear();
        FKeptValid = true;
    }
    FFiltered = v;
    if (!Active()) return;
    if (v && FKeptValid && FilterActive()) {
        FView = std::move(FKeptView);
        FKeptView.clear();
        FKeptValid = false;
        FinishViewChange();
        return;
    }
    ApplyFilterChange();
}

void TDataSet::SetFilterOptions(TFilterOptions v) {
    if (v == FFilterOptions) return;
    if (FFilterExpr && !FFields.empty()) {
        FFilterBound = false;
        // The parsed expression is kept and only bound again; the text is not parsed a second
        // time.
        FFilterExpr->Bind(FFields, v, DisplayName());
        FFilterBound = true;
    }
    if (Active()) CheckBrowseMode();
    RowsChanged();  // other options may admit other rows
    FFilterOptions = v;
    if (Active() && FFiltered) ApplyFilterChange();
}

// ---- rows for lists and loaders --------------------------------------------------------------------------

int TDataSet::DisplayRowCount() const { return static_cast<int>(ViewCount()) + (FState == dsInsert ? 1 : 0); }

// Gives what a list shows in a row, counting a row being inserted as one of them. A row out of
// range, a foreign field or a closed dataset gives Null.
Variant TDataSet::DisplayValue(int row, const TField* field) const {
    if (!field || field->FDataSet != this || !FStore || row < 0) return Variant::Null();
    const size_t i = static_cast<size_t>(field->FIndex);
    if (FState == dsInsert) {
        if (row == FInsertView) return FBuffer[i];
        // Rows below the pending one are shown one place lower than they stand in the view. With 4
        // rows and an insert at place 2, list row 3 shows view row 2.
        if (row > FInsertView) --row;
    } else if (FState == dsEdit && row == FCurrent) {
        return FBuffer[i];
    }
    if (static_cast<size_t>(row) >= ViewCount()) return Variant::Null();
    return FStore->Layout().Value(FStore->Row(ViewRow(static_cast<size_t>(row))), field->FIndex);
}

String TDataSet::DisplayText(int row, const TField* field) const {
    if (!field) return "";
    return field->ValueText(DisplayValue(row, field));
}

// Adds a finished row at the end, one value per field in field order, without edit state or
// events. The current row stays where it is; only if there was none does the first row become
// current.
void TDataSet::AppendRecordValues(std::span<const Variant> values) {
    if (!FStore || !(FState == dsBrowse || FOpening)) DatabaseError(Format(SAppendNotBrowsing, {DisplayName()}));
    if (values.size() != FFields.size())
        DatabaseError(
            Format(SAppendValueCount, {DisplayName(), std::to_string(FFields.size()), std::to_string(values.size())}));
    FStore->AppendValues(values);
    RowsChanged();
    if (FOpening) return;  // OpenCursor builds the view
    const size_t storeIndex = FStore->Count() - 1;
    const bool admitted = Admits(FStore->Row(storeIndex));
    if (!admitted) return;
    // The new row has the highest store index, so putting it at the end keeps the view in
    // ascending order.
    if (FilterActive()) FView.push_back(static_cast<uint32_t>(storeIndex));
    if (FCurrent < 0) {
        FCurrent = 0;
        FBof = true;
    }
    FEof = false;
    NotifyDataSetChanged();
}

size_t TDataSet::RowMemoryBytes() const {
    if (!FStore) return 0;
    // Counts capacity and not size, as that is what the lists occupy, including the view kept
    // while the filter is off.
    return FStore->MemoryBytes() + (FView.capacity() + FKeptView.capacity()) * sizeof(uint32_t);
}

// ---- notifications ---------------------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source) {
    if (source && std::find(FDataSources.begin(), FDataSources.end(), source) == FDataSources.end())
        FDataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source), FDataSources.end());
}

// Calls nest, and only the outermost one notes the state. Data and state notifications stop until
// the matching EnableControls, while UpdateRecord and FocusField still reach the links.
void TDataSet::DisableControls() {
    if (FDisableCount++ == 0) FDisableState = FState;
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount > 0) return;
    // Reports the net change as one step from the state noted at the start. A dataset edited and
    // posted in between ends in the same state, so only the data notification follows.
    if (FDisableState != FState) NotifyStateChange(FDisableState);
    if (Active()) NotifyDataSetChanged();
}

void TDataSet::SetState(TDataSetState state) {
    const TDataSetState old = FState;
    if (old == state) return;
    FState = state;
    NotifyStateChange(old);
}

void TDataSet::NotifyStateChange(TDataSetState oldState) {
    if (FDisableCount > 0) return;
    // The two answers are independent: going from browsing to editing changes only the second,
    // closing while editing changes both. OnStateChange runs for each change of state, even when
    // neither holds.
    const bool activeChanged = (oldState == dsInactive) != (FState == dsInactive);
    const bool editingChanged = IsEditMode(oldState) != IsEditMode(FState);
    WalkLinks(
        FDataSources, true,
        [&](TDataLink* l) {
            if (activeChanged) l->ActiveChanged();
            if (editingChanged) l->EditingChanged();
        },
        [this](TDataSource* s) {
            if (s->OnStateChange && !Silent() && !s->IsDestroying()) s->OnStateChange(s);
        });
}

// Tells links and sources that any row may differ; OnDataChange gets no field then.
// NotifyRecordChanged is the narrower one, for the current row only, and names the field if just
// one changed.
void TDataSet::NotifyDataSetChanged() {
    if (FDisableCount > 0) return;
    WalkLinks(
        FDataSources, true, [](TDataLink* l) { l->DataSetChanged(); },
        [this](TDataSource* s) {
            if (s->OnDataChange && !Silent() && !s->IsDestroying()) s->OnDataChange(s, nullptr);
        });
}

void TDataSet::NotifyRecordChanged(TField* field) {
    if (FDisableCount > 0) return;
    WalkLinks(
        FDataSources, true, [field](TDataLink* l) { l->RecordChanged(field); },
        [this, field](TDataSource* s) {
            if (s->OnDataChange && !Silent() && !s->IsDestroying()) s->OnDataChange(s, field);
        });
}
