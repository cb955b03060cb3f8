// The dialogs seam: every modal interaction with the user goes through the TDialogs installed in
// Application. The desktop installs real modal dialogs; tests install a scripted one that records what
// was shown and answers from a queue. With none installed, messages go to stderr, a confirmation is
// answered no, a question cancel and a pick list is cancelled: with nobody to ask, nothing is done and
// nothing is dropped.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <vector>

// A list of rows to pick one from: columns with their titles and widths (in characters), the rows as
// display texts, and the row that stands current when the list opens.
struct TPickList {
    String Title;
    std::vector<String> Columns;
    std::vector<int> ColumnWidths;
    std::vector<std::vector<String>> Rows;
    int Current = 0;
};

// The answer to a question that may also be called off: yes, no, or cancel (leave everything as it is
// and go back to where the question came from).
enum TQuestionAnswer { qaYes, qaNo, qaCancel };

class TDialogs {
public:
    virtual ~TDialogs() = default;
    virtual void Error(const String& message) = 0;  // a modal error message
    // A modal error message with the cause behind it as detail text (shown on request where the
    // dialog can); without its own form, the detail follows the message.
    virtual void ErrorWithDetail(const String& message, const String& detail) {
        Error(detail.empty() ? message : message + "\n\n" + detail);
    }
    virtual bool Confirm(const String& message) = 0;  // yes / no; true for yes
    // yes / no / cancel; a question closed without an answer (Esc, the window's close) is cancel
    virtual TQuestionAnswer Question(const String& message) = 0;
    virtual void Message(const String& message) = 0;  // a modal information message
    virtual int Pick(const TPickList& list) = 0;  // the picked row's index, or -1 when cancelled
};

// Shortcuts through Application's dialogs.
void ShowMessage(const String& message);
bool MessageConfirm(const String& message);
TQuestionAnswer MessageQuestion(const String& message);
