// TDataSet: a state machine over rows held in memory, and the rows in view.
//
// STATES AND WHAT HOLDS IN EACH
//
//   dsInactive  closed: no rows, no current row; fields read as no value; every operation but Open,
//               Close and the filter settings raises EDatabaseError. The persistent fields may change.
//   dsBrowse    open; the current row is one of the rows in view (RecNo 1..RecordCount), or none when
//               nothing is in view (RecNo 0, Bof and Eof). Fields read the current row; writing raises.
//   dsEdit      the current row's values are copied into the edit buffer; fields read and write the
//               buffer; the stored row is untouched until Post. Modified() tells whether a field was
//               written.
//   dsInsert    a new row lives in the edit buffer only, all fields without value (OnNewRecord may fill
//               them); it is not yet among the rows, nor counted by RecordCount. It shows at RecNo():
//               Insert puts it before the current row, Append after the last row in view.
//
// TRANSITIONS, each with its events in order. "state" means: the state changes, then the links of every
// data source hear ActiveChanged (open/close) or EditingChanged (edit/insert begins or ends), then each
// data source's OnStateChange runs. "changed" means: links hear DataSetChanged, then each data source's
// OnDataChange(source, nullptr). An exception raised by a Before... event (or by UpdateRecord, a
// conversion, a required field) leaves the dataset exactly as it was, in the same state.
//
//   Open      inactive -> browse: BeforeOpen, [rows built], state (ActiveChanged), AfterOpen, AfterScroll.
//             The first row in view is current. A failure while building leaves it inactive.
//   Close     any -> inactive: BeforeClose, [unposted row discarded without Cancel events, rows
//             dropped], state (ActiveChanged), AfterClose.
//   Insert    browse -> insert (a pending edit is first posted or, unmodified, cancelled):
//   Append      BeforeInsert, BeforeScroll, state (EditingChanged), OnNewRecord, changed, AfterInsert,
//             AfterScroll. An exception in OnNewRecord returns to browse (state again) and goes on.
//   Edit      browse -> edit: BeforeEdit, state (EditingChanged), links RecordChanged(nullptr) and
//             OnDataChange, AfterEdit. On an empty view Edit is Insert. In edit/insert it does nothing.
//   Post      edit/insert -> browse: UpdateRecord (every link's UpdateData stores the text it edits),
//             BeforePost, [required fields checked, row stored], state (EditingChanged), changed,
//             AfterPost. The posted row is current; if the filter does not admit it, it leaves the view
//             and the row now at its place in view is current (the last one when it was at the end).
//             In browse Post raises.
//   Cancel    edit/insert -> browse: BeforeCancel, [buffer discarded], state (EditingChanged), changed,
//             AfterCancel. The row current before the insert or edit is current again. In browse it
//             does nothing.
//   Delete    browse/edit -> browse: BeforeDelete, BeforeScroll, [current row removed], state (only when
//             it was edit), changed, AfterDelete, AfterScroll. The row that followed is current, or the
//             new last one. In insert Delete is Cancel; on an empty view it raises.
//   Scroll    First, Last, Next, Prior, MoveBy, SetRecNo, Locate: a pending edit or insert is first
//             posted (when modified) or cancelled; then BeforeScroll, [move], changed (only when the
//             current row moved), AfterScroll. Locate runs both scroll events whether it finds or not.
//   Filter    SetFilter, SetFiltered, SetFilterOptions on an open dataset: pending edit posted or
//             cancelled, the rows in view rebuilt, the first row in view current, changed. Switching
//             the filter off keeps the list of the rows it admitted; switching it on again takes that
//             list back instead of testing every row, when neither the rows nor the filter (its text,
//             its options, the fields) changed in between.
//
// Field writes in edit/insert: the field's OnChange, then links RecordChanged(field) and each data
// source's OnDataChange(source, field). Bof is true after First, after Open and after moving before
// the first row; Eof after Last and after moving past the last row; both on an empty view.
//
// DisableControls/EnableControls nest. While disabled, the data sources hear nothing (neither changes
// nor state); the last EnableControls tells them the state once, if it differs from the state at the
// first DisableControls, and then "changed". UpdateRecord reaches the links even while disabled, so a
// post never loses a typed text.
//
// THE ROWS. Rows are held as packed byte records (RowStore.h): per row one length word, a bit per field
// for "has a value", a fixed slot per field (8 bytes for numbers and dates, 1 for booleans, the end of
// its bytes for a text) and the texts' bytes; the records of a dataset lie back to back in one buffer.
// The rows in view are all rows, or, while Filtered with a non-empty filter, the list of the rows that
// the filter admits, in the dataset's order, kept up to date as rows are posted, deleted and appended.
//
// Included by DB.h; include DB.h, not this file.
#pragma once

#include <span>

class TRowStore;
struct TSharedRows;
class TFilterExpr;
class TByteBuffer;

class TDataSet : public TComponent {
    VCL_CLASS(TDataSet)
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    // Fields, in order. Persistent fields are the TField components whose DataSet is this one.
    int FieldCount() const;
    TField* Fields(int index) const;
    TField* FindField(const String& name) const;  // letter case ignored; nullptr when absent
    TField* FieldByName(const String& name) const;  // EDatabaseError naming field and dataset when absent

    bool Active() const { return FState != dsInactive; }
    void SetActive(bool v);  // while the dataset is being read from a form definition: applied by Loaded
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    bool Modified() const { return FModified; }

    void Insert();
    void Append();
    void Edit();
    void Post();  // asks every data-aware control to store its pending text first (UpdateData)
    void Cancel();
    void Delete();
    void UpdateRecord();  // UpdateData on every link; nothing outside edit and insert
    // In edit or insert: UpdateRecord, then Post when a field was written, else Cancel.
    void CheckBrowseMode();

    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);  // returns how many rows the current row moved (signed)
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;  // no row in view
    int RecordCount() const;  // rows in view
    int TotalRecordCount() const;  // every row held, whatever the filter (0 when closed)
    int RecNo() const;  // 1-based position among the rows in view; 0 when none
    void SetRecNo(int v);

    // The first row in view (in the dataset's order) whose key fields match becomes the current row.
    // keyFields: "A" or "A;B" (blanks around names ignored); keyValues: a Variant, or VarArrayOf for
    // several fields (a one-element array for one field). Without options text compares exactly, with
    // letter case, the whole value; loCaseInsensitive ignores letter case (Latin letters with accents
    // included), loPartialKey matches a text that starts with the key. A key for a number or date field
    // is converted to it (a text through StrToFloat or StrToDate) and compared exactly; a Null or
    // Unassigned key matches a field without value. A key that cannot be converted raises EConvertError.
    // Over many rows in view only the rows whose key digest (kept with the rows from the first search of
    // those fields on: RowStore.h, KeyDigests) equals the key's are compared; the row found is the one
    // that comparing every row finds.
    bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options);

    // Filter text in the class library's expression form, parsed once when set (EDatabaseError saying
    // where a parse fails; the earlier filter then stays); Filtered switches it on and off. Grammar
    // and comparison rules: Filter.cpp.
    const String& Filter() const { return FFilter; }
    void SetFilter(const String& v);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool v);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions v);

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool v) { FAutoCalcFields = v; }

    // Rows as a list shows them (the grid): the rows in view, and the row being inserted at its place.
    // RecNo()-1 is the current display row in every state. Rows are 0-based here; the row being edited
    // or inserted shows the edit buffer.
    int DisplayRowCount() const;
    Variant DisplayValue(int row, const TField* field) const;
    String DisplayText(int row, const TField* field) const;  // field->ValueText of DisplayValue

    // The fast path of loaders (a query filling its result, a copy): adds a row after the last one,
    // from one value per field in field order (Null or Unassigned: no value; texts cut to Size; other
    // kinds converted, EConvertError when they cannot be). No dataset event runs and the current row
    // stays (the first row in view becomes current when there was none). Allowed in browse state and
    // from InternalOpen. The links hear "changed" unless controls are disabled: wrap bulk loads in
    // DisableControls/EnableControls.
    void AppendRecordValues(std::span<const Variant> values);
    void AppendRecordValues(const std::vector<Variant>& values) {
        AppendRecordValues(std::span<const Variant>(values.data(), values.size()));
    }

    // Bytes that the rows take in memory: the row buffer's capacity, the row index and the view list.
    size_t RowMemoryBytes() const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;

    // Data sources linked to this dataset (their links are told of every change). TDataSource's
    // SetDataSet calls these; other code has no need to.
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    const std::vector<TDataSource*>& DataSources() const { return FDataSources; }

    void Loaded() override;

protected:
    // Builds the rows when the dataset opens; the fields are bound to their columns already. The base
    // makes an empty row set with one column per field. A derived dataset that fetches rows calls it
    // and then AppendRecordValues per row; a derived one with rows of its own calls AdoptRows. An
    // exception leaves the dataset closed.
    virtual void InternalOpen();
    virtual void InternalClose() {}
    // Told before a post or a delete changes the rows: the row as it is (nullptr for an insert) and as
    // it will be (nullptr for a delete), both records in the dataset's layout.
    virtual void RowChanging(const uint8_t* /*oldRecord*/, const uint8_t* /*newRecord*/) {}
    // Fields without a persistent definition, made for the columns of rows that bring their own
    // structure; owned by the dataset and destroyed when it closes.
    TField* CreateDynamicField(const String& name, TFieldType type, int size);
    bool HasDynamicFields() const { return !FDynamicFields.empty(); }
    void DestroyDynamicFields();
    // Takes rows made elsewhere (a packet), whose layout must be the fields' (asserted); rebuilds the
    // view and makes the first row in view current. Outside InternalOpen the links hear "changed".
    void AdoptRows(std::unique_ptr<TRowStore> store);
    // The same for records already in the fields' layout (a packet's, checked), taken into the rows the
    // dataset has (while open) or into new ones (while opening), without copying them.
    void AdoptRecords(const TSharedRows& rows);
    const TRowStore* Rows() const { return FStore.get(); }
    // The record layout of the fields as they stand (EDatabaseError when there are none, when two share
    // a name or one is of a kind that cannot be stored).
    std::unique_ptr<TRowStore> MakeEmptyRows() const;
    // Removes every row; the links hear "changed".
    void ClearRows();
    [[noreturn]] void DatabaseError(const String& message) const;
    String DisplayName() const;  // the component name, or the class name when it has none
    void CheckActive() const;

    TDataSetState FState = dsInactive;
    String FFilter;
    bool FFiltered = false;
    TFilterOptions FFilterOptions;
    int FDisableCount = 0;
    bool FAutoCalcFields = true;

private:
    friend class TField;
    // Fields and the edit buffer (Fields.cpp calls these).
    void AddField(TField* field);
    void RemoveField(TField* field, bool destroying);
    Variant FieldValue(const TField* field) const;
    Variant StoredFieldValue(const TField* field) const;  // the current row as stored (TField::OldValue)
    void SetFieldValue(TField* field, const Variant& value);
    void FocusField(TField* field);
    void FieldLayoutChanged();

    // Rows and view.
    size_t ViewCount() const;
    size_t ViewRow(size_t viewIndex) const;  // store index of a row in view
    bool Admits(const uint8_t* row) const;  // the filter admits the row (true when not filtering)
    bool FilterActive() const;
    void RebuildView();
    void ViewInsertRow(size_t storeIndex, bool admitted);  // a row was inserted at storeIndex
    void ViewEraseRow(size_t storeIndex);  // the row at storeIndex was removed
    void ViewHideRow(size_t storeIndex);  // the row stays but leaves the view
    size_t ViewIndexOf(size_t storeIndex, bool& found) const;
    void BindFilter();  // resolves the parsed filter's names against the fields (raises when unknown)
    void ApplyFilterChange();
    void FinishViewChange();  // after the rows in view changed: the first one current, changed
    void RowsChanged();  // any row added, changed or removed: the kept rows in view are stale
    std::vector<uint8_t> EncodeBuffer() const;

    // Notifications. WalkLinks is the one walk over the data sources and their links that every
    // notification takes: each source of `sources` (enabled, when enabledOnly) and each of its links,
    // in order, that is still in its list when its turn comes (what a handler adds is not reached);
    // onLink for each link, afterSource once a source's links are done. An onLink that returns bool ends
    // the walk by returning true; WalkLinks then returns true.
    struct TNoSourceStep {
        void operator()(TDataSource*) const {}
    };
    template <class OnLink, class AfterSource = TNoSourceStep>
    static bool WalkLinks(const std::vector<TDataSource*>& sources, bool enabledOnly, OnLink&& onLink,
                          AfterSource&& afterSource = {});
    void DoEvent(const TDataSetNotifyEvent& event);
    void SetState(TDataSetState state);
    void NotifyStateChange(TDataSetState oldState);
    void NotifyDataSetChanged();
    void NotifyRecordChanged(TField* field);
    bool Silent() const;  // being destroyed: no handler runs

    void DoInsert(bool append);
    // Back to browse without the row being edited or inserted: the row current before it is current
    // again (state told; no Cancel events).
    void DiscardBuffer();
    void OpenCursor();
    void CloseCursor();
    void DropRows();
    void CheckEditing(const TField* field) const;

    std::vector<TField*> FFields;
    std::vector<std::unique_ptr<TField>> FDynamicFields;
    std::vector<TDataSource*> FDataSources;
    std::unique_ptr<TRowStore> FStore;
    std::unique_ptr<TFilterExpr> FFilterExpr;  // parsed filter; nullptr when the text is empty
    bool FFilterBound = false;
    std::vector<uint32_t> FView;  // store indexes of the rows in view while filtering
    std::vector<uint32_t> FKeptView;  // FView as the filter left it when switched off
    bool FKeptValid = false;  // FKeptView is what the filter would admit now
    std::vector<Variant> FBuffer;  // edit buffer: one value per field
    long FCurrent = -1;  // view index of the current row; -1 when none
    long FInsertView = -1;  // in insert: view index where the new row shows
    size_t FInsertStore = 0;  // in insert: store index the new row will take
    bool FBof = true;
    bool FEof = true;
    bool FModified = false;
    bool FStreamedActive = false;
    bool FOpening = false;
    bool FInRebuild = false;
    TDataSetState FDisableState = dsInactive;
};
