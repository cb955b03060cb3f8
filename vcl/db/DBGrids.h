// TDBGrid: the data-aware grid, its columns and the in-place editor.
//
// ROWS AND SELECTION. The grid shows the rows in view of its data source's dataset, one grid row per row
// in view, and the row being inserted at its place (RowCount() == DisplayRowCount()); the grid's current
// row IS the dataset's current row (Row() == RecNo() - 1), so moving one moves the other. The selected column is
// SelectedIndex(), an index into Columns() (never a hidden column). Rows and columns of the presentation API are
// 0-based. CellText reads any row in view without moving the current row.
//
// COLUMNS. Columns() is the persistent column list of a form definition (`Columns = < item ... end >`).
// While it was never filled (or was emptied), the grid shows one default column per visible field of the
// dataset, rebuilt each time the dataset opens. A column finds its field by FieldName in the dataset at
// each use, so it follows the dataset's fields as they come and go; its title defaults to the field's
// DisplayLabel.
//
// THE EDITOR. The in-place editor edits the selected cell's text: EditorMode() is whether it is open,
// EditorText() its text, EditorModified() whether the user changed that text since it was loaded.
// Typed text lives only in the editor until it is stored in the field (UpdateData): that happens when
// the column or the row is left, at Enter, and at the start of every Post of the dataset (the data
// link's UpdateData), so a value typed and not yet left is never lost by a post started elsewhere (a
// button, the navigator). A field value changed by code while the editor shows that field reloads the
// editor from the field (a service picked from a search list replaces what was typed).
//
// KEYS (after OnKeyDown / OnKeyPress, which run first and may consume the key):
//   printable character  the cell takes it when the grid, column and field are writable (dgEditing,
//                        ReadOnly of grid/column/field) and Field->IsValidChar accepts it: the dataset
//                        goes into edit (an empty dataset appends a row), the editor opens and the
//                        first character replaces the cell's text; later ones go in at the caret. The
//                        grid consumes every character it handles (Key = 0 afterwards).
//   Backspace, Delete    edit the editor's text (Ctrl+Delete: see below)
//   Tab / Shift+Tab      next / previous column (with dgTabs; without it the form moves the focus);
//                        past the last column the next row's first column, past the first the
//                        previous row's last column
//   Ctrl+Tab / Ctrl+Shift+Tab  not the grid's: left unconsumed, the form moves the focus to the next /
//                        previous control (the keyboard's way out of a grid that keeps Tab)
//   Left / Right         the caret inside an open editor (a selection collapses to its start / end);
//                        at the editor's ends, or with the editor closed, the previous / next column
//   Shift+Left/Right, Shift+Home/End  in an open editor: the selection from the anchor to the caret
//                        moved by one character / to the start or end (the text selected when the editor
//                        opened counts as selected from its start, the caret at its end)
//   Home / End           caret to the start / end of an open editor, else the first / last column
//   (typing, Backspace, Delete and a paste replace the selection when there is one)
//   Ctrl+Home / Ctrl+End first / last row
//   Up / Down            previous / next row; Down on the last row appends a row (dgEditing, not
//                        ReadOnly), and Down (or Tab past the row's end) that posts the row appended at
//                        the end appends the next one, also when the post's handlers moved the current
//                        row; Up, or Down that would leave it, on an inserted row that nobody
//                        modified cancels that row instead
//   PgUp / PgDn          VisibleRowCount() rows up / down
//   Insert               dataset Insert
//   Ctrl+Delete          deletes the current row after the confirmation "Excluir o registro?"
//                        (with dgConfirmDelete; through Application's dialogs)
//   Esc                  reverts the editor's text when it was modified, otherwise cancels the row
//                        (dataset Cancel); closes the editor unless dgAlwaysShowEditor
//   Enter                with the editor open: stores its text and closes it (unless
//                        dgAlwaysShowEditor); with it closed: opens it
//   F2                   opens the editor, caret at the end
//   Ctrl+Enter           the edit button (OnEditButtonClick) where the selected column shows one
//
// LEAVING A COLUMN (a key above, a click, SetSelectedIndex/SetSelectedField from code): the editor's
// text is stored in its field first (a conversion error raises and keeps the selection and the editor
// text); then OnColExit runs while the column being left is still SelectedIndex() (an exception there
// keeps the selection; a handler that itself selects another column ends the move there); then the new
// column is selected, the editor closes unless dgAlwaysShowEditor, and OnColEnter runs. OnColExit does
// not run again for moves made from inside OnColExit.
//
// LEAVING A ROW (Up/Down/PgUp/PgDn/Ctrl+Home/Ctrl+End, Tab past the row's end, a click on another row,
// Insert): the editor's text is stored, then the row being edited is posted (dataset Post: BeforePost
// runs after the store; an abort there keeps the row, its state and the selection) or, when it is an
// inserted row that nobody modified, cancelled; then the dataset moves. When both the row and the
// column change (a click on another row's cell, Tab past the row's end), the row moves first and the
// column after it, as the class library's grid does.
//
// Leaving the grid (focus to another control) stores the editor's text (a conversion error keeps the
// focus in the grid); with dgCancelOnExit an inserted row that nobody modified is cancelled instead. The
// editor closes unless dgAlwaysShowEditor; with dgAlwaysShowEditor, taking the focus opens it.
//
// FocusField(field) (TField::FocusControl through the data link): selects the field's column (as
// SetSelectedField), takes the focus through the form and opens the editor; false when no visible
// column shows the field.
//
// A CLICK on a cell (UserSelectCell) takes the focus first (when an exit handler elsewhere keeps it, the
// click ends there), then moves the row and the column as above; a click on the cell that is already
// selected opens its editor. OnCellClick runs last, with the selected column.
//
// THE PRESENTATION reads RowCount, Row, ColumnCount, Columns, CellText, TitleText, SelectedIndex,
// EditorMode/EditorText/EditorCaret, ShowsEditButton, ShowsPickList; it is told pcData when rows,
// values or columns changed and pcState when the selection or the editor changed. It passes the user's
// input through UserKeyDown / UserKeyPress (every key and typed character, so that the handlers and the
// key rules above run), UserSelectCell (a click on a cell), UserSetEditorText (the editor's whole text
// after an edit the presentation made itself: a pick from the drop-down list), UserPaste (the clipboard's
// text for a paste key that nobody consumed: with the editor open, the text without its line breaks goes
// in at the caret, and the editor's text is then set as by UserSetEditorText), SetEditorCaret
// (the caret moved by a click; no dispatch, no events) and UserEditButtonClick (the ellipsis button);
// the User... ones run through Application's dispatch and ignore a grid that is not enabled.
#pragma once

#include "vcl/db/DB.h"
#include "vcl/controls/Controls.h"

class TDBGrid;
class TColumn;

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
VCL_ENUM(TColumnButtonStyle, "cbsAuto", "cbsEllipsis", "cbsNone")

enum TDBGridOption {
    dgEditing,
    dgAlwaysShowEditor,
    dgTitles,
    dgIndicator,
    dgColumnResize,
    dgColLines,
    dgRowLines,
    dgTabs,
    dgRowSelect,
    dgAlwaysShowSelection,
    dgConfirmDelete,
    dgCancelOnExit,
    dgMultiSelect,
};
VCL_ENUM(TDBGridOption, "dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator", "dgColumnResize", "dgColLines",
         "dgRowLines", "dgTabs", "dgRowSelect", "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit",
         "dgMultiSelect")
using TDBGridOptions = TSet<TDBGridOption>;

// The title cell of a column.
class TColumnTitle : public TPersistent {
    VCL_CLASS(TColumnTitle)
public:
    explicit TColumnTitle(TColumn* column);
    ~TColumnTitle() override;
    TColumnTitle(const TColumnTitle&) = delete;
    TColumnTitle& operator=(const TColumnTitle&) = delete;

    TColumn* Column() const { return FColumn; }
    // The caption given (also an empty one), or else the field's DisplayLabel, or else the FieldName.
    String Caption() const;
    void SetCaption(const String& v);
    bool CaptionAssigned() const { return FCaptionAssigned; }
    void RestoreDefaultCaption();
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TFont* Font() const { return FFont.get(); }

    void Assign(const TPersistent& source) override;

private:
    void Changed();
    TColumn* FColumn;
    String FCaption;
    bool FCaptionAssigned = false;
    TAlignment FAlignment = taLeftJustify;
    TColor FColor = clBtnFace;
    std::unique_ptr<TFont> FFont;
};

class TColumn : public TCollectionItem {
    VCL_CLASS(TColumn)
public:
    explicit TColumn(TCollection* collection);
    ~TColumn() override;
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    TDBGrid* Grid() const;  // nullptr for a column outside a grid's collection

    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& v);
    // The field of that name in the grid's dataset; nullptr when the dataset is closed or has none.
    TField* Field() const;

    // Pixels; the default follows the field's DisplayWidth (64 without a field).
    int Width() const;
    void SetWidth(int v);
    bool WidthAssigned() const { return FWidth >= 0; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    // Accepted from form definitions; the grid has no object fields to expand.
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool v) { FExpanded = v; }
    TColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TColumnButtonStyle v);
    TStrings* PickList() const { return FPickList.get(); }
    int DropDownRows() const { return FDropDownRows; }
    void SetDropDownRows(int v) { FDropDownRows = v; }
    TColumnTitle* Title() const { return FTitle.get(); }
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TFont* Font() const { return FFont.get(); }
    // The alignment given, or else right-justified for numbers and left for everything else.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v);

    void Assign(const TPersistent& source) override;

private:
    friend class TColumnTitle;
    void ColumnChanged() { Changed(); }
    String FFieldName;
    int FWidth = -1;
    bool FReadOnly = false;
    bool FVisible = true;
    bool FExpanded = false;
    TColumnButtonStyle FButtonStyle = cbsAuto;
    std::unique_ptr<TStrings> FPickList;
    int FDropDownRows = 7;
    std::unique_ptr<TColumnTitle> FTitle;
    TColor FColor = clWindow;
    std::unique_ptr<TFont> FFont;
    TAlignment FAlignment = taLeftJustify;
    bool FAlignmentAssigned = false;
};

class TDBGridColumns : public TOwnedCollection<TColumn> {
public:
    explicit TDBGridColumns(TDBGrid* grid) : FGrid(grid) {}
    TDBGrid* Grid() const { return FGrid; }

private:
    TDBGrid* FGrid;
};

using TDBGridClickEvent = std::function<void(TColumn* Column)>;

class TDBGrid : public TCustomControl {
    VCL_CLASS(TDBGrid)
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;

    // ---- settings ----
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;  // the data source's dataset, or nullptr
    TDBGridColumns* Columns() const { return FColumns.get(); }
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    TFont* TitleFont() const { return FTitleFont.get(); }
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor v);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int v);
    // Whether the columns are the dataset's defaults (no persistent column list).
    bool DefaultColumns() const { return FDefaultColumns; }

    // ---- rows and cells, for the presentation ----
    int RowCount() const;  // rows in view; 0 while the dataset is closed
    int Row() const;  // the current row, 0-based; -1 when there is none
    int ColumnCount() const { return FColumns->Count(); }
    String CellText(int row, int col) const;  // the field's text at that row; "" without a field
    String TitleText(int col) const;
    int VisibleRowCount() const;  // rows that fit below the titles at DefaultRowHeight

    // ---- selection ----
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int index);  // leaves the column as described at the top
    TColumn* SelectedColumn() const;  // nullptr when there are no columns
    TField* SelectedField() const;  // the selected column's field, or nullptr
    void SetSelectedField(TField* field);

    // ---- the editor ----
    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool v);  // true opens it (caret at the end) where the cell can show one
    const String& EditorText() const { return FEditText; }
    bool EditorModified() const { return FEditModified; }
    int EditorCaret() const { return FEditCaret; }  // characters before the caret
    void SetEditorCaret(int pos);  // clamped to the text; no selection
    // The selection runs from the anchor to the caret (characters; empty when they are equal). The
    // presentation sets it after a mouse selection; no dispatch, no events.
    void SetEditorSelection(int anchor, int caret);
    int EditorAnchor() const { return FEditAnchor; }
    int EditorSelStart() const;  // the selection's first character
    int EditorSelLength() const;  // the whole text while EditorSelectsAll
    bool EditorSelectsAll() const { return FEditSelectAll; }  // the next character replaces the text
    void ShowEditor();
    void HideEditor();
    // Whether the user may type into the column now: dgEditing, not ReadOnly (grid, column, field), a
    // field and an open dataset.
    bool CanEditColumn(int col) const;
    // The ellipsis button of the column: shown for cbsEllipsis.
    bool ShowsEditButton(int col) const;
    // The drop-down list of the column: cbsAuto with a non-empty PickList.
    bool ShowsPickList(int col) const;

    // Stores the editor's text in the selected field when the user modified it (EConvertError and
    // others from the field propagate, the text stays in the editor).
    void UpdateData();
    // TField::FocusControl: see the top of this file.
    bool FocusField(TField* field);

    // ---- user input (through Application's dispatch) ----
    void UserSelectCell(int row, int col);
    void UserSetEditorText(const String& text);
    void UserPaste(const String& text);
    void UserEditButtonClick();

    void Loaded() override;

    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    TNotifyEvent OnEditButtonClick;
    TDBGridClickEvent OnCellClick;

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(Char& key) override;

public:
    void DoEnter() override;
    void DoExit() override;

private:
    class TGridDataLink;
    friend class TGridDataLink;
    friend class TColumn;

    // data link events
    void LinkActiveChanged();
    void LinkDataSetChanged();
    void LinkRecordChanged(TField* field);
    void LinkEditingChanged();
    void ColumnsChanged();
    void BuildDefaultColumns();

    // moves
    void MoveCol(int index);
    enum TLeaveResult { lrNone, lrPosted, lrCancelled };
    TLeaveResult CheckBrowseMode();
    void NextRow();
    void PriorRow();
    void MoveRowsBy(int distance);
    void GoToRow(int row);
    void Tab(bool forward);
    int NextVisibleColumn(int from, int step) const;  // -1 when none
    int FirstVisibleColumn() const;
    int LastVisibleColumn() const;
    void ClampSelection();
    bool AtLastRow() const;

    // editing
    bool CanEditShow() const;
    bool CanModifyRows() const;  // Insert / Append / Delete allowed
    bool BeginModify();  // puts the dataset into edit (or appends on an empty one)
    void OpenEditor(bool selectAll);
    void ReloadEditor();  // text from the field, not modified
    void TypeChar(Char ch);
    void EraseChar(bool before);
    void SetEditText(const String& text, int caret);
    void MoveEditorCaret(int pos, bool extend);  // extend: the anchor stays, the selection grows or shrinks
    String EditorTextReplacingSelection(const String& with, int& caret) const;  // caret: after `with`
    void CancelKey();
    void DeleteKey();
    void EditButtonClick();
    bool RowIsUntouchedInsert() const;

    std::unique_ptr<TGridDataLink> FDataLink;
    std::unique_ptr<TDBGridColumns> FColumns;
    std::unique_ptr<TFont> FTitleFont;
    TDBGridOptions FOptions;
    bool FReadOnly = false;
    TColor FFixedColor = clBtnFace;
    int FDefaultRowHeight = 17;
    bool FDefaultColumns = true;
    bool FBuildingColumns = false;

    int FSelectedIndex = 0;
    bool FInColExit = false;
    int FLastRecNo = -1;

    bool FEditorMode = false;
    String FEditText;
    bool FEditModified = false;
    int FEditCaret = 0;
    int FEditAnchor = 0;
    bool FEditSelectAll = false;
};
