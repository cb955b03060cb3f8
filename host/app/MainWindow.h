// The host's main window: the MDI area where the screens live, and its menus.
//
// "Telas": one entry per loaded package that has a screen (IniProc); choosing it opens the screen
// through the package's protected entry (an exception is shown with the error dialog). "Janela":
// cascade, tile, and the list of open windows (the active one checked). "Ajuda > Sobre": the about box
// with the loaded modules.
#pragma once

#include <QMainWindow>

class QMdiArea;
class QMenu;
class TLoadedPackage;
class TQtDesktop;

class TMainWindow : public QMainWindow {
public:
    TMainWindow(const QString& title, QWidget* parent = nullptr);
    ~TMainWindow() override;

    QMdiArea* MdiArea() const { return FMdiArea; }
    TQtDesktop* Desktop() const { return FDesktop; }

    // Adds the package's entry to the "Telas" menu (packages without IniProc get none).
    void AddScreen(const TLoadedPackage& package);
    // Opens the package's screen, as its menu entry does; false when IniProc raised.
    bool OpenScreen(const TLoadedPackage& package);

private:
    void FillWindowMenu();
    void ShowAbout();

    QMdiArea* FMdiArea;
    TQtDesktop* FDesktop;
    QMenu* FScreens;
    QMenu* FWindows;
};

// The menu text of a package's screen: its description from the version data when it has one
// ("EFV02600 - Efetivos do Planejamento"), else the package's name.
QString ScreenTitle(const TLoadedPackage& package);
