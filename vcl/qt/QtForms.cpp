// Forms on the desktop and the application's peer; see QtForms.h.
#include "vcl/qt/QtForms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

// ---- TQtForm -------------------------------------------------------------------------------------------

TQtForm::TQtForm(TControl* control, QWidget* parent) : TQtWidget<QWidget>(control, parent) {
    setFocusPolicy(Qt::NoFocus);
}

TQtForm::~TQtForm() {
    if (FSubWindow) FSubWindow->removeEventFilter(this);
}

void TQtForm::SetSubWindow(QMdiSubWindow* subWindow) {
    FSubWindow = subWindow;
    if (!FSubWindow) return;
    FSubWindow->installEventFilter(this);
    QObject::connect(FSubWindow, &QMdiSubWindow::windowStateChanged, this,
                     [this](Qt::WindowStates, Qt::WindowStates state) { FrameStateChanged(state); });
}

void TQtForm::ControlDestroyed() {
    if (FSubWindow) {
        QMdiSubWindow* frame = FSubWindow;
        FSubWindow->removeEventFilter(this);
        QObject::disconnect(FSubWindow, nullptr, this, nullptr);
        FSubWindow = nullptr;
        TQtPeer::ControlDestroyed();  // forgets the control; this widget goes with its frame
        frame->hide();
        frame->deleteLater();
        return;
    }
    TQtPeer::ControlDestroyed();
}

QSize TQtForm::LayerFrame() const {
    // What the layer's form takes around its client area (frame and caption bar).
    TCustomForm* form = Form();
    return form ? QSize(form->Width() - form->ClientWidth(), form->Height() - form->ClientHeight()) : QSize();
}

void TQtForm::SyncBounds() {
    TCustomForm* form = Form();
    if (FSubWindow) {
        // The sub-window's frame is the desktop's; its content is the form's client area, so the
        // controls the layer aligns fill it exactly. A minimised or maximised sub-window's size is the
        // MDI area's to decide.
        if (FSubWindow->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) return;
        const QMargins m = FSubWindow->contentsMargins();
        const QRect wanted(form->Left(), form->Top(), form->ClientWidth() + m.left() + m.right(),
                           form->ClientHeight() + m.top() + m.bottom());
        if (FSubWindow->geometry() != wanted) FSubWindow->setGeometry(wanted);
    } else if (isWindow()) {
        // A top-level window: Left/Top/Width/Height are its frame, the contents are what the desktop's
        // frame leaves.
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        const int dw = frame.width() - inner.width();
        const int dh = frame.height() - inner.height();
        const QSize size(std::max(form->Width() - dw, 1), std::max(form->Height() - dh, 1));
        if (pos() != QPoint(form->Left(), form->Top())) move(form->Left(), form->Top());
        if (this->size() != size) resize(size);
    } else {
        TQtPeer::SyncBounds();
    }
}

void TQtForm::SyncVisible() {
    TCustomForm* form = Form();
    const bool visible = form->Visible();
    QWidget* frame = FSubWindow ? static_cast<QWidget*>(FSubWindow) : this;
    if (FSubWindow) SetWidgetVisible(this, true);  // the content shows whenever its frame does
    auto holdsFocus = [frame] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == frame || frame->isAncestorOf(focus));
    };
    const bool hadFocus = !visible && holdsFocus();
    SetWidgetVisible(frame, visible);
    if (hadFocus) {
        // Qt hands the focus of a hidden widget to the next one in its chain, which may stand in this
        // same hidden window and would go on taking keys: the focus goes to the MDI area instead (or to
        // the screen that the layer activates next).
        if (holdsFocus()) QApplication::focusWidget()->clearFocus();
        if (FSubWindow && FSubWindow->mdiArea() && !QApplication::focusWidget()) GiveQtFocus(FSubWindow->mdiArea());
    }
    SyncState();
}

void TQtForm::SyncText() {
    const QString title = QString::fromStdString(Control()->Caption());
    if (windowTitle() != title) setWindowTitle(title);
    if (FSubWindow && FSubWindow->windowTitle() != title) FSubWindow->setWindowTitle(title);
}

void TQtForm::SyncState() {
    TCustomForm* form = Form();
    if (!form || !form->Visible()) {
        FWasActive = false;
        return;
    }
    if (FSubWindow) {
        const Qt::WindowStates state = FSubWindow->windowState();
        switch (form->WindowState()) {
        case wsMinimized:
            if (!(state & Qt::WindowMinimized)) FSubWindow->showMinimized();
            break;
        case wsMaximized:
            if ((state & Qt::WindowMinimized) || !(state & Qt::WindowMaximized)) FSubWindow->showMaximized();
            break;
        case wsNormal:
            if (state & (Qt::WindowMinimized | Qt::WindowMaximized)) {
                FSubWindow->showNormal();
                if (!RestoreBounds()) SyncBounds();
            }
            break;
        }
    }
    const bool active = Screen && Screen->ActiveForm() == form;
    const bool becameActive = active && !FWasActive;
    FWasActive = active;
    if (!active) return;
    if (FSubWindow) {
        if (QMdiArea* area = FSubWindow->mdiArea(); area && area->activeSubWindow() != FSubWindow)
            area->setActiveSubWindow(FSubWindow);
    } else if (isWindow() && becameActive) {
        raise();
        activateWindow();
    }
    // An activated window puts Qt's focus where it last was; the form's focus may be elsewhere.
    FollowHeadlessFocus(form);
}

void TQtForm::AskClose() {
    TCustomForm* form = Form();
    if (!form) return;
    Forward([form] { form->UserClose(); });
}

void TQtForm::closeEvent(QCloseEvent* event) {
    // The form decides; its state (hidden, freed) comes back through the peer.
    event->ignore();
    if (!Syncing() && Control()) AskClose();
}

void TQtForm::FrameMovedOrResized() {
    TCustomForm* form = Form();
    if (!form || Syncing() || !FSubWindow) return;
    if (FSubWindow->windowState() & Qt::WindowMinimized) return;  // an icon: the form keeps its bounds
    if ((FSubWindow->windowState() & Qt::WindowMaximized) && !FHasRestoreBounds) {
        // Maximised, the form is laid out in the whole area; restored, it gets its own bounds back.
        FRestoreBounds = QRect(form->Left(), form->Top(), form->Width(), form->Height());
        FHasRestoreBounds = true;
    }
    const QRect g = FSubWindow->geometry();
    const QMargins m = FSubWindow->contentsMargins();
    const QSize frame = LayerFrame();
    const QRect wanted(g.x(), g.y(), g.width() - m.left() - m.right() + frame.width(),
                       g.height() - m.top() - m.bottom() + frame.height());
    if (wanted == QRect(form->Left(), form->Top(), form->Width(), form->Height())) return;
    Forward([form, wanted] {
        Application->Dispatch(
            [form, wanted] { form->SetBounds(wanted.x(), wanted.y(), wanted.width(), wanted.height()); });
    });
}

void TQtForm::FrameStateChanged(Qt::WindowStates state) {
    TCustomForm* form = Form();
    if (!form || Syncing()) return;
    const TWindowState wanted = (state & Qt::WindowMinimized) ? wsMinimized
        : (state & Qt::WindowMaximized)                       ? wsMaximized
                                                              : wsNormal;
    if (form->WindowState() == wanted && !(wanted == wsNormal && FHasRestoreBounds)) return;
    Forward([this, form, wanted] {
        Application->Dispatch([form, wanted] { form->SetWindowState(wanted); });
        if (wanted == wsNormal) RestoreBounds();
    });
}

bool TQtForm::RestoreBounds() {
    TCustomForm* form = Form();
    if (!form || !FHasRestoreBounds) return false;
    FHasRestoreBounds = false;
    const QRect r = FRestoreBounds;
    Application->Dispatch([form, r] { form->SetBounds(r.x(), r.y(), r.width(), r.height()); });
    SyncBounds();
    return true;
}

bool TQtForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FSubWindow) {
        switch (event->type()) {
        case QEvent::Close:
            // The sub-window's own close: the form decides, as for the content's.
            event->ignore();
            if (!Syncing() && Control()) AskClose();
            return true;
        case QEvent::Move:
        case QEvent::Resize:
            // Qt hides the frame for a moment while it maximises it: the form's visibility decides.
            if (Form() && Form()->Visible()) FrameMovedOrResized();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

const TWidgetFactoryRegistrar FormFactory(TCustomForm::StaticClass(), [](TControl* control, QWidget* parent) {
    return new TQtForm(control, parent);
});

}  // namespace

// ---- TQtCaretRest --------------------------------------------------------------------------------------

TQtCaretRest::TQtCaretRest(int restDelayMs) : FFlashTime(QApplication::cursorFlashTime()) {
    FTimer.setSingleShot(true);
    FTimer.setInterval(restDelayMs);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Rest(); });
    if (qApp) qApp->installEventFilter(this);
    FTimer.start();
}

TQtCaretRest::~TQtCaretRest() {
    if (qApp) qApp->removeEventFilter(this);
    if (FResting) QApplication::setCursorFlashTime(FFlashTime);
}

bool TQtCaretRest::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel: Wake(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void TQtCaretRest::Wake() {
    if (FResting) {
        FResting = false;
        QApplication::setCursorFlashTime(FFlashTime);
    }
    FTimer.start();
}

void TQtCaretRest::Rest() {
    if (FFlashTime <= 0) return;  // a caret that never blinks has nothing to rest
    FResting = true;
    QApplication::setCursorFlashTime(0);
}

// ---- TQtDesktop ----------------------------------------------------------------------------------------

TQtDesktop::TQtDesktop(QMdiArea* mdiArea) : FMdiArea(mdiArea), FOldAppFont(QApplication::font()) {
    InitApplication();
    // What Qt draws by itself (menus, message boxes, the pick lists, the calendar) in the face and size
    // that the forms' controls have by default, so that the desktop speaks in one face.
    QApplication::setFont(QtFont(TFont()));
    Application->SetPeer(this);
    Application->SetDialogs(&FDialogs);
    Screen->OnCursorChange = [this](TCursor cursor) { FollowCursor(cursor); };
    if (FMdiArea) {
        QObject::connect(FMdiArea, &QMdiArea::subWindowActivated, FMdiArea, [](QMdiSubWindow* window) {
            if (!window || !Screen || QtInEntryPoint()) return;
            auto* peer = dynamic_cast<TQtForm*>(window->widget());
            TCustomForm* form = peer ? peer->Form() : nullptr;
            if (!form || !form->Visible() || Screen->ActiveForm() == form) return;
            // The user brought another screen to the front: it becomes the active form, and Qt's focus
            // goes to the control it had (its sub-window's activation moved Qt's focus on its own).
            Application->Dispatch([form] { Screen->SetActiveForm(form); });
            FollowHeadlessFocus(form);
        });
    }
}

TQtDesktop::~TQtDesktop() {
    if (FOverrideCursor) QApplication::restoreOverrideCursor();
    QApplication::setFont(FOldAppFont);
    if (Application && Application->Peer() == this) {
        Application->SetPeer(nullptr);
        Application->SetDialogs(nullptr);
    }
    if (Screen) Screen->OnCursorChange = nullptr;
}

TQtForm* TQtDesktop::ShowForm(TCustomForm* form) {
    if (auto* existing = dynamic_cast<TQtForm*>(QtPeerOf(form))) return existing;
    const TWidgetFactory* factory = FindWidgetFactory(form->ClassInfo());
    auto* peer = dynamic_cast<TQtForm*>(factory ? (*factory)(form, nullptr) : nullptr);
    if (!peer) peer = new TQtForm(form, nullptr);
    if (FMdiArea && form->FormStyle() == fsMDIChild) {
        QMdiSubWindow* frame = FMdiArea->addSubWindow(peer);
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        peer->SetSubWindow(frame);
    }
    form->SetPeer(peer);
    peer->SyncAll();
    return peer;
}

void TQtDesktop::ShowNewForms() {
    if (!Screen) return;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (form->Visible() && !QtPeerOf(form)) ShowForm(form);
    }
}

void TQtDesktop::Changed(TPeerChange) {
    // The layer's list of forms changed: a visible form without a window gets one. Activation and the
    // rest come to each form's window from its own form.
    ShowNewForms();
}

Qt::CursorShape TQtDesktop::CursorShape(TCursor cursor) {
    switch (cursor) {
    case -11: return Qt::WaitCursor;  // crHourGlass
    case -17: return Qt::BusyCursor;  // crSQLWait
    case -19: return Qt::BusyCursor;  // crAppStart
    case -4: return Qt::IBeamCursor;  // crIBeam
    case -3: return Qt::CrossCursor;  // crCross
    case -18: return Qt::ForbiddenCursor;  // crNo
    case -21: return Qt::PointingHandCursor;  // crHandPoint
    case -22: return Qt::SizeAllCursor;  // crSizeAll
    case -20: return Qt::WhatsThisCursor;  // crHelp
    case -1: return Qt::BlankCursor;  // crNone
    default: return Qt::ArrowCursor;  // crDefault, crArrow and the rest
    }
}

void TQtDesktop::FollowCursor(TCursor cursor) {
    if (cursor == crDefault) {
        if (FOverrideCursor) QApplication::restoreOverrideCursor();
        FOverrideCursor = false;
        return;
    }
    const QCursor shape(CursorShape(cursor));
    if (FOverrideCursor) {
        QApplication::changeOverrideCursor(shape);
    } else {
        QApplication::setOverrideCursor(shape);
        FOverrideCursor = true;
    }
}
