// The host's main window; see MainWindow.h.
#include "host/app/MainWindow.h"

#include "host/app/HostConsts.h"
#include "host/app/PackageLoader.h"
#include "vcl/qt/QtForms.h"

#include "vcl/controls/Forms.h"
#include "vcl/rtl/Modules.h"
#include "vcl/rtl/PackageInfo.h"

#include "host/ger/Sobre.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>

TMainWindow::TMainWindow(const QString& title, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(title);
    FMdiArea = new QMdiArea(this);
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdiArea);
    FDesktop = new TQtDesktop(FMdiArea);

    FScreens = menuBar()->addMenu(QString::fromUtf8(SMenuScreens));
    FWindows = menuBar()->addMenu(QString::fromUtf8(SMenuWindow));
    FCascade = new QAction(QString::fromUtf8(SMenuCascade), this);
    connect(FCascade, &QAction::triggered, this, &TMainWindow::CascadeScreens);
    FTile = new QAction(QString::fromUtf8(SMenuTile), this);
    connect(FTile, &QAction::triggered, FMdiArea, &QMdiArea::tileSubWindows);
    FCloseScreen = new QAction(QString::fromUtf8(SMenuCloseScreen), this);
    FCloseScreen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    FCloseScreen->setShortcutContext(Qt::WindowShortcut);
    addAction(FCloseScreen);  // the window's own: the shortcut works with the menu closed
    connect(FCloseScreen, &QAction::triggered, this, &TMainWindow::CloseActiveScreen);
    connect(FMdiArea, &QMdiArea::subWindowActivated, this, &TMainWindow::UpdateActions);
    // A screen that closes hides its sub-window, which the area may keep as its active one: the
    // sub-windows' showing and hiding update "Fechar" too.
    FMdiArea->viewport()->installEventFilter(this);
    connect(FWindows, &QMenu::aboutToShow, this, &TMainWindow::FillWindowMenu);
    FillWindowMenu();
    QMenu* help = menuBar()->addMenu(QString::fromUtf8(SMenuHelp));
    help->addAction(QString::fromUtf8(SMenuAbout), this, &TMainWindow::ShowAbout);
}

TMainWindow::~TMainWindow() {
    // The area and its sub-windows go after this object, in QWidget's destructor: what they signal then
    // must not reach this window's slots any more.
    disconnect(FMdiArea, nullptr, this, nullptr);
    delete FDesktop;
}

QString ScreenTitle(const TLoadedPackage& package) {
    const QString name = QString::fromStdString(package.Name());
    if (TLibModule* module = package.Module()) {
        if (auto text = FindModuleResource(module, "VERSIONINFO")) {
            try {
                const TVersionInfo info = ParseVersionInfo(*text);
                const String product = info.ProductName.empty() ? package.Name() : info.ProductName;
                if (!info.FileDescription.empty())
                    return QString::fromStdString(Format(SScreenMenuEntry, {product, info.FileDescription}));
            } catch (const std::exception&) {
                // damaged version data: the name serves
            }
        }
    }
    return name;
}

void TMainWindow::AddScreen(const TLoadedPackage& package) {
    if (!package.HasIniProc()) return;
    const TLoadedPackage* p = &package;
    FScreens->addAction(ScreenTitle(package), this, [this, p] { OpenScreen(*p); });
}

bool TMainWindow::OpenScreen(const TLoadedPackage& package) {
    const bool ok = package.OpenScreen();
    QtSyncForms();
    return ok;
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    InitApplication();
    if (!Application->CloseQueryForms()) {
        event->ignore();
        // The question's box took Qt's focus; it goes back to the control that the form says has it.
        if (Screen->ActiveForm()) FollowHeadlessFocus(Screen->ActiveForm());
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FMdiArea->viewport()) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        }
    } else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
               qobject_cast<QMdiSubWindow*>(watched)) {
        UpdateActions();
    }
    return QMainWindow::eventFilter(watched, event);
}

QMdiSubWindow* TMainWindow::ActiveScreen() const {
    QMdiSubWindow* active = FMdiArea->activeSubWindow();
    return active && active->isVisibleTo(FMdiArea) ? active : nullptr;
}

void TMainWindow::UpdateActions() {
    QMdiSubWindow* active = ActiveScreen();
    FCloseScreen->setEnabled(active != nullptr);
    // A sub-window's system menu closes it on Ctrl+F4 too; two shortcuts of one key in one window are
    // ambiguous and neither runs. The sub-window gives that key up to "Fechar", which does the same
    // (the menu's entry stays, and so do its other keys).
    if (QMenu* menu = active ? active->systemMenu() : nullptr)
        for (QAction* action : menu->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(FCloseScreen->shortcut()) > 0) action->setShortcuts(keys);
        }
}

void TMainWindow::FillWindowMenu() {
    UpdateActions();
    FWindows->clear();
    FWindows->addAction(FCascade);
    FWindows->addAction(FTile);
    FWindows->addAction(FCloseScreen);
    int n = 0;
    for (QMdiSubWindow* w : FMdiArea->subWindowList()) {
        // A minimised screen is an icon in the area, still shown; a closed one's sub-window is hidden.
        if (!w->isVisibleTo(FMdiArea)) continue;
        if (n == 0) FWindows->addSeparator();
        QAction* a = FWindows->addAction(
            QString::fromStdString(Format(SMenuWindowEntry, {std::to_string(++n), w->windowTitle().toStdString()})));
        a->setCheckable(true);
        a->setChecked(w == ActiveScreen());
        connect(a, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(w)] {
            if (window) ActivateScreen(window);
        });
    }
}

void TMainWindow::ActivateScreen(QMdiSubWindow* window) {
    if (window->isMinimized()) window->showNormal();
    FMdiArea->setActiveSubWindow(window);
}

void TMainWindow::CloseActiveScreen() {
    // The sub-window's close reaches the form, which decides (and may ask about a pending row).
    if (QMdiSubWindow* window = ActiveScreen()) window->close();
}

namespace {

int TitleBarHeight(QMdiSubWindow* window) {
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.titleBarFlags = window->windowFlags();
    option.titleBarState = window->windowState();
    return window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
}

}  // namespace

void TMainWindow::CascadeScreens() {
    // QMdiArea's own cascade sizes every window to its size hint; a screen's widgets are placed by the
    // layer, without a layout, so that would leave a bare title bar. Here each keeps the size it has.
    const int bottom = FMdiArea->viewport()->height();
    QPoint at(0, 0);
    for (QMdiSubWindow* w : FMdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (!w->isVisibleTo(FMdiArea) || w->isMinimized()) continue;
        if (w->isMaximized()) w->showNormal();
        if (at.y() > 0 && at.y() + w->height() > bottom) at.setY(0);
        w->move(at);
        const int step = TitleBarHeight(w);
        at += QPoint(step, step);
    }
}

void TMainWindow::ShowAbout() { QMessageBox::about(this, QString::fromUtf8(SAboutCaption), AboutText()); }

QString TMainWindow::AboutText() const {
    const QString text = QString::fromStdString(TextoSobre(windowTitle().toStdString()));
    if (FAboutDetails.isEmpty()) return text;
    // After the title line, before the modules.
    const qsizetype title = text.indexOf('\n');
    return title < 0 ? text + "\n" + FAboutDetails : text.left(title + 1) + FAboutDetails + "\n" + text.mid(title + 1);
}
