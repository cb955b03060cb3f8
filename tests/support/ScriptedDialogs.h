// Scripted dialogs for tests: every dialog that the code under test shows is recorded, and answered from
// a queue of expectations that the test lays down beforehand.
//
//     TScriptedDialogs dialogs;                 // installed in Application while it lives
//     dialogs.ExpectConfirm(true, "Confirma exclusão?");
//     dialogs.ExpectError("Serviço não cadastrado");
//     dialogs.ExpectQuestion(qaCancel, "Gravar as alterações pendentes?");
//     user.Click(sbtExcluir);
//     dialogs.VerifyAllConsumed();              // also checked when `dialogs` goes
//
// Matching: each dialog shown takes the expectation at the front of the queue. An expectation of another
// kind, or an empty queue, makes the dialog unexpected: the test fails (ADD_FAILURE with the dialog's
// text), the dialog is answered no / cancel (a question qaCancel), and the expectation stays in the
// queue. An expectation of the same kind whose text does not match fails the test as well, is used up,
// and the dialog is answered in the same way. An expectation without a text matches any text of its
// kind; ...Containing matches a part of the text.
//
// Allow(kind) lets dialogs of that kind come without an expectation: one that meets no expectation of
// its kind at the front of the queue is recorded and answered no / cancel without failing (a test that
// counts the messages afterwards). OnShown, when set, sees every dialog as it is shown, with the answer
// it gets (a test that puts the pick list into the real dialog to measure it).
#pragma once

#include "vcl/controls/Dialogs.h"

#include <deque>
#include <functional>
#include <vector>

class TScriptedDialogs : public TDialogs {
public:
    enum TKind { dkError, dkConfirm, dkMessage, dkPick, dkQuestion };

    // One dialog as it was shown. For picks, List is the list shown and Answer the row picked (-1:
    // cancelled); for confirmations Answer is 1 for yes, 0 for no; for questions the TQuestionAnswer.
    struct TShown {
        TKind Kind;
        String Text;  // the message, or the pick list's title
        TPickList List;
        int Answer = 0;
        String Detail;  // errors with detail text: that text
    };

    TScriptedDialogs();  // installs itself in Application (creating it when needed)
    ~TScriptedDialogs() override;  // reports expectations left over and puts back the dialogs it replaced
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    void ExpectError(const String& text = {});
    void ExpectErrorContaining(const String& part);
    void ExpectMessage(const String& text = {});
    void ExpectConfirm(bool answer, const String& text = {});
    void ExpectQuestion(TQuestionAnswer answer, const String& text = {});
    // A pick list answered with the row at `index` (of the rows shown); `title` checks the list's title.
    void ExpectPick(int index, const String& title = {});
    void ExpectPickCancel(const String& title = {});

    const std::vector<TShown>& Shown() const { return FShown; }
    std::vector<String> Texts(TKind kind) const;  // the texts of the dialogs of that kind, in order
    std::vector<String> Errors() const { return Texts(dkError); }
    std::vector<String> Messages() const { return Texts(dkMessage); }
    const TShown* Last() const { return FShown.empty() ? nullptr : &FShown.back(); }
    int Pending() const { return static_cast<int>(FExpected.size()); }
    // Fails the test for every expectation not used yet, and drops them.
    void VerifyAllConsumed();
    void VerifyAllShown() { VerifyAllConsumed(); }
    void ClearShown() { FShown.clear(); }
    void Allow(TKind kind) { FAllowed |= 1u << kind; }
    std::function<void(const TShown&)> OnShown;

    void Error(const String& message) override;
    void ErrorWithDetail(const String& message, const String& detail) override;  // an error, Detail kept
    bool Confirm(const String& message) override;
    TQuestionAnswer Question(const String& message) override;
    void Message(const String& message) override;
    int Pick(const TPickList& list) override;

    static const char* KindName(TKind kind);

private:
    struct TExpected {
        TKind Kind;
        String Text;
        bool Partial = false;
        bool Answer = false;  // confirmations
        TQuestionAnswer Reply = qaCancel;  // questions
        int Index = -1;  // picks; -1 cancels
    };
    // The expectation for a dialog of that kind and text, or nullptr when it was unexpected.
    const TExpected* Take(TKind kind, const String& text, TExpected& taken);
    bool Allowed(TKind kind) const { return (FAllowed >> kind) & 1u; }
    void Record(TShown shown);
    std::deque<TExpected> FExpected;
    std::vector<TShown> FShown;
    unsigned FAllowed = 0;
    TDialogs* FPrevious = nullptr;
};
