/*
 * Records a payment to one supplier in a modal dialog and reports whether it was saved. The
 * constructor builds the form and, where shifts are in use, starts loadShifts(), which asks the
 * server for the open shift at each location and keeps those that payableFrom() accepts.
 * refreshTill() brings the till choice in line with the method, the chosen shift and the loaded
 * list, so it has to run after the method or the list changes. save() posts the body and closes
 * with true. The dialog can be closed during a wait, so the coroutines continue through a guarded
 * pointer.
 */
#include "purchasing/supplier_payment.h"

#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_model.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/store.h"
#include "core/store_json.h"
#include "kit/date_picker.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace purchasing {

PaymentDialog::PaymentDialog(QString supplierId, QWidget* parent) : QWidget(parent), supplierId_(std::move(supplierId))
{
    setObjectName(QStringLiteral("paymentDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 8);
    outer->setSpacing(12);
    outer->addWidget(label(t("pay_supplier"), 20, 600));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    amount_ = new QLineEdit;
    amount_->setObjectName(QStringLiteral("amount"));
    amount_->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(amount_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString wanted = regroupedMoney(text);
        // setText() fires this handler again; the nested call finds the text already grouped and
        // stops here. After a regrouping the cursor goes to the end.
        if (wanted != text) {
            amount_->setText(wanted);
            amount_->setCursorPosition(int(wanted.size()));
        }
    });
    column->addWidget(labelled(t("amount"), amount_));

    method_ = new QComboBox;
    method_->setObjectName(QStringLiteral("method"));
    // The row shows the translated name and carries the code as its data, which is how setMethod()
    // finds it again.
    for (const QString& code : paymentMethods()) method_->addItem(methodName(code), code);
    // `activated` fires on the user's choice and not on setCurrentIndex(), so setMethod() can set
    // the index itself without being called again.
    connect(method_, &QComboBox::activated, this, [this] { setMethod(method_->currentData().toString()); });
    column->addWidget(labelled(t("cu_sp_method"), method_));

    till_ = new QWidget;
    till_->setObjectName(QStringLiteral("tillChoice"));
    auto* tillColumn = new QVBoxLayout(till_);
    tillColumn->setContentsMargins(0, 0, 0, 0);
    tillColumn->setSpacing(6);
    tillColumn->addWidget(label(t("cu_sp_from_till"), 14, 500, kit::palette::muted));
    shift_ = new QComboBox;
    shift_->setObjectName(QStringLiteral("shift"));
    connect(shift_, &QComboBox::activated, this, [this] { shiftId_ = shift_->currentData().toString(); });
    tillColumn->addWidget(shift_);
    QLabel* hint = label(t("cu_sp_from_till_hint"), 12, 400, kit::palette::muted, true);
    // Limits the wrapped hint to three text lines.
    hint->setMaximumHeight(QFontMetrics(hint->font()).lineSpacing() * 3 + 2);
    tillColumn->addWidget(hint);
    column->addWidget(till_);
    noTill_ = label(QString(), 12, 400, kit::palette::muted, true);
    noTill_->setObjectName(QStringLiteral("noTill"));
    noTill_->hide();
    column->addWidget(noTill_);

    day_ = new QPushButton;
    day_->setObjectName(QStringLiteral("day"));
    day_->setIcon(kit::icon(icon::calendar, 18, QColor::fromRgba(kit::palette::accent)));
    kit::setButtonKind(day_, kit::ButtonKind::outlined);
    day_->setMinimumHeight(48);
    connect(day_, &QPushButton::clicked, this, [this] { kit::detach(this, pickDay()); });
    column->addWidget(day_);

    note_ = new QLineEdit;
    note_->setObjectName(QStringLiteral("note"));
    column->addWidget(labelled(t("note"), note_));
    column->addStretch();
    QScrollArea* scroll = scrollAround(body);
    // Measured once the body is complete: a body 300 high gets 308 and needs no scrolling, while
    // one of 500 gets 420 and scrolls.
    scroll->setMinimumHeight(std::min(420, body->sizeHint().height() + 8));
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(t("cancel"));
    cancel_->setObjectName(QStringLiteral("cancel"));
    kit::setButtonKind(cancel_, kit::ButtonKind::text);
    save_ = new QPushButton(t("save"));
    save_->setObjectName(QStringLiteral("save"));
    kit::setButtonKind(save_, kit::ButtonKind::filled);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::detach(this, save()); });

    setPaidAt(paidAt_);
    // No shifts are loaded yet, so the till choice starts hidden.
    refreshTill();
    // Queued, so the focus is set from the event loop after the constructor's caller has had the
    // chance to show the dialog.
    QMetaObject::invokeMethod(amount_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    // Without shifts there is nothing to wait for: the loaded flag is set at once and
    // shiftsReady() is not emitted.
    if (storeLink().shiftsEnabled()) kit::detach(this, loadShifts());
    else shiftsLoaded_ = true;
}

void PaymentDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter saves from whichever field passes the key on; save() itself ignores the repeats while
    // a request runs.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        kit::detach(this, save());
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> PaymentDialog::loadShifts()
{
    QPointer<PaymentDialog> self(this);
    const QList<QJsonObject> locations = storeLink().locations();
    // What the till knew as it asked: an answer read before a waiting
    // closing was sent still shows the shift open.
    const TillShifts asked = storeLink().tillShifts();
    // Each point as it was read: the shift the server lists as open there.
    struct Point {
        QString locationId, name, shiftId;
        bool read = false;
    };
    QList<Point> points;
    // The locations are asked one after another. A failed request leaves its point unread and the
    // loop goes on, so one location out of reach does not hide the others.
    for (const QJsonObject& location : locations) {
        Point point{core::jsonText(location.value(QLatin1String("id"))), core::jsonText(location.value(QLatin1String("name"))), {}};
        try {
            auto request = core::Api::instance().get(QStringLiteral("/shifts/current"),
                                                     core::ApiQuery{{QStringLiteral("locationId"), point.locationId}});
            const QJsonValue answer = co_await std::move(request);
            if (!self) co_return;
            point.read = true;
            const QJsonValue id = answer.toObject().value(QLatin1String("id"));
            // A null answer, or one without an id, means no open shift there; the point still
            // counts as read.
            if (answer.isObject() && !id.isNull() && !id.isUndefined()) point.shiftId = core::jsonText(id);
        } catch (const core::ApiException&) {
            if (!self) co_return;
        }
        points.append(point);
    }
    if (!self) co_return;
    // The server's answers (offline: the copies kept of them) still show a
    // shift open whose closing waits here, and know nothing of the till's
    // shift opened here while they were away: only what this till has open.
    const TillShifts now = storeLink().tillShifts();
    QList<QPair<QString, QString>> offered;
    bool unread = false;
    for (const Point& point : std::as_const(points)) {
        unread = unread || !point.read;
        QStringList ids;
        // With the store's own link an id opened here comes with shiftChanging set, so
        // payableFrom() turns down the server's shift at this location and its name is not offered
        // twice.
        if (point.locationId == now.locationId && !now.openedHere.isEmpty()) ids << now.openedHere;
        if (!point.shiftId.isEmpty() && !ids.contains(point.shiftId)) ids << point.shiftId;
        // A shift must pass both states. If a closing was sent during the requests, `now` may look
        // settled, but the changing flag kept in `asked` still refuses the shift that an early
        // answer shows open. If the closing was made during them, `now` refuses it.
        for (const QString& id : std::as_const(ids))
            if (payableFrom(id, point.locationId, asked) && payableFrom(id, point.locationId, now))
                offered.append({id, point.name});
    }
    // One unread location is enough to give that reason, since a till may be open there: two read
    // without a shift and one failed gives "cu_sp_till_unread". With something to offer there is
    // no reason to show.
    self->noTillKey_ = !offered.isEmpty() ? nullptr : unread ? "cu_sp_till_unread" : "cu_sp_no_open_till";
    self->shifts_ = offered;
    self->shiftsLoaded_ = true;
    self->refreshTill();
    // Emitted last, when the list and the widgets already agree.
    Q_EMIT self->shiftsReady();
}

void PaymentDialog::refreshTill()
{
    shift_->clear();
    shift_->addItem(t("cu_sp_not_from_till"), QString());
    for (const auto& [id, name] : std::as_const(shifts_)) shift_->addItem(name, id);
    // findData() gives -1 for an id that is not listed, which max() turns into the first row, "not
    // from the till".
    shift_->setCurrentIndex(std::max(0, shift_->findData(shiftId_)));
    const bool cash = methodCode_ == QLatin1String("cash");
    // Same condition as in paymentBody(), which names a shift for cash only.
    till_->setVisible(cash && !shifts_.isEmpty());
    // Said instead of leaving a gap where the till would be chosen.
    if (noTillKey_) noTill_->setText(t(noTillKey_));
    noTill_->setVisible(cash && shifts_.isEmpty() && noTillKey_ != nullptr);
}

void PaymentDialog::setMethod(const QString& code)
{
    methodCode_ = code.isEmpty() ? QStringLiteral("cash") : code;
    method_->setCurrentIndex(std::max(0, method_->findData(methodCode_)));
    // A new choice of method drops the chosen till, even from cash to cash. Cleared before
    // refreshTill(), which would otherwise select the old shift again.
    shiftId_.clear();
    refreshTill();
}

void PaymentDialog::setShift(const QString& shiftId)
{
    shiftId_ = shiftId;
    // Selects the row itself; the list and the method are unchanged, so refreshTill() is not
    // needed.
    shift_->setCurrentIndex(std::max(0, shift_->findData(shiftId_)));
}

void PaymentDialog::setPaidAt(const QDate& day)
{
    paidAt_ = day;
    day_->setText(core::dottedDay(day));
}

QCoro::Task<> PaymentDialog::pickDay()
{
    QPointer<PaymentDialog> self(this);
    // The last day on offer is the date 24 hours from now: at 15:00 on 5 March that is 6 March.
    const QDate last = QDateTime::currentDateTime().addSecs(24 * 3600).date();
    auto picked = kit::DatePicker::pick(this, paidAt_, QDate(2020, 1, 1), last);
    const std::optional<QDate> day = co_await std::move(picked);
    // Leaving the picker without a day keeps the one already set.
    if (!self || !day) co_return;
    self->setPaidAt(*day);
}

void PaymentDialog::setSaving(bool saving)
{
    // Enter reaches save() without going through the button, so disabling the button alone would
    // not prevent a second payment.
    saving_ = saving;
    save_->setEnabled(!saving);
    save_->setText(saving ? QStringLiteral("…") : t("save"));
}

QCoro::Task<> PaymentDialog::save()
{
    if (saving_) co_return;
    // Taken from the form in one go before the wait. An amount of 0 or less gives no body, and
    // nothing is sent.
    const auto body = paymentBody(core::parseMoneyInput(amount_->text()), methodCode_, paidAt_, note_->text(), shiftId_);
    if (!body) {
        kit::toast(this, t("amount_required"), true);
        co_return;
    }
    QPointer<PaymentDialog> self(this);
    setSaving(true);
    try {
        auto sent = core::Api::instance().post(QStringLiteral("/suppliers/") + core::pathSegment(supplierId_) + QStringLiteral("/payments"), *body);
        co_await std::move(sent);
        // The saving state stays on after a success, so the payment cannot be sent twice while the
        // dialog closes.
        if (self) kit::Navigator::popFrom(self, true);
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // Unlocks the form with its entries kept, so the user can correct them or try again.
        self->setSaving(false);
        kit::toast(self, kit::errorText(e), true);
        Q_EMIT self->saveFailed();
    }
}

QCoro::Task<bool> showSupplierPayment(QWidget* context, QString supplierId)
{
    auto* dialog = new PaymentDialog(std::move(supplierId));
    kit::ModalRoute::Options options;
    options.width = 420;
    auto shown = kit::showAppDialog(context, dialog, options);
    const QVariant result = co_await std::move(shown);
    // A dialog closed without a result gives an invalid QVariant, which reads as false; true comes
    // from a payment that was saved.
    co_return result.toBool();
}

}  // namespace purchasing
