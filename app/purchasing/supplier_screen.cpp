/*
 * Shows one supplier's ledger for a period and runs the actions that change it. The constructor
 * builds the bar and an empty body once and starts load(), which stores the server's answer in
 * ledger_ or a message in error_ and then lets rebuild() make the whole body anew from those
 * fields. A new period, a payment, a removal and an edit all end in another load() instead of
 * patching figures on screen. The last three go through markChanged() first, whose flag is the
 * result the screen closes with. The coroutines hold a QPointer to the screen, since it can be
 * closed while they wait.
 */
#include "purchasing/supplier_screen.h"

#include "kit/layout.h"
#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_edit_screen.h"
#include "purchasing/supplier_model.h"
#include "purchasing/supplier_payment.h"

#include "core/translations.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "kit/confirm_dialog.h"
#include "kit/date_picker.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "platform/platform_services.h"
#include "shell/home_shell_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace purchasing {

namespace {

// A missing key reaches the core conversions as an undefined value, so they alone decide what it
// turns into.
QString str(const QJsonObject& o, const char* key) { return core::jsonText(o.value(QLatin1String(key))); }
double num(const QJsonObject& o, const char* key) { return core::asNum(o.value(QLatin1String(key))); }

}  // namespace

// The supplier is what the caller had at hand; it fills the title until a ledger answer brings a
// newer one.
SupplierScreen::SupplierScreen(QJsonObject supplier, QWidget* parent) : QWidget(parent), supplier_(std::move(supplier))
{
    setObjectName(QStringLiteral("supplierScreen"));
    const QDate today = QDate::currentDate();
    // The period opens on the current month so far: on 17 May it runs from 1 to 17 May, on the
    // first it is a single day.
    from_ = QDate(today.year(), today.month(), 1);
    to_ = today;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new shell::ShellAppBar(str(supplier_, "name"));
    bar_->setAutoBack(true);
    // Leaving answers whether a payment or the supplier changed here.
    kit::setBackRule(this, [this] { kit::Navigator::popFrom(this, changed_); });
    share_ = iconButton(icon::share, t("cu_share"), kit::palette::ink);
    share_->setObjectName(QStringLiteral("share"));
    // There is nothing to share before the first ledger; rebuild() shows the button once ledger_
    // holds one.
    share_->hide();
    connect(share_, &QToolButton::clicked, this, [this] { share(); });
    bar_->addAction(share_);
    bar_->addAction(kit::installRefresh(this, [this] { kit::detach(this, load()); }));
    QToolButton* editButton = iconButton(icon::pencil, t("edit_supplier"), kit::palette::ink);
    editButton->setObjectName(QStringLiteral("edit"));
    connect(editButton, &QToolButton::clicked, this, [this] { kit::detach(this, edit()); });
    bar_->addAction(editButton);
    outer->addWidget(bar_);
    auto* body = new QWidget;
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(16, 16, 16, 24);
    body_->setSpacing(12);
    outer->addWidget(scrollAround(body), 1);
    // Puts up the waiting text at once; load() calls rebuild() again when its answer or failure is
    // in.
    rebuild();
    kit::detach(this, load());
}

// Fetches the ledger for from_ and to_. A failure leaves an earlier ledger in place, and rebuild()
// shows error_ only while there is none.
QCoro::Task<> SupplierScreen::load()
{
    QPointer<SupplierScreen> self(this);
    // Taken before the request goes out: when the period changes twice in a row, the older load
    // finds its ticket outdated and drops its answer, even if that answer arrives last.
    const auto ticket = loads_.start();
    try {
        auto request = core::Api::instance().get(QStringLiteral("/suppliers/") + core::pathSegment(str(supplier_, "id")) + QStringLiteral("/ledger"),
                                                 ledgerQuery(from_, to_));
        const QJsonValue answer = co_await std::move(request);
        if (!self || !ticket.isCurrent()) co_return;
        self->ledger_ = answer.toObject();
        self->error_.clear();
        // This is how a saved edit reaches the title and the contacts. An answer without a
        // supplier object keeps the one at hand.
        const QJsonValue supplier = self->ledger_->value(QLatin1String("supplier"));
        if (supplier.isObject()) self->supplier_ = supplier.toObject();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        self->error_ = kit::errorText(e);
    }
    self->rebuild();
    // Sent after a failure too, once the body shows it; an outdated load sends nothing.
    Q_EMIT self->loaded();
}

void SupplierScreen::rebuild()
{
    kit::clearLayout(body_);
    // These widgets belonged to the body just cleared. Without a ledger the function returns
    // early, so the accessors must give null or an empty list rather than the old widgets.
    entries_.clear();
    period_ = nullptr;
    pay_ = nullptr;
    bar_->setTitle(str(supplier_, "name"));
    share_->setVisible(ledger_.has_value());
    if (!ledger_) {
        // Dots while the first answer is awaited, the error text once it has failed.
        QLabel* l = label(error_.isEmpty() ? QStringLiteral("…") : error_, 15, 400, kit::palette::muted, true);
        l->setObjectName(QStringLiteral("errorText"));
        l->setAlignment(Qt::AlignCenter);
        body_->addStretch();
        body_->addWidget(l);
        body_->addStretch();
        return;
    }
    const QString currency = shopCurrency();
    const double closing = num(*ledger_, "closingBalance");

    auto* card = new Card;
    card->setObjectName(QStringLiteral("supplierCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    for (const char* key : {"phone", "email", "address", "notes"}) {
        const QString value = str(supplier_, key);
        if (!value.isEmpty()) column->addWidget(label(value, 14, 400, kit::palette::ink, true));
    }
    column->addSpacing(4);
    column->addWidget(label(t("we_owe"), 13, 400, kit::palette::muted));
    // A positive closing balance is money the shop owes: 120 is red, while 0 and -5 are green.
    QLabel* balance = label(core::formatMoney(closing, currency), 26, 800, closing > 0 ? kRed : kGreen);
    balance->setObjectName(QStringLiteral("balance"));
    column->addWidget(balance);
    QLabel* sentence = label(balanceSentence(closing, to_, str(supplier_, "name"), currency), 14, 400, kit::palette::muted, true);
    sentence->setObjectName(QStringLiteral("sentence"));
    column->addWidget(sentence);
    body_->addWidget(card);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    period_ = new QPushButton(core::dottedDay(from_) + QStringLiteral(" - ") + core::dottedDay(to_));
    period_->setObjectName(QStringLiteral("period"));
    period_->setIcon(kit::icon(icon::calendar, 18, QColor::fromRgba(kit::palette::accent)));
    kit::setButtonKind(period_, kit::ButtonKind::outlined);
    period_->setMinimumHeight(48);
    connect(period_, &QPushButton::clicked, this, [this] { kit::detach(this, pickPeriod()); });
    pay_ = new QPushButton(t("pay_supplier"));
    pay_->setObjectName(QStringLiteral("pay"));
    kit::setButtonKind(pay_, kit::ButtonKind::filled);
    pay_->setMinimumHeight(48);
    connect(pay_, &QPushButton::clicked, this, [this] { kit::detach(this, pay()); });
    buttons->addWidget(period_, 1);
    buttons->addWidget(pay_, 1);
    body_->addLayout(buttons);

    // Shared by the closing and the opening line; the caption takes the free width, which pushes
    // the value to the far end.
    const auto line = [](const QString& caption, const QString& value, QRgb color, int weight, const QString& name) {
        auto* w = new QWidget;
        w->setObjectName(name);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(4, 4, 4, 4);
        h->addWidget(label(caption, 15, weight, color), 1);
        h->addWidget(label(value, 15, weight, color));
        return w;
    };
    // The closing balance stands above the entries and the opening one below them, because the
    // rows run from newest to oldest.
    body_->addWidget(line(t("cu_sp_closing"), core::formatMoney(closing, currency), kit::palette::ink, 700, QStringLiteral("closingLine")));

    QList<QJsonObject> entries = core::objectsOf(ledger_->value(QLatin1String("entries")));
    if (entries.isEmpty()) {
        QLabel* none = label(t("cu_sp_no_entries"), 14, 400, kit::palette::muted);
        none->setObjectName(QStringLiteral("noEntries"));
        none->setAlignment(Qt::AlignCenter);
        body_->addWidget(none);
    } else {
        auto* list = new Card;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        // Walked backwards, so that the last entry of the answer becomes the top row.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            const QJsonObject e = *it;
            auto* row = new TapRow({});
            row->setObjectName(QStringLiteral("entry"));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(16, 10, 8, 10);
            h->setSpacing(8);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(label(entryTitle(e, true), 15, 500, kit::palette::ink, true));
            // The second line joins day, note and running balance with dots; where the note is
            // null or missing, the balance follows the day directly.
            QString sub = dayOf(e.value(QLatin1String("date")));
            const QJsonValue note = e.value(QLatin1String("note"));
            if (!note.isNull() && !note.isUndefined()) sub += QStringLiteral(" · ") + core::jsonText(note);
            sub += QStringLiteral(" · ") + t("cu_sp_balance") + core::colon() + core::formatMoney(num(e, "balance"), currency);
            texts->addWidget(label(sub, 13, 400, kit::palette::muted, true));
            h->addLayout(texts, 1);
            // The colours match the balance above: a purchase adds to the debt and is red, other
            // entries are green.
            QLabel* amount = label(signedAmount(e, currency), 15, 700, isPurchase(e) ? kRed : kGreen);
            amount->setObjectName(QStringLiteral("amount"));
            h->addWidget(amount);
            if (isPayment(e)) {
                QToolButton* remove = iconButton(icon::trash, t("delete"));
                remove->setObjectName(QStringLiteral("removePayment"));
                // The entry is captured by copy, since the list it comes from is gone long before
                // a click.
                connect(remove, &QToolButton::clicked, this, [this, e] { kit::detach(this, removePayment(e)); });
                h->addWidget(remove);
            }
            entries_ << row;
            rows->addWidget(row);
        }
        body_->addWidget(list);
    }
    body_->addWidget(line(t("cu_sp_opening"), core::formatMoney(num(*ledger_, "openingBalance"), currency), kit::palette::muted, 400,
                          QStringLiteral("openingLine")));
    body_->addStretch();
}

// The flag is set before the signal goes out, so a receiver that asks changed() already gets true.
// Nothing here clears it again.
void SupplierScreen::markChanged()
{
    changed_ = true;
    Q_EMIT changedData();
}

// The dates change at once; the figures and the caption of the period button follow when load()
// ends in rebuild().
void SupplierScreen::setPeriod(const QDate& from, const QDate& to)
{
    from_ = from;
    to_ = to;
    kit::detach(this, load());
}

QCoro::Task<> SupplierScreen::pickPeriod()
{
    QPointer<SupplierScreen> self(this);
    // The calendar reaches 24 hours past now, so on 31 May 1 June can still be picked.
    const QDate last = QDateTime::currentDateTime().addSecs(24 * 3600).date();
    const kit::DateRange initial{from_, to_};
    auto picked = kit::DateRangePicker::pick(this, initial, QDate(2020, 1, 1), last);
    const std::optional<kit::DateRange> range = co_await std::move(picked);
    // A picker closed without a choice gives no range, and the period stays as it is.
    if (!self || !range) co_return;
    self->setPeriod(range->start, range->end);
}

QCoro::Task<> SupplierScreen::pay()
{
    QPointer<SupplierScreen> self(this);
    auto shown = showSupplierPayment(this, str(supplier_, "id"));
    const bool saved = co_await std::move(shown);
    if (!self || !saved) co_return;
    // Marked before the reload: the payment is saved whether or not the new ledger can be fetched.
    self->markChanged();
    kit::toast(self, t("cu_sp_payment_added"));
    auto reload = self->load();
    co_await std::move(reload);
}

// The entry is passed by value, so the coroutine owns a copy: a refresh while the question is open
// removes the row whose click supplied it.
QCoro::Task<> SupplierScreen::removePayment(QJsonObject entry)
{
    QPointer<SupplierScreen> self(this);
    // The question names the method and the amount, which a payment carries in its credit field.
    const kit::ConfirmDialog::Texts q{t("cu_sp_payment_delete_q"),
                                      methodName(str(entry, "label")) + core::colon() + core::formatMoney(num(entry, "credit"), shopCurrency()),
                                      t("cancel"), t("delete")};
    auto asked = kit::confirm(this, q, true);
    const bool yes = co_await std::move(asked);
    if (!self || !yes) co_return;
    try {
        auto sent = core::Api::instance().del(QStringLiteral("/suppliers/") + core::pathSegment(str(self->supplier_, "id")) + QStringLiteral("/payments/")
                                              + core::pathSegment(str(entry, "id")));
        co_await std::move(sent);
        if (!self) co_return;
        // Reached only when the delete request did not throw; a refused delete shows its error and
        // leaves the ledger and changed_ untouched.
        self->markChanged();
        kit::toast(self, t("cu_sp_payment_removed"));
        auto reload = self->load();
        co_await std::move(reload);
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    }
}

QCoro::Task<> SupplierScreen::edit()
{
    QPointer<SupplierScreen> self(this);
    auto pushed = kit::AppRoute::push(this, new SupplierEditScreen(supplier_), kit::AppRoute::formWidth);
    const QVariant result = co_await std::move(pushed);
    // An empty result converts to false, so a form left without an answer causes no reload.
    if (!self || !result.toBool()) co_return;
    self->markChanged();
    auto reload = self->load();
    co_await std::move(reload);
}

// Built from the ledger and dates at hand without a request; an empty string while no ledger has
// come.
QString SupplierScreen::statement() const
{
    if (!ledger_) return {};
    return statementText(*ledger_, str(supplier_, "name"), from_, to_, shopCurrency());
}

void SupplierScreen::share()
{
    // The button is hidden in this state, but share() is public and can be called without it.
    if (!ledger_) return;
    platform::Platform::share().shareText(statement(), t("cu_sp_act"));
}

}  // namespace purchasing
