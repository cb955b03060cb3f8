// The Qt dialogs of the dialogs seam; see QtDialogs.h.
#include "vcl/qt/QtDialogs.h"

#include "vcl/controls/Forms.h"
#include "vcl/classes/VclConsts.h"
#include "vcl/rtl/QtText.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// No window of the application may be active; the parent is then null and the box opens as a
// window of its own, still modal because it is run with exec().
QWidget* DialogParent() { return QApplication::activeWindow(); }

// The constant caption stands in both when there is no Application object and when its title is
// empty.
QString AppTitle() {
    if (Application && !Application->Title().empty()) return ToQString(Application->Title());
    return QString::fromUtf8(SMsgDlgInformation);
}

}  // namespace

void TQtDialogs::Error(const String& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(SMsgDlgError), ToQString(message), QMessageBox::Ok,
                    DialogParent());
    box.exec();
}

void TQtDialogs::ErrorWithDetail(const String& message, const String& detail) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(SMsgDlgError), ToQString(message), QMessageBox::Ok,
                    DialogParent());
    box.setDetailedText(ToQString(detail));
    box.exec();
}

bool TQtDialogs::Confirm(const String& message) {
    // NoButton keeps the standard buttons out, so that the two added below, with their captions
    // from the constants, are the only ones.
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(SMsgDlgConfirm), ToQString(message), QMessageBox::NoButton,
                    DialogParent());
    QPushButton* yes = box.addButton(QString::fromUtf8(SMsgDlgYes), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8(SMsgDlgNo), QMessageBox::NoRole);
    box.setDefaultButton(no);
    // Closing the box by its title bar counts as this button too, so both ways out without an
    // answer give false.
    box.setEscapeButton(no);
    box.exec();
    // For buttons added by hand the value of exec() does not tell which was pressed; the
    // comparison with clickedButton() does.
    return box.clickedButton() == yes;
}

TQuestionAnswer TQtDialogs::Question(const String& message) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(SMsgDlgConfirm), ToQString(message), QMessageBox::NoButton,
                    DialogParent());
    QPushButton* yes = box.addButton(QString::fromUtf8(SMsgDlgYes), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8(SMsgDlgNo), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QString::fromUtf8(SMsgDlgCancel), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    // Only the two answers count as such: anything else that ends the box leaves things as they are.
    if (box.clickedButton() == yes) return qaYes;
    if (box.clickedButton() == no) return qaNo;
    return qaCancel;
}

void TQtDialogs::Message(const String& message) {
    QMessageBox box(QMessageBox::Information, AppTitle(), ToQString(message), QMessageBox::Ok, DialogParent());
    box.exec();
}

// The result indexes list.Rows whatever the filter showed at the time. With no row in view Enter
// picks nothing, so an empty list can only end in -1.
int TQtDialogs::Pick(const TPickList& list) {
    TQtPickDialog dialog(list, DialogParent());
    if (dialog.exec() != QDialog::Accepted) return -1;
    return dialog.PickedRow();
}

// ---- TQtPickDialog ---------------------------------------------------------------------------------

namespace {

// Keeps the rows where any column contains the filter text, letters compared without case.
class TContainsFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The proxy keeps its earlier choice of rows until invalidateFilter() makes it ask
    // filterAcceptsRow again.
    void SetText(const QString& text) {
        FText = text;
        invalidateFilter();
    }

protected:
    // Each cell is tested by itself, so a text that runs over two columns does not match. With the
    // filter "sil" the row {"12", "Silva"} stays, by its second cell.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (FText.isEmpty()) return true;
        for (int c = 0; c < sourceModel()->columnCount(parent); ++c) {
            const QString cell = sourceModel()->index(row, c, parent).data().toString();
            if (cell.contains(FText, Qt::CaseInsensitive)) return true;
        }
        return false;
    }

private:
    QString FText;
};

}  // namespace

TQtPickDialog::TQtPickDialog(const TPickList& list, QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQString(list.Title));
    setModal(true);

    const int columns = static_cast<int>(list.Columns.size());
    FModel = new QStandardItemModel(static_cast<int>(list.Rows.size()), columns, this);
    for (int c = 0; c < columns; ++c) FModel->setHorizontalHeaderItem(c, new QStandardItem(ToQString(list.Columns[c])));
    for (int r = 0; r < static_cast<int>(list.Rows.size()); ++r) {
        const auto& row = list.Rows[r];
        for (int c = 0; c < columns; ++c) {
            // A row shorter than the column list is filled up with empty cells; values beyond the
            // last column are left out.
            auto* item = new QStandardItem(c < static_cast<int>(row.size()) ? ToQString(row[c]) : QString());
            item->setEditable(false);
            // Every cell carries its row's index in list.Rows, so PickCurrent can read it from
            // whichever column is current.
            item->setData(r, Qt::UserRole);
            FModel->setItem(r, c, item);
        }
    }
    auto* proxy = new TContainsFilter(this);
    proxy->setSourceModel(FModel);
    // FProxy is declared as the base class because TContainsFilter is local to this file; the
    // static_cast in FilterChanged relies on the object being this one.
    FProxy = proxy;

    FFilter = new QLineEdit(this);
    FFilter->setPlaceholderText(QString::fromUtf8(SPickFilterPlaceholder));
    FFilter->installEventFilter(this);
    FTable = new QTableView(this);
    FTable->setModel(FProxy);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::SingleSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->verticalHeader()->hide();
    // Rows one line of text high, as a grid's; the last column takes the room the window has left.
    FTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FTable->verticalHeader()->setDefaultSectionSize(FTable->fontMetrics().height() + 4);
    FTable->horizontalHeader()->setStretchLastSection(true);
    FTable->installEventFilter(this);
    // Widths come in characters; a character is the font's average width, plus the cell's margins.
    // Digits and capitals are wider than the average, so a column is never narrower than its title and
    // its widest value as the header and the view measure them with their fonts and margins.
    const int charWidth = FTable->fontMetrics().averageCharWidth();
    const QHeaderView* header = FTable->horizontalHeader();
    const QAbstractItemView* view = FTable;  // sizeHintForColumn is public there
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        // A column without a given width counts as 10 characters, and none counts as fewer than 4.
        // With an average character of 7 pixels, 10 characters ask for 10 * 7 + 12 = 82 pixels and
        // 2 characters for 4 * 7 + 12 = 40, before the title and the values are considered.
        const int chars = c < static_cast<int>(list.ColumnWidths.size()) ? list.ColumnWidths[c] : 10;
        const int w =
            std::max({std::max(chars, 4) * charWidth + 12, header->sectionSizeHint(c), view->sizeHintForColumn(c)});
        FTable->setColumnWidth(c, w);
        total += w;
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFilter);
    layout->addWidget(FTable);
    // The width is held between 300 and 900: columns of 200 pixels in total give 300, of 500 give
    // 540, of 1000 give 900.
    resize(std::min(std::max(total + 40, 300), 900), 360);

    connect(FFilter, &QLineEdit::textChanged, this, &TQtPickDialog::FilterChanged);
    connect(FTable, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        SelectProxyRow(index.row());
        PickCurrent();
    });

    // Current is an index into list.Rows, but it can serve as a proxy row here: no filter is set
    // yet and nothing is sorted, so both count alike. A value out of range selects the first row.
    SelectProxyRow(list.Current >= 0 && list.Current < FProxy->rowCount() ? list.Current : 0);
    FFilter->setFocus();
}

int TQtPickDialog::PickedRow() const { return FPicked; }

int TQtPickDialog::VisibleRowCount() const { return FProxy->rowCount(); }

void TQtPickDialog::FilterChanged(const QString& text) {
    // The current row stays current while it is in view; else the first row in view becomes current.
    const QModelIndex before = FProxy->mapToSource(FTable->currentIndex());
    static_cast<TContainsFilter*>(FProxy)->SetText(text);
    const QModelIndex kept = FProxy->mapFromSource(before);
    SelectProxyRow(kept.isValid() ? kept.row() : 0);
}

// Takes a row as the proxy counts them and accepts one out of range, which lands on the nearest
// end. The empty case has to leave first: std::clamp needs a lower bound no greater than the
// upper, and with no rows the upper would be -1.
void TQtPickDialog::SelectProxyRow(int row) {
    if (FProxy->rowCount() == 0) {
        FTable->setCurrentIndex(QModelIndex());
        return;
    }
    row = std::clamp(row, 0, FProxy->rowCount() - 1);
    const QModelIndex index = FProxy->index(row, 0);
    FTable->setCurrentIndex(index);
    FTable->selectRow(row);
    FTable->scrollTo(index);
}

// Works on the table's current index, so a caller that means another row must make it current
// first, as the double-click handler does.
void TQtPickDialog::PickCurrent() {
    const QModelIndex current = FTable->currentIndex();
    if (!current.isValid()) return;  // nothing in view to pick
    FPicked = FProxy->mapToSource(current).data(Qt::UserRole).toInt();
    accept();
}

// Installed on the filter line and the table, this sees their keys before they do; returning true
// keeps a key from them. Enter is consumed even when there is nothing to pick, and the dialog then
// stays open.
bool TQtPickDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: PickCurrent(); return true;
        case Qt::Key_Escape: reject(); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // In the filter line these keys move the table's current row while the typing focus
            // stays put; in the table they fall through to its own handling.
            if (watched == FFilter) {
                const int step = (key->key() == Qt::Key_Up) ? -1
                    : (key->key() == Qt::Key_Down)          ? 1
                    : (key->key() == Qt::Key_PageUp)        ? -10
                                                            : 10;
                // SelectProxyRow clamps the sum: among 30 rows, PageDown on row 25 asks for 35 and
                // gets 29, and PageUp on row 5 asks for -5 and gets 0.
                SelectProxyRow(FTable->currentIndex().row() + step);
                return true;
            }
            break;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
