// The desktop's three-way question: a modal box with "Sim", "Não" and "Cancelar", answered by a timer
// as a user would, with a click on a button, with Enter or Esc, or by closing the box.
#include "vcl/qt/QtDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `answer` on the message box once it is up; `seen` tells whether one came.
void WhenBox(bool& seen, std::function<void(QMessageBox*)> answer) {
    seen = false;
    QTimer::singleShot(0, [&seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = true;
        answer(box);
    });
}

QAbstractButton* ButtonOf(QMessageBox* box, const char* text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

}  // namespace

TEST(QtQuestionTest, TheBoxOffersSimNaoAndCancelarAndAClickAnswers) {
    TQtDialogs dialogs;
    const struct {
        const char* Button;
        TQuestionAnswer Answer;
    } cases[] = {{"Sim", qaYes}, {"Não", qaNo}, {"Cancelar", qaCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        bool seen = false;
        QStringList buttons;
        QString text;
        WhenBox(seen, [&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            text = box->text();
            QAbstractButton* button = ButtonOf(box, c.Button);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        EXPECT_EQ(dialogs.Question("Gravar as alterações pendentes?"), c.Answer);
        EXPECT_TRUE(seen);
        EXPECT_EQ(text, QString::fromUtf8("Gravar as alterações pendentes?"));
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancelar", "Não", "Sim"}));
    }
}

TEST(QtQuestionTest, EnterAnswersSimAndEscOrClosingTheBoxCancels) {
    TQtDialogs dialogs;
    const struct {
        const char* Name;
        std::function<void(QMessageBox*)> Act;
        TQuestionAnswer Answer;
    } cases[] = {
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, qaYes},
        {"Esc", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, qaCancel},
        {"fechar", [](QMessageBox* box) { box->close(); }, qaCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bool seen = false;
        WhenBox(seen, c.Act);
        EXPECT_EQ(dialogs.Question("Gravar as alterações pendentes?"), c.Answer);
        EXPECT_TRUE(seen);
    }
}
