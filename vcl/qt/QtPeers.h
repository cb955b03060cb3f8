// The Qt presentation of the headless controls: peers, the registry of widget factories, and the
// mapping of the layer's colours, fonts, glyphs and keys to Qt's.
//
// A peer is the widget of one control. It draws what the control holds and passes the user's input to
// the control's User... entry points; it keeps no state of its own that the control does not have. When
// the control tells it that something changed (IControlPeer::Changed) it re-reads that part of the
// headless state; after every entry point it calls (Forward) it re-reads everything, because a handler may
// have changed anything.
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

#include "Controls.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QKeyEvent;
class TBitmap;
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
    T* ControlAs() const { return dynamic_cast<T*>(FControl); }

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
    virtual void SyncFocus();     // gives the widget Qt's focus when the control holds the form's focus
    virtual void SyncChildren();  // a widget for every child control that has none, in child order
    virtual void SyncGlyph() {}
    virtual void SyncData() {}
    virtual void SyncState() {}

    // Runs a user-input entry point of the control (it does nothing once the control is gone), then
    // brings Qt's focus to the control that holds the headless form's focus and re-reads the state of
    // every widget of the form, since handlers may have changed anything.
    void Forward(const std::function<void()>& call);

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

// Re-reads the headless state of every form that has widgets (and lets the application's peer show forms
// that have none yet), then gives Qt's focus to the control that holds the active form's focus. Forward
// runs it after each outermost entry point; the host runs it after calls of its own (IniProc).
void QtSyncForms();
// True while an entry point runs (Forward): Qt's focus events then are no user input.
bool QtInEntryPoint();

// ---- mapping ---------------------------------------------------------------------------------------------

// A plain colour 0x00BBGGRR as it is; a system colour (0x80000000 | index) as the application palette's
// colour of the role listed for it in QtPeers.cpp (IsSystemColor is in Graphics.h).
QColor QtColor(TColor color);
QPalette::ColorRole SystemColorRole(TColor color);  // asserts IsSystemColor

// The font of the layer as a Qt font: "MS Sans Serif" (and the other classic sans faces) becomes the
// system's sans font, at the same point size (Height -11 is 8 points at 96 dpi); bold, italic, underline
// and strike-out as set. The colour is not part of a QFont: see QtColor(font.Color()).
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
