// The dialogs seam on the desktop: real modal Qt dialogs for TDialogs.
//
// Error: a critical message box titled "Erro". Confirm: a question with the buttons "Sim" and "Não"
// ("Não" is the default, Esc answers it). Message: an information box titled with the application's
// title. Pick: TQtPickDialog, a list of rows with a filter line above it; typing in the filter narrows
// the rows to those where any column contains the text, letters compared without case; Enter or a
// double-click picks the current row, Esc cancels. Each dialog is modal over the active window.
//
// Question: a question with the buttons "Sim", "Não" and "Cancelar" ("Sim" is the default; Esc and the
// title bar's close answer "Cancelar").
#pragma once

#include "vcl/controls/Dialogs.h"

#include <QDialog>

class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

class TQtDialogs : public TDialogs {
public:
    void Error(const String& message) override;
    void ErrorWithDetail(const String& message, const String& detail) override;  // the detail behind "Mostrar detalhes"
    bool Confirm(const String& message) override;
    TQuestionAnswer Question(const String& message) override;
    void Message(const String& message) override;
    int Pick(const TPickList& list) override;
};

class TQtPickDialog : public QDialog {
    Q_OBJECT
public:
    explicit TQtPickDialog(const TPickList& list, QWidget* parent = nullptr);
    // The picked row's index in the list's rows, or -1 when nothing is picked.
    int PickedRow() const;
    QLineEdit* FilterEdit() const { return FFilter; }
    QTableView* Table() const { return FTable; }
    int VisibleRowCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FilterChanged(const QString& text);
    void SelectProxyRow(int row);
    void PickCurrent();

    QStandardItemModel* FModel;
    QSortFilterProxyModel* FProxy;
    QLineEdit* FFilter;
    QTableView* FTable;
    int FPicked = -1;
};
