// TDBGrid, its columns and its in-place editor. The rules the grid follows (keys, leaving a column or a
// row, the editor) are listed at the top of DBGrids.h; this file keeps them in that order.
#include "vcl/db/DBGrids.h"

#include "vcl/controls/Forms.h"
#include "vcl/db/DBConsts.h"
#include "vcl/rtl/Utf8.h"

#include <algorithm>
#include <cassert>

namespace {

// The editor counts its caret in characters (Utf8.h); the text is UTF-8.
int CharCount(const String& s) { return static_cast<int>(Utf8Length(s)); }
// Negative positions become 0 before the cast, because -1 as a size_t would be a huge offset.
// Characters and bytes differ outside ASCII: in "ação" character 2 starts at byte 3, since "ç"
// takes two bytes.
size_t ByteOffset(const String& s, int chars) { return Utf8Offset(s, static_cast<size_t>(std::max(chars, 0))); }

// A null field counts as not numeric, so a column whose dataset is closed aligns left by default.
bool IsNumericField(const TField* field) {
    return field && (field->DataType() == ftFloat || field->DataType() == ftInteger);
}

bool EditingState(const TDataSet* ds) { return ds && IsEditMode(ds->State()); }

// Sets a flag for the lifetime of a scope.
class TFlagGuard {
public:
    // The guard remembers the old value instead of assuming false, so a nested guard leaves the
    // flag set for the outer one. The destructor also runs when an exception passes through, so a
    // raising event handler can't leave the flag stuck.
    explicit TFlagGuard(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = FOld; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

}  // namespace

// ---- TColumnTitle ----------------------------------------------------------------------------------------

VCL_PUBLISHED(TColumnTitle, TPersistent) {
    c.Property("Caption", &TColumnTitle::SetCaption);
    c.Property("Alignment", &TColumnTitle::SetAlignment);
    c.Property("Color", &TColumnTitle::SetColor);
    c.Object("Font", &TColumnTitle::Font);
}

TColumnTitle::TColumnTitle(TColumn* column) : FColumn(column), FFont(std::make_unique<TFont>()) {
    FFont->OnChange = [this](TObject*) { Changed(); };
}

TColumnTitle::~TColumnTitle() = default;

String TColumnTitle::Caption() const {
    if (FCaptionAssigned) return FCaption;
    if (!FColumn) return String();
    // Field() is nullptr while the dataset is closed, so this branch serves an open dataset and
    // the lookup by name below covers a closed one.
    if (TField* field = FColumn->Field()) return field->DisplayLabel();
    // A closed dataset still has its persistent fields: the title is the field's label from the start.
    TDBGrid* grid = FColumn->Grid();
    TDataSet* ds = grid ? grid->DataSet() : nullptr;
    if (TField* persistent = ds && !FColumn->FieldName().empty() ? ds->FindField(FColumn->FieldName()) : nullptr)
        return persistent->DisplayLabel();
    return FColumn->FieldName();
}

void TColumnTitle::SetCaption(const String& v) {
    FCaption = v;
    // The flag, not an empty string, tells a given caption from a default one, so a title can be
    // blank on purpose.
    FCaptionAssigned = true;
    Changed();
}

void TColumnTitle::RestoreDefaultCaption() {
    FCaption.clear();
    FCaptionAssigned = false;
    Changed();
}

void TColumnTitle::SetAlignment(TAlignment v) {
    FAlignment = v;
    Changed();
}

void TColumnTitle::SetColor(TColor v) {
    FColor = v;
    Changed();
}

// Copies the members directly instead of calling the setters: SetCaption would mark a caption as
// assigned even where the source still uses its default.
void TColumnTitle::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TColumnTitle*>(&source);
    if (!other) return TPersistent::Assign(source);
    FCaption = other->FCaption;
    FCaptionAssigned = other->FCaptionAssigned;
    FAlignment = other->FAlignment;
    FColor = other->FColor;
    FFont->Assign(*other->FFont);
    Changed();
}

void TColumnTitle::Changed() {
    if (FColumn) FColumn->ColumnChanged();
}

// ---- TColumn ---------------------------------------------------------------------------------------------

VCL_PUBLISHED(TColumn, TCollectionItem) {
    c.Property("FieldName", &TColumn::SetFieldName);
    c.Property("Width", &TColumn::SetWidth);
    c.Property("ReadOnly", &TColumn::SetReadOnly);
    c.Property("Visible", &TColumn::SetVisible);
    c.Property("Expanded", &TColumn::SetExpanded);
    c.Property("ButtonStyle", &TColumn::SetButtonStyle);
    c.Object("PickList", &TColumn::PickList);
    c.Property("DropDownRows", &TColumn::SetDropDownRows);
    c.Object("Title", &TColumn::Title);
    c.Property("Color", &TColumn::SetColor);
    c.Object("Font", &TColumn::Font);
    c.Property("Alignment", &TColumn::SetAlignment);
}

TColumn::TColumn(TCollection* collection)
    : TCollectionItem(collection),
      FPickList(std::make_unique<TStrings>()),
      FTitle(std::make_unique<TColumnTitle>(this)),
      FFont(std::make_unique<TFont>()) {
    FPickList->OnChange = [this](TObject*) { Changed(); };
    FFont->OnChange = [this](TObject*) { Changed(); };
}

TColumn::~TColumn() = default;

// Nothing is cached: the grid is found through the owning collection, and a collection of another
// type gives nullptr, which Field() and Caption() both check.
TDBGrid* TColumn::Grid() const {
    auto* columns = dynamic_cast<TDBGridColumns*>(Collection());
    return columns ? columns->Grid() : nullptr;
}

void TColumn::SetFieldName(const String& v) {
    FFieldName = v;
    Changed();
}

TField* TColumn::Field() const {
    TDBGrid* grid = Grid();
    TDataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || !ds->Active() || FFieldName.empty()) return nullptr;
    return ds->FindField(FFieldName);
}

int TColumn::Width() const {
    // A negative FWidth means no width was given, while 0 is a real width. The default is computed
    // from the field: a DisplayWidth of 10 gives 10 * 6 + 4 = 64.
    if (FWidth >= 0) return FWidth;
    if (TField* field = Field()) return field->DisplayWidth() * 6 + 4;
    return 64;
}

void TColumn::SetWidth(int v) {
    // Clamping at 0 matters beyond layout: a negative value stored here would read as "not
    // assigned" and bring the default width back.
    FWidth = std::max(0, v);
    Changed();
}

void TColumn::SetReadOnly(bool v) {
    if (FReadOnly == v) return;
    FReadOnly = v;
    Changed();
}

void TColumn::SetVisible(bool v) {
    FVisible = v;
    Changed();
}

void TColumn::SetButtonStyle(TColumnButtonStyle v) {
    if (FButtonStyle == v) return;
    FButtonStyle = v;
    Changed();
}

void TColumn::SetColor(TColor v) {
    FColor = v;
    Changed();
}

TAlignment TColumn::Alignment() const {
    if (FAlignmentAssigned) return FAlignment;
    return IsNumericField(Field()) ? taRightJustify : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment v) {
    FAlignment = v;
    FAlignmentAssigned = true;
    Changed();
}

// The width and alignment are copied with their unassigned states (-1 and the flag), so a column
// that follows its field's defaults still does so after the copy.
void TColumn::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TColumn*>(&source);
    if (!other) return TPersistent::Assign(source);
    FFieldName = other->FFieldName;
    FWidth = other->FWidth;
    FReadOnly = other->FReadOnly;
    FVisible = other->FVisible;
    FExpanded = other->FExpanded;
    FButtonStyle = other->FButtonStyle;
    FPickList->Assign(*other->FPickList);
    FDropDownRows = other->FDropDownRows;
    FTitle->Assign(*other->FTitle);
    FColor = other->FColor;
    FFont->Assign(*other->FFont);
    FAlignment = other->FAlignment;
    FAlignmentAssigned = other->FAlignmentAssigned;
    Changed();
}

// ---- the grid's data link ----------------------------------------------------------------------------------

class TDBGrid::TGridDataLink : public TDataLink {
public:
    // The link holds a plain pointer back to the grid that owns it. The grid's destructor destroys
    // the link first, so the pointer stays valid for as long as the link can be called.
    explicit TGridDataLink(TDBGrid* grid) : FGrid(grid) {}
    void ActiveChanged() override { FGrid->LinkActiveChanged(); }
    void DataSetChanged() override { FGrid->LinkDataSetChanged(); }
    void RecordChanged(TField* field) override { FGrid->LinkRecordChanged(field); }
    void EditingChanged() override { FGrid->LinkEditingChanged(); }
    void UpdateData() override { FGrid->UpdateData(); }
    bool FocusField(TField* field) override { return FGrid->FocusField(field); }

private:
    TDBGrid* FGrid;
};

// ---- TDBGrid: settings -------------------------------------------------------------------------------------

VCL_PUBLISHED(TDBGrid, TCustomControl) {
    c.Property("DataSource", &TDBGrid::SetDataSource);
    c.Object("Columns", &TDBGrid::Columns);
    c.Property("Options", &TDBGrid::SetOptions);
    c.Property("ReadOnly", &TDBGrid::SetReadOnly);
    c.Object("TitleFont", &TDBGrid::TitleFont);
    c.Property("FixedColor", &TDBGrid::SetFixedColor);
    c.Property("DefaultRowHeight", &TDBGrid::SetDefaultRowHeight);
    c.Event("OnColEnter", &TDBGrid::OnColEnter);
    c.Event("OnColExit", &TDBGrid::OnColExit);
    c.Event("OnEditButtonClick", &TDBGrid::OnEditButtonClick);
    c.Event("OnCellClick", &TDBGrid::OnCellClick);
}

TDBGrid::TDBGrid(TComponent* AOwner)
    : TCustomControl(AOwner),
      FDataLink(std::make_unique<TGridDataLink>(this)),
      FColumns(std::make_unique<TDBGridColumns>(this)),
      FTitleFont(std::make_unique<TFont>()),
      FOptions{dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
               dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit} {
    FColor = clWindow;
    FColumns->OnChange = [this](TCollection*) { ColumnsChanged(); };
    FTitleFont->OnChange = [this](TObject*) { NotifyPeer(pcFont); };
}

TDBGrid::~TDBGrid() {
    // Off the data source first: nothing below may reach the grid through its link any more.
    FDataLink.reset();
    // Members are destroyed after this body ends, so a change reported while the column list is
    // torn down must not reach ColumnsChanged on a half-destroyed grid.
    FColumns->OnChange = nullptr;
}

TDataSource* TDBGrid::DataSource() const { return FDataLink->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* source) {
    // Setting the same source again must do nothing, because the reset below would throw away text
    // typed in the editor.
    if (source == FDataLink->DataSource()) return;
    FDataLink->SetDataSource(source);
    LinkActiveChanged();
}

TDataSet* TDBGrid::DataSet() const { return FDataLink->DataSet(); }

void TDBGrid::SetOptions(TDBGridOptions v) {
    FOptions = v;
    // The new options may lack dgEditing or include dgRowSelect, and an open editor then has to
    // close. Closing does not clear FEditModified, so typed text still waits for the next
    // UpdateData.
    if (!CanEditShow()) HideEditor();
    NotifyPeer(pcData);
    NotifyPeer(pcState);
}

void TDBGrid::SetReadOnly(bool v) {
    FReadOnly = v;
    NotifyPeer(pcState);
}

void TDBGrid::SetFixedColor(TColor v) {
    FFixedColor = v;
    NotifyPeer(pcColor);
}

void TDBGrid::SetDefaultRowHeight(int v) {
    // VisibleRowCount divides by this value, so it must stay at 1 or more.
    FDefaultRowHeight = std::max(1, v);
    NotifyPeer(pcData);
}

void TDBGrid::Loaded() {
    TCustomControl::Loaded();
    // LinkActiveChanged puts off building default columns while the form loads, and this makes up
    // for it. By now a column list read from the form definition has cleared FDefaultColumns and
    // is left alone.
    if (FDefaultColumns) BuildDefaultColumns();
    ClampSelection();
}

// ---- rows and cells ----------------------------------------------------------------------------------------

int TDBGrid::RowCount() const {
    TDataSet* ds = DataSet();
    return ds && ds->Active() ? ds->DisplayRowCount() : 0;
}

int TDBGrid::Row() const {
    TDataSet* ds = DataSet();
    // RecNo counts from 1 and grid rows from 0, so record 3 is row 2. An empty view gives -1
    // whatever RecNo says.
    if (!ds || !ds->Active() || ds->DisplayRowCount() == 0) return -1;
    return ds->RecNo() - 1;
}

String TDBGrid::CellText(int row, int col) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColumnCount()) return String();
    TField* field = FColumns->Items(col)->Field();
    if (!field) return String();
    // The current row is read through the field itself, which takes the editor's text in
    // UpdateData before the row is posted. Other rows go through DisplayText, which takes the row
    // as an argument.
    if (row == Row()) return field->Text();
    return DataSet()->DisplayText(row, field);
}

String TDBGrid::TitleText(int col) const {
    if (col < 0 || col >= ColumnCount()) return String();
    return FColumns->Items(col)->Title()->Caption();
}

int TDBGrid::VisibleRowCount() const {
    const int titles = FOptions.Contains(dgTitles) ? FDefaultRowHeight : 0;
    // The integer division drops a row that fits only in part: a height of 200 with titles and
    // rows of 17 gives 183 / 17 = 10. The minimum of 1 keeps PgUp and PgDn moving in a very low
    // grid.
    return std::max(1, (Height() - titles) / FDefaultRowHeight);
}

// ---- columns -----------------------------------------------------------------------------------------------

void TDBGrid::ColumnsChanged() {
    // While BuildDefaultColumns fills the list, its own additions must not count as a list someone
    // filled, or the first one would clear FDefaultColumns.
    if (FBuildingColumns) return;
    // A list that someone filled is the grid's own from now on; an emptied one gives the dataset's
    // fields again the next time the dataset opens.
    FDefaultColumns = FColumns->Count() == 0;
    ClampSelection();
    NotifyPeer(pcData);
    NotifyPeer(pcState);
}

// With a closed dataset the list ends up empty. The guard suppresses ColumnsChanged, so the
// selection is not clamped here; both callers, Loaded and LinkActiveChanged, call ClampSelection
// afterwards.
void TDBGrid::BuildDefaultColumns() {
    TFlagGuard building(FBuildingColumns);
    FColumns->Clear();
    TDataSet* ds = DataSet();
    if (ds && ds->Active()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* field = ds->Fields(i);
            if (field->Visible()) FColumns->Add()->SetFieldName(field->FieldName());
        }
    }
    FDefaultColumns = true;
}

// The search starts one step past from, so from itself is not tested and may lie just outside the
// list (-1 or ColumnCount()). With columns 0 to 3 and 2 hidden, from 1 with step 1 gives 3, and
// from 3 gives -1.
int TDBGrid::NextVisibleColumn(int from, int step) const {
    for (int i = from + step; i >= 0 && i < ColumnCount(); i += step)
        if (FColumns->Items(i)->Visible()) return i;
    return -1;
}

int TDBGrid::FirstVisibleColumn() const { return NextVisibleColumn(-1, 1); }

int TDBGrid::LastVisibleColumn() const { return NextVisibleColumn(ColumnCount(), -1); }

void TDBGrid::ClampSelection() {
    if (FSelectedIndex >= 0 && FSelectedIndex < ColumnCount() && FColumns->Items(FSelectedIndex)->Visible()) return;
    // The search begins at the old index, hence the -1 that cancels the first step. If column 2 of
    // 4 was hidden, it tests 2 and then takes 3. An index of 5 in a list of 3 starts at 3, finds
    // nothing and falls back to the last visible column.
    int index = NextVisibleColumn(std::min(FSelectedIndex, ColumnCount()) - 1, 1);
    if (index < 0) index = LastVisibleColumn();
    // The index is 0 even for an empty list, which is why SelectedColumn checks the range. The
    // change is made directly, so OnColExit and OnColEnter do not run for a column that
    // disappeared.
    FSelectedIndex = std::max(0, index);
}

// ---- selection ---------------------------------------------------------------------------------------------

TColumn* TDBGrid::SelectedColumn() const {
    if (FSelectedIndex < 0 || FSelectedIndex >= ColumnCount()) return nullptr;
    return FColumns->Items(FSelectedIndex);
}

TField* TDBGrid::SelectedField() const {
    TColumn* column = SelectedColumn();
    return column ? column->Field() : nullptr;
}

void TDBGrid::SetSelectedIndex(int index) {
    // The caller must pass an index inside the list; a hidden column is a legal argument and is
    // ignored.
    assert(index >= 0 && index < ColumnCount());
    if (!FColumns->Items(index)->Visible()) return;
    MoveCol(index);
}

void TDBGrid::SetSelectedField(TField* field) {
    // A column without a field also returns nullptr from Field(), so a null argument would match
    // it in the loop below.
    if (!field) return;
    for (int i = 0; i < ColumnCount(); ++i) {
        TColumn* column = FColumns->Items(i);
        if (column->Visible() && column->Field() == field) {
            MoveCol(i);
            return;
        }
    }
}

void TDBGrid::MoveCol(int index) {
    // Storing comes before the comparison, so selecting the current column again still stores the
    // typed text. A conversion error leaves here with nothing changed yet.
    UpdateData();
    if (index == FSelectedIndex) return;
    const int old = FSelectedIndex;
    if (!FInColExit) {
        {
            // The guard's own block ends before the new column is selected, so a move started from
            // OnColEnter runs OnColExit normally. A move made inside OnColExit skips the event and
            // completes: going from 1 to 2, a handler that selects 4 ends at 4, and the outer call
            // returns without selecting 2.
            TFlagGuard inColExit(FInColExit);
            if (OnColExit) OnColExit(this);
        }
        // The handler selected a column itself: that is where the move ends.
        if (FSelectedIndex != old) return;
    }
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    FSelectedIndex = index;
    // This must follow the index change, since ReloadEditor reads the field of the selected
    // column. The flag set next makes an editor that stayed open replace the new cell's whole text
    // at the next character.
    ReloadEditor();
    FEditSelectAll = true;
    NotifyPeer(pcState);
    if (OnColEnter) OnColEnter(this);
}

// ---- rows --------------------------------------------------------------------------------------------------

bool TDBGrid::RowIsUntouchedInsert() const {
    TDataSet* ds = DataSet();
    // Modified() doesn't know about text that is still in the editor, so FEditModified is tested
    // as well; otherwise a row with one freshly typed value would be thrown away as untouched.
    return ds && ds->State() == dsInsert && !ds->Modified() && !FEditModified;
}

// Without rows this compares -1 with -1 and is true, so a grid that shows nothing counts as being
// at its end.
bool TDBGrid::AtLastRow() const { return Row() >= RowCount() - 1; }

TDBGrid::TLeaveResult TDBGrid::CheckBrowseMode() {
    TDataSet* ds = DataSet();
    if (!EditingState(ds)) return lrNone;
    // The text has to reach the field before Modified() is asked, or a row whose only change is
    // still in the editor would be cancelled instead of posted. An exception from here or from
    // Post also stops the caller before it moves.
    UpdateData();
    if (ds->Modified()) {
        ds->Post();
        return lrPosted;
    }
    ds->Cancel();
    return lrCancelled;
}

void TDBGrid::NextRow() {
    TDataSet* ds = DataSet();
    if (RowIsUntouchedInsert()) {
        // An empty new row at the end stays; one inside the rows goes away, and the row it stood
        // before is current again.
        if (!AtLastRow()) ds->Cancel();
        return;
    }
    // A row appended at the end and posted by this key is followed by the next new row, wherever the
    // post's handlers left the current row: the key means what it meant on the row it was pressed on.
    const bool appended = ds->State() == dsInsert && AtLastRow();
    if (CheckBrowseMode() == lrPosted && appended && CanModifyRows()) {
        ds->Append();
        return;
    }
    // A MoveBy result of 0 means there was no row below to move to, and that is when a new row is
    // appended.
    if (ds->MoveBy(1) == 0 && CanModifyRows()) ds->Append();
}

void TDBGrid::PriorRow() {
    TDataSet* ds = DataSet();
    // An untouched new row at the end needs just the cancel. Inside the rows a step up must
    // follow: with the new row at index 2, cancelling puts the old row 2 back at index 2, and
    // MoveBy(-1) then reaches row 1, the one shown above.
    if (RowIsUntouchedInsert() && AtLastRow()) {
        ds->Cancel();
        return;
    }
    CheckBrowseMode();
    ds->MoveBy(-1);
}

void TDBGrid::MoveRowsBy(int distance) {
    CheckBrowseMode();
    DataSet()->MoveBy(distance);
}

void TDBGrid::GoToRow(int row) {
    TDataSet* ds = DataSet();
    // State and position are taken before CheckBrowseMode changes them. Example: with an untouched
    // new row at index 2, a click on row 5 means index 4 once the new row is gone, so SetRecNo
    // gets 5.
    const bool wasInsert = ds->State() == dsInsert;
    const int current = Row();
    // Cancelling a new row takes it out of the rows in view: the rows below it move up by one.
    if (CheckBrowseMode() == lrCancelled && wasInsert && row > current) --row;
    // The row is checked against the rows as they are now, because posting or cancelling may have
    // changed their number or the current one.
    if (row >= 0 && row < RowCount() && row != Row()) ds->SetRecNo(row + 1);
}

void TDBGrid::Tab(bool forward) {
    const int next = NextVisibleColumn(FSelectedIndex, forward ? 1 : -1);
    if (next >= 0) {
        MoveCol(next);
        return;
    }
    if (forward) {
        // If leaving the row raises, the column stays as it was. NextRow may also keep the row, as
        // with an untouched new row at the end, and the selection then just wraps to the first
        // column.
        NextRow();
        if (int first = FirstVisibleColumn(); first >= 0) MoveCol(first);
    } else {
        PriorRow();
        if (int last = LastVisibleColumn(); last >= 0) MoveCol(last);
    }
}

// ---- the editor --------------------------------------------------------------------------------------------

bool TDBGrid::CanEditShow() const {
    TDataSet* ds = DataSet();
    // ReadOnly is left out on purpose of showing: a read-only cell can still open its editor to
    // move the caret and select text. Changing the text needs CanEditColumn.
    return ds && ds->Active() && FOptions.Contains(dgEditing) && !FOptions.Contains(dgRowSelect) &&
        SelectedField() != nullptr;
}

bool TDBGrid::CanEditColumn(int col) const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || FReadOnly || !FOptions.Contains(dgEditing) || FOptions.Contains(dgRowSelect))
        return false;
    if (col < 0 || col >= ColumnCount()) return false;
    TColumn* column = FColumns->Items(col);
    if (!column->Visible() || column->ReadOnly()) return false;
    TField* field = column->Field();
    return field && !field->ReadOnly();
}

bool TDBGrid::CanModifyRows() const {
    TDataSet* ds = DataSet();
    // No column is looked at here, so a read-only column doesn't stop rows from being inserted or
    // deleted.
    return ds && ds->Active() && FOptions.Contains(dgEditing) && !FReadOnly;
}

bool TDBGrid::ShowsEditButton(int col) const {
    if (col < 0 || col >= ColumnCount()) return false;
    TColumn* column = FColumns->Items(col);
    return column->Visible() && column->ButtonStyle() == cbsEllipsis;
}

bool TDBGrid::ShowsPickList(int col) const {
    if (col < 0 || col >= ColumnCount()) return false;
    TColumn* column = FColumns->Items(col);
    // A column set to cbsEllipsis shows its button even when its PickList has entries, so the two
    // displays exclude each other.
    return column->Visible() && column->ButtonStyle() == cbsAuto && column->PickList()->Count() > 0;
}

bool TDBGrid::BeginModify() {
    TDataSet* ds = DataSet();
    // True means the dataset already accepts changes or was just put into edit. Starting the edit
    // can run handlers that move the selection, so callers check the column again afterwards.
    if (EditingState(ds)) return true;
    if (!ds || ds->State() != dsBrowse) return false;
    // Typing into an empty dataset starts its first row (the dataset's Edit inserts on an empty view).
    if (ds->RecordCount() == 0 && !CanModifyRows()) return false;
    return FDataLink->Edit();
}

void TDBGrid::ReloadEditor() {
    TField* field = SelectedField();
    String text = field ? field->Text() : String();
    // The flag is cleared before the comparison below: even when the field now holds exactly the
    // typed text, nothing is left to store.
    FEditModified = false;
    // The same text again (the dataset went into edit under an open editor) keeps the caret and the
    // selection where the user put them.
    if (text == FEditText) return;
    FEditText = std::move(text);
    FEditCaret = FEditAnchor = CharCount(FEditText);
}

void TDBGrid::OpenEditor(bool selectAll) {
    if (!CanEditShow()) return;
    if (!FEditorMode) {
        FEditorMode = true;
        // Text still waiting to be stored from an editor that was closed is kept; reloading would
        // lose it.
        if (!FEditModified) ReloadEditor();
    }
    FEditSelectAll = selectAll;
    // On an editor that is already open, as with F2, this drops the selection and puts the caret
    // at the end.
    if (!selectAll) FEditCaret = FEditAnchor = CharCount(FEditText);
    NotifyPeer(pcState);
}

void TDBGrid::ShowEditor() { OpenEditor(true); }

void TDBGrid::HideEditor() {
    if (!FEditorMode) return;
    // Closing neither stores nor discards the text. Callers that want it in the field call
    // UpdateData first.
    FEditorMode = false;
    FEditSelectAll = false;
    NotifyPeer(pcState);
}

void TDBGrid::SetEditorMode(bool v) {
    if (v)
        OpenEditor(false);
    else
        HideEditor();
}

void TDBGrid::SetEditorCaret(int pos) { SetEditorSelection(pos, pos); }

void TDBGrid::SetEditorSelection(int anchor, int caret) {
    const int len = CharCount(FEditText);
    // Both ends are limited to the text, so for "abc" an anchor of -1 and a caret of 9 select
    // characters 0 to 3.
    FEditAnchor = std::clamp(anchor, 0, len);
    FEditCaret = std::clamp(caret, 0, len);
    FEditSelectAll = false;
}

// While FEditSelectAll is set, the stored anchor and caret are ignored, and the selection covers
// the text whatever they hold.
int TDBGrid::EditorSelStart() const { return FEditSelectAll ? 0 : std::min(FEditAnchor, FEditCaret); }

int TDBGrid::EditorSelLength() const {
    return FEditSelectAll ? CharCount(FEditText) : std::abs(FEditCaret - FEditAnchor);
}

void TDBGrid::MoveEditorCaret(int pos, bool extend) {
    if (!extend) {
        SetEditorCaret(pos);
    } else {
        // The whole text selected is a selection from its start to the caret at its end.
        if (FEditSelectAll) SetEditorSelection(0, CharCount(FEditText));
        // The anchor stays and the caret moves. With "abcd" fully selected, Shift+Left passes 3,
        // the anchor has just been set to 0, and "abc" remains selected.
        SetEditorSelection(FEditAnchor, pos);
    }
    NotifyPeer(pcState);
}

String TDBGrid::EditorTextReplacingSelection(const String& with, int& caret) const {
    // An empty selection makes this a plain insertion. With "abcd", anchor 1 and caret 3,
    // replacing with "X" gives "aXd" and caret 2. The editor itself is not changed; the caller
    // decides what to do with the result.
    const int start = EditorSelStart();
    const size_t from = ByteOffset(FEditText, start);
    String text = FEditText;
    text.replace(from, ByteOffset(FEditText, start + EditorSelLength()) - from, with);
    caret = start + CharCount(with);
    return text;
}

void TDBGrid::SetEditText(const String& text, int caret) {
    FEditText = text;
    FEditCaret = FEditAnchor = std::clamp(caret, 0, CharCount(FEditText));
    FEditSelectAll = false;
    FEditModified = true;
    NotifyPeer(pcState);
}

void TDBGrid::UpdateData() {
    if (!FEditModified) return;
    TField* field = SelectedField();
    if (!field) {
        // Without a field there is nowhere to store the text, and a flag left set would let it go
        // into whichever field is selected later.
        FEditModified = false;
        return;
    }
    // A copy is stored because SetText can come back through LinkRecordChanged to ReloadEditor,
    // which replaces FEditText during the call.
    const String text = FEditText;
    field->SetText(text);
    // Reached only when SetText succeeds, so a rejected value stays in the editor and still counts
    // as modified.
    FEditModified = false;
}

void TDBGrid::TypeChar(Char ch) {
    // Tested before BeginModify so that a rejected character doesn't put the dataset into edit.
    // SelectedField() can be used without a null check here because CanEditColumn has already
    // required a field.
    if (!CanEditColumn(FSelectedIndex) || !SelectedField()->IsValidChar(ch)) return;
    if (!BeginModify()) return;
    // A before-insert or before-edit handler may have moved the selection (FocusControl).
    if (!CanEditColumn(FSelectedIndex) || !SelectedField()->IsValidChar(ch)) return;
    // Opening with the whole text selected is what makes the first typed character replace the
    // cell's value.
    if (!FEditorMode) OpenEditor(true);
    if (!FEditorMode) return;
    // The character takes the place of the selection (of the whole text after the editor opened).
    int caret = 0;
    const String text = EditorTextReplacingSelection(Utf8Encode({ch}), caret);
    SetEditText(text, caret);
}

void TDBGrid::EraseChar(bool before) {
    if (!CanEditColumn(FSelectedIndex)) return;
    // Erasing needs something to erase: an open editor's text, or (Backspace) the cell's whole text.
    if (FEditorMode && !FEditSelectAll && EditorSelLength() == 0) {
        const int len = CharCount(FEditText);
        // With the caret at 0 for Backspace, or at the end for Delete, the key has no effect and
        // must not start an edit.
        if (before ? FEditCaret == 0 : FEditCaret >= len) return;
    } else if (!FEditorMode && !before) {
        return;
    }
    if (!BeginModify() || !CanEditColumn(FSelectedIndex)) return;
    // Backspace on a closed cell arrives here; opening with everything selected makes the next
    // block clear the whole text.
    if (!FEditorMode) OpenEditor(true);
    if (!FEditorMode) return;
    if (EditorSelLength() > 0) {
        int caret = 0;
        const String text = EditorTextReplacingSelection(String(), caret);
        SetEditText(text, caret);
        return;
    }
    const int at = before ? FEditCaret - 1 : FEditCaret;
    // This also catches a fully selected but empty text, whose selection length is 0.
    if (at < 0 || at >= CharCount(FEditText)) return;
    String text = FEditText;
    const size_t from = ByteOffset(text, at);
    // The difference of two offsets covers a whole character: in "aéb", erasing character 1
    // removes bytes 1 and 2 together and leaves "ab" with the caret at 1.
    text.erase(from, ByteOffset(text, at + 1) - from);
    SetEditText(text, at);
}

void TDBGrid::CancelKey() {
    TDataSet* ds = DataSet();
    // One press undoes one level: the first reverts the typed text and leaves the dataset in edit,
    // and a second one cancels the row.
    if (FEditModified)
        ReloadEditor();
    else if (EditingState(ds))
        ds->Cancel();
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    NotifyPeer(pcState);
}

void TDBGrid::DeleteKey() {
    TDataSet* ds = DataSet();
    if (!CanModifyRows() || ds->RecordCount() == 0) return;
    if (FOptions.Contains(dgConfirmDelete) && !Application->Dialogs().Confirm(SDeleteRecordQuestion)) return;
    // The text belongs to the row about to go, so it must not be stored during the delete. When
    // the user declines the question, this line isn't reached and the text stays.
    FEditModified = false;
    ds->Delete();
}

void TDBGrid::EditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(this);
}

bool TDBGrid::FocusField(TField* field) {
    int index = -1;
    for (int i = 0; i < ColumnCount() && index < 0; ++i) {
        TColumn* column = FColumns->Items(i);
        if (column->Visible() && field && column->Field() == field) index = i;
    }
    if (index < 0) return false;
    MoveCol(index);
    // A column handler may have ended the move elsewhere, and opening the editor then would show
    // the wrong field.
    if (FSelectedIndex != index) return false;
    if (CanFocus() && !Focused()) SetFocus();
    ShowEditor();
    return true;
}

// ---- data link events --------------------------------------------------------------------------------------

void TDBGrid::LinkActiveChanged() {
    // The editor is reset directly and its text dropped, not stored, because it belonged to the
    // dataset as it was before the change.
    FEditorMode = false;
    FEditSelectAll = false;
    FEditModified = false;
    FEditText.clear();
    FEditCaret = FEditAnchor = 0;
    if (FDefaultColumns && !IsLoading()) BuildDefaultColumns();
    ClampSelection();
    TDataSet* ds = DataSet();
    FLastRecNo = ds && ds->Active() ? ds->RecNo() : -1;
    NotifyPeer(pcData);
    NotifyPeer(pcState);
}

void TDBGrid::LinkDataSetChanged() {
    TDataSet* ds = DataSet();
    const int recNo = ds && ds->Active() ? ds->RecNo() : -1;
    if (recNo != FLastRecNo) {
        FLastRecNo = recNo;
        // A new row keeps an editor that FocusControl opened for it; any other row change closes it.
        if (!FOptions.Contains(dgAlwaysShowEditor) && !(ds && ds->State() == dsInsert)) HideEditor();
        // An editor that stays open on another row starts with its whole text selected, as after a
        // column change.
        FEditSelectAll = FEditorMode;
    }
    // Reloading discards text that was not stored, so the grid's own row moves call
    // CheckBrowseMode before they touch the dataset.
    ReloadEditor();
    NotifyPeer(pcData);
    NotifyPeer(pcState);
}

void TDBGrid::LinkRecordChanged(TField* field) {
    // A value written by code into the field the editor shows replaces what the editor holds.
    if (!field || field == SelectedField()) ReloadEditor();
    NotifyPeer(pcData);
    NotifyPeer(pcState);
}

void TDBGrid::LinkEditingChanged() {
    // Entering the edit state must not touch the editor, where the user may be typing. Leaving it
    // by a post or a cancel shows the field's resulting text.
    if (!EditingState(DataSet())) ReloadEditor();
    NotifyPeer(pcData);
    NotifyPeer(pcState);
}

// ---- keys --------------------------------------------------------------------------------------------------

void TDBGrid::KeyDown(uint16_t& key, TShiftState shift) {
    TDataSet* ds = DataSet();
    // The row methods below use the dataset without a null check and rely on this test.
    if (!ds || !ds->Active()) return TCustomControl::KeyDown(key, shift);
    const bool ctrl = shift.Contains(ssCtrl);
    const bool plain = !ctrl && !shift.Contains(ssShift) && !shift.Contains(ssAlt);
    const int len = CharCount(FEditText);
    switch (key) {
    case VK_TAB:
        // Returning before the end leaves the key unconsumed, so the form can use it to move the
        // focus.
        if (!FOptions.Contains(dgTabs) || shift.Contains(ssAlt) || ctrl) return TCustomControl::KeyDown(key, shift);
        Tab(!shift.Contains(ssShift));
        break;
    case VK_UP: PriorRow(); break;
    case VK_DOWN: NextRow(); break;
    case VK_PRIOR: MoveRowsBy(-VisibleRowCount()); break;
    case VK_NEXT: MoveRowsBy(VisibleRowCount()); break;
    case VK_LEFT:
        if (FEditorMode && shift.Contains(ssShift)) {
            MoveEditorCaret(FEditSelectAll ? CharCount(FEditText) - 1 : FEditCaret - 1, true);
        } else if (FEditorMode && !FEditSelectAll && EditorSelLength() > 0) {
            // The plain caret moves are skipped while the whole text is selected, so Left on a
            // freshly selected cell goes to the previous column.
            MoveEditorCaret(EditorSelStart(), false);
        } else if (FEditorMode && !FEditSelectAll && FEditCaret > 0) {
            MoveEditorCaret(FEditCaret - 1, false);
        } else if (int prev = NextVisibleColumn(FSelectedIndex, -1); prev >= 0) {
            MoveCol(prev);
        }
        break;
    case VK_RIGHT:
        if (FEditorMode && shift.Contains(ssShift)) {
            MoveEditorCaret(FEditSelectAll ? len : FEditCaret + 1, true);
        } else if (FEditorMode && !FEditSelectAll && EditorSelLength() > 0) {
            MoveEditorCaret(EditorSelStart() + EditorSelLength(), false);
        } else if (FEditorMode && !FEditSelectAll && FEditCaret < len) {
            MoveEditorCaret(FEditCaret + 1, false);
        } else if (int next = NextVisibleColumn(FSelectedIndex, 1); next >= 0) {
            MoveCol(next);
        }
        break;
    case VK_HOME:
    case VK_END: {
        const bool home = key == VK_HOME;
        if (ctrl) {
            // The row is posted or cancelled before the jump, and an exception keeps the grid on
            // it.
            CheckBrowseMode();
            if (home)
                ds->First();
            else
                ds->Last();
        } else if (FEditorMode) {
            MoveEditorCaret(home ? 0 : len, shift.Contains(ssShift));
        } else if (int to = home ? FirstVisibleColumn() : LastVisibleColumn(); to >= 0) {
            MoveCol(to);
        }
        break;
    }
    case VK_INSERT:
        if (!plain) return TCustomControl::KeyDown(key, shift);
        // When rows can't be changed the key is still consumed, just without effect.
        if (CanModifyRows()) {
            CheckBrowseMode();
            ds->Insert();
        }
        break;
    case VK_DELETE:
        if (ctrl)
            DeleteKey();
        else
            EraseChar(false);
        break;
    case VK_ESCAPE: CancelKey(); break;
    case VK_F2: SetEditorMode(true); break;
    case VK_RETURN:
        // Plain Enter is left for KeyPress, which handles it as '\r'.
        if (!ctrl) return TCustomControl::KeyDown(key, shift);
        if (ShowsEditButton(FSelectedIndex)) EditButtonClick();
        break;
    default: return TCustomControl::KeyDown(key, shift);
    }
    // Cases that end with break arrive here and mark the key as consumed; those that return early
    // leave that to the inherited method.
    key = 0;
}

void TDBGrid::KeyPress(Char& key) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return TCustomControl::KeyPress(key);
    switch (key) {
    case U'\r':
        if (FEditorMode) {
            // A conversion error leaves before HideEditor, so the editor stays open with the
            // rejected text.
            UpdateData();
            if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
        } else {
            SetEditorMode(true);
        }
        break;
    case U'\b': EraseChar(true); break;
    case U'\t':
    case U'\n':
    case 0x1B: break;  // handled as keys (Tab, Ctrl+Enter, Esc)
    default:
        if (key < 0x20 || key == 0x7F) return TCustomControl::KeyPress(key);
        TypeChar(key);
        break;
    }
    key = 0;
}

void TDBGrid::DoEnter() {
    if (FOptions.Contains(dgAlwaysShowEditor)) ShowEditor();
    TCustomControl::DoEnter();
}

void TDBGrid::DoExit() {
    TDataSet* ds = DataSet();
    if (ds && ds->Active()) {
        // The untouched row is tested first, since storing is pointless for a row about to be
        // cancelled. An error from UpdateData skips both the closing of the editor and the
        // inherited exit.
        if (FOptions.Contains(dgCancelOnExit) && RowIsUntouchedInsert())
            ds->Cancel();
        else
            UpdateData();
    }
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    TCustomControl::DoExit();
}

// ---- user input --------------------------------------------------------------------------------------------

void TDBGrid::UserSelectCell(int row, int col) {
    Application->Dispatch([this, row, col] {
        TDataSet* ds = DataSet();
        if (!EnabledInParents() || !ds || !ds->Active() || row < 0 || row >= RowCount() || col < 0 ||
            col >= ColumnCount() || !FColumns->Items(col)->Visible())
            return;
        // A click takes the focus first; when an exit handler keeps it elsewhere the click is over.
        if (CanFocus() && !Focused()) {
            SetFocus();
            if (!Focused()) return;
        }
        // Decided after the focus change, whose handlers may move the selection, and before the
        // moves below, after which the clicked cell would be the selected one and its editor would
        // open at the first click.
        const bool sameCell = row == Row() && col == FSelectedIndex;
        if (row != Row()) GoToRow(row);
        if (col != FSelectedIndex) MoveCol(col);
        // A click on the cell that is already selected opens its editor.
        if (sameCell) SetEditorMode(true);
        // Handlers may have redirected the move, so the event gets the column that is selected
        // now, not necessarily the one clicked.
        if (OnCellClick) OnCellClick(SelectedColumn());
    });
}

void TDBGrid::UserSetEditorText(const String& text) {
    Application->Dispatch([this, text] {
        if (!EnabledInParents() || !CanEditColumn(FSelectedIndex)) return;
        // The same text again is no change, and the dataset must not go into edit for it.
        if (FEditorMode && text == FEditText) return;
        if (!BeginModify() || !CanEditColumn(FSelectedIndex)) return;
        if (!FEditorMode) OpenEditor(false);
        if (!FEditorMode) return;
        SetEditText(text, CharCount(text));
    });
}

void TDBGrid::UserPaste(const String& text) {
    if (!FEditorMode) return;
    // A cell holds one line: the clipboard's line breaks are dropped, not typed.
    String pasted;
    pasted.reserve(text.size());
    // Working byte by byte is correct for UTF-8, because the bytes of a multi-byte character are
    // 0x80 or higher and can't be mistaken for a line break. "a\r\nb" becomes "ab".
    for (char c : text)
        if (c != '\n' && c != '\r') pasted += c;
    int caret = 0;
    const String whole = EditorTextReplacingSelection(pasted, caret);
    UserSetEditorText(whole);
}

void TDBGrid::UserEditButtonClick() {
    Application->Dispatch([this] {
        // The column is checked again inside the dispatched call, so a click does nothing once the
        // selected column no longer shows a button.
        if (EnabledInParents() && ShowsEditButton(FSelectedIndex)) EditButtonClick();
    });
}
