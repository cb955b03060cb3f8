// The navigator's and the grid's widgets; see QtDBCtrls.h.
#include "vcl/qt/QtDBCtrls.h"

#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "vcl/controls/Forms.h"
#include "vcl/rtl/QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

// Shift+Tab usually arrives from Qt as Key_Backtab rather than as Key_Tab with Shift, so both
// codes have to count.
bool IsTab(const QKeyEvent* e) { return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab; }

// Ctrl+Tab / Ctrl+Shift+Tab for a grid's view or editor go to the grid before any other application
// event filter (an MDI area's) can take them; see QtDBCtrls.h.
class TGridCtrlTabFilter : public QObject {
public:
    // Returning true ends the event's delivery, so the later filters and the widget itself do not
    // see the key. The release is swallowed together with its press, but the press alone is
    // routed, so one stroke acts once. Keys for objects that are neither a grid nor its editor
    // pass through.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (!IsTab(key) || !(key->modifiers() & Qt::ControlModifier)) return false;
        TQtDBGrid* grid = dynamic_cast<TQtDBGrid*>(watched);
        if (auto* editor = dynamic_cast<TQtGridEditor*>(watched)) grid = editor->Grid();
        if (!grid) return false;
        if (e->type() == QEvent::KeyPress) grid->RouteKey(key);
        key->accept();
        return true;
    }
};

// In front of every application event filter installed before (installing again moves it there).
void PutCtrlTabFilterFirst() {
    // One filter object is made at the first call and kept for the life of the process, so further
    // calls move that same object to the front instead of stacking up filters that would each
    // route the key.
    static auto* filter = new TGridCtrlTabFilter;
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(filter);
}

// ---- the navigator ------------------------------------------------------------------------------------

// The button's picture, drawn: bars and triangles for the moves, plus and minus, a caret for edit, a
// check mark, a cross and a circular arrow.
QIcon NavigatorIcon(TNavigateBtn button, const QColor& ink) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(ink);
    // x is the left edge of a triangle 5 wide and 10 high. For nbLast, triangle(false, 5) covers x
    // 5 to 10, which leaves a gap before the bar at 12.
    auto triangle = [&](bool left, qreal x) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 5, 3);
            path.lineTo(x, 8);
            path.lineTo(x + 5, 13);
        } else {
            path.moveTo(x, 3);
            path.lineTo(x + 5, 8);
            path.lineTo(x, 13);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (button) {
    case nbFirst:
        p.drawLine(QPointF(4, 3), QPointF(4, 13));
        triangle(true, 6);
        break;
    case nbPrior: triangle(true, 5); break;
    case nbNext: triangle(false, 6); break;
    case nbLast:
        triangle(false, 5);
        p.drawLine(QPointF(12, 3), QPointF(12, 13));
        break;
    case nbInsert:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case nbDelete: p.drawLine(QPointF(3, 8), QPointF(13, 8)); break;
    case nbEdit: {
        QPainterPath path;
        path.moveTo(3, 11);
        path.lineTo(8, 4);
        path.lineTo(13, 11);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case nbPost:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
        break;
    case nbCancel:
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case nbRefresh:
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 60 degrees and sweeps 300, so the gap lies at the upper right, and the
        // arrowhead drawn next sits at the arc's starting end.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 300 * 16);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(10, 1), QPointF(14, 4), QPointF(10, 6)}));
        break;
    }
    return QIcon(pm);
}

// A row of tool buttons that holds no state of its own: clicks go to the control, and visibility,
// enabling and hints are read back from it at each sync.
class TQtDBNavigator : public TQtWidget<QWidget> {
public:
    TQtDBNavigator(TControl* control, QWidget* parent) : TQtWidget<QWidget>(control, parent) {
        setFocusPolicy(Qt::NoFocus);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Buttons are made in the order of the enumeration, so FButtons[i] belongs to TNavigateBtn
        // value i. The sync methods index by that rule. None of them takes the focus, so a click
        // leaves it with the control being edited.
        for (int i = 0; i < NavigateButtonCount; ++i) {
            auto* b = new QToolButton(this);
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            b->setIcon(NavigatorIcon(static_cast<TNavigateBtn>(i), palette().color(QPalette::ButtonText)));
            b->setObjectName(QString::fromLatin1(TEnumNames<TNavigateBtn>::Names()[i]));
            layout->addWidget(b);
            connect(b, &QToolButton::clicked, this, [this, i] {
                // The control is looked up at the time of the click, not captured when the button
                // is made, because it may be gone by then.
                auto* nav = ControlAs<TDBNavigator>();
                if (!nav || Syncing()) return;
                Forward([nav, i] { nav->UserClickButton(static_cast<TNavigateBtn>(i)); });
            });
            FButtons.push_back(b);
        }
    }

protected:
    void SyncState() override {
        auto* nav = ControlAs<TDBNavigator>();
        if (!nav) return;
        for (int i = 0; i < NavigateButtonCount; ++i) {
            const auto b = static_cast<TNavigateBtn>(i);
            FButtons[i]->setVisible(nav->ButtonVisible(b));
            FButtons[i]->setEnabled(nav->ButtonEnabled(b));
            FButtons[i]->setAutoRaise(nav->Flat());
        }
    }
    void SyncHint() override {
        auto* nav = ControlAs<TDBNavigator>();
        if (!nav) return;
        for (int i = 0; i < NavigateButtonCount; ++i) {
            const QString tip =
                nav->ShowHint() ? ToQString(GetShortHint(nav->ButtonHint(static_cast<TNavigateBtn>(i)))) : QString();
            if (FButtons[i]->toolTip() != tip) FButtons[i]->setToolTip(tip);
        }
    }
    // The navigator decides for each button whether it is enabled, so the buttons are set again
    // after the base class has handled the widget as a whole.
    void SyncEnabled() override {
        TQtPeer::SyncEnabled();
        SyncState();
    }

private:
    // Plain pointers: the buttons are children of this widget, which deletes them.
    std::vector<QToolButton*> FButtons;
};

// These two constants register their factories as a side effect of being constructed during static
// initialisation; nothing refers to them by name.
const TWidgetFactoryRegistrar NavigatorFactory(TDBNavigator::StaticClass(),
                                               [](TControl* c, QWidget* p) { return new TQtDBNavigator(c, p); });
const TWidgetFactoryRegistrar GridFactory(TDBGrid::StaticClass(),
                                          [](TControl* c, QWidget* p) { return new TQtDBGrid(c, p); });

}  // namespace

// ---- the grid's model -------------------------------------------------------------------------------------

TQtGridModel::TQtGridModel(TQtDBGrid* view) : QAbstractTableModel(view), FView(view) {}

TDBGrid* TQtGridModel::Grid() const { return FView->Grid(); }

// Answers with the count stored by the last Refresh, not the grid's present one, because a Qt view
// must not see a count change that no model reset announced. Cells have no children, hence 0 under
// a valid parent.
int TQtGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TQtGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

QVariant TQtGridModel::data(const QModelIndex& index, int role) const {
    TDBGrid* grid = Grid();
    // The indexes come from the stored counts, while the grid may already have fewer rows or
    // columns, so they are tested against the grid's present counts before it is asked.
    if (!grid || !index.isValid() || index.row() >= grid->RowCount() || index.column() >= grid->ColumnCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return ToQString(grid->CellText(index.row(), index.column()));
    case Qt::TextAlignmentRole: {
        const TAlignment a = grid->Columns()->Items(index.column())->Alignment();
        const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        const TColor c = grid->Columns()->Items(index.column())->Color();
        // With no brush returned, the view paints its own background.
        return c == clWindow ? QVariant() : QVariant(QtColor(c));
    }
    default: return QVariant();
    }
}

QVariant TQtGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    TDBGrid* grid = Grid();
    if (!grid) return QVariant();
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal && section < grid->ColumnCount()) {
        const TAlignment a = grid->Columns()->Items(section)->Title()->Alignment();
        const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal)
        return section < grid->ColumnCount() ? ToQString(grid->TitleText(section)) : QVariant();
    // The indicator: the current row, and whether it is being edited or inserted.
    if (section != grid->Row()) return QString();
    TDataSet* ds = grid->DataSet();
    if (ds && ds->State() == dsInsert) return QStringLiteral("*");
    if (ds && ds->State() == dsEdit) return QStringLiteral("I");
    return QString(QChar(0x25B6));
}

// Brings the stored counts and the view up to date with the grid. Changed counts need a full
// reset, which makes the view drop its current cell and selection; SyncData therefore calls
// SyncState afterwards. With equal counts the cells and headers are merely reported as changed,
// which keeps the selection and scroll position. The tests for more than 0 avoid a last index of
// -1 in an empty grid.
void TQtGridModel::Refresh() {
    TDBGrid* grid = Grid();
    const int rows = grid ? grid->RowCount() : 0;
    const int columns = grid ? grid->ColumnCount() : 0;
    if (rows != FRows || columns != FColumns) {
        beginResetModel();
        FRows = rows;
        FColumns = columns;
        endResetModel();
        return;
    }
    if (rows > 0 && columns > 0) emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
    if (columns > 0) emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
    if (rows > 0) emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

// ---- the in-place editor ------------------------------------------------------------------------------

TQtGridEditor::TQtGridEditor(TQtDBGrid* grid) : QLineEdit(grid->viewport()), FGrid(grid) {
    // As a child of the viewport the editor shares the coordinates that visualRect returns, and it
    // is clipped to the cell area. It stays hidden until PlaceEditor shows it.
    setFrame(false);
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

// QWidget::event would use Tab to move the focus before any key handler saw it, so Tab goes
// straight to keyPressEvent.
bool TQtGridEditor::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress && IsTab(static_cast<QKeyEvent*>(e))) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QLineEdit::event(e);
}

// QLineEdit's own handler is left out on purpose: the grid holds the text and the caret, and
// PlaceEditor copies them here. Accepting the event stops it from travelling up to the view, which
// would route the same key again.
void TQtGridEditor::keyPressEvent(QKeyEvent* e) {
    FGrid->RouteKey(e);
    e->accept();
}

void TQtGridEditor::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    FGrid->FocusCame(e->reason());
}

void TQtGridEditor::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    TDBGrid* grid = FGrid->Grid();
    if (!grid || !grid->EditorMode()) return;
    // What the mouse selected: the anchor is the end of the selection that the caret is not at.
    const int caret = cursorPosition();
    // Dragging from position 4 back to 1 leaves the caret at 1, which is selectionStart, so the
    // anchor is 4. Dragging from 1 to 4 leaves the caret at 4 and gives anchor 1.
    int anchor = caret;
    if (hasSelectedText()) anchor = caret == selectionStart() ? selectionEnd() : selectionStart();
    if (caret != grid->EditorCaret() || anchor != grid->EditorAnchor() || grid->EditorSelectsAll())
        grid->SetEditorSelection(anchor, caret);
}

// ---- the grid's view ----------------------------------------------------------------------------------

TQtDBGrid::TQtDBGrid(TControl* control, QWidget* parent) : TQtWidget<QTableView>(control, parent) {
    setFocusPolicy(Qt::StrongFocus);
    FModel = new TQtGridModel(this);
    setModel(FModel);
    // Qt's delegate editors stay closed; FEditor is the one editor, placed over the current cell.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    FEditor = new TQtGridEditor(this);
    FEditButton = new QToolButton(viewport());
    FEditButton->setText(QStringLiteral("..."));
    FEditButton->setFocusPolicy(Qt::NoFocus);
    FEditButton->hide();
    connect(FEditButton, &QToolButton::clicked, this, [this] {
        TDBGrid* grid = Grid();
        if (!grid || Syncing()) return;
        Forward([grid] { grid->UserEditButtonClick(); });
    });
    // The signal also comes from code, as when SyncData sets a width, and hiding a section reports
    // a size of 0. The Syncing test is there to keep such reports from being written to the column
    // as if the user had dragged it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        TDBGrid* grid = Grid();
        if (!grid || Syncing() || section >= grid->ColumnCount()) return;
        TColumn* column = grid->Columns()->Items(section);
        if (column->Width() == size) return;
        Forward([column, size] { Application->Dispatch([column, size] { column->SetWidth(size); }); });
    });
}

TDBGrid* TQtDBGrid::Grid() const { return ControlAs<TDBGrid>(); }

void TQtDBGrid::SyncFont() {
    TQtPeer::SyncFont();
    if (TDBGrid* grid = Grid()) horizontalHeader()->setFont(QtFont(*grid->TitleFont()));
    // font() is the view's font as the base class has just set it, so this has to follow the
    // inherited call.
    FEditor->setFont(font());
}

void TQtDBGrid::SyncData() {
    TDBGrid* grid = Grid();
    if (!grid) return;
    // The model comes first: the widths and hidden flags below apply to header sections, which
    // exist once the model has reported its columns.
    FModel->Refresh();
    const TDBGridOptions o = grid->Options();
    horizontalHeader()->setVisible(o.Contains(dgTitles));
    verticalHeader()->setVisible(o.Contains(dgIndicator));
    if (o.Contains(dgIndicator)) verticalHeader()->setFixedWidth(14);
    // QTableView has a single switch for both directions, so either option brings lines both ways.
    setShowGrid(o.Contains(dgColLines) || o.Contains(dgRowLines));
    horizontalHeader()->setSectionResizeMode(o.Contains(dgColumnResize) ? QHeaderView::Interactive
                                                                        : QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(grid->DefaultRowHeight());
    // The minimum must not exceed the row height, or low rows would be stretched: a height of 17
    // gives a minimum of 10, a height of 8 gives 8.
    verticalHeader()->setMinimumSectionSize(std::min(grid->DefaultRowHeight(), 10));
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        TColumn* column = grid->Columns()->Items(c);
        setColumnHidden(c, !column->Visible());
        if (columnWidth(c) != column->Width()) setColumnWidth(c, column->Width());
    }
    SyncState();
}

// Mirrors the grid's current cell into Qt's current index and selection. The grid is the master
// here: Qt's selection is overwritten and not read back.
void TQtDBGrid::SyncState() {
    TDBGrid* grid = Grid();
    if (!grid) return;
    const int row = grid->Row();
    const int col = grid->SelectedIndex();
    const QModelIndex current = (row >= 0 && col >= 0) ? FModel->index(row, col) : QModelIndex();
    if (current.isValid()) {
        if (currentIndex() != current) setCurrentIndex(current);
        // The selection is set even when the current index did not change, since dgRowSelect may
        // have been switched meanwhile.
        if (grid->Options().Contains(dgRowSelect))
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        scrollTo(current);
    } else {
        selectionModel()->clear();
    }
    // The indicator depends on the current row and the dataset's state, neither of which the model
    // announces by itself, so the whole vertical header is repainted.
    if (FModel->rowCount() > 0) emit FModel->headerDataChanged(Qt::Vertical, 0, FModel->rowCount() - 1);
    // Comes after scrollTo, because the editor's place is taken from where the cell now lies in
    // the viewport.
    PlaceEditor();
}

void TQtDBGrid::PlaceEditor() {
    TDBGrid* grid = Grid();
    const int row = grid ? grid->Row() : -1;
    const int col = grid ? grid->SelectedIndex() : -1;
    const QModelIndex current = (row >= 0 && col >= 0) ? FModel->index(row, col) : QModelIndex();
    const QRect cell = current.isValid() ? visualRect(current) : QRect();
    const bool button = grid && current.isValid() && grid->ShowsEditButton(col);
    const int buttonWidth = button ? std::min(cell.height(), 18) : 0;
    if (button) {
        // QRect::right() is left + width - 1, hence the + 1. A cell at left 100, 80 wide and 20
        // high has right 179 and a button 18 wide, placed at 162 to 179; the editor then gets 62
        // pixels, 100 to 161.
        FEditButton->setGeometry(cell.right() - buttonWidth + 1, cell.top(), buttonWidth, cell.height());
        FEditButton->show();
        FEditButton->raise();
    } else {
        FEditButton->hide();
    }

    const bool editing = grid && current.isValid() && grid->EditorMode();
    if (!editing) {
        // Read before hide(), which takes the focus away from the editor. The proxy also has to be
        // cleared first, or setFocus would be passed on to the editor again.
        const bool hadFocus = FEditor->hasFocus();
        setFocusProxy(nullptr);
        FEditor->hide();
        if (hadFocus) setFocus(Qt::OtherFocusReason);
        return;
    }
    FEditor->setGeometry(cell.left(), cell.top(), cell.width() - buttonWidth, cell.height());
    FEditor->setAlignment(FModel->data(current, Qt::TextAlignmentRole).value<Qt::Alignment>());
    const QString text = ToQString(grid->EditorText());
    // Setting an equal text would still move the caret and discard the line edit's undo history.
    if (FEditor->text() != text) FEditor->setText(text);
    // The length passed to setSelection is signed, which puts the caret at the proper end: anchor
    // 4 and caret 1 give a start of 4 and a length of -3.
    if (grid->EditorSelectsAll())
        FEditor->selectAll();
    else if (grid->EditorAnchor() != grid->EditorCaret())
        FEditor->setSelection(grid->EditorAnchor(), grid->EditorCaret() - grid->EditorAnchor());
    else
        FEditor->setCursorPosition(grid->EditorCaret());
    // Taken before the proxy is set, since hasFocus follows the proxy. The editor takes the focus
    // if the grid had it, so a sync of a grid in the background does not pull the focus away from
    // another control.
    const bool viewHadFocus = QTableView::hasFocus() || FEditor->hasFocus();
    FEditor->show();
    setFocusProxy(FEditor);
    if (viewHadFocus && !FEditor->hasFocus()) FEditor->setFocus(Qt::OtherFocusReason);
}

// Delivers one key in two stages, as key down and then as characters, and stops as soon as a
// handler has destroyed the control or moved the focus elsewhere.
void TQtDBGrid::RouteKey(QKeyEvent* event) {
    TDBGrid* grid = Grid();
    if (!grid) return;
    TCustomForm* form = grid->ParentForm();
    // Control() is tested first: once the control is gone, neither the form nor the grid pointer
    // may be touched. A form without an active control does not count as a move away.
    auto gone = [&] { return !Control() || (form && form->ActiveControl() && form->ActiveControl() != grid); };

    uint16_t key = 0;
    TShiftState shift;
    // Starts as 1 so that a key without a virtual key code counts as unhandled. A result of 0 from
    // UserKeyDown does not hold back the characters below; it rules out the paste.
    uint16_t keyLeft = 1;
    if (VirtualKeyOf(*event, key, shift)) Forward([&] { keyLeft = grid->UserKeyDown(key, shift); });
    if (gone() || IsTab(event)) return;
    bool allLeft = true;
    for (char32_t ch : KeyChars(*event)) {
        Char left = 0;
        Forward([&] { left = grid->UserKeyPress(ch); });
        if (gone()) return;
        // One character answered with 0 is enough to rule out the paste; a key that yields no
        // characters leaves this true.
        allLeft = allLeft && left != 0;
    }
    // A paste nobody handled: the clipboard's text goes in at the caret of the open editor.
    if (keyLeft && allLeft && event->matches(QKeySequence::Paste))
        Forward([grid, t = QApplication::clipboard()->text().toStdString()] { grid->UserPaste(t); });
}

// Called by the view and by the editor, whichever got the focus. The filter is moved to the front
// each time, ahead of filters installed since. A focus that merely passes between view and editor
// finds the grid already focused and is not reported again.
void TQtDBGrid::FocusCame(Qt::FocusReason reason) {
    PutCtrlTabFilterFirst();
    TDBGrid* grid = Grid();
    if (!grid || grid->Focused()) return;
    FocusCameFromQt(reason);
}

bool TQtDBGrid::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress && IsTab(static_cast<QKeyEvent*>(e))) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QTableView::event(e);
}

// QTableView's own key handling is bypassed, so Qt does not move the current cell by itself; the
// grid moves and SyncState shows the result.
void TQtDBGrid::keyPressEvent(QKeyEvent* e) {
    RouteKey(e);
    e->accept();
}

void TQtDBGrid::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    FocusCame(e->reason());
}

void TQtDBGrid::mousePressEvent(QMouseEvent* e) {
    TDBGrid* grid = Grid();
    if (!grid) return;
    const QModelIndex index = indexAt(e->pos());
    // The focus comes to the grid first (the exit events of the control that had it); a refused move
    // ends the click there.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    // Moving the focus may have run handlers that destroyed the control, so Control() is tested
    // before grid is used again.
    if (!Control() || !grid->Focused()) return;
    // The base class is not called, so the grid decides whether the cell changes. A click beside
    // the cells does no more than bring the focus.
    if (index.isValid()) Forward([grid, r = index.row(), c = index.column()] { grid->UserSelectCell(r, c); });
    e->accept();
}

// Qt sends the second press of a quick pair as a double click instead of a press; without this,
// that click would not reach the grid.
void TQtDBGrid::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void TQtDBGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    PlaceEditor();
}

// The base class moves the contents first; the editor and its button are then placed by the cell's
// new rectangle.
void TQtDBGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    PlaceEditor();
}
