// The Qt presentation of the headless controls: peers, the registry of widget factories, and the
// mapping of the layer's colours, fonts, glyphs and keys to Qt's.
//
// A peer is the widget of one control. It draws what the control holds and passes the user's input to
// the control's User... entry points; it keeps no state of its own that the control does not have, except
// what a widget owns by nature (an edit's caret and selection, scroll positions). The presentation is
// driven by change: when the control tells it that something changed (IControlPeer::Changed) the peer
// re-reads that part of the headless state and nothing else, and a re-read never sets a Qt property to
// the value it already has (on a line edit that would move the caret and drop the selection). After an
// entry point (Forward) only Qt's focus follows the headless form's focus. Nothing polls and nothing
// re-arms itself, so a program at rest runs no code of the presentation (QtSyncCount stays still).
//
// Focus. A focus-in that Qt sends because the user clicked or pressed a shortcut is the user's move: the peer reports
// it (UserFocus), and when the form refuses it Qt's focus goes back. Qt's focus also moves when windows are activated,
// minimised, restored or closed and when popups close; those moves run no event of the layer: Qt's focus goes back to
// the control the form says has it.
//
// Peers are mixed into their widget (TQtWidget<QLineEdit> is a QLineEdit and a TQtPeer), so the widget
// owns its peer: deleting the widget detaches the peer from the control. When the control goes first
// (ControlDestroyed), the peer forgets it, hides the widget and deletes it later, outside whatever event
// is running.
//
// Factories. Each control class has a factory that builds its widget; RegisterWidgetFactory registers
// one for a class, and a control gets the factory of its own class or, failing that, of its nearest
// ancestor in the TClassInfo chain (TDBEdit uses TCustomEdit's when it has none of its own; a control
// of an unknown kind falls back to TWinControl's / TControl's plain widget). A library registers its
// factories once at load time with a static TWidgetFactoryRegistrar.
//
// Geometry. The layer lays controls out in pixels at 96 dpi and resolves Align itself; a widget is
// placed at the control's Left/Top/Width/Height inside its parent's widget. Qt works in logical pixels
// and applies the device pixel ratio itself, so with the logical 96 dpi that the layer assumes one layer
// pixel is one logical pixel: the numbers go to Qt unchanged.
#pragma once

#include "vcl/controls/Controls.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QKeyEvent;
class TBitmap;
class TCustomForm;
class TFont;

class TQtPeer : public IControlPeer {
public:
    explicit TQtPeer(TControl* control);
    ~TQtPeer() override;  // detaches from the control when the control is still there
    TQtPeer(const TQtPeer&) = delete;
    TQtPeer& operator=(const TQtPeer&) = delete;

    // nullptr once the control is gone.
    TControl* Control() const { return FControl; }
    template <class T>
    T* ControlAs() const {
        return dynamic_cast<T*>(FControl);
    }

    virtual QWidget* Widget() = 0;
    // The widget in which the widgets of the control's children are placed (a scroll area's viewport
    // content, a tab page ...). The widget itself by default.
    virtual QWidget* ChildHost() { return Widget(); }

    // IControlPeer.
    void Changed(TPeerChange change) override;
    void ControlDestroyed() override;

    // Re-reads every part of the headless state and builds the widgets of children that have none.
    virtual void SyncAll();

    // True while the peer writes its widget from the headless state: widget signals that this raises
    // (textChanged, currentChanged ...) are not user input and must not be forwarded.
    bool Syncing() const { return FSyncing > 0; }

protected:
    // Each re-reads one part of the headless state. The defaults handle what every control has.
    virtual void SyncBounds();
    virtual void SyncVisible();
    virtual void SyncEnabled();
    virtual void SyncText() {}
    virtual void SyncColor();
    virtual void SyncFont();
    virtual void SyncHint();
    virtual void SyncFocus();  // gives the widget Qt's focus when the control holds the form's focus
    // A widget for every child control that has none, in child order, and moved children's widgets
    // moved; deep (a whole re-read) also re-reads the children that were there.
    virtual void SyncChildren(bool deep);
    virtual void SyncGlyph() {}
    virtual void SyncData() {}
    virtual void SyncState() {}

    // Runs a user-input entry point of the control (it does nothing once the control is gone), then
    // brings Qt's focus to the control that holds the headless form's focus.
    void Forward(const std::function<void()>& call);
    // Qt gave the widget its focus for the reason given: the user's move is reported (UserFocus; true),
    // any other focus-in sends Qt's focus back where the form has it (see the top of this file).
    bool FocusCameFromQt(Qt::FocusReason reason);

    // RAII for Syncing().
    class TSyncGuard {
    public:
        explicit TSyncGuard(TQtPeer* peer) : FPeer(peer) { ++FPeer->FSyncing; }
        ~TSyncGuard() { --FPeer->FSyncing; }
        TSyncGuard(const TSyncGuard&) = delete;
        TSyncGuard& operator=(const TSyncGuard&) = delete;

    private:
        TQtPeer* FPeer;
    };

    // The colour role that Color() paints (Window for most controls, Base for edits and grids) and
    // whether the control's background is painted at all.
    virtual QPalette::ColorRole BackgroundRole() const { return QPalette::Window; }

private:
    TControl* FControl;
    int FSyncing = 0;
};

// A peer mixed into a Qt widget class: TQtWidget<QLabel>(control, parent).
template <class W>
class TQtWidget : public W, public TQtPeer {
public:
    TQtWidget(TControl* control, QWidget* parent) : W(parent), TQtPeer(control) {}
    QWidget* Widget() override { return this; }
};

// ---- the registry of widget factories --------------------------------------------------------------------

// Builds the widget of a control inside parent and returns its peer. The builder (CreateControlWidget)
// attaches the peer to the control and syncs it; the factory only constructs.
using TWidgetFactory = std::function<TQtPeer*(TControl* control, QWidget* parent)>;

void RegisterWidgetFactory(const TClassInfo& cls, TWidgetFactory factory);  // replaces one already there
void UnregisterWidgetFactory(const TClassInfo& cls);
// The factory of the class or of its nearest ancestor that has one; nullptr when none has.
const TWidgetFactory* FindWidgetFactory(const TClassInfo& cls);

struct TWidgetFactoryRegistrar {
    TWidgetFactoryRegistrar(const TClassInfo& cls, TWidgetFactory factory);
    ~TWidgetFactoryRegistrar();
    const TClassInfo* FClass;
};

// Builds the widget of a control (and, through SyncAll, of all its children) inside parent, attaches it
// as the control's peer and syncs it from the headless state. A control that has a peer already keeps it
// and that peer is returned.
TQtPeer* CreateControlWidget(TControl* control, QWidget* parent);
// The Qt peer of a control; nullptr when it has none (or one that is not a Qt peer).
TQtPeer* QtPeerOf(const TControl* control);
// The widget of a control; nullptr when it has no Qt peer.
QWidget* WidgetOf(const TControl* control);

// Re-reads the whole headless state of every form that has widgets (after letting the application's
// peer show forms that have none yet), then gives Qt's focus to the control that holds the active form's
// focus. Nothing calls it on its own: the change notifications keep the widgets up to date; it is there
// for a caller that wants a full re-read (a test, a picture of the window).
void QtSyncForms();
// Qt's focus to the widget of the control that the form says has the focus (when it is visible).
void FollowHeadlessFocus(TCustomForm* form);
// Qt's focus to a widget without the focus-in being taken for the user's.
void GiveQtFocus(QWidget* widget);
// Shows or hides a widget unless it already is so (a child never shown or hidden by hand is told once).
void SetWidgetVisible(QWidget* widget, bool visible);
// True while an entry point runs (Forward): Qt's focus events then are no user input.
bool QtInEntryPoint();
// How many times peers have re-read headless state since the program started.
long QtSyncCount();

// ---- mapping ---------------------------------------------------------------------------------------------

// A plain colour 0x00BBGGRR as it is; a system colour (0x80000000 | index) as the classic scheme's value
// in the table at the top of QtPeers.cpp, whatever Qt's palette says (IsSystemColor is in Graphics.h).
QColor QtColor(TColor color);

// The font of the layer as a Qt font: "MS Sans Serif" (and the other classic sans faces) becomes the
// first installed face with the same advance widths (Liberation Sans, Arimo), else the system's sans
// font; any other face is asked for by name. The size is the layer's at 96 dpi (Height -11 is 11 pixels,
// 8.25 points); bold, italic, underline and strike-out as set. The colour is not part of a QFont: see
// QtColor(font.Color()).
QFont QtFont(const TFont& font);

// Applies the control's colour to the given role of the widget's palette and its font colour to the
// text roles.
void ApplyColors(QWidget* widget, TColor background, QPalette::ColorRole role, TColor text);

// The glyph's image: the BMP bytes decoded, cut into numGlyphs images side by side, and the one at index
// returned (0: enabled, 1: disabled). A null pixmap when the bitmap is empty or does not decode.
QPixmap GlyphPixmap(const TBitmap& glyph, int numGlyphs, int index);

// The class library's virtual key and shift state of a Qt key event; false for keys that have no virtual
// key (the character of a printable key travels as a key press, see KeyChars).
bool VirtualKeyOf(const QKeyEvent& event, uint16_t& key, TShiftState& shift);
// The characters that a key event types, as the key press entry point receives them (Enter is #13,
// Backspace #8, Esc #27); empty when the key types nothing.
std::u32string KeyChars(const QKeyEvent& event);
