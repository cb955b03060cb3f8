// The Qt dialogs of the dialogs seam, each shown modally and answered by a timer, as a user would.
#include "vcl/qt/QtDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `answer` on the modal dialog once it is up.
void WhenModal(std::function<void(QWidget*)> answer) {
    // The zero delay fires only once an event loop runs, which is the one inside the modal dialog.
    // So WhenModal must be called before the blocking call it answers. The callback is copied into
    // the timer because this function has returned by then.
    QTimer::singleShot(0, [answer] {
        QWidget* modal = QApplication::activeModalWidget();
        // With no modal widget up, the answer is dropped and not tried again.
        if (modal) answer(modal);
    });
}

// The rows are chosen to tell the filters apart: "coleta" is in rows 0 and 2, "0001" is in the
// codes of rows 0 and 2 but not in 00002, and "zzz" is in none. Current is 1, so a pick that
// ignores it and takes the first row shows up as 0.
TPickList Services() {
    TPickList list;
    list.Title = "Serviço";
    list.Columns = {"Código", "Serviço"};
    list.ColumnWidths = {15, 40};
    list.Rows = {{"00001", "Coleta de Sangue"}, {"00002", "Plaquetas"}, {"00010", "Coleta externa"}};
    list.Current = 1;
    return list;
}

}  // namespace

TEST(QtDialogsTest, AnErrorIsACriticalBoxTitledErro) {
    TQtDialogs dialogs;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is read while it is up, inside its own loop, and the values are compared after Error
    // has returned. Capturing the locals by reference works because this test is still blocked in
    // Error when the answer runs.
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // This assertion leaves only the lambda, not the test.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // Ends the box's modal loop; until then Error does not return.
        box->accept();
    });
    dialogs.Error("Serviço não cadastrado");
    EXPECT_EQ(title, "Erro");
    EXPECT_EQ(text, QString::fromUtf8("Serviço não cadastrado"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(QtDialogsTest, AConfirmationAnswersSimOrNao) {
    TQtDialogs dialogs;
    for (const char* button : {"Sim", "Não"}) {
        QStringList buttons;
        WhenModal([&, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // The labels are gathered in a pass of their own before the click that closes the box,
            // so both are recorded whichever button is pressed.
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(button)) b->click();
        });
        const bool yes = dialogs.Confirm("Confirma exclusão?");
        // The expected answer follows the label clicked: true for "Sim", false for "Não".
        EXPECT_EQ(yes, String(button) == "Sim");
        EXPECT_TRUE(buttons.contains("Sim"));
        EXPECT_TRUE(buttons.contains(QString::fromUtf8("Não")));
    }
    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(dialogs.Confirm("Confirma?")) << "Esc answers no";
}

TEST(QtDialogsTest, APickListOpensOnTheCurrentRowAndEnterPicksIt) {
    TQtDialogs dialogs;
    QString title;
    WhenModal([&](QWidget* w) {
        title = w->windowTitle();
        // Return goes to the filter edit, not to the table, with the filter still empty. The row
        // picked is therefore the one the list opened on.
        QTest::keyClick(w->findChild<QLineEdit*>(), Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.Pick(Services()), 1);
    EXPECT_EQ(title, QString::fromUtf8("Serviço"));
}

TEST(QtDialogsTest, TypingInTheFilterNarrowsTheRowsOverAllColumnsWithoutCase) {
    TQtDialogs dialogs;
    int shown = -1;
    WhenModal([&](QWidget* w) {
        // The static cast rests on Pick's dialog being the active modal widget.
        auto* dialog = static_cast<TQtPickDialog*>(w);
        QTest::keyClicks(dialog->FilterEdit(), "COLETA");
        shown = dialog->VisibleRowCount();
        // "COLETA" hides row 1, where the list opened, and leaves rows 0 and 2. Down then reaches
        // the second of these, so Pick must answer 2, its index in the unfiltered list, and not 1,
        // its place among the visible rows.
        QTest::keyClick(dialog->FilterEdit(), Qt::Key_Down);  // the second row left in view
        QTest::keyClick(dialog->FilterEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.Pick(Services()), 2) << "the index in the list's own rows";
    EXPECT_EQ(shown, 2);

    WhenModal([&](QWidget* w) {
        auto* dialog = static_cast<TQtPickDialog*>(w);
        // Matches inside the text, not just at its start: 00001 and 00010 both contain "0001".
        // Without a Down, Return takes the first row left, index 0.
        QTest::keyClicks(dialog->FilterEdit(), "0001");
        shown = dialog->VisibleRowCount();
        QTest::keyClick(dialog->FilterEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.Pick(Services()), 0) << "codes are searched too";
    EXPECT_EQ(shown, 2);
}

TEST(QtDialogsTest, EscOrAFilterThatLeavesNothingPicksNothing) {
    TQtDialogs dialogs;
    WhenModal([](QWidget* w) { QTest::keyClick(static_cast<TQtPickDialog*>(w)->FilterEdit(), Qt::Key_Escape); });
    EXPECT_EQ(dialogs.Pick(Services()), -1);

    WhenModal([](QWidget* w) {
        auto* dialog = static_cast<TQtPickDialog*>(w);
        QTest::keyClicks(dialog->FilterEdit(), "zzz");
        QTest::keyClick(dialog->FilterEdit(), Qt::Key_Return);  // nothing to pick: the list stays
        // The list has to be closed by hand here, or Pick would go on waiting.
        if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_EQ(dialogs.Pick(Services()), -1);
}

TEST(QtDialogsTest, ADoubleClickPicksTheRow) {
    TQtDialogs dialogs;
    WhenModal([](QWidget* w) {
        auto* dialog = static_cast<TQtPickDialog*>(w);
        QTableView* table = dialog->Table();
        // visualRect gives viewport coordinates, which is why the clicks go to the table's
        // viewport and not to the table.
        const QRect cell = table->visualRect(table->model()->index(2, 1));
        // A double click as the window system delivers it: a click, then the second press as a double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        // If the double click did not close the dialog, this ends it with -1, so the test fails
        // instead of hanging.
        if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_EQ(dialogs.Pick(Services()), 2);
}

TEST(QtDialogsTest, ColumnsAndWidthsComeFromTheList) {
    TPickList list = Services();
    // Built directly and never run, since only its model and column widths are read.
    TQtPickDialog dialog(list);
    QAbstractItemModel* model = dialog.Table()->model();
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Serviço"));
    // 40 / 15 is about 2.7, so asking for more than twice the width proves the proportion without
    // fixing the pixels of a character.
    EXPECT_GT(dialog.Table()->columnWidth(1), 2 * dialog.Table()->columnWidth(0)) << "40 characters against 15";
}
