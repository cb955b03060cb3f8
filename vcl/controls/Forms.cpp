// Forms, data modules, the application and the screen. The rules of creation, showing, closing and
// destruction are at the top of Forms.h; the focus rules at the top of Controls.h.
#include "vcl/controls/Forms.h"

#include "vcl/rtl/Modules.h"
#include "vcl/classes/Reader.h"
#include "vcl/classes/VclConsts.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

// Both pointers are null before InitApplication and again after DoneApplication. Form and data
// module destructors can run in that state, so they test the pointers before using them.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

// The library's module, so that packages that require "_vcl" find it loaded.
static TModuleRegistrar VclModule("_vcl");

namespace {

// With no dialogs installed: messages go to stderr; a confirmation is answered no and a question
// cancel, so that nothing is done and nothing is dropped on nobody's word (a close that asks is
// refused), and nothing waits for an answer that cannot come.
class TStderrDialogs : public TDialogs {
public:
    void Error(const String& message) override { Line(Format(SStderrError, {message})); }
    void ErrorWithDetail(const String& message, const String& detail) override {
        Line(Format(SStderrErrorDetail, {message, detail}));
    }
    bool Confirm(const String& message) override {
        Line(Format(SStderrConfirm, {message}));
        return false;
    }
    TQuestionAnswer Question(const String& message) override {
        Line(Format(SStderrQuestion, {message}));
        return qaCancel;
    }
    void Message(const String& message) override { Line(message); }
    int Pick(const TPickList& list) override {
        Line(Format(SStderrPick, {list.Title}));
        return -1;
    }

private:
    static void Line(const String& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// The object is built on first use and outlives DoneApplication, so a reference handed out by
// Dialogs() stays valid when the application is destroyed and created again.
TStderrDialogs& StderrDialogs() {
    static TStderrDialogs dialogs;
    return dialogs;
}

// Drops every occurrence of the pointer and keeps the order of the rest, which matters for
// Screen's forms because their order is front to back. It does not delete the item, and an item
// that is not in the list changes nothing.
template <class T>
void Erase(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Called from destructors, where an escaping exception would end the program. Standard exceptions
// are reported while Application exists; anything else is swallowed.
void RunDestroyHandler(TObject* sender, const TNotifyEvent& handler) {
    if (!handler) return;
    try {
        handler(sender);
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(e);
    } catch (...) {}
}

}  // namespace

void InitApplication() {
    if (!Screen) Screen = new TScreen(nullptr);
    if (!Application) Application = new TApplication(nullptr);
}

// Application goes first because the destructors of the forms and data modules it owns take
// themselves off Screen's lists. The pointer is reset only after the delete, so an OnDestroy
// handler that raises during teardown can still be reported through Application.
void DoneApplication() {
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
}

void ShowMessage(const String& message) {
    // A message may be wanted before any form exists, so the application is created on demand here
    // and in the two functions below.
    InitApplication();
    Application->Dialogs().Message(message);
}

bool MessageConfirm(const String& message) {
    InitApplication();
    return Application->Dialogs().Confirm(message);
}

TQuestionAnswer MessageQuestion(const String& message) {
    InitApplication();
    return Application->Dialogs().Question(message);
}

// ---- TCustomForm ---------------------------------------------------------------------------------------

VCL_PUBLISHED(TCustomForm, TWinControl) {
    c.Property("Caption", &TControl::SetCaption);
    c.Property("ClientWidth", &TCustomForm::SetClientWidth);
    c.Property("ClientHeight", &TCustomForm::SetClientHeight);
    c.Property("FormStyle", &TCustomForm::SetFormStyle);
    c.Property("Position", &TCustomForm::SetPosition);
    c.Property("BorderStyle", &TCustomForm::SetBorderStyle);
    c.Property("BorderIcons", &TCustomForm::SetBorderIcons);
    c.Property("WindowState", &TCustomForm::SetWindowState);
    c.Property("KeyPreview", &TCustomForm::SetKeyPreview);
    c.Property("OldCreateOrder", &TCustomForm::SetOldCreateOrder);
    c.Property("PixelsPerInch", &TCustomForm::SetPixelsPerInch);
    c.Property("TextHeight", &TCustomForm::SetTextHeight);
    c.Property("Scaled", &TCustomForm::SetScaled);
    c.Property("AutoScroll", &TCustomForm::SetAutoScroll);
    c.Property("ActiveControl", &TCustomForm::SetActiveControl);
    c.Event("OnCreate", &TCustomForm::OnCreate);
    c.Event("OnDestroy", &TCustomForm::OnDestroy);
    c.Event("OnShow", &TCustomForm::OnShow);
    c.Event("OnActivate", &TCustomForm::OnActivate);
    c.Event("OnClose", &TCustomForm::OnClose);
    c.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
}

VCL_PUBLISHED(TForm, TCustomForm) {}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    // A form may be constructed before anything else has called InitApplication, and the lines
    // below dereference Screen.
    InitApplication();
    // The base setter only hides the control; the form's own SetVisible would also deal with
    // creation and the active form, which does not apply yet.
    TControl::SetVisible(false);
    SetParentFont(false);
    SetTabStop(false);
    SetBounds(0, 0, 320, 240);
    // The back of the list is the front-most place, so a new form starts on top of the others
    // although it is still hidden.
    Screen->FForms.push_back(this);
    AddGlobalComponent(this);
    Screen->FormsChanged();
}

TCustomForm::~TCustomForm() {
    // A form deleted directly while it waits in the release queue must leave the queue, or
    // ReleasePending would delete it a second time.
    if (Application) Erase(Application->FReleased, this);
    Destroying();
    // FCreating is still set when CreateForm deletes a half-read form; its OnCreate never ran, so
    // OnDestroy does not run either.
    if (!FCreating) RunDestroyHandler(this, OnDestroy);
    FActiveControl = FPendingActive = nullptr;
    DestroyComponents();
    // Cleared again because code that runs while the components are destroyed may have set a focus
    // target, and that target would now be gone.
    FActiveControl = FPendingActive = nullptr;
    RemoveGlobalComponent(this);
    if (Screen) {
        // The form leaves the list before the search below, so it cannot be picked as its own
        // successor.
        Erase(Screen->FForms, this);
        if (Screen->FActiveForm == this) {
            // Assigned directly instead of through SetActiveForm, which would notify the peer of
            // the form being destroyed. The reverse scan then activates the front-most visible
            // form, if there is one.
            Screen->FActiveForm = nullptr;
            for (auto it = Screen->FForms.rbegin(); it != Screen->FForms.rend(); ++it) {
                if ((*it)->Visible()) {
                    TCustomForm* next = *it;
                    // Activation runs OnActivate and focus handlers of another form; what they
                    // raise must not leave this destructor.
                    try {
                        next->Activate();
                    } catch (const std::exception& e) {
                        if (Application) Application->HandleException(e);
                    }
                    break;
                }
            }
        }
        Screen->FormsChanged();
    }
}

void TCustomForm::SetFormStyle(TFormStyle v) {
    if (v == FFormStyle) return;
    FFormStyle = v;
    NotifyPeer(pcState);
}

void TCustomForm::SetVisible(bool v) {
    // While the form is being created or read, the wish is only remembered. CreateForm shows the
    // form after OnCreate, when its controls and the reference are in place.
    if (FCreating || IsLoading()) {
        FShowAfterCreate = v;
        return;
    }
    if (v == Visible()) return;
    if (v) {
        // The flag is set before OnShow runs, so the handler sees a visible form and may hide it
        // again; the second test of Visible() then skips the activation.
        TControl::SetVisible(true);
        Screen->FormsChanged();
        if (OnShow) OnShow(this);
        if (Visible()) Activate();
    } else {
        TControl::SetVisible(false);
        if (Screen->FActiveForm == this) {
            // The successor is the front-most other visible form, found from the back of the list.
            // The active form is first set to none, so this form's peer hears of the loss even
            // when no successor exists.
            TCustomForm* next = nullptr;
            for (auto it = Screen->FForms.rbegin(); it != Screen->FForms.rend(); ++it)
                if (*it != this && (*it)->Visible()) {
                    next = *it;
                    break;
                }
            Screen->SetActiveForm(nullptr);
            Screen->FormsChanged();
            if (next) next->Activate();
            return;
        }
        Screen->FormsChanged();
    }
}

// SetVisible returns early for a form that is already visible, so restoring and raising are
// separate steps that also work then. On a first showing, Activate is reached twice, but
// SetActiveForm is skipped for the form that is already active, so OnActivate does not repeat.
void TCustomForm::Show() {
    SetVisible(true);
    if (FWindowState == wsMinimized) SetWindowState(wsNormal);
    BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::BringToFront() {
    auto& forms = Screen->FForms;
    // The peer is told only when the order really changes: with forms A, B, C in the list, raising
    // A gives B, C, A, while raising C leaves the list alone.
    if (forms.empty() || forms.back() != this) {
        Erase(forms, this);
        forms.push_back(this);
        Screen->FormsChanged();
    }
    if (Visible()) Activate();
}

bool TCustomForm::Active() const { return Screen && Screen->FActiveForm == this; }

void TCustomForm::Activate() {
    if (Screen->FActiveForm != this) Screen->SetActiveForm(this);
    if (Screen->FActiveForm != this) return;  // an OnActivate handler activated another form
    // The kept control is used once: it is cleared before the attempt, and if it cannot take the
    // focus now it is dropped. The test of CanFocus is needed because FocusControl raises for such
    // a control.
    if (FPendingActive) {
        TWinControl* target = FPendingActive;
        FPendingActive = nullptr;
        if (target->CanFocus()) {
            FocusControl(target);
            return;
        }
    }
    // A form that already has a focused control keeps it when it is activated again.
    if (!FActiveControl)
        if (TWinControl* first = FindNextControl(nullptr, true, true)) FocusControl(first);
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (!control) {
        FPendingActive = nullptr;
        if (TWinControl* old = FActiveControl) {
            // The field is cleared before the peer is notified, so a peer that asks for the
            // focused control in response already gets none.
            FActiveControl = nullptr;
            old->NotifyPeer(pcFocus);
        }
        return;
    }
    // Focusing now would raise or run enter events on a form nobody sees, so the control waits for
    // Activate. A later call replaces the one kept.
    if (IsLoading() || FCreating || !Showing()) {
        FPendingActive = control;
        return;
    }
    FocusControl(control);
}

// Checks the target, runs the exits from the old control outward, switches FActiveControl, runs
// the enters inward and finally activates the form. Handlers may call back into this method, so
// the focus is compared again after each of them. When the control already has the focus, only the
// activation part runs.
void TCustomForm::FocusControl(TWinControl* control) {
    assert(control);
    if (control->ParentForm() != this || !control->CanFocus()) throw Exception(Format(SCannotFocus, {control->Name()}));
    TWinControl* from = FActiveControl;
    if (from != control) {
        // The first control that holds both, the form itself when nothing had the focus.
        TWinControl* common = this;
        // Containers that hold both controls get neither exit nor enter. Moving from an edit in a
        // left panel to one in a right panel of the same box exits the first edit and the left
        // panel, then enters the right panel and the second edit; the box hears nothing.
        for (TWinControl* c = from; c; c = c->Parent()) {
            if (c->ContainsControl(control)) {
                common = c;
                break;
            }
        }
        // A handler that moves the focus while the exits of `from` run starts no second exit chain.
        if (from && FExitingFrom != from) {
            TWinControl* outer = FExitingFrom;
            FExitingFrom = from;
            // Puts the previous value back on every way out: the normal end, the early return and
            // an exception from an exit handler. Without that, later moves away from this control
            // would skip its exit events.
            struct TRestore {
                TWinControl*& Slot;
                TWinControl* Value;
                ~TRestore() { Slot = Value; }
            } restore{FExitingFrom, outer};
            // FActiveControl still names the old control during the exits, so an exception here
            // leaves the focus where it was.
            for (TWinControl* c = from; c && c != common; c = c->Parent()) {
                c->DoExit();
                if (FActiveControl != from) return;  // a handler moved the focus: that move stands
            }
        }
        // The switch comes before the notifications and enter events, so peers and handlers see
        // the new focus. Any control kept for a later activation is overtaken by this move.
        FActiveControl = control;
        FPendingActive = nullptr;
        if (from) from->NotifyPeer(pcFocus);
        control->NotifyPeer(pcFocus);
        std::vector<TWinControl*> chain;
        // Collected from the control outward and run in reverse, so an outer container is entered
        // before what it holds.
        for (TWinControl* c = control; c && c != common; c = c->Parent()) chain.push_back(c);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            (*it)->DoEnter();
            // An enter handler has moved the focus on, and that move has run its own events;
            // continuing would enter controls that no longer hold the focus.
            if (FActiveControl != control) return;
        }
    }
    if (Screen->FActiveForm != this) {
        // The form is raised before it becomes active, so OnActivate finds it at the front.
        // BringToFront is not used here because it goes through Activate, which can itself call
        // FocusControl.
        auto& forms = Screen->FForms;
        if (forms.empty() || forms.back() != this) {
            Erase(forms, this);
            forms.push_back(this);
            Screen->FormsChanged();
        }
        Screen->SetActiveForm(this);
    }
}

// Walks from the kept and the focused control up through their parents, so a container also
// matches for anything inside it. No replacement is chosen here; the next Activate looks for a
// first control when none has the focus.
void TCustomForm::DefocusControl(const TControl* control) {
    auto inside = [control](const TWinControl* w) {
        for (const TControl* c = w; c; c = c->Parent())
            if (c == control) return true;
        return false;
    };
    if (FPendingActive && inside(FPendingActive)) FPendingActive = nullptr;
    if (FActiveControl && inside(FActiveControl)) {
        TWinControl* old = FActiveControl;
        FActiveControl = nullptr;
        old->NotifyPeer(pcFocus);
    }
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    switch (action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    // Outside a dispatch this deletes the form at once, so nothing after the switch may touch a
    // member.
    case caFree: Release(); break;
    }
}

void TCustomForm::UserClose() {
    InitApplication();
    // The dispatch makes a caFree queue the form instead of deleting it under the running Close.
    // It is destroyed when the outermost dispatch ends, which may be this one, so the caller must
    // not rely on the form afterwards.
    Application->Dispatch([this] { Close(); });
}

void TCustomForm::Release() {
    if (Application && Application->InDispatch()) {
        auto& list = Application->FReleased;
        // Repeated calls within one dispatch queue the form once; a second entry would mean a
        // second delete.
        if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
        return;
    }
    delete this;
}

namespace {

// Gives the width of the frame on one side and the height of the caption bar. Callers pass
// uninitialised variables, so every branch must set both.
void FrameOf(TFormBorderStyle style, int& side, int& caption) {
    switch (style) {
    case bsNone:
        side = 0;
        caption = 0;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        side = 4;
        caption = 15;
        break;
    default:
        side = 4;
        caption = 19;
        break;
    }
}

}  // namespace

// For a sizeable form 320 wide this is 320 - 2 * 4 = 312. A form smaller than its frame gives 0,
// not a negative width.
int TCustomForm::ClientWidth() const {
    int side, caption;
    FrameOf(FBorderStyle, side, caption);
    return std::max(0, Width() - 2 * side);
}

// The caption bar counts once, on top of both frame sides: a sizeable form 240 high has 240 - 8 -
// 19 = 213.
int TCustomForm::ClientHeight() const {
    int side, caption;
    FrameOf(FBorderStyle, side, caption);
    return std::max(0, Height() - 2 * side - caption);
}

// The inverse of ClientWidth under the border style of the moment: 312 gives an outer width of 320
// when sizeable, but 312 with bsNone.
void TCustomForm::SetClientWidth(int v) {
    int side, caption;
    FrameOf(FBorderStyle, side, caption);
    SetWidth(v + 2 * side);
}

void TCustomForm::SetClientHeight(int v) {
    int side, caption;
    FrameOf(FBorderStyle, side, caption);
    SetHeight(v + 2 * side + caption);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    NotifyPeer(pcState);
    // The outer size stays, so the client area changes: going from bsSizeable to bsNone at 320 by
    // 240 enlarges it from 312 by 213 to 320 by 240. The children have to be aligned again.
    AlignControls();
}

void TCustomForm::SetWindowState(TWindowState v) {
    if (v == FWindowState) return;
    FWindowState = v;
    NotifyPeer(pcState);
}

void TCustomForm::DoCreate() {
    if (OnCreate) OnCreate(this);
}

void TCustomForm::KeyDown(uint16_t& key, TShiftState shift) {
    // Tab / Shift+Tab move the focus to the next / previous control in tab order. Ctrl+Tab and
    // Ctrl+Shift+Tab do the same: a control that keeps Tab for itself (a grid moving between its
    // columns) leaves them unconsumed, so they are the keyboard's way out of it.
    if (key == VK_TAB && !shift.Contains(ssAlt)) {
        // Zero marks the key as consumed. It is set before the focus moves, so the key stays
        // consumed even when a focus handler raises.
        key = 0;
        SelectNext(FActiveControl, !shift.Contains(ssShift), true);
    }
}

// ---- TScrollBox ----------------------------------------------------------------------------------------

VCL_PUBLISHED(TScrollBox, TWinControl) {
    c.Property("BorderStyle", &TScrollBox::SetBorderStyle);
    c.Property("AutoScroll", &TScrollBox::SetAutoScroll);
}

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
    SetTabStop(false);
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    NotifyPeer(pcState);
    AlignControls();
}

// The 4 is 2 pixels on each side, taken for every style other than bsNone. The initial size of 185
// by 41 with bsSingle leaves 181 by 37.
int TScrollBox::ClientWidth() const { return std::max(0, Width() - (FBorderStyle == bsNone ? 0 : 4)); }
int TScrollBox::ClientHeight() const { return std::max(0, Height() - (FBorderStyle == bsNone ? 0 : 4)); }

// ---- TDataModule ---------------------------------------------------------------------------------------

VCL_PUBLISHED(TDataModule, TComponent) {
    c.Property("Left", &TDataModule::SetLeft);
    c.Property("Top", &TDataModule::SetTop);
    c.Property("Width", &TDataModule::SetWidth);
    c.Property("Height", &TDataModule::SetHeight);
    c.Property("OldCreateOrder", &TDataModule::SetOldCreateOrder);
    c.Event("OnCreate", &TDataModule::OnCreate);
    c.Event("OnDestroy", &TDataModule::OnDestroy);
}

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
    InitApplication();
    Screen->FDataModules.push_back(this);
    AddGlobalComponent(this);
}

// Follows the order of the form's destructor: OnDestroy runs while the owned components still
// exist, and the module leaves the global and Screen lists only after they are gone.
TDataModule::~TDataModule() {
    Destroying();
    if (!FCreating) RunDestroyHandler(this, OnDestroy);
    DestroyComponents();
    RemoveGlobalComponent(this);
    if (Screen) Erase(Screen->FDataModules, this);
}

void TDataModule::DoCreate() {
    if (OnCreate) OnCreate(this);
}

// ---- TApplication --------------------------------------------------------------------------------------

VCL_PUBLISHED(TApplication, TComponent) {}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
    FReleased.clear();
    Destroying();
    // Done here in the destructor body, while the members still exist: the destructors of owned
    // forms use the release queue and may report exceptions through this object.
    DestroyComponents();
}

void TApplication::CreateForm(const TClassInfo& cls, TComponent*& reference) {
    CreateForm(cls, [&reference](TComponent* c) { reference = c; });
}

void TApplication::CreateForm(const TClassInfo& cls, const std::function<void(TComponent*)>& setReference) {
    const bool isModule = cls.InheritsFrom(TDataModule::StaticClass());
    assert((isModule || cls.InheritsFrom(TCustomForm::StaticClass())) && cls.CanCreate());
    // The library class at which the reading of definitions ends. A class equal to it may be
    // created without a definition, so a plain TForm works; a descendant for which nothing was
    // read fails below.
    const TClassInfo& stopAt = isModule          ? TDataModule::StaticClass()
        : cls.InheritsFrom(TForm::StaticClass()) ? TForm::StaticClass()
                                                 : TCustomForm::StaticClass();
    TComponent* instance = nullptr;
    try {
        instance = cls.Create(this);
        // The flag can be set only after construction. It makes SetVisible postpone the showing
        // and makes the destructor skip OnDestroy if reading fails.
        if (auto* f = dynamic_cast<TCustomForm*>(instance)) f->FCreating = true;
        if (auto* m = dynamic_cast<TDataModule*>(instance)) m->FCreating = true;
        bool read = InitInheritedComponent(instance, stopAt);
        if (!read && &cls != &stopAt)
            throw EReadError(Format(SFormDefinitionNotFound, {UpperCase(cls.Name()), cls.Name()}));
    } catch (...) {
        // When the constructor itself raised, instance is still null and the delete does nothing.
        delete instance;
        setReference(nullptr);
        throw;
    }
    auto* form = dynamic_cast<TCustomForm*>(instance);
    auto* module = dynamic_cast<TDataModule*>(instance);
    // Cleared before OnCreate runs, so a handler that calls Show gets the form shown at once.
    if (form) form->FCreating = false;
    if (module) module->FCreating = false;
    setReference(instance);

    if (form) {
        Dispatch([form] { form->DoCreate(); });
        // OnCreate may have released the form already.
        bool alive = std::find(Screen->FForms.begin(), Screen->FForms.end(), form) != Screen->FForms.end();
        if (alive && (form->FormStyle() == fsMDIChild || form->FShowAfterCreate)) {
            form->FShowAfterCreate = false;
            // A dispatch of its own, so the form is shown even when OnCreate raised.
            Dispatch([form] { form->Show(); });
        }
    } else {
        Dispatch([module] { module->DoCreate(); });
    }
}

bool TApplication::CloseQueryForms() {
    bool canClose = true;
    const bool ran = Dispatch([&canClose] {
        // A handler may free forms (at the end of this dispatch) or make new ones: the forms are taken
        // as they stand now, and one that is gone by its turn is not asked.
        const std::vector<TCustomForm*> forms(Screen->FForms.rbegin(), Screen->FForms.rend());
        for (TCustomForm* form : forms) {
            if (std::find(Screen->FForms.begin(), Screen->FForms.end(), form) == Screen->FForms.end()) continue;
            if (!form->CloseQuery()) {
                canClose = false;
                return;
            }
        }
    });
    // Both are needed: when a handler raises, canClose is still true and only the result of
    // Dispatch tells of the failure.
    return ran && canClose;
}

bool TApplication::Dispatch(const std::function<void()>& handling) {
    // Counts nested dispatches. An inner one that ends takes the depth from 2 to 1 and frees
    // nothing; the outer one takes it from 1 to 0 and destroys the queued forms. As the guard ends
    // after the catch blocks, released forms still exist while an exception is being reported.
    struct TDepth {
        TApplication* App;
        explicit TDepth(TApplication* app) : App(app) { ++App->FDispatchDepth; }
        ~TDepth() {
            if (--App->FDispatchDepth == 0) App->ReleasePending();
        }
    } depth(this);
    try {
        handling();
        return true;
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        // Something thrown that is not a standard exception carries no readable text, so a general
        // message stands in for it.
        HandleException(Exception(SUnknownException));
    }
    return false;
}

void TApplication::ReleasePending() {
    // Each form is taken off the queue before its delete, and the queue is looked at afresh each
    // time, because a destructor may remove other entries. The depth is already 0 here, so a
    // Release called from an OnDestroy handler deletes at once unless a new dispatch surrounds it.
    while (!FReleased.empty()) {
        TCustomForm* form = FReleased.back();
        FReleased.pop_back();
        delete form;
    }
}

void TApplication::HandleNotice(const String& message) { Dialogs().Message(message); }

void TApplication::HandleException(const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e)) return;
    if (const auto* ex = dynamic_cast<const Exception*>(&e)) {
        if (ex->Detail().empty())
            Dialogs().Error(ex->Message());
        else
            Dialogs().ErrorWithDetail(ex->Message(), ex->Detail());
    } else
        Dialogs().Error(e.what());
}

TDialogs& TApplication::Dialogs() const { return FDialogs ? *FDialogs : StderrDialogs(); }

TDialogs* TApplication::SetDialogs(TDialogs* dialogs) {
    TDialogs* old = FDialogs;
    FDialogs = dialogs;
    return old;
}

// ---- TScreen -------------------------------------------------------------------------------------------

VCL_PUBLISHED(TScreen, TComponent) {}

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

void TScreen::SetCursor(TCursor v) {
    if (v == FCursor) return;
    // Stored before the callback runs, so a handler that reads Cursor() gets the new value.
    FCursor = v;
    if (OnCursorChange) OnCursorChange(v);
}

TWinControl* TScreen::ActiveControl() const { return FActiveForm ? FActiveForm->FActiveControl : nullptr; }

void TScreen::SetActiveForm(TCustomForm* form) {
    if (form == FActiveForm) return;
    TCustomForm* old = FActiveForm;
    // Set before anyone is told, so both peers and OnActivate see the new state. The handler may
    // activate yet another form, so callers that go on afterwards must compare FActiveForm again,
    // as Activate does.
    FActiveForm = form;
    // The desktop shows which form is active: both windows hear of it.
    if (old) old->NotifyPeer(pcState);
    if (form) form->NotifyPeer(pcState);
    if (form && form->OnActivate) form->OnActivate(form);
}

void TScreen::FormsChanged() {
    // Application can be null here, because InitApplication creates Screen first, and it has no
    // peer until one is set.
    if (Application && Application->Peer()) Application->Peer()->Changed(pcChildren);
}
