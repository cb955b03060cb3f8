// Helpers of the controls tests: an event log, a peer that records what it was told, and a fixture
// with scripted dialogs and a shown form to put controls on.
#pragma once

#include "vcl/controls/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "vcl/controls/StdCtrls.h"
#include "tests/support/UserDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using TLog = std::vector<String>;

// Logs "<name>.enter" / "<name>.exit" for the control's focus events.
inline void LogFocus(TWinControl* control, TLog& log) {
    control->OnEnter = [control, &log](TObject*) { log.push_back(control->Name() + ".enter"); };
    control->OnExit = [control, &log](TObject*) { log.push_back(control->Name() + ".exit"); };
}

class TRecordingPeer : public IControlPeer {
public:
    void Changed(TPeerChange change) override { Changes.push_back(change); }
    void ControlDestroyed() override { Destroyed = true; }
    int Count(TPeerChange change) const {
        int n = 0;
        for (TPeerChange c : Changes) n += c == change;
        return n;
    }
    std::vector<TPeerChange> Changes;
    bool Destroyed = false;
};

// A form, shown, with scripted dialogs installed; controls made with Make<T>(name, parent) are owned by
// the form.
class TFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetName("frmTeste");
        Form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override { Form.reset(); }

    template <class T>
    T* Make(const String& name, TWinControl* parent = nullptr) {
        auto* c = new T(Form.get());
        c->SetName(name);
        c->SetParent(parent ? parent : Form.get());
        return c;
    }

    TScriptedDialogs Dialogs;
    TUserDriver User;
    std::unique_ptr<TForm> Form;
};
