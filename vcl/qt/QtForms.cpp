// Forms on the desktop and the application's peer; see QtForms.h.
#include "QtForms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

// ---- TQtForm -------------------------------------------------------------------------------------------

TQtForm::TQtForm(TControl* control, QWidget* parent) : TQtWidget<QWidget>(control, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

TQtForm::~TQtForm()
{
    if (FSubWindow) FSubWindow->removeEventFilter(this);
}

void TQtForm::SetSubWindow(QMdiSubWindow* subWindow)
{
    FSubWindow = subWindow;
    if (FSubWindow) FSubWindow->installEventFilter(this);
}

void TQtForm::ControlDestroyed()
{
    if (FSubWindow) {
        QMdiSubWindow* frame = FSubWindow;
        FSubWindow->removeEventFilter(this);
        FSubWindow = nullptr;
        TQtPeer::ControlDestroyed();  // forgets the control; this widget goes with its frame
        frame->hide();
        frame->deleteLater();
        return;
    }
    TQtPeer::ControlDestroyed();
}

void TQtForm::SyncBounds()
{
    TControl* c = Control();
    if (FSubWindow) {
        FSubWindow->setGeometry(c->Left(), c->Top(), c->Width(), c->Height());
    } else if (isWindow()) {
        // A top-level window: Left/Top/Width/Height are its frame, the contents are what the desktop's
        // frame leaves.
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        const int dw = frame.width() - inner.width();
        const int dh = frame.height() - inner.height();
        move(c->Left(), c->Top());
        resize(std::max(c->Width() - dw, 1), std::max(c->Height() - dh, 1));
    } else {
        TQtPeer::SyncBounds();
    }
}

void TQtForm::SyncVisible()
{
    TCustomForm* form = Form();
    const bool visible = form->Visible();
    QWidget* frame = FSubWindow ? static_cast<QWidget*>(FSubWindow) : this;
    if (FSubWindow && !isVisible()) QWidget::show();  // the content shows whenever its frame does
    frame->setVisible(visible);
    SyncState();
}

void TQtForm::SyncText()
{
    setWindowTitle(QString::fromStdString(Control()->Caption()));
    if (FSubWindow) FSubWindow->setWindowTitle(windowTitle());
}

void TQtForm::SyncState()
{
    TCustomForm* form = Form();
    const bool active = form && form->Visible() && Screen && Screen->ActiveForm() == form;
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
}

void TQtForm::AskClose()
{
    TCustomForm* form = Form();
    if (!form) return;
    Forward([form] { form->UserClose(); });
}

void TQtForm::closeEvent(QCloseEvent* event)
{
    // The form decides; its state (hidden, freed) comes back through the peer.
    event->ignore();
    if (!Syncing() && Control()) AskClose();
}

void TQtForm::FrameMovedOrResized()
{
    TControl* c = Control();
    if (!c || Syncing() || !FSubWindow) return;
    const QRect g = FSubWindow->geometry();
    if (g == QRect(c->Left(), c->Top(), c->Width(), c->Height())) return;
    Forward([c, g] { Application->Dispatch([c, g] { c->SetBounds(g.x(), g.y(), g.width(), g.height()); }); });
}

bool TQtForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FSubWindow) {
        switch (event->type()) {
        case QEvent::Close:
            // The sub-window's own close: the form decides, as for the content's.
            event->ignore();
            if (!Syncing() && Control()) AskClose();
            return true;
        case QEvent::Move:
        case QEvent::Resize:
            if (FSubWindow->isVisible()) FrameMovedOrResized();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

const TWidgetFactoryRegistrar FormFactory(TCustomForm::StaticClass(), [](TControl* control, QWidget* parent) {
    return new TQtForm(control, parent);
});

}  // namespace

// ---- TQtDesktop ----------------------------------------------------------------------------------------

TQtDesktop::TQtDesktop(QMdiArea* mdiArea) : FMdiArea(mdiArea)
{
    InitApplication();
    Application->SetPeer(this);
    Application->SetDialogs(&FDialogs);
    Screen->OnCursorChange = [this](TCursor cursor) { FollowCursor(cursor); };
    if (FMdiArea) {
        QObject::connect(FMdiArea, &QMdiArea::subWindowActivated, FMdiArea, [](QMdiSubWindow* window) {
            if (!window || !Screen) return;
            auto* peer = dynamic_cast<TQtForm*>(window->widget());
            TCustomForm* form = peer ? peer->Form() : nullptr;
            if (!form || Screen->ActiveForm() == form || QtInEntryPoint()) return;
            Application->Dispatch([form] { Screen->SetActiveForm(form); });
            QtSyncForms();
        });
    }
}

TQtDesktop::~TQtDesktop()
{
    if (FOverrideCursor) QApplication::restoreOverrideCursor();
    if (Application && Application->Peer() == this) {
        Application->SetPeer(nullptr);
        Application->SetDialogs(nullptr);
    }
    if (Screen) Screen->OnCursorChange = nullptr;
}

TQtForm* TQtDesktop::ShowForm(TCustomForm* form)
{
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

void TQtDesktop::ShowNewForms()
{
    if (!Screen) return;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (form->Visible() && !QtPeerOf(form)) ShowForm(form);
    }
}

void TQtDesktop::Changed(TPeerChange)
{
    ShowNewForms();
    // The layer tells of a change of its forms before it activates the one that came to the front; a
    // re-sync once the running code is done brings the sub-windows' activation up to date.
    if (FSyncPending) return;
    FSyncPending = true;
    QTimer::singleShot(0, &FContext, [this] {
        FSyncPending = false;
        QtSyncForms();
    });
}

Qt::CursorShape TQtDesktop::CursorShape(TCursor cursor)
{
    switch (cursor) {
    case -11: return Qt::WaitCursor;             // crHourGlass
    case -17: return Qt::BusyCursor;             // crSQLWait
    case -19: return Qt::BusyCursor;             // crAppStart
    case -4: return Qt::IBeamCursor;             // crIBeam
    case -3: return Qt::CrossCursor;             // crCross
    case -18: return Qt::ForbiddenCursor;        // crNo
    case -21: return Qt::PointingHandCursor;     // crHandPoint
    case -22: return Qt::SizeAllCursor;          // crSizeAll
    case -20: return Qt::WhatsThisCursor;        // crHelp
    case -1: return Qt::BlankCursor;             // crNone
    default: return Qt::ArrowCursor;             // crDefault, crArrow and the rest
    }
}

void TQtDesktop::FollowCursor(TCursor cursor)
{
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
