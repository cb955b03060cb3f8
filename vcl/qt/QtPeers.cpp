// The peer base, the registry of widget factories and the mappings; see QtPeers.h.
//
// System colours. The layer's system colours are those of a classic desktop, and the screens were drawn
// against its standard scheme: a face grey for forms, panels and the boxes that only show a value (a
// disabled edit coloured clScrollBar, clInactiveBorder or clInactiveCaptionText), white for the fields
// that take input, navy for the selection. Qt's palettes (Fusion's and the platform's) paint several of
// these roles white, which would make a display-only box look like an input field; so a system colour
// is the fixed value of that scheme below, whatever style or palette Qt runs with (RGB). The scheme's
// later standard values are taken (warm grey faces, a navy highlight), not its earliest silver ones:
//
// | colour            | value  | colour                    | value  |
// |-------------------|--------|---------------------------|--------|
// | clScrollBar       | D4D0C8 | clBtnFace                 | D4D0C8 |
// | clBackground      | 3A6EA5 | clBtnShadow               | 808080 |
// | clActiveCaption   | 0A246A | clGrayText                | 808080 |
// | clInactiveCaption | 808080 | clBtnText                 | 000000 |
// | clMenu            | D4D0C8 | clInactiveCaptionText     | D4D0C8 |
// | clWindow          | FFFFFF | clBtnHighlight            | FFFFFF |
// | clWindowFrame     | 000000 | cl3DDkShadow              | 404040 |
// | clMenuText        | 000000 | cl3DLight                 | D4D0C8 |
// | clWindowText      | 000000 | clInfoText                | 000000 |
// | clCaptionText     | FFFFFF | clInfoBk                  | FFFFE1 |
// | clActiveBorder    | D4D0C8 | clHotLight                | 000080 |
// | clInactiveBorder  | D4D0C8 | clGradientActiveCaption   | A6CAF0 |
// | clAppWorkSpace    | 808080 | clGradientInactiveCaption | C0C0C0 |
// | clHighlight       | 0A246A | clMenuHighlight           | 0A246A |
// | clHighlightText   | FFFFFF | clMenuBar                 | D4D0C8 |
//
// An index outside the table (0x19, or past clMenuBar) is the face grey.
#include "vcl/qt/QtPeers.h"

#include "vcl/controls/Forms.h"
#include "vcl/controls/Graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <cassert>
#include <map>
#include <type_traits>

// ---- the registry --------------------------------------------------------------------------------------

namespace {

std::map<const TClassInfo*, TWidgetFactory>& Factories() {
    static auto* factories = new std::map<const TClassInfo*, TWidgetFactory>;
    return *factories;
}

// How deep the presentation is inside an entry point. Focus events that Qt sends while a handler runs
// (a modal dialog opening and closing, a focus that the peers themselves set) are no user input.
int GEntryDepth = 0;

// Every re-read of headless state by a peer: a program at rest does none.
long GSyncCount = 0;

}  // namespace

void RegisterWidgetFactory(const TClassInfo& cls, TWidgetFactory factory) { Factories()[&cls] = std::move(factory); }

void UnregisterWidgetFactory(const TClassInfo& cls) { Factories().erase(&cls); }

const TWidgetFactory* FindWidgetFactory(const TClassInfo& cls) {
    auto& factories = Factories();
    for (const TClassInfo* c = &cls; c; c = c->Parent()) {
        auto it = factories.find(c);
        if (it != factories.end()) return &it->second;
    }
    return nullptr;
}

TWidgetFactoryRegistrar::TWidgetFactoryRegistrar(const TClassInfo& cls, TWidgetFactory factory) : FClass(&cls) {
    RegisterWidgetFactory(cls, std::move(factory));
}

TWidgetFactoryRegistrar::~TWidgetFactoryRegistrar() { UnregisterWidgetFactory(*FClass); }

TQtPeer* QtPeerOf(const TControl* control) { return control ? dynamic_cast<TQtPeer*>(control->Peer()) : nullptr; }

QWidget* WidgetOf(const TControl* control) {
    TQtPeer* peer = QtPeerOf(control);
    return peer ? peer->Widget() : nullptr;
}

TQtPeer* CreateControlWidget(TControl* control, QWidget* parent) {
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

TQtPeer::~TQtPeer() {
    if (FControl && FControl->Peer() == this) FControl->SetPeer(nullptr);
}

void TQtPeer::Changed(TPeerChange change) {
    if (!FControl) return;
    ++GSyncCount;
    TSyncGuard guard(this);
    switch (change) {
    case pcBounds: SyncBounds(); break;
    case pcVisible: SyncVisible(); break;
    case pcEnabled: SyncEnabled(); break;
    case pcText: SyncText(); break;
    case pcColor: SyncColor(); break;
    case pcFont:
        SyncFont();
        SyncColor();
        break;
    case pcHint: SyncHint(); break;
    case pcFocus: SyncFocus(); break;
    case pcChildren: SyncChildren(false); break;
    case pcGlyph: SyncGlyph(); break;
    case pcData: SyncData(); break;
    case pcState: SyncState(); break;
    }
}

void TQtPeer::ControlDestroyed() {
    FControl = nullptr;
    QWidget* w = Widget();
    w->hide();
    w->deleteLater();
}

void TQtPeer::SyncAll() {
    if (!FControl) return;
    ++GSyncCount;
    TSyncGuard guard(this);
    SyncFont();
    SyncColor();
    SyncText();
    SyncHint();
    SyncEnabled();
    SyncGlyph();
    SyncState();
    SyncData();
    SyncChildren(true);
    SyncBounds();
    SyncVisible();
}

void TQtPeer::SyncBounds() {
    const QRect wanted(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
    if (Widget()->geometry() != wanted) Widget()->setGeometry(wanted);
}

void TQtPeer::SyncVisible() { SetWidgetVisible(Widget(), FControl->Visible()); }

void TQtPeer::SyncEnabled() {
    // WA_ForceDisabled is the widget's own disabled state, whatever its parents' is.
    const bool enabled = FControl->Enabled();
    if (Widget()->testAttribute(Qt::WA_ForceDisabled) == enabled) Widget()->setEnabled(enabled);
}

void TQtPeer::SyncColor() {
    // With ParentColor / ParentFont the control holds a copy of its parent's, kept up to date.
    ApplyColors(Widget(), FControl->Color(), BackgroundRole(), FControl->Font()->Color());
}

void TQtPeer::SyncFont() {
    const QFont wanted = QtFont(*FControl->Font());
    if (!Widget()->testAttribute(Qt::WA_SetFont) || Widget()->font() != wanted) Widget()->setFont(wanted);
}

void TQtPeer::SyncHint() {
    // A hint "short|long" shows its short part; the long one belongs to a status line.
    const QString tip = FControl->ShowHint() ? QString::fromStdString(GetShortHint(FControl->Hint())) : QString();
    if (Widget()->toolTip() != tip) Widget()->setToolTip(tip);
}

void TQtPeer::SyncFocus() {
    auto* win = dynamic_cast<TWinControl*>(FControl);
    if (win && win->Focused() && !Widget()->hasFocus()) GiveQtFocus(Widget());
}

void TQtPeer::SyncChildren(bool deep) {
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
        } else if (deep) {
            peer->SyncAll();
        }
    }
}

bool TQtPeer::FocusCameFromQt(Qt::FocusReason reason) {
    auto* win = ControlAs<TWinControl>();
    if (!win || Syncing() || QtInEntryPoint() || win->Focused()) return false;
    TCustomForm* form = win->ParentForm();
    // Only the user's own moves (a click, a shortcut) move the form's focus; focus keys never move Qt's
    // focus here, they go to the form. Qt's focus also moves when windows are activated, minimised,
    // restored or closed (a sub-window that is minimised passes its focus on as if by Tab), and when
    // popups and menus close: none of that is a move inside the screen, so it runs no exit or enter
    // event, and Qt's focus goes back to the control that the form says has it.
    const bool userMove = reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
    if (!userMove && form && form->FocusedControl()) {
        FollowHeadlessFocus(form);
        return false;
    }
    Forward([win] { win->UserFocus(); });
    return true;
}

void GiveQtFocus(QWidget* widget) {
    ++GEntryDepth;
    widget->setFocus(Qt::OtherFocusReason);
    --GEntryDepth;
}

void SetWidgetVisible(QWidget* widget, bool visible) {
    // A child widget that was never shown or hidden by hand follows its parent: it must be told once.
    if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden() != visible) return;
    widget->setVisible(visible);
}

void FollowHeadlessFocus(TCustomForm* form) {
    if (!form) return;
    TWinControl* active = form->ActiveControl();
    QWidget* target = WidgetOf(active);
    if (!target || target->hasFocus() || !target->isVisible()) return;
    if (TQtPeer* peer = QtPeerOf(active)) peer->Changed(pcFocus);
}

bool QtInEntryPoint() { return GEntryDepth > 0; }

long QtSyncCount() { return GSyncCount; }

void QtSyncForms() {
    if (!Screen) return;
    if (Application && Application->Peer()) Application->Peer()->Changed(pcChildren);
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (TQtPeer* peer = QtPeerOf(Screen->Forms(i))) peer->SyncAll();
    if (Screen->ActiveForm()) FollowHeadlessFocus(Screen->ActiveForm());
}

void TQtPeer::Forward(const std::function<void()>& call) {
    if (!FControl) return;
    ++GEntryDepth;
    call();
    --GEntryDepth;
    if (GEntryDepth > 0) return;
    // What the handlers changed reached the widgets as it happened; only Qt's focus is left to follow,
    // since it cannot move while a modal dialog of the entry point is up.
    if (Screen && Screen->ActiveForm()) FollowHeadlessFocus(Screen->ActiveForm());
}

// ---- colours -------------------------------------------------------------------------------------------

QColor QtColor(TColor color) {
    // The scheme's values as RGB, by system colour index (clScrollBar is 0).
    static constexpr uint32_t classic[] = {
        0xD4D0C8, 0x3A6EA5, 0x0A246A, 0x808080, 0xD4D0C8, 0xFFFFFF, 0x000000, 0x000000,  // 0x00..0x07
        0x000000, 0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x0A246A, 0xFFFFFF, 0xD4D0C8,  // 0x08..0x0F
        0x808080, 0x808080, 0x000000, 0xD4D0C8, 0xFFFFFF, 0x404040, 0xD4D0C8, 0x000000,  // 0x10..0x17
        0xFFFFE1, 0xD4D0C8, 0x000080, 0xA6CAF0, 0xC0C0C0, 0x0A246A, 0xD4D0C8,  // 0x18..0x1E
    };
    if (IsSystemColor(color)) {
        constexpr uint32_t face = 0x0F;  // clBtnFace
        const uint32_t index = static_cast<uint32_t>(color) & 0x00FFFFFFu;
        const uint32_t rgb = index < std::size(classic) ? classic[index] : classic[face];
        return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    const auto bgr = static_cast<uint32_t>(color);
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void ApplyColors(QWidget* widget, TColor background, QPalette::ColorRole role, TColor text) {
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
    if (palette != widget->palette() || !widget->testAttribute(Qt::WA_SetPalette)) widget->setPalette(palette);
    if (!widget->autoFillBackground()) widget->setAutoFillBackground(true);
}

// ---- fonts ---------------------------------------------------------------------------------------------

namespace {

// The faces that keep the classic narrow sans faces' advance widths, so that a caption fits the room its
// definition gives it (Liberation Sans comes with the host's packages); the first one installed is the
// one used, else the system's sans font, which is wider.
const char* const MetricCompatibleSans[] = {"Liberation Sans", "Arimo"};

QString ClassicSansFamily() {
    const QStringList installed = QFontDatabase::families();
    for (const char* name : MetricCompatibleSans)
        if (installed.contains(QLatin1String(name), Qt::CaseInsensitive)) return QLatin1String(name);
    return QString();
}

}  // namespace

QFont QtFont(const TFont& font) {
    static const char* const classicSans[] = {
        "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "Arial"};
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    bool classic = false;
    for (const char* name : classicSans)
        if (SameText(font.Name(), name)) classic = true;
    if (classic) {
        static const QString family = ClassicSansFamily();
        if (!family.isEmpty()) f.setFamily(family);
        f.setStyleHint(QFont::SansSerif);
    } else if (!font.Name().empty()) {
        f.setFamily(QString::fromStdString(font.Name()));
        f.setStyleHint(QFont::SansSerif);
    }
    // A negative Height is the character height in pixels at 96 dpi (-11: 11 pixels, 8.25 points), a
    // positive one the cell height, internal leading included; Qt's points are 1/72 inch of its
    // logical 96 dpi, so the text is as high as the layer laid it out for.
    if (const int height = font.Height(); height < 0) {
        f.setPointSizeF(-height * 72.0 / 96.0);
    } else if (height > 0) {
        QFont probe = f;
        probe.setPixelSize(100);
        const qreal cell = QFontMetricsF(probe).height();
        if (cell > 0) f.setPointSizeF(height * 100.0 / cell * 72.0 / 96.0);
    }
    const TFontStyles style = font.Style();
    f.setBold(style.Contains(fsBold));
    f.setItalic(style.Contains(fsItalic));
    f.setUnderline(style.Contains(fsUnderline));
    f.setStrikeOut(style.Contains(fsStrikeOut));
    return f;
}

// ---- glyphs --------------------------------------------------------------------------------------------

QPixmap GlyphPixmap(const TBitmap& glyph, int numGlyphs, int index) {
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

bool VirtualKeyOf(const QKeyEvent& event, uint16_t& key, TShiftState& shift) {
    shift = TShiftState();
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier) shift.Include(ssShift);
    if (mods & Qt::ControlModifier) shift.Include(ssCtrl);
    if (mods & Qt::AltModifier) shift.Include(ssAlt);

    const int k = event.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        key = static_cast<uint16_t>('A' + (k - Qt::Key_A));
        return true;
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        key = static_cast<uint16_t>((mods & Qt::KeypadModifier) ? 0x60 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0));
        return true;
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
        key = static_cast<uint16_t>(VK_F1 + (k - Qt::Key_F1));
        return true;
    }
    switch (k) {
    case Qt::Key_Backspace: key = VK_BACK; return true;
    case Qt::Key_Tab: key = VK_TAB; return true;
    case Qt::Key_Backtab:
        key = VK_TAB;
        shift.Include(ssShift);
        return true;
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
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: key = 0xBA; return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus: key = (mods & Qt::KeypadModifier) ? 0x6B : 0xBB; return true;
    // The keypad's decimal key is Key_Period or, on layouts whose key prints a comma, Key_Comma.
    case Qt::Key_Comma:
    case Qt::Key_Less: key = (mods & Qt::KeypadModifier) ? VK_DECIMAL : 0xBC; return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: key = (mods & Qt::KeypadModifier) ? 0x6D : 0xBD; return true;
    case Qt::Key_Period:
    case Qt::Key_Greater: key = (mods & Qt::KeypadModifier) ? VK_DECIMAL : 0xBE; return true;
    case Qt::Key_Slash:
    case Qt::Key_Question: key = (mods & Qt::KeypadModifier) ? 0x6F : 0xBF; return true;
    case Qt::Key_Asterisk: key = 0x6A; return true;
    default: return false;
    }
}

std::u32string KeyChars(const QKeyEvent& event) {
    std::u32string result;
    const int k = event.key();
    // Keys that type no character although Qt gives them a text.
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Delete) return result;
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return U"\r";
    if (k == Qt::Key_Backspace) return U"\b";
    if (k == Qt::Key_Escape) return U"\x1b";
    // The keypad's decimal key types the decimal separator of the format in force, whatever the keyboard
    // layout prints on it, so that "1" "," "5" on the keypad is one and a half in a number field.
    if ((k == Qt::Key_Period || k == Qt::Key_Comma) && (event.modifiers() & Qt::KeypadModifier) &&
        !event.text().isEmpty())
        return std::u32string(1, static_cast<char32_t>(FormatSettings().DecimalSeparator));
    // Ctrl with a letter (not AltGr, which some platforms report as Ctrl+Alt) is a shortcut: it types
    // the letter's control character (Ctrl+V #22), as a keyboard does, never the letter itself.
    const Qt::KeyboardModifiers mods = event.modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && k >= Qt::Key_A && k <= Qt::Key_Z)
        return std::u32string(1, static_cast<char32_t>(k - Qt::Key_A + 1));
    for (char32_t c : event.text().toUcs4()) {
        if (c == 0x7F) continue;
        result += c;
    }
    return result;
}
