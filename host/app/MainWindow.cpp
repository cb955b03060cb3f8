// The host's main window; see MainWindow.h.
#include "MainWindow.h"

#include "PackageLoader.h"
#include "QtForms.h"

#include "Modules.h"
#include "PackageInfo.h"

#ifdef EFV_HAVE_GER
#include "Sobre.h"
#endif

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>

TMainWindow::TMainWindow(const QString& title, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(title);
    FMdiArea = new QMdiArea(this);
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdiArea);
    FDesktop = new TQtDesktop(FMdiArea);

    FScreens = menuBar()->addMenu(QStringLiteral("&Telas"));
    FWindows = menuBar()->addMenu(QStringLiteral("&Janela"));
    connect(FWindows, &QMenu::aboutToShow, this, &TMainWindow::FillWindowMenu);
    FillWindowMenu();
    QMenu* help = menuBar()->addMenu(QStringLiteral("Aj&uda"));
    help->addAction(QStringLiteral("&Sobre..."), this, &TMainWindow::ShowAbout);
}

TMainWindow::~TMainWindow() { delete FDesktop; }

QString ScreenTitle(const TLoadedPackage& package)
{
    const QString name = QString::fromStdString(package.Name());
    if (TLibModule* module = package.Module()) {
        if (auto text = FindModuleResource(module, "VERSIONINFO")) {
            try {
                const TVersionInfo info = ParseVersionInfo(*text);
                QString product = QString::fromStdString(info.ProductName);
                if (product.isEmpty()) product = name;
                if (!info.FileDescription.empty())
                    return product + QStringLiteral(" - ") + QString::fromStdString(info.FileDescription);
            } catch (const std::exception&) {
                // damaged version data: the name serves
            }
        }
    }
    return name;
}

void TMainWindow::AddScreen(const TLoadedPackage& package)
{
    if (!package.HasIniProc()) return;
    const TLoadedPackage* p = &package;
    FScreens->addAction(ScreenTitle(package), this, [this, p] { OpenScreen(*p); });
}

bool TMainWindow::OpenScreen(const TLoadedPackage& package)
{
    const bool ok = package.OpenScreen();
    QtSyncForms();
    return ok;
}

void TMainWindow::FillWindowMenu()
{
    FWindows->clear();
    FWindows->addAction(QStringLiteral("&Cascata"), FMdiArea, &QMdiArea::cascadeSubWindows);
    FWindows->addAction(QStringLiteral("&Lado a lado"), FMdiArea, &QMdiArea::tileSubWindows);
    const QList<QMdiSubWindow*> windows = FMdiArea->subWindowList();
    if (windows.isEmpty()) return;
    FWindows->addSeparator();
    int n = 0;
    for (QMdiSubWindow* w : windows) {
        if (!w->isVisible()) continue;
        QAction* a = FWindows->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == FMdiArea->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] { FMdiArea->setActiveSubWindow(w); });
    }
}

void TMainWindow::ShowAbout()
{
    QString text;
#ifdef EFV_HAVE_GER
    text = QString::fromStdString(TextoSobre(windowTitle().toStdString()));
#else
    text = windowTitle() + QStringLiteral("\n\nMódulos carregados:\n");
    const std::vector<TLibModule*> modules = LibModuleList();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        text += QString::fromStdString((*it)->Name + "  " + (*it)->FileName + "\n");
#endif
    QMessageBox::about(this, QStringLiteral("Sobre"), text);
}
