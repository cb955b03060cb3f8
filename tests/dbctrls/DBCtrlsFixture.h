// A shown form with a client dataset of three rows, its data source, a grid over it, a navigator, a
// speed button that posts, and another edit to take the focus; every event that the tests check the
// order of is written into one log.
//
// Rows (CODE, NAME, QTY, PRICE): A Alfa 1 10 / B Beta 2 20 / C Gama 3 30.
// Grid columns: CODE, NAME (read-only column), QTY, PRICE.
//
// Log entries: "kd <key>" and "kp <char>" (the grid's OnKeyDown / OnKeyPress), "colexit F=<text>" and
// "colenter F" (the grid's selected field and, for the exit, its text at that moment), "beforeinsert",
// "beforepost QTY=<text>", "afterpost", "cancel" (AfterCancel), "delete" (AfterDelete),
// "state <dsXxx>" (the data source's OnStateChange), "editbutton", "error" and "confirm <text>" (dialogs).
#pragma once

#include "vcl/controls/Buttons.h"
#include "vcl/controls/StdCtrls.h"
#include "vcl/db/DBClient.h"
#include "vcl/db/DBCtrls.h"
#include "vcl/db/DBGrids.h"
#include "vcl/controls/Forms.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/UserDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Scripted dialogs that also write into the event log, so that a test sees where a dialog came.
class TLoggedDialogs : public TScriptedDialogs {
public:
    explicit TLoggedDialogs(std::vector<String>& log) : FLog(log) {}
    void Error(const String& message) override;
    bool Confirm(const String& message) override;

private:
    std::vector<String>& FLog;
};

// Members are public: the scenario tables' lambdas set them up.
class TDbCtrlsTest : public ::testing::Test {
public:
    TDbCtrlsTest();
    ~TDbCtrlsTest() override;

    // The user, through the user driver (the entry points that the presentation calls); keys and text
    // go to the control that holds the focus. Key: Enter and Backspace as the keystrokes that type #13
    // and #8, every other key (Ctrl+Enter, Shift+Tab ...) as a key without a character.
    void Key(uint16_t key, TShiftState shift = {});
    void Type(const String& text) { User.Type(text); }
    // Steps: key names ("Tab", "S-Tab", "Down", "Up", "PgDn", "PgUp", "Left", "Right", "Home", "End",
    // "C-Home", "C-End", "Ins", "Del", "C-Del", "Esc", "Enter", "C-Enter", "F2", "Back"), "type:<text>",
    // "text:<text>" (the grid's editor text as a whole), "click:<row>,<col>" (a grid cell), "button"
    // (the grid's edit button), "leave" (the focus to the other edit), "nav:post" (the navigator's post
    // button), "sbt" (the speed button that posts).
    void Run(const std::vector<String>& steps);
    // Typing into the focused edit box, as its widget does (the driver's edit typer).
    void TypeEdit(TCustomEdit* edit, const String& text);

    // "<row>.<FIELD>" as the grid shows it (the edit buffer for the row being edited).
    String Cell(int row, const String& field) const;
    int ColumnOf(const String& field) const;

    std::vector<String> Log;
    std::unique_ptr<TLoggedDialogs> Dialogs;
    TUserDriver User;
    TForm* Form = nullptr;
    TClientDataSet* Cds = nullptr;
    TStringField* Code = nullptr;
    TStringField* Name = nullptr;
    TFloatField* Qty = nullptr;
    TFloatField* Price = nullptr;
    TDataSource* Dts = nullptr;
    TDBGrid* Grid = nullptr;
    TDBNavigator* Nav = nullptr;
    TSpeedButton* PostButton = nullptr;
    TEdit* Other = nullptr;

    // What the handlers do besides logging.
    Char DropChar = 0;  // OnKeyPress consumes this character
    bool AbortColExit = false;  // OnColExit aborts
    bool AbortBeforePost = false;
    bool FirstAfterPost = false;  // AfterPost makes the first row current, as a screen's handler may

private:
    template <class F>
    F* AddField(const char* name);
};

String KeyName(uint16_t key, TShiftState shift);
