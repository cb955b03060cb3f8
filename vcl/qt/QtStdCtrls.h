// The widgets of the standard controls whose input handling other presentation folders build on: the
// line edit of TCustomEdit (and of every edit derived from it: TDBEdit, the support library's date
// editor) and the tool button of TSpeedButton (and of the search buttons derived from it).
//
// TQtEdit. A key goes first to the headless control: UserKeyDown with the virtual key, then UserKeyPress
// with each character it types. Only a key and a character that the headless side left unconsumed reach
// QLineEdit's own editing; the text that the editing produces is reported with UserSetText. Tab and
// Shift+Tab never move Qt's focus by themselves: they go to the headless control like any key and the
// form moves its focus, which Qt's focus then follows. A focus-in of the user's (a click) reports
// UserFocus; when the headless form refused the move (an exit handler raised) Qt's focus goes back to
// the control that the form says holds it. The caret and the selection are the line edit's own: keys
// that the headless side leaves unconsumed (arrows, Home, End, Shift+..., Ctrl+A, Delete) are
// QLineEdit's editing, typed characters go in at the caret over the selection, and the resulting text
// reaches the control through UserSetText, so every rule of the layer applies to it. Entering the edit
// by the keyboard or by a handler selects its whole text (AutoSelect).
//
// TQtSpeedButton. A QToolButton that never takes the focus; a click runs UserClick with the focus where
// it is. It shows the glyph (NumGlyphs 2: left half when enabled, right half when disabled) and the
// caption.
#pragma once

#include "vcl/qt/QtPeers.h"

#include <QLineEdit>
#include <QToolButton>

class TQtEdit : public TQtWidget<QLineEdit> {
public:
    TQtEdit(TControl* control, QWidget* parent);

    // Routes one key event through the headless control as described above; returns true when the key
    // survived and the caller should let Qt's own handling run. Widgets that embed a line edit of their
    // own (a date editor with a button) call this from their event filter.
    bool RouteKey(QKeyEvent* event);

protected:
    void SyncText() override;
    void SyncState() override;  // read-only, max length
    void SyncFocus() override;  // selects the text when the focus came by the keyboard or a handler
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

class TQtSpeedButton : public TQtWidget<QToolButton> {
public:
    TQtSpeedButton(TControl* control, QWidget* parent);

protected:
    void SyncText() override;
    void SyncEnabled() override;  // the glyph half follows the enabled state
    void SyncGlyph() override;
    void SyncState() override;  // down state
};
