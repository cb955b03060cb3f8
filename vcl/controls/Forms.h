// Forms, data modules, the application object and the screen object.
//
// Form creation (TApplication::CreateForm): the form is constructed with the application as its owner,
// its form definitions are read base first (InitInheritedComponent), the reference is set, and then
// OnCreate runs. A failure during construction or reading destroys the half-built form, leaves the
// reference empty and reaches the caller; a failure inside OnCreate goes to HandleException and the form
// exists afterwards. An MDI child (fsMDIChild) is visible as soon as it exists: it is shown right after
// OnCreate (so is a form whose definition says Visible = True); what that showing raises goes to
// HandleException too. The reference is set before OnCreate runs, so OnCreate may use it. The class
// must be a form or data module class; one derived from TForm (TDataModule) must have a definition of
// its own or of an ancestor below TForm (TDataModule), else the creation fails as a reading failure does.
//
// Showing and activation. Show makes a form visible (OnShow), restores it when it is minimised, brings
// it to the front of Screen's forms and makes it Screen's active form (OnActivate); the first time, it focuses the
// control kept in ActiveControl, or else the first control in tab order that can take the focus. Hide makes it
// invisible; the front-most visible form that is left becomes the active one.
//
// Closing. Close runs CloseQuery (OnCloseQuery; CanClose false stops the close), then OnClose with
// the default action caHide (for MDI children too), and then does what the action says: caHide hides,
// caMinimize sets WindowState to wsMinimized, caNone keeps the form as it is, caFree destroys it through
// Release: inside a dispatch (a user-input entry point or a handler run by one) the form is destroyed
// when the outermost dispatch ends, so no handler of it is running then; outside any dispatch at once,
// so the caller must not touch the form after Close returns. What the close handlers raise goes on to
// the caller (UserClose runs Close through the dispatch).
//
// Destruction of a form or data module marks it csDestroying, runs OnDestroy (what it raises goes to
// HandleException; not for one whose creation failed), then destroys the components it owns, last
// created first, while the form is still whole.
#pragma once

#include "vcl/controls/Controls.h"
#include "vcl/controls/Dialogs.h"

#include <memory>

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
VCL_ENUM(TFormStyle, "fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop")
enum TCloseAction { caNone, caHide, caFree, caMinimize };
VCL_ENUM(TCloseAction, "caNone", "caHide", "caFree", "caMinimize")
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
VCL_ENUM(TPosition, "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter")

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
VCL_ENUM(TWindowState, "wsNormal", "wsMinimized", "wsMaximized")
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
VCL_ENUM(TBorderIcon, "biSystemMenu", "biMinimize", "biMaximize", "biHelp")
using TBorderIcons = TSet<TBorderIcon>;
using TFormBorderStyle = TBorderStyle;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl {
    VCL_CLASS(TCustomForm)
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle v);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition v) { FPosition = v; }

    void Show();  // visible, and brought to the front of its siblings
    void Hide();
    void Close();  // CloseQuery, then OnClose with the default action; caFree destroys later
    // Asks the form whether it may close: runs OnCloseQuery (CanClose true on entry) and returns
    // CanClose. Nothing else happens; what the handler raises goes on to the caller.
    bool CloseQuery();
    void BringToFront();  // front-most of Screen's forms, and the active form when it is visible
    void SetVisible(bool v) override;
    void Release();  // destroys the form when the current dispatch ends (at once outside one)
    void UserClose();  // the user's close (the title bar's button): Close through the dispatch
    bool Active() const;  // Screen's active form

    // The control kept for the next activation, else the focused control.
    TWinControl* ActiveControl() const { return FPendingActive ? FPendingActive : FActiveControl; }
    TWinControl* FocusedControl() const { return FActiveControl; }  // the one whose enter events ran
    // Moves the focus as a SetFocus would; on a form that is not showing (or while it is being read)
    // only keeps the control for the first showing. nullptr clears it without events.
    void SetActiveControl(TWinControl* control);
    // Moves the focus with the exit/enter chain (see Controls.h), and activates the form. Raises when
    // the control cannot take the focus; an exit handler's exception cancels the move and goes on to
    // the caller.
    void FocusControl(TWinControl* control);
    // Clears the focused control, without events, when it is `control` or lies inside it.
    void DefocusControl(const TControl* control);

    // The client area is the outer size less a frame of 4 pixels on each side and a caption bar of 19
    // (of 15 for tool windows; none for bsNone). ClientWidth/ClientHeight set the outer size to match.
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons v) { FBorderIcons = v; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState v);
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool v) { FKeyPreview = v; }
    bool OldCreateOrder() const { return FOldCreateOrder; }
    void SetOldCreateOrder(bool v) { FOldCreateOrder = v; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int v) { FPixelsPerInch = v; }
    int TextHeight() const { return FTextHeight; }
    void SetTextHeight(int v) { FTextHeight = v; }
    bool Scaled() const { return FScaled; }
    void SetScaled(bool v) { FScaled = v; }
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool v) { FAutoScroll = v; }

    // The form's creation event, run by CreateForm after reading.
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;  // (Ctrl+)Tab / (Ctrl+)Shift+Tab move the focus
    bool Focusable() const override { return false; }

private:
    friend class TApplication;
    friend class TScreen;
    void Activate();  // Screen's active form; focuses a first control when none has the focus
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    TWinControl* FActiveControl = nullptr;  // the focused control: its enter events have run
    TWinControl* FPendingActive = nullptr;  // to focus at the next activation
    TWinControl* FExitingFrom = nullptr;  // the control whose exit events are running
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TWindowState FWindowState = wsNormal;
    bool FKeyPreview = false;
    bool FOldCreateOrder = false;
    int FPixelsPerInch = 96;
    int FTextHeight = 13;
    bool FScaled = true;
    bool FAutoScroll = true;
    bool FCreating = false;  // CreateForm is constructing and reading the form
    bool FShowAfterCreate = false;  // the definition said Visible = True
};

class TForm : public TCustomForm {
    VCL_CLASS(TForm)
public:
    using TCustomForm::TCustomForm;
};

// A control that holds others and scrolls them (the scrolling is the presentation's). With BorderStyle
// bsSingle (the default) its client area is 2 pixels smaller on each side.
class TScrollBox : public TWinControl {
    VCL_CLASS(TScrollBox)
public:
    explicit TScrollBox(TComponent* AOwner);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool v) { FAutoScroll = v; }
    int ClientWidth() const override;
    int ClientHeight() const override;

private:
    TBorderStyle FBorderStyle = bsSingle;
    bool FAutoScroll = true;
};

// A non-visual container of components (connections, queries), created like a form.
class TDataModule : public TComponent {
    VCL_CLASS(TDataModule)
public:
    explicit TDataModule(TComponent* AOwner);
    ~TDataModule() override;
    void DoCreate();
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    // Where the designer showed it; kept, with no effect.
    void SetLeft(int v) { FLeft = v; }
    void SetTop(int v) { FTop = v; }
    void SetWidth(int v) { FWidth = v; }
    void SetHeight(int v) { FHeight = v; }
    void SetOldCreateOrder(bool v) { FOldCreateOrder = v; }
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

private:
    friend class TApplication;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FOldCreateOrder = false;
    bool FCreating = false;
};

class TApplication : public TComponent {
    VCL_CLASS(TApplication)
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Creates a form or a data module of the class (see the top of this file).
    void CreateForm(const TClassInfo& cls, TComponent*& reference);
    template <class T>
    void CreateForm(T*& reference) {
        CreateForm(T::StaticClass(), [&reference](TComponent* c) { reference = static_cast<T*>(c); });
    }
    // The same, setting the reference through a callback (nullptr on failure).
    void CreateForm(const TClassInfo& cls, const std::function<void(TComponent*)>& setReference);

    // Runs a piece of user-input handling the way the message loop would: whatever it raises goes to
    // HandleException. Returns false when it raised. Forms released inside it are destroyed when the
    // outermost dispatch ends.
    bool Dispatch(const std::function<void()>& handling);
    bool InDispatch() const { return FDispatchDepth > 0; }
    // EAbort: nothing; else Dialogs().Error(message), or ErrorWithDetail when the exception carries a detail
    void HandleException(const std::exception& e);
    // A notice for the user that no handler took (a dataset's report, say): Dialogs().Message(message),
    // as HandleException shows what nobody caught.
    void HandleNotice(const String& message);
    // Asks every form of Screen whether it may close (CloseQuery), front-most first, inside one dispatch,
    // before the program ends: true when every form agreed. The first form that refuses, or whose query
    // raises (the exception is handled as the dispatch handles it), stops the asking and gives false.
    bool CloseQueryForms();

    TDialogs& Dialogs() const;
    // Not owned; nullptr restores the stderr default. Returns the one installed before (nullptr for the
    // default), so that a temporary one can put it back.
    TDialogs* SetDialogs(TDialogs* dialogs);

    const String& Title() const { return FTitle; }
    void SetTitle(const String& v) { FTitle = v; }

    // The peer of the application: the desktop shows new forms and follows Screen->Cursor through it.
    IControlPeer* Peer() const { return FPeer; }
    void SetPeer(IControlPeer* peer) { FPeer = peer; }

private:
    friend class TCustomForm;
    void ReleasePending();
    String FTitle;
    TDialogs* FDialogs = nullptr;
    IControlPeer* FPeer = nullptr;
    int FDispatchDepth = 0;
    std::vector<TCustomForm*> FReleased;  // to destroy when the outermost dispatch ends
};

class TScreen : public TComponent {
    VCL_CLASS(TScreen)
public:
    explicit TScreen(TComponent* AOwner);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor v);
    int FormCount() const { return static_cast<int>(FForms.size()); }
    TCustomForm* Forms(int index) const { return FForms.at(index); }
    int DataModuleCount() const { return static_cast<int>(FDataModules.size()); }
    TDataModule* DataModules(int index) const { return FDataModules.at(index); }
    TCustomForm* ActiveForm() const { return FActiveForm; }
    TWinControl* ActiveControl() const;  // the active form's focused control
    // Makes the form the active one (OnActivate runs when it was not); nullptr: none is active.
    void SetActiveForm(TCustomForm* form);

    std::function<void(TCursor)> OnCursorChange;  // the desktop follows the cursor through this

private:
    friend class TCustomForm;
    friend class TDataModule;
    friend class TApplication;
    void FormsChanged();  // tells Application's peer (pcChildren)
    TCursor FCursor = crDefault;
    std::vector<TCustomForm*> FForms;  // front-most last
    std::vector<TDataModule*> FDataModules;
    TCustomForm* FActiveForm = nullptr;
};

extern TApplication* Application;
extern TScreen* Screen;

// Creates Application and Screen once per process (idempotent); the host and the tests call it first.
// Constructors of forms and data modules and the user-input entry points call it too.
void InitApplication();
// Destroys Application (with the forms and data modules it owns) and then Screen; InitApplication may
// create them again afterwards.
void DoneApplication();
