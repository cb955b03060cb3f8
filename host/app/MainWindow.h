// The host's main window: the MDI area where the screens live, and its menus.
//
// "Telas": one entry per loaded package that has a screen (IniProc); choosing it opens the screen
// through the package's protected entry (an exception is shown with the error dialog). "Janela":
// "Cascata", "Lado a lado", "Fechar" (Ctrl+F4) and the list of open screens, minimised ones included
// (the active one checked). "Ajuda > Sobre": the about box with the host's details (SetAboutDetails)
// and the loaded modules. Every menu opens
// with Alt and its underlined letter.
//
// Cascade keeps each screen's size: the visible sub-windows that are not minimised are restored when
// maximised and placed, bottom-most first, one title bar's height right and down from the one before
// (back at the top when a window would pass the area's bottom). Tile is the MDI area's own. Choosing a
// screen in the list restores it when it is minimised and activates it. "Fechar" and Ctrl+F4 close the
// active screen as its title bar's close button does (the form decides); both are off while no screen
// is active. Ctrl+F4 belongs to the main window, so it works wherever in it the focus is.
//
// Closing the main window asks every form first (Application->CloseQueryForms: a screen with a pending
// row asks whether to save it): a form that refuses, or whose question fails, keeps the window and the
// program running. Only a close that every form agreed to ends the event loop.
#pragma once

#include <QMainWindow>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TLoadedPackage;
class TQtDesktop;

class TMainWindow : public QMainWindow {
public:
    TMainWindow(const QString& title, QWidget* parent = nullptr);
    ~TMainWindow() override;

    QMdiArea* MdiArea() const { return FMdiArea; }
    TQtDesktop* Desktop() const { return FDesktop; }
    QMenu* ScreensMenu() const { return FScreens; }
    QMenu* WindowMenu() const { return FWindows; }
    QAction* CascadeAction() const { return FCascade; }
    QAction* TileAction() const { return FTile; }
    QAction* CloseScreenAction() const { return FCloseScreen; }

    // Adds the package's entry to the "Telas" menu (packages without IniProc get none).
    void AddScreen(const TLoadedPackage& package);
    // Opens the package's screen, as its menu entry does; false when IniProc raised.
    bool OpenScreen(const TLoadedPackage& package);

    // Lines that the about box shows above the loaded modules (the version, the database ...).
    void SetAboutDetails(const QString& text) { FAboutDetails = text; }
    // The about box's text (what "Ajuda > Sobre" shows).
    QString AboutText() const;

    // What the "Janela" entries do (see the top of this file).
    void CascadeScreens();
    void ActivateScreen(QMdiSubWindow* window);
    void CloseActiveScreen();
    // The area's active sub-window when it is shown (the area may keep a hidden one as active).
    QMdiSubWindow* ActiveScreen() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillWindowMenu();
    void UpdateActions();
    void ShowAbout();

    QMdiArea* FMdiArea;
    TQtDesktop* FDesktop;
    QMenu* FScreens;
    QMenu* FWindows;
    QAction* FCascade;
    QAction* FTile;
    QAction* FCloseScreen;
    QString FAboutDetails;
};

// The menu text of a package's screen: its description from the version data when it has one
// ("EFV02600 - Efetivos do Planejamento"), else the package's name.
QString ScreenTitle(const TLoadedPackage& package);
