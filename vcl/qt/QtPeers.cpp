// The peer base, the registry of widget factories and the mappings; see QtPeers.h.
//
// System colours and the palette roles that show them. The layer's names come from a desktop whose
// classic scheme paints title bars, borders and scroll-bar tracks in light greys; the roles below give
// the same light or dark tone in Qt's palette, so a disabled edit coloured clScrollBar still reads as a
// grey box and a clInfoBk editor as a tooltip-coloured one.
//
// | colour                 | role            | colour              | role            |
// |------------------------|-----------------|---------------------|-----------------|
// | clScrollBar            | Midlight        | clHighlight         | Highlight       |
// | clBackground           | Dark            | clHighlightText     | HighlightedText |
// | clActiveCaption        | Highlight       | clBtnFace           | Button          |
// | clInactiveCaption      | Mid             | clBtnShadow         | Mid             |
// | clMenu                 | Window          | clGrayText          | PlaceholderText |
// | clWindow               | Base            | clBtnText           | ButtonText      |
// | clWindowFrame          | Shadow          | clInactiveCaptionText | Midlight      |
// | clMenuText             | WindowText      | clBtnHighlight      | Light           |
// | clWindowText           | Text            | cl3DDkShadow        | Shadow          |
// | clCaptionText          | HighlightedText | cl3DLight           | Midlight        |
// | clActiveBorder         | Window          | clInfoText          | ToolTipText     |
// | clInactiveBorder       | AlternateBase   | clInfoBk            | ToolTipBase     |
// | clAppWorkSpace         | Dark            |                     |                 |
#include "QtPeers.h"

#include "Forms.h"
#include "Graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <cassert>
#include <map>
#include <type_traits>

// ---- the registry --------------------------------------------------------------------------------------

namespace {

std::map<const TClassInfo*, TWidgetFactory>& Factories()
{
    static auto* factories = new std::map<const TClassInfo*, TWidgetFactory>;
    return *factories;
}

// How deep the presentation is inside an entry point. Focus events that Qt sends while a handler runs
// (a modal dialog opening and closing, a focus that the peers themselves set) are no user input.
int GEntryDepth = 0;

}  // namespace

void RegisterWidgetFactory(const TClassInfo& cls, TWidgetFactory factory) { Factories()[&cls] = std::move(factory); }

void UnregisterWidgetFactory(const TClassInfo& cls) { Factories().erase(&cls); }

const TWidgetFactory* FindWidgetFactory(const TClassInfo& cls)
{
    auto& factories = Factories();
    for (const TClassInfo* c = &cls; c; c = c->Parent()) {
        auto it = factories.find(c);
        if (it != factories.end()) return &it->second;
    }
    return nullptr;
}

TWidgetFactoryRegistrar::TWidgetFactoryRegistrar(const TClassInfo& cls, TWidgetFactory factory) : FClass(&cls)
{
    RegisterWidgetFactory(cls, std::move(factory));
}

TWidgetFactoryRegistrar::~TWidgetFactoryRegistrar() { UnregisterWidgetFactory(*FClass); }

TQtPeer* QtPeerOf(const TControl* control) { return control ? dynamic_cast<TQtPeer*>(control->Peer()) : nullptr; }

QWidget* WidgetOf(const TControl* control)
{
    TQtPeer* peer = QtPeerOf(control);
    return peer ? peer->Widget() : nullptr;
}

TQtPeer* CreateControlWidget(TControl* control, QWidget* parent)
{
    assert(control);
    if (TQtPeer* existing = QtPeerOf(control)) {
        if (parent && existing->Widget()->parentWidget() != parent) {
            existing->Widget()->setParent(parent);
            existing->SyncAll();
        }
        return existing;
    }
    const TWidgetFactory* factory = FindWidgetFactory(control->ClassInfo());
    assert(factory && "no widget factory for the control's class or any of its ancestors");
    TQtPeer* peer = (*factory)(control, parent);
    control->SetPeer(peer);
    peer->SyncAll();
    return peer;
}

// ---- TQtPeer ----------------------------------------------------------------------------------------------

TQtPeer::TQtPeer(TControl* control) : FControl(control) {}

TQtPeer::~TQtPeer()
{
    if (FControl && FControl->Peer() == this) FControl->SetPeer(nullptr);
}

void TQtPeer::Changed(TPeerChange change)
{
    if (!FControl) return;
    TSyncGuard guard(this);
    switch (change) {
    case pcBounds: SyncBounds(); break;
    case pcVisible: SyncVisible(); break;
    case pcEnabled: SyncEnabled(); break;
    case pcText: SyncText(); break;
    case pcColor: SyncColor(); break;
    case pcFont: SyncFont(); SyncColor(); break;
    case pcHint: SyncHint(); break;
    case pcFocus: SyncFocus(); break;
    case pcChildren: SyncChildren(); break;
    case pcGlyph: SyncGlyph(); break;
    case pcData: SyncData(); break;
    case pcState: SyncState(); break;
    }
}

void TQtPeer::ControlDestroyed()
{
    FControl = nullptr;
    QWidget* w = Widget();
    w->hide();
    w->deleteLater();
}

void TQtPeer::SyncAll()
{
    if (!FControl) return;
    TSyncGuard guard(this);
    SyncFont();
    SyncColor();
    SyncText();
    SyncHint();
    SyncEnabled();
    SyncGlyph();
    SyncState();
    SyncData();
    SyncChildren();
    SyncBounds();
    SyncVisible();
}

void TQtPeer::SyncBounds()
{
    Widget()->setGeometry(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
}

void TQtPeer::SyncVisible() { Widget()->setVisible(FControl->Visible()); }

void TQtPeer::SyncEnabled() { Widget()->setEnabled(FControl->Enabled()); }

void TQtPeer::SyncColor()
{
    // With ParentColor / ParentFont the control holds a copy of its parent's, kept up to date.
    ApplyColors(Widget(), FControl->Color(), BackgroundRole(), FControl->Font()->Color());
}

void TQtPeer::SyncFont()
{
    Widget()->setFont(QtFont(*FControl->Font()));
}

void TQtPeer::SyncHint()
{
    // A hint "short|long" shows its short part; the long one belongs to a status line.
    String hint = FControl->Hint();
    if (size_t bar = hint.find('|'); bar != String::npos) hint.resize(bar);
    Widget()->setToolTip(FControl->ShowHint() ? QString::fromStdString(hint) : QString());
}

void TQtPeer::SyncFocus()
{
    auto* win = dynamic_cast<TWinControl*>(FControl);
    if (win && win->Focused() && !Widget()->hasFocus()) {
        ++GEntryDepth;
        Widget()->setFocus(Qt::OtherFocusReason);
        --GEntryDepth;
    }
}

void TQtPeer::SyncChildren()
{
    auto* win = dynamic_cast<TWinControl*>(FControl);
    if (!win) return;
    QWidget* host = ChildHost();
    for (int i = 0; i < win->ControlCount(); ++i) {
        TControl* child = win->Controls(i);
        TQtPeer* peer = QtPeerOf(child);
        if (!peer) {
            CreateControlWidget(child, host);
        } else if (peer->Widget()->parentWidget() != host) {
            peer->Widget()->setParent(host);
            peer->SyncAll();
        } else {
            peer->SyncAll();
        }
    }
}

// The form whose widgets an entry point may have changed, and the re-sync after it.
namespace {

void FollowHeadlessFocus(TCustomForm* form)
{
    if (!form) return;
    TWinControl* active = form->ActiveControl();
    QWidget* target = WidgetOf(active);
    if (!target || target->hasFocus() || !target->isVisible()) return;
    ++GEntryDepth;
    target->setFocus(Qt::OtherFocusReason);
    --GEntryDepth;
}

}  // namespace

bool QtInEntryPoint() { return GEntryDepth > 0; }

void QtSyncForms()
{
    if (!Screen) return;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (TQtPeer* peer = QtPeerOf(Screen->Forms(i))) peer->SyncAll();
    if (Application && Application->Peer()) Application->Peer()->Changed(pcChildren);
    if (Screen->ActiveForm()) FollowHeadlessFocus(Screen->ActiveForm());
}

void TQtPeer::Forward(const std::function<void()>& call)
{
    if (!FControl) return;
    ++GEntryDepth;
    call();
    --GEntryDepth;
    if (GEntryDepth > 0) return;  // the outermost entry point re-syncs once
    QtSyncForms();
}

// ---- colours -------------------------------------------------------------------------------------------

QPalette::ColorRole SystemColorRole(TColor color)
{
    assert(IsSystemColor(color));
    switch (color) {
    case clScrollBar: return QPalette::Midlight;
    case clBackground: return QPalette::Dark;
    case clActiveCaption: return QPalette::Highlight;
    case clInactiveCaption: return QPalette::Mid;
    case clMenu: return QPalette::Window;
    case clWindow: return QPalette::Base;
    case clWindowFrame: return QPalette::Shadow;
    case clMenuText: return QPalette::WindowText;
    case clWindowText: return QPalette::Text;
    case clCaptionText: return QPalette::HighlightedText;
    case clActiveBorder: return QPalette::Window;
    case clInactiveBorder: return QPalette::AlternateBase;
    case clAppWorkSpace: return QPalette::Dark;
    case clHighlight: return QPalette::Highlight;
    case clHighlightText: return QPalette::HighlightedText;
    case clBtnFace: return QPalette::Button;
    case clBtnShadow: return QPalette::Mid;
    case clGrayText: return QPalette::PlaceholderText;
    case clBtnText: return QPalette::ButtonText;
    case clInactiveCaptionText: return QPalette::Midlight;
    case clBtnHighlight: return QPalette::Light;
    case cl3DDkShadow: return QPalette::Shadow;
    case cl3DLight: return QPalette::Midlight;
    case clInfoText: return QPalette::ToolTipText;
    case clInfoBk: return QPalette::ToolTipBase;
    default: return QPalette::Window;
    }
}

QColor QtColor(TColor color)
{
    if (IsSystemColor(color)) return QApplication::palette().color(QPalette::Active, SystemColorRole(color));
    const auto bgr = static_cast<uint32_t>(color);
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void ApplyColors(QWidget* widget, TColor background, QPalette::ColorRole role, TColor text)
{
    QPalette palette = widget->palette();
    const QColor bg = QtColor(background);
    const QColor fg = QtColor(text);
    palette.setColor(role, bg);
    if (role == QPalette::Window) palette.setColor(QPalette::Button, bg);
    // A disabled control's text is clGrayText on its own colour, as the class library draws it.
    const QColor gray = QtColor(clGrayText);
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, r, fg);
        palette.setColor(QPalette::Inactive, r, fg);
        palette.setColor(QPalette::Disabled, r, gray);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// ---- fonts ---------------------------------------------------------------------------------------------

QFont QtFont(const TFont& font)
{
    static const char* const classicSans[] = {"MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg",
                                              "MS Shell Dlg 2", "Tahoma", "Arial"};
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    bool classic = false;
    for (const char* name : classicSans)
        if (SameText(font.Name(), name)) classic = true;
    if (!classic && !font.Name().empty()) {
        f.setFamily(QString::fromStdString(font.Name()));
        f.setStyleHint(QFont::SansSerif);
    }
    const int points = font.Size();
    if (points > 0) f.setPointSize(points);
    const TFontStyles style = font.Style();
    f.setBold(style.Contains(fsBold));
    f.setItalic(style.Contains(fsItalic));
    f.setUnderline(style.Contains(fsUnderline));
    f.setStrikeOut(style.Contains(fsStrikeOut));
    return f;
}

// ---- glyphs --------------------------------------------------------------------------------------------

QPixmap GlyphPixmap(const TBitmap& glyph, int numGlyphs, int index)
{
    if (glyph.Empty()) return QPixmap();
    const auto& data = glyph.Data();
    QImage image = QImage::fromData(data.data(), static_cast<int>(data.size()), "BMP");
    if (image.isNull()) return QPixmap();
    if (numGlyphs < 1) numGlyphs = 1;
    if (index < 0 || index >= numGlyphs) index = 0;
    const int w = image.width() / numGlyphs;
    if (w <= 0) return QPixmap();
    QImage part = image.copy(index * w, 0, w, image.height()).convertToFormat(QImage::Format_ARGB32);
    // The bottom-left pixel's colour is the transparent colour of a glyph.
    const QRgb transparent = part.pixel(0, part.height() - 1);
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            if (line[x] == transparent) line[x] = qRgba(0, 0, 0, 0);
    }
    return QPixmap::fromImage(part);
}

// ---- keys ----------------------------------------------------------------------------------------------

bool VirtualKeyOf(const QKeyEvent& event, uint16_t& key, TShiftState& shift)
{
    shift = TShiftState();
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier) shift.Include(ssShift);
    if (mods & Qt::ControlModifier) shift.Include(ssCtrl);
    if (mods & Qt::AltModifier) shift.Include(ssAlt);

    const int k = event.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) { key = static_cast<uint16_t>('A' + (k - Qt::Key_A)); return true; }
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        key = static_cast<uint16_t>((mods & Qt::KeypadModifier) ? 0x60 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0));
        return true;
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) { key = static_cast<uint16_t>(VK_F1 + (k - Qt::Key_F1)); return true; }
    switch (k) {
    case Qt::Key_Backspace: key = VK_BACK; return true;
    case Qt::Key_Tab: key = VK_TAB; return true;
    case Qt::Key_Backtab: key = VK_TAB; shift.Include(ssShift); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = VK_RETURN; return true;
    case Qt::Key_Shift: key = VK_SHIFT; return true;
    case Qt::Key_Control: key = VK_CONTROL; return true;
    case Qt::Key_Alt: key = VK_MENU; return true;
    case Qt::Key_Escape: key = VK_ESCAPE; return true;
    case Qt::Key_Space: key = VK_SPACE; return true;
    case Qt::Key_PageUp: key = VK_PRIOR; return true;
    case Qt::Key_PageDown: key = VK_NEXT; return true;
    case Qt::Key_End: key = VK_END; return true;
    case Qt::Key_Home: key = VK_HOME; return true;
    case Qt::Key_Left: key = VK_LEFT; return true;
    case Qt::Key_Up: key = VK_UP; return true;
    case Qt::Key_Right: key = VK_RIGHT; return true;
    case Qt::Key_Down: key = VK_DOWN; return true;
    case Qt::Key_Insert: key = VK_INSERT; return true;
    case Qt::Key_Delete: key = VK_DELETE; return true;
    // The punctuation keys of a US layout, by the character they carry.
    case Qt::Key_Semicolon: case Qt::Key_Colon: key = 0xBA; return true;
    case Qt::Key_Equal: case Qt::Key_Plus: key = (mods & Qt::KeypadModifier) ? 0x6B : 0xBB; return true;
    case Qt::Key_Comma: case Qt::Key_Less: key = 0xBC; return true;
    case Qt::Key_Minus: case Qt::Key_Underscore: key = (mods & Qt::KeypadModifier) ? 0x6D : 0xBD; return true;
    case Qt::Key_Period: case Qt::Key_Greater: key = (mods & Qt::KeypadModifier) ? 0x6E : 0xBE; return true;
    case Qt::Key_Slash: case Qt::Key_Question: key = (mods & Qt::KeypadModifier) ? 0x6F : 0xBF; return true;
    case Qt::Key_Asterisk: key = 0x6A; return true;
    default: return false;
    }
}

std::u32string KeyChars(const QKeyEvent& event)
{
    std::u32string result;
    const int k = event.key();
    // Keys that type no character although Qt gives them a text.
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Delete) return result;
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return U"\r";
    if (k == Qt::Key_Backspace) return U"\b";
    if (k == Qt::Key_Escape) return U"\x1b";
    for (char32_t c : event.text().toUcs4()) {
        if (c == 0x7F) continue;
        result += c;
    }
    return result;
}
