// The widgets of the containers: the panel, the scroll box, the page control and its tab sheets.
//
// A panel or a scroll box with a border has a client area smaller than its bounds (2 pixels on each
// side for bsSingle), and its children's Left/Top are in client coordinates; their widgets therefore
// live in an inner widget placed over the client area, and the container paints its border and bevels
// around it. A page control is a QTabWidget: the tabs are its pages in order, the current tab is the
// active page, and a click on a tab is the user's page selection, which the control may refuse (the
// tab then goes back). QTabWidget places the pages itself.
#include "QtPeers.h"

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"

#include <QFrame>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <qdrawutil.h>

namespace {

QString Caption(const String& text)
{
    QString caption = QString::fromStdString(text);
    caption.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(0xE000), QLatin1Char('&'));
    return caption;
}

class TQtContainer : public TQtWidget<QFrame> {
public:
    TQtContainer(TControl* control, QWidget* parent) : TQtWidget<QFrame>(control, parent)
    {
        setFocusPolicy(Qt::NoFocus);
        FClient = new QWidget(this);
        FClient->setFocusPolicy(Qt::NoFocus);
    }
    QWidget* ChildHost() override { return FClient; }

protected:
    void SyncBounds() override
    {
        TQtPeer::SyncBounds();
        auto* win = ControlAs<TWinControl>();
        const int cw = win->ClientWidth(), ch = win->ClientHeight();
        FClient->setGeometry((win->Width() - cw) / 2, (win->Height() - ch) / 2, cw, ch);
    }
    QWidget* FClient;
};

class TQtPanel : public TQtContainer {
public:
    using TQtContainer::TQtContainer;

protected:
    void SyncText() override { update(); }
    void SyncState() override { update(); }

    void paintEvent(QPaintEvent*) override
    {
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
                                  : panel->Alignment() == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter;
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
    void paintEvent(QPaintEvent*) override
    {
        auto* box = ControlAs<TScrollBox>();
        if (!box || box->BorderStyle() != bsSingle) return;
        QPainter p(this);
        qDrawWinPanel(&p, rect(), palette(), true);
    }
};

class TQtTabSheet : public TQtWidget<QWidget> {
public:
    TQtTabSheet(TControl* control, QWidget* parent) : TQtWidget<QWidget>(control, parent)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // The tab widget places and shows its pages; the caption is the tab's text.
    void SyncBounds() override {}
    void SyncVisible() override {}
    void SyncText() override;
};

class TQtPageControl : public TQtWidget<QTabWidget> {
public:
    TQtPageControl(TControl* control, QWidget* parent) : TQtWidget<QTabWidget>(control, parent)
    {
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
    void SyncTabs()
    {
        auto* pc = ControlAs<TPageControl>();
        if (!pc) return;
        TSyncGuard guard(this);
        for (int i = 0; i < pc->PageCount(); ++i) {
            TTabSheet* page = pc->Pages(i);
            QWidget* w = WidgetOf(page);
            if (!w) continue;
            const int at = indexOf(w);
            if (at != i) {
                if (at >= 0) removeTab(at);
                insertTab(i, w, Caption(page->Caption()));
            } else {
                setTabText(i, Caption(page->Caption()));
            }
            setTabVisible(i, page->TabVisible());
        }
        // Tabs of widgets that are no page of this control any more.
        for (int i = count() - 1; i >= pc->PageCount(); --i) removeTab(i);
        const int active = pc->ActivePageIndex();
        if (active >= 0 && active < count() && currentIndex() != active) setCurrentIndex(active);
    }

protected:
    void SyncChildren() override
    {
        auto* pc = ControlAs<TPageControl>();
        if (!pc) return;
        for (int i = 0; i < pc->ControlCount(); ++i) {
            TControl* child = pc->Controls(i);
            const bool isPage = dynamic_cast<TTabSheet*>(child) != nullptr;
            if (TQtPeer* peer = QtPeerOf(child)) {
                if (!isPage && peer->Widget()->parentWidget() != this) peer->Widget()->setParent(this);
                peer->SyncAll();
            } else {
                CreateControlWidget(child, isPage ? nullptr : this);
            }
        }
        SyncTabs();
    }
    void SyncState() override
    {
        if (auto* pc = ControlAs<TPageControl>()) {
            tabBar()->setExpanding(false);
            setUsesScrollButtons(!pc->MultiLine());
        }
        SyncTabs();
    }
};

void TQtTabSheet::SyncText()
{
    auto* sheet = ControlAs<TTabSheet>();
    if (!sheet) return;
    if (auto* pc = dynamic_cast<TQtPageControl*>(QtPeerOf(sheet->PageControl()))) pc->SyncTabs();
}

const TWidgetFactoryRegistrar PanelFactory(TCustomPanel::StaticClass(), [](TControl* c, QWidget* p) {
    return new TQtPanel(c, p);
});
const TWidgetFactoryRegistrar ScrollBoxFactory(TScrollBox::StaticClass(), [](TControl* c, QWidget* p) {
    return new TQtScrollBox(c, p);
});
const TWidgetFactoryRegistrar PageControlFactory(TPageControl::StaticClass(), [](TControl* c, QWidget* p) {
    return new TQtPageControl(c, p);
});
const TWidgetFactoryRegistrar TabSheetFactory(TTabSheet::StaticClass(), [](TControl* c, QWidget* p) {
    return new TQtTabSheet(c, p);
});

}  // namespace
