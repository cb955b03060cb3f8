// Answers the desktop's real modal dialogs in tests, as a user would: while a test expects one, a timer
// hands the modal widget that is up to the answer at the front of the queue. A dialog that nobody
// expected is recorded (with its text) and rejected, so that a test never hangs on it.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class TModalWatcher {
public:
    using TAnswer = std::function<void(QWidget* modal)>;

    TModalWatcher() {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }

    void Expect(TAnswer answer) { FQueue.push_back(std::move(answer)); }
    // A message box answered with a click on its button of that text; `text` receives the box's text.
    void ExpectBox(const char* button, QString& text) {
        Expect([button, &text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                ADD_FAILURE() << "esperava uma caixa de mensagem, veio " << modal->windowTitle().toStdString();
                modal->close();
                return;
            }
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QString::fromUtf8(button)) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            ADD_FAILURE() << "a caixa não tem o botão " << button;
            box->reject();
        });
    }
    int Pending() const { return static_cast<int>(FQueue.size()); }
    std::vector<String> Unexpected;

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || FAnswering) return;
        FAnswering = true;
        if (FQueue.empty()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            Unexpected.push_back((box ? box->text() : modal->windowTitle()).toStdString());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        } else {
            TAnswer answer = std::move(FQueue.front());
            FQueue.pop_front();
            answer(modal);
        }
        FAnswering = false;
    }

    QTimer FTimer;
    std::deque<TAnswer> FQueue;
    bool FAnswering = false;
};
