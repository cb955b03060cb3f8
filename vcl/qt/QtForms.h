// The desktop side of forms and of the application object.
//
// TQtForm is the widget of a form: a plain widget that holds the widgets of the form's controls. An MDI
// child form (fsMDIChild) shown by TQtDesktop lives in a QMdiSubWindow of the desktop's MDI area; the
// form's Left and Top are the sub-window's position in the area, its client area is the sub-window's
// content (the desktop's frame and title bar are around it, whatever their size), and the form's
// caption is its title. Closing the sub-window asks the form (UserClose); what happens then
// (hide, free, refuse) is the form's, and the sub-window follows. The user moving or resizing the
// sub-window (maximising it too) sets the form's bounds, so the layer lays the controls out again;
// minimising, maximising and restoring it set the form's WindowState, and a WindowState set by the
// layer (a minimised form shown again is restored) is the sub-window's.
//
// TQtDesktop is the application's peer: it installs itself in Application (SetPeer) and in Screen
// (OnCursorChange), installs the Qt dialogs, and shows every visible form that has no widget yet, MDI
// children in its MDI area and other forms as top-level windows. Screen->Cursor becomes Qt's override
// cursor (crHourGlass the wait cursor; crDefault removes the override). Activating a sub-window makes
// its form Screen's active form; a form that the layer activates activates its sub-window. While the
// desktop lives, the caret rests when the user does (TQtCaretRest).
#pragma once

#include "vcl/qt/QtDialogs.h"
#include "vcl/qt/QtPeers.h"

#include "vcl/controls/Forms.h"

#include <QCursor>
#include <QFont>
#include <QObject>
#include <QTimer>
#include <QWidget>

class QMdiArea;
class QMdiSubWindow;

class TQtForm : public TQtWidget<QWidget> {
public:
    TQtForm(TControl* control, QWidget* parent);
    ~TQtForm() override;

    TCustomForm* Form() const { return ControlAs<TCustomForm>(); }
    QMdiSubWindow* SubWindow() const { return FSubWindow; }
    void SetSubWindow(QMdiSubWindow* subWindow);

    void ControlDestroyed() override;

protected:
    void SyncBounds() override;
    void SyncVisible() override;
    void SyncText() override;
    void SyncState() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AskClose();
    void FrameMovedOrResized();
    void FrameStateChanged(Qt::WindowStates state);
    QSize LayerFrame() const;
    bool RestoreBounds();  // the bounds the form had before it was maximised, when it was; true then
    QMdiSubWindow* FSubWindow = nullptr;
    bool FWasActive = false;  // the form was Screen's active form at the last sync
    QRect FRestoreBounds;  // the form's bounds before the sub-window was maximised
    bool FHasRestoreBounds = false;
};

// The caret blinks while the user works and stands still once nobody has pressed a key or a mouse
// button for a while (RestDelay), as desktops commonly do: a blinking caret would wake the program up
// twice a second for ever. The next key or click makes it blink again. Nothing runs while it rests.
class TQtCaretRest : public QObject {
public:
    explicit TQtCaretRest(int restDelayMs = 10000);
    ~TQtCaretRest() override;  // the flash time as it was
    TQtCaretRest(const TQtCaretRest&) = delete;
    TQtCaretRest& operator=(const TQtCaretRest&) = delete;
    bool Resting() const { return FResting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wake();
    void Rest();
    QTimer FTimer;
    int FFlashTime;  // the platform's, restored when the user is back
    bool FResting = false;
};

class TQtDesktop : public IControlPeer {
public:
    explicit TQtDesktop(QMdiArea* mdiArea);  // mdiArea may be nullptr: every form is a top-level window
    ~TQtDesktop() override;
    TQtDesktop(const TQtDesktop&) = delete;
    TQtDesktop& operator=(const TQtDesktop&) = delete;

    QMdiArea* MdiArea() const { return FMdiArea; }
    // Builds the window of a form (see the top of this file); a form that has one keeps it.
    TQtForm* ShowForm(TCustomForm* form);
    // Shows the visible forms that have no window yet.
    void ShowNewForms();

    void Changed(TPeerChange change) override;
    void ControlDestroyed() override {}

    static Qt::CursorShape CursorShape(TCursor cursor);  // the Qt cursor of one of the layer's cursors

private:
    void FollowCursor(TCursor cursor);
    QMdiArea* FMdiArea;
    QFont FOldAppFont;  // the application's font before this desktop set the forms' own
    TQtDialogs FDialogs;
    TQtCaretRest FCaretRest;
    bool FOverrideCursor = false;
};
