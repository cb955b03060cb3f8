/*
 * Plays the part of the application's dialogs in a test. The Expect methods append to FExpected;
 * each dialog call then asks Take for the entry at the front, settles its answer and passes both
 * to Record, so the order of the Expect calls must be the order in which the dialogs come.
 * Mismatches are reported with ADD_FAILURE, which does not stop the test, so the code under test
 * still gets an answer and runs on.
 */
#include "tests/support/ScriptedDialogs.h"

#include "vcl/controls/Forms.h"

#include <gtest/gtest.h>

TScriptedDialogs::TScriptedDialogs() {
    // Has to come first: the next line already goes through Application.
    InitApplication();
    FPrevious = Application->SetDialogs(this);
}

TScriptedDialogs::~TScriptedDialogs() {
    VerifyAllConsumed();
    // Put back what was there, unless someone else has been installed since.
    if (Application && &Application->Dialogs() == this) Application->SetDialogs(FPrevious);
}

const char* TScriptedDialogs::KindName(TKind kind) {
    switch (kind) {
    case dkError: return "erro";
    case dkConfirm: return "confirmação";
    case dkMessage: return "mensagem";
    case dkPick: return "lista";
    case dkQuestion: return "pergunta";
    }
    return "?";
}

void TScriptedDialogs::ExpectError(const String& text) { FExpected.push_back({dkError, text}); }

// The third field is Partial. An empty part accepts any error, because Take skips the text check
// when the expected text is empty.
void TScriptedDialogs::ExpectErrorContaining(const String& part) { FExpected.push_back({dkError, part, true}); }

void TScriptedDialogs::ExpectMessage(const String& text) { FExpected.push_back({dkMessage, text}); }

void TScriptedDialogs::ExpectConfirm(bool answer, const String& text) {
    TExpected e{dkConfirm, text};
    e.Answer = answer;
    FExpected.push_back(e);
}

void TScriptedDialogs::ExpectQuestion(TQuestionAnswer answer, const String& text) {
    TExpected e{dkQuestion, text};
    e.Reply = answer;
    FExpected.push_back(e);
}

void TScriptedDialogs::ExpectPick(int index, const String& title) {
    TExpected e{dkPick, title};
    e.Index = index;
    FExpected.push_back(e);
}

void TScriptedDialogs::ExpectPickCancel(const String& title) { ExpectPick(-1, title); }

std::vector<String> TScriptedDialogs::Texts(TKind kind) const {
    std::vector<String> texts;
    for (const TShown& s : FShown)
        if (s.Kind == kind) texts.push_back(s.Text);
    return texts;
}

// Clearing the queue keeps the destructor from reporting the same leftovers again after a test has
// called this itself.
void TScriptedDialogs::VerifyAllConsumed() {
    for (const TExpected& e : FExpected)
        ADD_FAILURE() << "diálogo esperado e não mostrado: " << KindName(e.Kind)
                      << (e.Text.empty() ? String() : " \"" + e.Text + "\"");
    FExpected.clear();
}

// The result is either nullptr or the address of the caller's own `taken`, never of a queue entry,
// so it stays valid after the pop.
const TScriptedDialogs::TExpected* TScriptedDialogs::Take(TKind kind, const String& text, TExpected& taken) {
    if (FExpected.empty()) {
        if (!Allowed(kind)) ADD_FAILURE() << "diálogo inesperado: " << KindName(kind) << " \"" << text << "\"";
        return nullptr;
    }
    const TExpected& front = FExpected.front();
    if (front.Kind != kind) {
        // The front entry stays for its own kind: with messages allowed and a confirmation at the
        // front, a message passes and the confirmation still waits.
        if (Allowed(kind)) return nullptr;
        ADD_FAILURE() << "diálogo inesperado: " << KindName(kind) << " \"" << text << "\"; esperava-se "
                      << KindName(front.Kind) << (front.Text.empty() ? String() : " \"" + front.Text + "\"");
        return nullptr;
    }
    // `front` refers into the deque, so the entry is copied before pop_front destroys it.
    taken = front;
    FExpected.pop_front();
    if (!taken.Text.empty()) {
        bool matches = taken.Partial ? text.find(taken.Text) != String::npos : text == taken.Text;
        if (!matches) {
            ADD_FAILURE() << KindName(kind) << " com texto inesperado: \"" << text << "\"; esperava-se "
                          << (taken.Partial ? "um texto com \"" : "\"") << taken.Text << "\"";
            return nullptr;
        }
    }
    return &taken;
}

// Runs before the dialog call returns, so OnShown acts while the code under test is still waiting.
// Its argument refers into FShown and holds only until that vector grows or is cleared.
void TScriptedDialogs::Record(TShown shown) {
    FShown.push_back(std::move(shown));
    if (OnShown) OnShown(FShown.back());
}

void TScriptedDialogs::Error(const String& message) {
    TExpected taken;
    Take(dkError, message, taken);
    Record({dkError, message, {}, 0, {}});
}

void TScriptedDialogs::ErrorWithDetail(const String& message, const String& detail) {
    TExpected taken;
    Take(dkError, message, taken);
    Record({dkError, message, {}, 0, detail});
}

void TScriptedDialogs::Message(const String& message) {
    TExpected taken;
    Take(dkMessage, message, taken);
    Record({dkMessage, message, {}, 0, {}});
}

bool TScriptedDialogs::Confirm(const String& message) {
    TExpected taken;
    // The pointer decides, not `taken` alone: after a text mismatch `taken` is already filled.
    // ExpectConfirm(true, "A") met by "B" leaves taken.Answer true, yet the answer is no.
    bool answer = Take(dkConfirm, message, taken) ? taken.Answer : false;
    Record({dkConfirm, message, {}, answer ? 1 : 0, {}});
    return answer;
}

TQuestionAnswer TScriptedDialogs::Question(const String& message) {
    TExpected taken;
    const TQuestionAnswer answer = Take(dkQuestion, message, taken) ? taken.Reply : qaCancel;
    Record({dkQuestion, message, {}, static_cast<int>(answer), {}});
    return answer;
}

int TScriptedDialogs::Pick(const TPickList& list) {
    TExpected taken;
    int answer = -1;
    if (Take(dkPick, list.Title, taken)) {
        answer = taken.Index;
        // The cast keeps the comparison signed, so -1 passes through as a cancel. With 3 rows,
        // index 2 is the last one accepted; 3 fails the test and becomes -1, which is also what
        // gets recorded.
        if (answer >= static_cast<int>(list.Rows.size())) {
            ADD_FAILURE() << "lista \"" << list.Title << "\" tem " << list.Rows.size() << " linhas; não há a linha "
                          << answer << " para escolher";
            answer = -1;
        }
    }
    Record({dkPick, list.Title, list, answer, {}});
    return answer;
}
