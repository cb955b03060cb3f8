// The widgets of the plain controls, the label, the edit box and the speed button; see QtStdCtrls.h.
#include "vcl/qt/QtStdCtrls.h"

#include "vcl/controls/Buttons.h"
#include "vcl/controls/Forms.h"
#include "vcl/controls/StdCtrls.h"
#include "vcl/rtl/QtText.h"

#include <QKeyEvent>
#include <QLabel>

namespace {

// A control of a kind that has no widget of its own: a plain widget that holds its children.
class TQtPlainWidget : public TQtWidget<QWidget> {
public:
    TQtPlainWidget(TControl* control, QWidget* parent) : TQtWidget<QWidget>(control, parent) {
        setFocusPolicy(Qt::NoFocus);
    }
};

class TQtLabel : public TQtWidget<QLabel> {
public:
    TQtLabel(TControl* control, QWidget* parent) : TQtWidget<QLabel>(control, parent) {
        setFocusPolicy(Qt::NoFocus);
        setTextFormat(Qt::PlainText);
        setContentsMargins(0, 0, 0, 0);
        setMargin(0);
        setIndent(0);
    }

protected:
    void SyncText() override {
        const QString caption = ToQString(StripHotKey(Control()->Caption()));
        if (text() != caption) setText(caption);
    }
    void SyncState() override {
        auto* label = ControlAs<TLabel>();
        if (!label) return;
        Qt::Alignment h = label->Alignment() == taCenter ? Qt::AlignHCenter
            : label->Alignment() == taRightJustify       ? Qt::AlignRight
                                                         : Qt::AlignLeft;
        Qt::Alignment v = label->Layout() == tlCenter ? Qt::AlignVCenter
            : label->Layout() == tlBottom             ? Qt::AlignBottom
                                                      : Qt::AlignTop;
        if (alignment() != (h | v)) setAlignment(h | v);
        if (wordWrap() != label->WordWrap()) setWordWrap(label->WordWrap());
        SyncColor();
    }
    void SyncColor() override {
        TQtPeer::SyncColor();
        auto* label = ControlAs<TLabel>();
        const bool fill = label && !label->Transparent();
        if (autoFillBackground() != fill) setAutoFillBackground(fill);
    }
    void SyncBounds() override {
        // An auto-sized label is as large as its text; the layer cannot measure text, so the widget
        // grows where the text needs more room than the layer gave it.
        // A right-justified one keeps its right edge, a centred one its centre.
        TControl* c = Control();
        int x = c->Left(), w = c->Width(), h = c->Height();
        auto* label = ControlAs<TLabel>();
        if (label && label->AutoSize() && !label->WordWrap()) {
            const QSize hint = sizeHint();
            w = std::max(w, hint.width());
            h = std::max(h, hint.height());
            if (label->Alignment() == taRightJustify) x -= w - c->Width();
            if (label->Alignment() == taCenter) x -= (w - c->Width()) / 2;
        }
        if (geometry() != QRect(x, c->Top(), w, h)) setGeometry(x, c->Top(), w, h);
    }
};

const TWidgetFactoryRegistrar ControlFactory(TControl::StaticClass(),
                                             [](TControl* c, QWidget* p) { return new TQtPlainWidget(c, p); });
const TWidgetFactoryRegistrar LabelFactory(TLabel::StaticClass(),
                                           [](TControl* c, QWidget* p) { return new TQtLabel(c, p); });
const TWidgetFactoryRegistrar EditFactory(TCustomEdit::StaticClass(),
                                          [](TControl* c, QWidget* p) { return new TQtEdit(c, p); });
const TWidgetFactoryRegistrar SpeedButtonFactory(TSpeedButton::StaticClass(),
                                                 [](TControl* c, QWidget* p) { return new TQtSpeedButton(c, p); });

bool IsTab(const QKeyEvent* e) { return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab; }

}  // namespace

// ---- TQtEdit ---------------------------------------------------------------------------------------------

TQtEdit::TQtEdit(TControl* control, QWidget* parent) : TQtWidget<QLineEdit>(control, parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Edits the user made without a key (paste from the context menu, drop) are reported as typed text.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        auto* edit = ControlAs<TCustomEdit>();
        if (!edit || Syncing() || QtInEntryPoint()) return;
        if (text.toStdString() == edit->Text()) return;
        Forward([edit, t = text.toStdString()] { edit->UserSetText(t); });
    });
}

bool TQtEdit::RouteKey(QKeyEvent* event) {
    auto* edit = ControlAs<TWinControl>();
    if (!edit) return false;
    TCustomForm* form = edit->ParentForm();
    // A handler may have moved the focus away (Enter as Tab) or removed the control: the key is done.
    auto gone = [&] { return !Control() || (form && form->ActiveControl() && form->ActiveControl() != edit); };

    uint16_t key = 0;
    TShiftState shift;
    uint16_t keyLeft = 1;  // a key without a virtual key code reaches nobody's key-down handling
    if (VirtualKeyOf(*event, key, shift)) Forward([&] { keyLeft = edit->UserKeyDown(key, shift); });
    if (gone()) return false;
    if (IsTab(event)) return false;  // Tab is the form's; Qt never moves the focus by itself

    const std::u32string chars = KeyChars(*event);
    std::u32string typed;
    bool allLeft = true;
    for (char32_t ch : chars) {
        Char left = 0;
        Forward([&] { left = edit->UserKeyPress(ch); });
        if (gone()) return false;
        if (left)
            typed += left;
        else
            allLeft = false;
    }

    std::u32string printable;
    for (char32_t ch : typed)
        if (ch >= 0x20) printable += ch;
    if (!printable.empty()) {
        // The characters as the handling left them (a handler or CharCase may have changed them).
        insert(QString::fromUcs4(printable.data(), static_cast<qsizetype>(printable.size())));
        return false;
    }
    if (!chars.empty()) {
        // Backspace and the control characters of Ctrl+letter shortcuts: Qt's own handling when neither
        // the key nor the character was consumed; a Backspace whose key-down was consumed still erases,
        // as its character went through.
        if (keyLeft && allLeft) return true;
        if (!keyLeft && typed == U"\b") backspace();
        return false;
    }
    return keyLeft != 0;
}

bool TQtEdit::event(QEvent* e) {
    // Tab and Shift+Tab reach keyPressEvent, as any key, instead of moving Qt's focus.
    if (e->type() == QEvent::KeyPress && IsTab(static_cast<QKeyEvent*>(e))) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QLineEdit::event(e);
}

void TQtEdit::keyPressEvent(QKeyEvent* e) {
    if (RouteKey(e)) QLineEdit::keyPressEvent(e);
    e->accept();
    // Report the text the edit now shows (the model may refuse it; then the peer shows the model's).
    auto* edit = ControlAs<TCustomEdit>();
    if (edit && text().toStdString() != edit->Text())
        Forward([edit, t = text().toStdString()] { edit->UserSetText(t); });
}

void TQtEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // When the headless form refuses the move, Qt's focus goes back where the form says.
    FocusCameFromQt(e->reason());
}

void TQtEdit::SyncFocus() {
    auto* edit = ControlAs<TCustomEdit>();
    if (!edit || !edit->Focused() || hasFocus()) return;
    GiveQtFocus(this);
    // Entered by the keyboard or by a handler (not by a click, which placed the caret already): the
    // whole text is selected, so that what is typed replaces it.
    if (edit->AutoSelect()) selectAll();
}

void TQtEdit::SyncText() {
    const QString wanted = ToQString(Control()->Text());
    if (text() == wanted) return;
    const int caret = cursorPosition();
    setText(wanted);
    setCursorPosition(std::min(caret, static_cast<int>(wanted.size())));
}

void TQtEdit::SyncState() {
    auto* edit = ControlAs<TCustomEdit>();
    if (!edit) return;
    // Each only when it differs: setMaxLength, for one, puts the caret at the end.
    if (isReadOnly() != edit->ReadOnly()) setReadOnly(edit->ReadOnly());
    const int limit = edit->MaxLength() > 0 ? edit->MaxLength() : 32767;
    if (maxLength() != limit) setMaxLength(limit);
    if (hasFrame() != (edit->BorderStyle() != bsNone)) setFrame(edit->BorderStyle() != bsNone);
}

// ---- TQtSpeedButton --------------------------------------------------------------------------------------

TQtSpeedButton::TQtSpeedButton(TControl* control, QWidget* parent) : TQtWidget<QToolButton>(control, parent) {
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] {
        TControl* c = Control();
        if (!c || Syncing()) return;
        Forward([c] { c->UserClick(); });
    });
}

void TQtSpeedButton::SyncText() {
    const QString caption = ToQString(StripHotKey(Control()->Caption()));
    if (text() != caption) setText(caption);
    const Qt::ToolButtonStyle style = caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    if (toolButtonStyle() != style) setToolButtonStyle(style);
}

void TQtSpeedButton::SyncEnabled() {
    TQtPeer::SyncEnabled();
    SyncGlyph();
}

void TQtSpeedButton::SyncGlyph() {
    auto* button = ControlAs<TSpeedButton>();
    if (!button) return;
    const int n = button->NumGlyphs();
    // With two images or more the second one is the disabled look; with one, Qt greys it itself.
    const QPixmap enabled = GlyphPixmap(*button->Glyph(), n, 0);
    QIcon icon;
    if (!enabled.isNull()) {
        icon.addPixmap(enabled, QIcon::Normal);
        if (n >= 2) icon.addPixmap(GlyphPixmap(*button->Glyph(), n, 1), QIcon::Disabled);
        setIconSize(enabled.size());
    }
    setIcon(icon);
}

void TQtSpeedButton::SyncState() {
    auto* button = ControlAs<TSpeedButton>();
    if (!button) return;
    if (autoRaise() != button->Flat()) setAutoRaise(button->Flat());
    const bool checkable = button->GroupIndex() != 0 || button->Down();
    if (isCheckable() != checkable) setCheckable(checkable);
    if (isChecked() != button->Down()) setChecked(button->Down());
}
