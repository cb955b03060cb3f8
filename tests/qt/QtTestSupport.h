// What the Qt tests share: a fixture with a desktop peer, the scripted dialogs in place of the desktop's
// real ones, and a form whose widgets are shown in an active top-level window.
#pragma once

#include "vcl/qt/QtForms.h"

#include "vcl/controls/Forms.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

class QtFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Desktop = std::make_unique<TQtDesktop>(nullptr);
        Application->SetDialogs(&Dialogs);  // in place of the desktop's real ones, unless a test wants those
        Form = new TForm(Application);
        Form->SetBounds(10, 10, 400, 300);
        Form->SetCaption("Teste");
    }
    void TearDown() override {
        delete Form;
        QApplication::processEvents();  // the widgets of freed controls go with the posted deletions
        Application->SetDialogs(nullptr);
        Desktop.reset();
    }

    // Shows the form; its window is exposed and active, and Qt's focus follows the form's.
    QWidget* ShowForm() {
        Form->Show();
        QWidget* window = WidgetOf(Form);
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QtSyncForms();
        return window;
    }

    template <class T>
    T* Add(int left, int top, int width, int height, TWinControl* parent = nullptr) {
        auto* c = new T(Form);
        c->SetParent(parent ? parent : Form);
        c->SetBounds(left, top, width, height);
        return c;
    }

    std::unique_ptr<TQtDesktop> Desktop;
    TScriptedDialogs Dialogs;
    TForm* Form = nullptr;
    std::vector<String> Log;
};
