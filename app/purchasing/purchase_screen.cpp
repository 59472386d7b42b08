/*
 * Shows one purchase order, fetched by its id, and runs the actions its status permits; the dialog
 * for receiving goods and the writer of the exported spreadsheet live here too. The constructor
 * builds the bar and an empty body, then load() stores the answer in order_ and rebuild() remakes
 * the body from it. Receiving, cancelling, deleting and unposting first open a dialog and then go
 * through act(), which holds busy_, sends the request and either reloads or leaves. Export runs
 * beside them under its own flag, exporting_. The page can be closed during a wait, so coroutines
 * that use it afterwards hold a QPointer and test it first.
 */
#include "purchasing/purchase_screen.h"

#include "kit/layout.h"
#include "purchasing/purchasing_ui.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "kit/confirm_dialog.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/number_field.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "platform/platform_services.h"
#include "shell/home_shell_parts.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace purchasing {

namespace {

QString str(const QJsonObject& o, const char* key) { return core::jsonText(o.value(QLatin1String(key))); }
double num(const QJsonObject& o, const char* key) { return core::asNum(o.value(QLatin1String(key))); }

// The object name given here is the key by which actionButton() finds the button again.
QPushButton* button(const QString& text, kit::ButtonKind kind, const QString& name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    kit::setButtonKind(b, kind);
    b->setMinimumHeight(48);
    return b;
}

}  // namespace

// ---- Receiving dialog ------------------------------------------------------------

ReceiveDialog::ReceiveDialog(const QList<QJsonObject>& lines, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("receiveDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 8);
    outer->setSpacing(12);
    outer->addWidget(label(t("receive_goods"), 20, 600));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label(t("receive_partial_hint"), 14, 400, kit::palette::muted, true));
    // One field is added to quantities_ for each line, in the order of lines. The texts are
    // matched to the lines by position later, so a line must not be skipped here.
    for (const QJsonObject& line : lines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(label(itemName(line), 16, 400, kit::palette::ink, true), 1);
        // A whole remainder such as 12 fills the field with "12"; a fractional one such as 2.5 is
        // printed with up to 12 significant digits and gives "2.5".
        const double left = outstanding(line);
        // Plain digits without grouping, so the whole number reads back as it is.
        auto* field = new QLineEdit(left == std::floor(left) ? QString::number(core::wholeNumber(left)) : QString::number(left, 'g', 12));
        field->setObjectName(QStringLiteral("receiveQty"));
        field->setFixedWidth(90);
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        kit::selectOnFirstFocus(field);
        row->addWidget(field);
        row->addWidget(label(QStringLiteral("/ ") + core::formatQty(left), 14, 400, kit::palette::muted));
        quantities_ << field;
        column->addLayout(row);
    }
    markup_ = new QLineEdit;
    markup_->setObjectName(QStringLiteral("markup"));
    // An input hint only steers the on-screen keyboard and filters nothing, so the markup leaves
    // the dialog as raw text, empty when nothing was typed.
    markup_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* markupRow = new QHBoxLayout;
    markupRow->addWidget(markup_, 1);
    markupRow->addWidget(label(QStringLiteral("%"), 16, 500, kit::palette::muted));
    auto* markupBox = new QWidget;
    auto* markupColumn = new QVBoxLayout(markupBox);
    markupColumn->setContentsMargins(0, 4, 0, 0);
    markupColumn->setSpacing(6);
    markupColumn->addWidget(label(t("margin_pct"), 14, 500, kit::palette::muted));
    markupColumn->addLayout(markupRow);
    markupColumn->addWidget(label(t("margin_hint"), 12, 400, kit::palette::muted, true));
    column->addWidget(markupBox);
    column->addStretch();
    QScrollArea* scroll = scrollAround(body);
    scroll->setMaximumHeight(460);
    // A short list gets its natural height plus 8 pixels and a long one stops at 460: a body of
    // 200 gives 208, one of 700 gives 460 and scrolls. The bound also keeps the minimum from
    // exceeding the maximum set above.
    scroll->setMinimumHeight(std::min(460, body->sizeHint().height() + 8));
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(t("cancel"));
    kit::setButtonKind(cancel_, kit::ButtonKind::text);
    receive_ = new QPushButton(t("receive_goods"));
    receive_->setObjectName(QStringLiteral("confirmReceive"));
    kit::setButtonKind(receive_, kit::ButtonKind::filled);
    buttons->addWidget(cancel_);
    buttons->addWidget(receive_);
    outer->addLayout(buttons);
    // Cancel answers a plain false and the other button a map; receive() tells them apart by the
    // type of the answer.
    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this, false); });
    connect(receive_, &QPushButton::clicked, this, [this] {
        kit::Navigator::popFrom(this, QVariantMap{{QStringLiteral("quantities"), quantities()}, {QStringLiteral("markup"), markup_->text()}});
    });
}

// Reads the fields at the moment of the call. An emptied field still gives an entry, an empty
// string, so the positions go on matching the order's lines.
QStringList ReceiveDialog::quantities() const
{
    QStringList out;
    for (QLineEdit* f : quantities_) out << f->text();
    return out;
}

// ---- Export ----------------------------------------------------------------------

QString writeExport(const QByteArray& bytes, const QString& number)
{
    QString base = platform::Platform::folders().temporary();
    // The platform may name no temporary folder; Qt's own path serves then.
    if (base.isEmpty()) base = QDir::tempPath();
    // QTemporaryDir replaces the XXXXXX with characters that make the folder name unique, so
    // exporting the same order twice does not overwrite the earlier file, while the file itself
    // keeps its readable name.
    QTemporaryDir dir(base + QStringLiteral("/kestrova-export-XXXXXX"));
    if (!dir.isValid()) return {};
    // The folder has to outlive this function: with automatic removal, the destructor of dir would
    // delete the spreadsheet before the share action could read it.
    dir.setAutoRemove(false);
    const QString path = dir.path() + QLatin1Char('/') + exportFileName(number);
    // QSaveFile writes aside and puts the file in place on commit(), so the returned path does not
    // name a half-written spreadsheet. A short write or a failed commit gives an empty path, which
    // exportOrder() reports as a failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    if (file.write(bytes) != bytes.size() || !file.commit()) return {};
    return path;
}

// ---- The screen --------------------------------------------------------------------

PurchaseScreen::PurchaseScreen(QString id, QWidget* parent) : QWidget(parent), id_(std::move(id))
{
    setObjectName(QStringLiteral("purchaseScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The title is empty because the order's number is known only after the load; rebuild() sets
    // it.
    bar_ = new shell::ShellAppBar(QString());
    bar_->setAutoBack(true);
    // Leaving answers whether an action changed the order.
    kit::setBackRule(this, [this] { kit::Navigator::popFrom(this, changed_); });
    export_ = iconButton(icon::download, t("st_po_excel"), kit::palette::ink);
    export_->setObjectName(QStringLiteral("export"));
    // Hidden until there is an order, since exportOrder() takes the number for the file name from
    // it.
    export_->hide();
    connect(export_, &QToolButton::clicked, this, [this] { kit::detach(this, exportOrder()); });
    bar_->addAction(export_);
    outer->addWidget(bar_);
    auto* body = new QWidget;
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(16, 16, 16, 24);
    body_->setSpacing(12);
    outer->addWidget(scrollAround(body), 1);
    // Drawn once before the request so that the page shows the waiting mark at once; load() calls
    // rebuild() again when the answer or the error is there.
    rebuild();
    kit::detach(this, load());
}

// Searches the buttons made by the last rebuild(): receive, cancelOrder, delete or unpost. Gives
// null when the status does not offer the action or no order has loaded. Look the button up again
// after a rebuild, which makes new ones.
QPushButton* PurchaseScreen::actionButton(const QString& name) const
{
    for (QPushButton* b : actions_)
        if (b->objectName() == name) return b;
    return nullptr;
}

// Fetches the order and redraws the page. A failed request, or an answer that is not an object,
// leaves order_ as it was; because rebuild() shows error_ only while there is no order, a failed
// reload keeps the earlier content on screen. The signal loaded() follows success and failure
// alike, but not when the page is gone.
QCoro::Task<> PurchaseScreen::load()
{
    QPointer<PurchaseScreen> self(this);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/purchase-orders/") + core::pathSegment(id_));
        const QJsonValue answer = co_await std::move(request);
        if (!self) co_return;
        if (answer.isObject()) self->order_ = answer.toObject();
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        self->error_ = kit::errorText(e);
    }
    self->rebuild();
    Q_EMIT self->loaded();
}

// Remakes the body from order_, error_ and busy_. Without an order it shows the waiting mark or
// the error text; with one it shows the head card, the lines and the buttons for the status.
void PurchaseScreen::rebuild()
{
    kit::clearLayout(body_);
    // The list points at buttons that were in the cleared layout. It is emptied together with
    // them, or setBusy() and actionButton() would reach buttons of the former build.
    actions_.clear();
    if (!order_) {
        export_->hide();
        if (error_.isEmpty()) {
            QLabel* wait = label(QStringLiteral("…"), 20, 500, kit::palette::muted);
            wait->setAlignment(Qt::AlignCenter);
            body_->addStretch();
            body_->addWidget(wait);
        } else {
            QLabel* err = label(error_, 15, 400, kit::palette::muted, true);
            err->setObjectName(QStringLiteral("errorText"));
            err->setAlignment(Qt::AlignCenter);
            body_->addStretch();
            body_->addWidget(err);
        }
        body_->addStretch();
        return;
    }
    const QJsonObject& o = *order_;
    bar_->setTitle(str(o, "number"));
    export_->show();
    body_->addWidget(headCard(o));
    // The lines are shown in the currency settled here for the whole order, which is why lineRow()
    // gets it as an argument.
    const OrderMoney m = orderMoney(o, shopCurrency());
    const QList<QJsonObject> lines = core::objectsOf(o.value(QLatin1String("items")));
    if (!lines.isEmpty()) {
        auto* list = new Card;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(0);
        for (const QJsonObject& line : lines) column->addWidget(lineRow(line, m.currency));
        body_->addWidget(list);
    }
    const QString status = str(o, "status");
    const StatusActions allowed = actionsFor(status);
    // Cancelling comes with receiving, and deleting is looked at only inside this branch, so
    // allowed.remove has no effect without allowed.receive. Unposting is offered only where
    // receiving is not.
    if (allowed.receive) {
        QPushButton* receive = button(t("receive_goods"), kit::ButtonKind::filled, QStringLiteral("receive"));
        // The local button hides the method of the same name, hence the explicit this->.
        connect(receive, &QPushButton::clicked, this, [this] { kit::detach(this, this->receive()); });
        actions_ << receive;
        body_->addWidget(receive);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        QPushButton* cancel = button(t("cancel_po"), kit::ButtonKind::outlined, QStringLiteral("cancelOrder"));
        connect(cancel, &QPushButton::clicked, this, [this] { kit::detach(this, cancelOrder()); });
        actions_ << cancel;
        row->addWidget(cancel, 1);
        if (allowed.remove) {
            QPushButton* remove = button(t("delete"), kit::ButtonKind::outlined, QStringLiteral("delete"));
            connect(remove, &QPushButton::clicked, this, [this] { kit::detach(this, removeOrder()); });
            actions_ << remove;
            row->addWidget(remove, 1);
        }
        body_->addLayout(row);
    } else if (allowed.unpost) {
        QPushButton* unpostButton = button(t("unpost"), kit::ButtonKind::outlined, QStringLiteral("unpost"));
        connect(unpostButton, &QPushButton::clicked, this, [this] { kit::detach(this, unpost()); });
        actions_ << unpostButton;
        body_->addWidget(unpostButton);
    }
    body_->addStretch();
    // New buttons start out enabled. During the reload inside act() busy_ is still true, so they
    // have to be disabled here until act() ends.
    setBusy(busy_);
}

// The supplier and the location get a line only when they came as objects; null or a bare id
// leaves the line out. An order in a foreign currency shows two lines more, the converted total
// and the rate.
QWidget* PurchaseScreen::headCard(const QJsonObject& o)
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("headCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    const QString status = str(o, "status");
    QLabel* statusLabel = label(core::tr(statusKey(status)), 15, 700, statusColor(status));
    statusLabel->setObjectName(QStringLiteral("statusText"));
    column->addWidget(statusLabel);
    const QJsonValue supplier = o.value(QLatin1String("supplier"));
    if (supplier.isObject())
        column->addWidget(label(t("supplier") + core::colon() + core::jsonText(supplier.toObject().value(QLatin1String("name"))), 14, 400,
                                kit::palette::ink, true));
    const QJsonValue location = o.value(QLatin1String("location"));
    if (location.isObject())
        column->addWidget(label(t("location") + core::colon() + core::jsonText(location.toObject().value(QLatin1String("name"))), 14, 400,
                                kit::palette::ink, true));
    column->addWidget(label(dayOf(o.value(QLatin1String("createdAt"))), 14, 400, kit::palette::muted));
    const QString notes = str(o, "notes");
    if (!notes.isEmpty()) column->addWidget(label(notes, 14, 400, kit::palette::ink, true));
    const OrderMoney m = orderMoney(o, shopCurrency());
    const double grand = grandTotal(o);
    QLabel* total = label(m.money(grand), 20, 700);
    total->setObjectName(QStringLiteral("grandTotal"));
    column->addSpacing(4);
    column->addWidget(total);
    if (m.foreign) {
        QLabel* converted = label(m.converted(grand, shopCurrency()), 15, 600);
        converted->setObjectName(QStringLiteral("convertedTotal"));
        column->addWidget(converted);
        QLabel* rate = label(isolate(m.rateLine(shopCurrency())), 14, 400, kit::palette::muted);
        rate->setObjectName(QStringLiteral("rateLine"));
        column->addWidget(rate);
    }
    return card;
}

QWidget* PurchaseScreen::lineRow(const QJsonObject& line, const QString& currency)
{
    // The empty callback gives the row no action of its own.
    auto* row = new TapRow({});
    row->setObjectName(QStringLiteral("line"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 10, 16, 10);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(itemName(line), 15, 500, kit::palette::ink, true));
    // With 4 received of 10 ordered this reads "4 / 10", then the unit, the multiplication sign
    // and the cost price of one unit.
    const QString sub = core::formatQty(num(line, "quantityReceived")) + QStringLiteral(" / ") + core::formatQty(num(line, "quantityOrdered"))
                        + QLatin1Char(' ') + core::variantUnitText(line.value(QLatin1String("variant")).toObject()) + QStringLiteral(" × ")
                        + core::formatMoney(num(line, "costPrice"), currency);
    texts->addWidget(label(sub, 13, 400, kit::palette::muted, true));
    h->addLayout(texts, 1);
    h->addWidget(label(core::formatMoney(num(line, "total"), currency), 15, 600));
    return row;
}

// Keeps the flag and the buttons in step. The export button is left alone, so an export can be
// started while an action runs.
void PurchaseScreen::setBusy(bool busy)
{
    busy_ = busy;
    for (QPushButton* b : std::as_const(actions_)) b->setEnabled(!busy);
}

// The flag stops a second export in exportOrder(), and the disabled button with its muted icon
// shows that one is under way.
void PurchaseScreen::setExporting(bool exporting)
{
    exporting_ = exporting;
    export_->setEnabled(!exporting);
    export_->setIcon(kit::icon(exporting ? icon::refresh : icon::download, 20,
                               QColor::fromRgba(exporting ? kit::palette::muted : kit::palette::ink)));
}

// The question is taken by value because the coroutine's frame must own it across the wait. No
// member is touched after the wait, so the test for a closed page is left to the callers.
QCoro::Task<bool> PurchaseScreen::ask(QString question)
{
    const kit::ConfirmDialog::Texts q{question, QString(), t("cancel"), t("done")};
    auto asked = kit::confirm(this, q, false);
    const bool yes = co_await std::move(asked);
    co_return yes;
}

// Runs one changing request at a time. There is no wait between the test of busy_ and setting it,
// so two quick clicks cannot both get through. DELETE ignores the body, and any other method is
// sent as POST. A refused request shows a toast, leaves the order as displayed and frees the
// buttons; actionDone() is emitted then too, so it does not mean success.
QCoro::Task<> PurchaseScreen::act(QString method, QString path, QJsonObject body, bool leave)
{
    if (busy_) co_return;
    QPointer<PurchaseScreen> self(this);
    setBusy(true);
    try {
        core::Api& api = core::Api::instance();
        if (method == QLatin1String("DELETE")) {
            auto sent = api.del(path);
            co_await std::move(sent);
        } else {
            auto sent = api.post(path, body);
            co_await std::move(sent);
        }
        if (!self) co_return;
        // Marked before the reload: if the page is left while that runs, the back rule already
        // answers true and the listeners of changedOrder() have been told.
        self->changed_ = true;
        Q_EMIT self->changedOrder();
        (void)storeLink().sync();
        // A deleted order cannot be loaded again, so the page closes instead. busy_ stays set on
        // this path, which keeps the buttons disabled while it closes.
        if (leave) {
            kit::Navigator::popFrom(self, true);
            co_return;
        }
        // Fetching the order again lets its new status decide which buttons rebuild() offers.
        // load() catches its own ApiException, so a failed reload is not reported as a failed
        // action.
        auto reload = self->load();
        co_await std::move(reload);
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    }
    if (!self) co_return;
    self->setBusy(false);
    Q_EMIT self->actionDone();
}

QCoro::Task<> PurchaseScreen::receive()
{
    if (!order_ || busy_) co_return;
    QPointer<PurchaseScreen> self(this);
    // This copy of the lines fills the dialog and later builds the request, so each typed text
    // still belongs to its line even if order_ is replaced while the dialog is open.
    const QList<QJsonObject> lines = core::objectsOf(order_->value(QLatin1String("items")));
    auto* dialog = new ReceiveDialog(lines);
    kit::ModalRoute::Options options;
    options.width = 420;
    auto shown = kit::showAppDialog(this, dialog, options);
    const QVariant answer = co_await std::move(shown);
    // Any answer but a map, such as the false from Cancel, means that nothing is to be received.
    if (!self || answer.typeId() != QMetaType::QVariantMap) co_return;
    const QVariantMap given = answer.toMap();
    const QStringList typed = given.value(QStringLiteral("quantities")).toStringList();
    const QString markup = given.value(QStringLiteral("markup")).toString();
    const QJsonObject body = receiveBody(lines, typed, markup);
    auto run = self->act(QStringLiteral("POST"), QStringLiteral("/purchase-orders/") + core::pathSegment(self->id_) + QStringLiteral("/receive"),
                         body, false);
    co_await std::move(run);
}

// Asks, then posts with an empty body and stays on the page, so the order is shown again in its
// new state. busy_ is not tested before the question; act() does that after the answer.
QCoro::Task<> PurchaseScreen::cancelOrder()
{
    QPointer<PurchaseScreen> self(this);
    auto asked = ask(t("cancel_po_q"));
    const bool yes = co_await std::move(asked);
    if (!self || !yes) co_return;
    auto run = self->act(QStringLiteral("POST"), QStringLiteral("/purchase-orders/") + core::pathSegment(self->id_) + QStringLiteral("/cancel"),
                         QJsonObject(), false);
    co_await std::move(run);
}

QCoro::Task<> PurchaseScreen::removeOrder()
{
    QPointer<PurchaseScreen> self(this);
    auto asked = ask(t("delete_po_q"));
    const bool yes = co_await std::move(asked);
    if (!self || !yes) co_return;
    // The last argument makes act() close the page with true instead of reloading.
    auto run = self->act(QStringLiteral("DELETE"), QStringLiteral("/purchase-orders/") + core::pathSegment(self->id_), QJsonObject(), true);
    co_await std::move(run);
}

// Takes the same course as cancelOrder(): a question, a request without content and a reload,
// after which the buttons follow the new status.
QCoro::Task<> PurchaseScreen::unpost()
{
    QPointer<PurchaseScreen> self(this);
    auto asked = ask(t("unpost_q"));
    const bool yes = co_await std::move(asked);
    if (!self || !yes) co_return;
    auto run = self->act(QStringLiteral("POST"), QStringLiteral("/purchase-orders/") + core::pathSegment(self->id_) + QStringLiteral("/unpost"),
                         QJsonObject(), false);
    co_await std::move(run);
}

QCoro::Task<> PurchaseScreen::exportOrder()
{
    if (exporting_ || !order_) co_return;
    QPointer<PurchaseScreen> self(this);
    setExporting(true);
    // Copied before the wait, because a reload may replace order_ while the download runs.
    const QString number = str(*order_, "number");
    // The failures meet in this one text, so that the toast and the release of the button stand
    // once, after the try block.
    QString failure;
    try {
        auto download = core::Api::instance().download(QStringLiteral("/purchase-orders/") + core::pathSegment(id_) + QStringLiteral("/export.xlsx"),
                                                       core::ApiQuery{{QStringLiteral("lang"), core::uiLanguage()}});
        const QByteArray bytes = co_await std::move(download);
        // From here to the end of the try block the page is not touched: a file whose download
        // outlives the page is still written and shared.
        const QString path = writeExport(bytes, number);
        if (path.isEmpty()) failure = t("dom_failed");
        else platform::Platform::share().shareFile(path, number);
    } catch (const core::ApiException& e) {
        failure = kit::errorText(e);
    } catch (const std::exception&) {
        // Catches what is not an ApiException, so that the code below still runs and the button
        // does not stay disabled.
        failure = t("dom_failed");
    }
    if (!self) co_return;
    if (!failure.isEmpty()) kit::toast(self, failure, true);
    self->setExporting(false);
}

}  // namespace purchasing
