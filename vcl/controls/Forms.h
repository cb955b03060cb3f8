// Forms, data modules, the application object and the screen object.
//
// Form creation (TApplication::CreateForm): the form is constructed with the application as its owner,
// its form definitions are read base first (InitInheritedComponent), the reference is set, and then
// OnCreate runs. A failure during construction or reading destroys the half-built form, leaves the
// reference empty and reaches the caller; a failure inside OnCreate goes to HandleException and the form
// exists afterwards. An MDI child (fsMDIChild) is visible as soon as it exists.
#pragma once

#include "Controls.h"
#include "Dialogs.h"

#include <memory>

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
VCL_ENUM(TFormStyle, "fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop")
enum TCloseAction { caNone, caHide, caFree, caMinimize };
VCL_ENUM(TCloseAction, "caNone", "caHide", "caFree", "caMinimize")
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
VCL_ENUM(TPosition, "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter")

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

    void Show();          // visible, and brought to the front of its siblings
    void Hide();
    void Close();         // OnCloseQuery, then OnClose with the default action; caFree destroys later
    void BringToFront();

    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* control);  // moves the focus as a SetFocus would
    // Moves the focus with the exit/enter chain; false when an exit handler's exception cancelled it
    // (the exception goes on to the caller).
    void FocusControl(TWinControl* control);

    // The form's creation event, run by CreateForm after reading.
    void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnActivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;  // Tab / Shift+Tab move the focus

private:
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    TWinControl* FActiveControl = nullptr;
};

class TForm : public TCustomForm {
    VCL_CLASS(TForm)
public:
    using TCustomForm::TCustomForm;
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
        TComponent* created = nullptr;
        CreateForm(T::StaticClass(), created);
        reference = static_cast<T*>(created);
    }

    // Runs a piece of user-input handling the way the message loop would: whatever it raises goes to
    // HandleException. Returns false when it raised.
    bool Dispatch(const std::function<void()>& handling);
    void HandleException(const std::exception& e);  // EAbort: nothing; else Dialogs().Error(message)

    TDialogs& Dialogs() const;
    void SetDialogs(TDialogs* dialogs);  // not owned; nullptr restores the stderr default

    const String& Title() const { return FTitle; }
    void SetTitle(const String& v) { FTitle = v; }

    // The peer of the application: the desktop shows new forms and follows Screen->Cursor through it.
    IControlPeer* Peer() const { return FPeer; }
    void SetPeer(IControlPeer* peer) { FPeer = peer; }

private:
    String FTitle;
    TDialogs* FDialogs = nullptr;
    IControlPeer* FPeer = nullptr;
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
    TWinControl* ActiveControl() const;
    void SetActiveForm(TCustomForm* form);

    std::function<void(TCursor)> OnCursorChange;  // the desktop follows the cursor through this

private:
    friend class TCustomForm;
    friend class TDataModule;
    TCursor FCursor = crDefault;
    std::vector<TCustomForm*> FForms;  // front-most last
    std::vector<TDataModule*> FDataModules;
    TCustomForm* FActiveForm = nullptr;
};

extern TApplication* Application;
extern TScreen* Screen;

// Creates Application and Screen once per process (idempotent); the host and the tests call it first.
void InitApplication();
