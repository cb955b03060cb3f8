#include "host/sup/qt/SupQt.h"

#include "host/sup/BtnPesquisa.h"
#include "host/sup/DateEditPlus.h"
#include "vcl/qt/QtStdCtrls.h"
#include "host/sup/SqlSupport.h"
#include "host/sup/SupConsts.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// The date editor's widget: the line edit of TQtEdit with a calendar button at its end.
//
// The calendar opens from the button or from Alt+Down (the key goes to the headless editor first, like
// any key; the calendar opens only when nothing there consumed it). It is a popup that takes the
// keyboard: the arrows move the day, Enter (or a click) picks it, Esc closes it with nothing picked;
// either way Qt's focus goes back to the editor. A pick reaches the headless editor as typed text
// (UserPickDate).

// The calendar popup: one day picked, or nothing.
class TCalendarPopup : public QWidget {
public:
    TCalendarPopup(QWidget* anchor, const QDate& current, std::function<void(const QDate&)> picked)
        : QWidget(anchor, Qt::Popup), FPicked(std::move(picked)) {
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        FCalendar = new QCalendarWidget(this);
        FCalendar->setSelectedDate(current);
        FCalendar->setGridVisible(true);
        layout->addWidget(FCalendar);
        // The calendar's day grid has the keyboard as soon as the popup opens.
        FCalendar->setFocus(Qt::PopupFocusReason);
        // clicked: a day clicked with the mouse; activated: Enter (or a double click) on the selected day.
        QObject::connect(FCalendar, &QCalendarWidget::clicked, this, [this](const QDate& d) { Pick(d); });
        QObject::connect(FCalendar, &QCalendarWidget::activated, this, [this](const QDate& d) { Pick(d); });
        move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    }

private:
    void Pick(const QDate& date) {
        auto picked = std::move(FPicked);
        close();
        if (picked) picked(date);
    }
    QCalendarWidget* FCalendar;
    std::function<void(const QDate&)> FPicked;
};

class TQtDateEditPlus : public TQtEdit {
public:
    TQtDateEditPlus(TControl* control, QWidget* parent) : TQtEdit(control, parent) {
        FButton = addAction(QIcon(), QLineEdit::TrailingPosition);
        FButton->setToolTip(QString::fromUtf8(SCalendarHint));
        QObject::connect(FButton, &QAction::triggered, this, [this] { OpenCalendar(); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool altDown =
            event->key() == Qt::Key_Down && (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
        if (!altDown) return TQtEdit::keyPressEvent(event);
        event->accept();
        if (RouteKey(event)) OpenCalendar();
    }

    void SyncColor() override {
        auto* edit = ControlAs<TDateEditPlus>();
        if (!edit) return;
        ApplyColors(this, edit->Color(), BackgroundRole(), edit->TextColor());
    }

    void SyncGlyph() override {
        auto* edit = ControlAs<TDateEditPlus>();
        if (!edit) return;
        QPixmap pixmap = GlyphPixmap(*edit->Glyph(), 1, 0);
        FButton->setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
        FButton->setText(pixmap.isNull() ? QStringLiteral("…") : QString());
    }

    void SyncEnabled() override {
        TQtEdit::SyncEnabled();
        if (auto* edit = ControlAs<TDateEditPlus>()) FButton->setEnabled(edit->Enabled() && !edit->ReadOnly());
    }

private:
    void OpenCalendar() {
        auto* edit = ControlAs<TDateEditPlus>();
        if (!edit || !edit->Enabled() || edit->ReadOnly()) return;
        QDate current = QDate::currentDate();
        if (edit->HasDate()) current = DateTimeToQDateTime(edit->GetDate()).date();
        auto* popup = new TCalendarPopup(this, current, [this](const QDate& date) {
            const TDateTime value = QDateTimeToDateTime(QDateTime(date, QTime(0, 0)));
            Forward([this, value] {
                if (auto* e = ControlAs<TDateEditPlus>()) e->UserPickDate(value);
            });
        });
        popup->show();
    }

    QAction* FButton;
};

const TWidgetFactoryRegistrar DateEditPlusWidget(TDateEditPlus::StaticClass(), [](TControl* control, QWidget* parent) {
    return static_cast<TQtPeer*>(new TQtDateEditPlus(control, parent));
});

const TWidgetFactoryRegistrar BtnPesquisaWidget(TBtnPesquisa::StaticClass(), [](TControl* control, QWidget* parent) {
    return static_cast<TQtPeer*>(new TQtSpeedButton(control, parent));
});

}  // namespace

void InitSupQt() {}
