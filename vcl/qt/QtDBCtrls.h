// The widgets of the data-aware controls that need one of their own: the navigator and the grid. (The
// data-aware edit and text are an edit and a label: TQtEdit and the label's widget serve them.)
//
// TQtDBNavigator: a row of tool buttons, one per visible button of the navigator, sharing its width;
// each shows the short part of its hint (ButtonHint: the Hints line or the default) as a tooltip while
// the navigator's ShowHint is on, none while it is off (as the class library shows no hint of a control
// whose ShowHint is off); it is enabled as the navigator says, takes no focus, and a click is
// UserClickButton.
//
// TQtDBGrid: a QTableView over a model that reads the grid's rows in view (CellText), titles and column
// widths. The headless grid is the only owner of the selection and of the in-place editor: the view's
// current cell is always the grid's Row/SelectedIndex, and the view never changes it by itself. A click
// on a cell is UserSelectCell (after the focus came to the grid); every key goes to UserKeyDown and each
// typed character to UserKeyPress, which do the moving and the editing. The in-place editor is a line
// edit laid over the selected cell while EditorMode is on; it shows EditorText with the caret at
// EditorCaret, passes its keys to the grid like the view does, reports a caret moved with the mouse
// (SetEditorCaret) and a paste (UserSetEditorText). Where ShowsEditButton says so, an ellipsis button
// sits at the right end of the selected cell; its click is UserEditButtonClick. The user resizing a
// column sets the column's Width.
//
// Ctrl+Tab and Ctrl+Shift+Tab on the view or its editor go to the headless grid too, which leaves them
// to the form: the keyboard's way out of a grid that keeps Tab. A QMdiArea takes these keys from every
// widget inside it (with an application-wide event filter, to switch sub-windows) before the widget
// sees them; so whenever Qt's focus comes to a grid, an application event filter of the grids' own is
// put in front of every other, and it hands these two keys to the grid whose view or editor they are
// for. Elsewhere in an MDI area Ctrl+Tab stays the area's.
#pragma once

#include "vcl/qt/QtPeers.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include <vector>

class TDBGrid;
class TQtDBGrid;

class TQtGridModel : public QAbstractTableModel {
public:
    explicit TQtGridModel(TQtDBGrid* view);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Re-reads the grid: a reset when the number of rows or columns changed, else every cell changed.
    void Refresh();

private:
    TDBGrid* Grid() const;
    TQtDBGrid* FView;
    int FRows = 0;
    int FColumns = 0;
};

class TQtGridEditor : public QLineEdit {
public:
    explicit TQtGridEditor(TQtDBGrid* grid);
    TQtDBGrid* Grid() const { return FGrid; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TQtDBGrid* FGrid;
};

class TQtDBGrid : public TQtWidget<QTableView> {
public:
    TQtDBGrid(TControl* control, QWidget* parent);

    TDBGrid* Grid() const;
    TQtGridModel* Model() const { return FModel; }
    TQtGridEditor* Editor() const { return FEditor; }
    QToolButton* EditButton() const { return FEditButton; }

    // Every key of the view and of its editor: UserKeyDown, then UserKeyPress for each character it
    // types; a paste that neither consumed puts the clipboard's text in at the caret.
    void RouteKey(QKeyEvent* event);
    // Qt's focus came to the view or to its editor, for the reason given (see FocusCameFromQt).
    void FocusCame(Qt::FocusReason reason);

protected:
    void SyncData() override;
    void SyncState() override;
    void SyncFont() override;
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void PlaceEditor();
    TQtGridModel* FModel;
    TQtGridEditor* FEditor;
    QToolButton* FEditButton;
};
