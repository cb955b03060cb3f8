// The widgets of the containers: the panel, the scroll box, the page control and its tab sheets.
//
// A panel or a scroll box with a border has a client area smaller than its bounds (2 pixels on each
// side for bsSingle), and its children's Left/Top are in client coordinates; their widgets therefore
// live in an inner widget placed over the client area, and the container paints its border and bevels
// around it. A page control is a QTabWidget: the tabs are its pages in order, the current tab is the
// active page, and a click on a tab is the user's page selection, which the control may refuse (the
// tab then goes back). QTabWidget places the pages itself. The page control is a tab stop of its own:
// while the headless page control holds the focus, Qt's focus is on its tab bar, which draws a dotted
// focus mark around the active tab's caption and passes every key to the headless control (which
// changes pages with the arrows and Ctrl+PageUp/PageDown, and whose form moves the focus on Tab);
// the tab bar never changes the page or the focus by itself.
#include "vcl/qt/QtPeers.h"

#include "vcl/controls/ComCtrls.h"
#include "vcl/controls/ExtCtrls.h"
#include "vcl/controls/Forms.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <qdrawutil.h>

namespace {

QString Caption(const String& text) { return QString::fromStdString(StripHotKey(text)); }

class TQtContainer : public TQtWidget<QFrame> {
public:
    TQtContainer(TControl* control, QWidget* parent) : TQtWidget<QFrame>(control, parent) {
        setFocusPolicy(Qt::NoFocus);
        FClient = new QWidget(this);
        FClient->setFocusPolicy(Qt::NoFocus);
    }
    QWidget* ChildHost() override { return FClient; }

protected:
    void SyncBounds() override {
        TQtPeer::SyncBounds();
        auto* win = ControlAs<TWinControl>();
        const int cw = win->ClientWidth(), ch = win->ClientHeight();
        const QRect client((win->Width() - cw) / 2, (win->Height() - ch) / 2, cw, ch);
        if (FClient->geometry() != client) FClient->setGeometry(client);
    }
    QWidget* FClient;
};

class TQtPanel : public TQtContainer {
public:
    using TQtContainer::TQtContainer;

protected:
    void SyncText() override { update(); }
    void SyncState() override { update(); }

    void paintEvent(QPaintEvent*) override {
        auto* panel = ControlAs<TCustomPanel>();
        if (!panel) return;
        QPainter p(this);
        QRect r = rect();
        const QPalette& pal = palette();
        if (panel->BorderStyle() == bsSingle) {
            qDrawWinPanel(&p, r, pal, true);
            r.adjust(2, 2, -2, -2);
        }
        auto bevel = [&](TBevelCut cut) {
            if (cut == bvNone) return;
            const int w = panel->BevelWidth();
            if (cut != bvSpace) qDrawShadePanel(&p, r, pal, cut == bvLowered, w);
            r.adjust(w, w, -w, -w);
        };
        bevel(panel->BevelOuter());
        const int b = panel->BorderWidth();
        r.adjust(b, b, -b, -b);
        bevel(panel->BevelInner());
        const QString caption = Caption(panel->Caption());
        if (!caption.isEmpty()) {
            const Qt::Alignment h = panel->Alignment() == taLeftJustify ? Qt::AlignLeft
                : panel->Alignment() == taRightJustify                  ? Qt::AlignRight
                                                                        : Qt::AlignHCenter;
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(r, static_cast<int>(h | Qt::AlignVCenter), caption);
        }
    }
};

class TQtScrollBox : public TQtContainer {
public:
    using TQtContainer::TQtContainer;

protected:
    void SyncState() override { update(); }
    void paintEvent(QPaintEvent*) override {
        auto* box = ControlAs<TScrollBox>();
        if (!box || box->BorderStyle() != bsSingle) return;
        QPainter p(this);
        qDrawWinPanel(&p, rect(), palette(), true);
    }
};

class TQtTabSheet : public TQtWidget<QWidget> {
public:
    TQtTabSheet(TControl* control, QWidget* parent) : TQtWidget<QWidget>(control, parent) {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // The tab widget places and shows its pages; the caption is the tab's text.
    void SyncBounds() override {}
    void SyncVisible() override {}
    void SyncText() override;
};

class TQtPageControl;

// The page control's tab bar: the focus mark, and the keys that reach it while it has Qt's focus.
class TQtPageTabBar : public QTabBar {
public:
    explicit TQtPageTabBar(TQtPageControl* owner);
    // Whether the mark is drawn: the headless page control holds the focus.
    bool Marked() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TQtPageControl* FOwner;
};

class TQtPageControl : public TQtWidget<QTabWidget> {
public:
    TQtPageControl(TControl* control, QWidget* parent) : TQtWidget<QTabWidget>(control, parent) {
        setTabBar(new TQtPageTabBar(this));
        setFocusPolicy(Qt::NoFocus);
        tabBar()->setFocusPolicy(Qt::NoFocus);
        connect(this, &QTabWidget::currentChanged, this, [this](int index) {
            auto* pc = ControlAs<TPageControl>();
            if (!pc || Syncing()) return;
            auto* peer = dynamic_cast<TQtPeer*>(widget(index));
            auto* page = peer ? dynamic_cast<TTabSheet*>(peer->Control()) : nullptr;
            if (!page || page == pc->ActivePage()) return;
            Forward([pc, page] { pc->UserSelectPage(page); });
            // A refused change leaves the old page active; show it again.
            TSyncGuard guard(this);
            SyncTabs();
        });
    }

    // Tabs in page order with their texts, the active page current.
    void SyncTabs() {
        auto* pc = ControlAs<TPageControl>();
        if (!pc) return;
        TSyncGuard guard(this);
        for (int i = 0; i < pc->PageCount(); ++i) {
            TTabSheet* page = pc->Pages(i);
            QWidget* w = WidgetOf(page);
            if (!w) continue;
            const int at = indexOf(w);
            const QString caption = Caption(page->Caption());
            if (at != i) {
                if (at >= 0) removeTab(at);
                insertTab(i, w, caption);
            } else if (tabText(i) != caption) {
                setTabText(i, caption);
            }
            if (isTabVisible(i) != page->TabVisible()) setTabVisible(i, page->TabVisible());
        }
        // Tabs of widgets that are no page of this control any more.
        for (int i = count() - 1; i >= pc->PageCount(); --i) removeTab(i);
        const int active = pc->ActivePageIndex();
        if (active >= 0 && active < count() && currentIndex() != active) setCurrentIndex(active);
    }

    // A key on the tab bar: UserKeyDown, then UserKeyPress for each character it types.
    void RouteKey(QKeyEvent* event) {
        auto* pc = ControlAs<TPageControl>();
        if (!pc) return;
        uint16_t key = 0;
        TShiftState shift;
        if (VirtualKeyOf(*event, key, shift)) Forward([&] { pc->UserKeyDown(key, shift); });
        if (!Control() || !pc->Focused() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) return;
        for (char32_t ch : KeyChars(*event)) {
            Forward([&] { pc->UserKeyPress(ch); });
            if (!Control() || !pc->Focused()) return;
        }
    }

protected:
    void SyncFocus() override {
        TQtPeer::SyncFocus();
        // The mark follows the headless focus, in and out.
        auto* bar = static_cast<TQtPageTabBar*>(tabBar());
        if (bar->Marked() != FMarkShown) {
            FMarkShown = bar->Marked();
            bar->update();
        }
    }
    void SyncChildren(bool deep) override {
        auto* pc = ControlAs<TPageControl>();
        if (!pc) return;
        for (int i = 0; i < pc->ControlCount(); ++i) {
            TControl* child = pc->Controls(i);
            const bool isPage = dynamic_cast<TTabSheet*>(child) != nullptr;
            if (TQtPeer* peer = QtPeerOf(child)) {
                const bool moved = !isPage && peer->Widget()->parentWidget() != this;
                if (moved) peer->Widget()->setParent(this);
                if (moved || deep) peer->SyncAll();
            } else {
                CreateControlWidget(child, isPage ? nullptr : this);
            }
        }
        SyncTabs();
    }
    void SyncState() override {
        if (auto* pc = ControlAs<TPageControl>()) {
            if (tabBar()->expanding()) tabBar()->setExpanding(false);
            if (usesScrollButtons() == pc->MultiLine()) setUsesScrollButtons(!pc->MultiLine());
        }
        SyncTabs();
    }

private:
    bool FMarkShown = false;
};

TQtPageTabBar::TQtPageTabBar(TQtPageControl* owner) : QTabBar(owner), FOwner(owner) {}

bool TQtPageTabBar::Marked() const {
    auto* pc = FOwner->ControlAs<TPageControl>();
    return pc && pc->Focused();
}

bool TQtPageTabBar::event(QEvent* e) {
    // Tab and Shift+Tab are keys like any other here: the form moves the focus, Qt's focus follows.
    if (e->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QTabBar::event(e);
}

void TQtPageTabBar::keyPressEvent(QKeyEvent* e) {
    FOwner->RouteKey(e);
    e->accept();
}

void TQtPageTabBar::paintEvent(QPaintEvent* e) {
    QTabBar::paintEvent(e);
    const int current = currentIndex();
    if (!Marked() || current < 0) return;
    QPainter p(this);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(tabRect(current).adjusted(3, 3, -4, -4));
}

void TQtTabSheet::SyncText() {
    auto* sheet = ControlAs<TTabSheet>();
    if (!sheet) return;
    if (auto* pc = dynamic_cast<TQtPageControl*>(QtPeerOf(sheet->PageControl()))) pc->SyncTabs();
}

const TWidgetFactoryRegistrar PanelFactory(TCustomPanel::StaticClass(),
                                           [](TControl* c, QWidget* p) { return new TQtPanel(c, p); });
const TWidgetFactoryRegistrar ScrollBoxFactory(TScrollBox::StaticClass(),
                                               [](TControl* c, QWidget* p) { return new TQtScrollBox(c, p); });
const TWidgetFactoryRegistrar PageControlFactory(TPageControl::StaticClass(),
                                                 [](TControl* c, QWidget* p) { return new TQtPageControl(c, p); });
const TWidgetFactoryRegistrar TabSheetFactory(TTabSheet::StaticClass(),
                                              [](TControl* c, QWidget* p) { return new TQtTabSheet(c, p); });

}  // namespace
