/*
 * Lets the cashier attach, change, edit or drop the customer of a cart, with the cart as the
 * single place where the choice is kept. A tap on the row runs pick(), which opens the search page
 * and waits for its answer: a record, the wish for a new customer, or nothing. A chosen record
 * goes into the cart at once and is then replaced by the server's full one through
 * loadFullCustomer(). The search page joins matches from the store with those of a delayed server
 * search, and serial numbers keep late answers out. Since each wait can outlive the widgets and
 * the cart, the coroutines hold QPointers and test them after resuming.
 */
#include "till/customer_picker.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "customers/customer_edit_screen.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/text_labels.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "till/till_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <exception>

namespace till {

namespace {

using core::t;
// fromRgba() keeps the alpha byte of the value; the plain QColor(QRgb) constructor would drop it
// and make every colour opaque.
QColor col(QRgb v) { return QColor::fromRgba(v); }

constexpr char32_t kUserIcon = 0xE19F;
constexpr char32_t kUserPlus = 0xE1A2;
constexpr char32_t kChevron = 0xE06F;
constexpr char32_t kEdit = 0xE1F9;
constexpr char32_t kClose = 0xE1B2;
constexpr char32_t kBack = 0xE048;

// The button has no parent yet: the layout it is added to gives it one. Without focus of its own,
// a click leaves the keyboard where it was, for example in the search field.
QToolButton* smallButton(char32_t icon, const QString& tip)
{
    auto* b = new QToolButton;
    b->setIcon(kit::icon(icon, 18, col(kit::palette::muted)));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(34, 34);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A null store stands for the process-wide one, which is looked up at each use and not when the
// widget is built.
core::Store& storeOf(core::Store* store) { return store ? *store : core::Store::instance(); }

QString idOf(const QJsonObject& record) { return core::jsonText(record.value(QStringLiteral("id"))); }

}  // namespace

// ---- The row ------------------------------------------------------------------------

CustomerPicker::CustomerPicker(Cart& cart, core::Store* store, QWidget* parent)
    : QWidget(parent), cart_(cart), store_(store)
{
    setObjectName(QStringLiteral("customerPicker"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(kit::iconLabel(kUserIcon, 20, col(kit::palette::accent)));
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    title_ = kit::plainLabel(QString(), kit::textFont(15, 600), kit::palette::ink);
    subtitle_ = kit::plainLabel(QString(), kit::textFont(12, 500), kit::palette::muted);
    text->addWidget(title_);
    text->addWidget(subtitle_);
    row->addLayout(text, 1);
    // The arrow points along the reading direction, which is read once, when the row is built.
    arrow_ = smallButton(layoutDirection() == Qt::RightToLeft ? 0xE06E : kChevron, QString());
    // The arrow is a button only for its looks. Clicks pass through it to the row, whose
    // mouseReleaseEvent() opens the search; otherwise the button would swallow them.
    arrow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    edit_ = smallButton(kEdit, t("fl_edit_customer"));
    edit_->setObjectName(QStringLiteral("editCustomer"));
    clear_ = smallButton(kClose, t("clear"));
    clear_->setObjectName(QStringLiteral("clearCustomer"));
    row->addWidget(arrow_);
    row->addWidget(edit_);
    row->addWidget(clear_);
    // Only the cart changes here. The row's texts and buttons follow at the next refresh().
    connect(clear_, &QToolButton::clicked, this, [this] { cart_.setCustomer(std::nullopt); });
    connect(edit_, &QToolButton::clicked, this, [this] { kit::detach(this, editCustomer()); });
    refresh();
}

// Derives the whole row from the cart's customer and keeps no copy, so it can be called after any
// change. Without a customer the title is the invitation to add one and the arrow shows; with one,
// the clear button takes its place.
void CustomerPicker::refresh()
{
    const std::optional<QJsonObject>& customer = cart_.customer();
    title_->setText(customer ? core::jsonText(customer->value(QStringLiteral("name"))) : t("add_customer"));
    const QString sub = customer ? customerSubtitle(*customer) : QString();
    subtitle_->setText(sub);
    // An empty subtitle is hidden and not just blank, so that it takes no height and the title
    // stands alone.
    subtitle_->setVisible(!sub.isEmpty());
    arrow_->setVisible(!customer);
    clear_->setVisible(customer.has_value());
    // A record marked "_local" gets no edit button, just as loadFullCustomer() makes no request
    // for it.
    edit_->setVisible(customer && !customer->value(QStringLiteral("_local")).toBool());
}

void CustomerPicker::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the row: pressing and then dragging out of it cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) kit::detach(this, pick());
    QWidget::mouseReleaseEvent(event);
}

void CustomerPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(col(kit::palette::line), 1));
    p.setBrush(Qt::white);
    // The 1 px pen is centred on its path, so the half-pixel inset puts it on whole pixels: in a
    // row 300 wide the path runs from 0.5 to 299.5 and the line covers 0 to 1 and 299 to 300.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// The store pointer is copied and the cart guarded before the first wait, because the row may be
// gone when the page closes. A record from the list still reaches the cart then; a new customer
// does not, as the dialog needs the row to open on.
QCoro::Task<> CustomerPicker::pick()
{
    QPointer<CustomerPicker> self(this);
    QPointer<Cart> cart(&cart_);
    core::Store* store = store_;
    auto* page = new CustomerSearch(store);
    auto pushed = kit::AppRoute::push(this, page, kit::AppRoute::detailWidth);
    const QVariant answer = co_await std::move(pushed);
    // An invalid answer means the page was closed without a choice, and the attached customer
    // stays as it was.
    if (!cart || !answer.isValid()) co_return;
    const QJsonObject record = answer.value<QJsonObject>();
    if (record.isEmpty()) co_return;
    if (record.value(QStringLiteral("_new")).toBool()) {
        if (!self) co_return;
        auto* dialog = new QuickAddDialog(store);
        auto shown = kit::showAdaptiveModal(self, dialog);
        const QVariant added = co_await std::move(shown);
        if (!cart || !added.isValid()) co_return;
        const QJsonObject local = added.value<QJsonObject>();
        // The record from the quick add is attached as it is, with no request for a fuller one.
        if (!local.isEmpty()) cart->setCustomer(local);
        co_return;
    }
    // The short record is attached before the request, so the sale has its customer during the
    // wait and also when the server can't be reached.
    cart->setCustomer(record);
    auto full = loadFullCustomer(cart.data(), record);
    co_await std::move(full);
}

// Opens the form on a copy of the record, since the cart's customer may change while the form is
// open. The form's answer only says whether something was saved; the new values come from the
// server afterwards.
QCoro::Task<> CustomerPicker::editCustomer()
{
    if (!cart_.customer()) co_return;
    const QJsonObject record = *cart_.customer();
    QPointer<Cart> cart(&cart_);
    auto* page = new customers::CustomerEditScreen(record);
    auto pushed = kit::AppRoute::push(this, page, kit::AppRoute::formWidth);
    const QVariant saved = co_await std::move(pushed);
    if (!cart || !saved.toBool()) co_return;
    auto full = loadFullCustomer(cart.data(), record);
    co_await std::move(full);
}

// The record is taken by value, as the coroutine still needs it after its caller has moved on. A
// local record or one without an id ends the call before any request.
QCoro::Task<> loadFullCustomer(Cart* target, QJsonObject customer)
{
    if (customer.value(QStringLiteral("_local")).toBool()) co_return;
    QPointer<Cart> cart(target);
    const QString id = idOf(customer);
    if (id.isEmpty()) co_return;
    try {
        auto asked = core::Api::instance().get(QStringLiteral("/customers/") + core::pathSegment(id));
        const QJsonValue answer = co_await std::move(asked);
        // The cart may have changed during the request. If customer 7 was picked and then customer
        // 9, the answer for 7 finds id 9 in the cart and is dropped instead of replacing the newer
        // choice.
        if (!cart || !answer.isObject() || !cart->customer() || idOf(*cart->customer()) != id) co_return;
        cart->setCustomer(answer.toObject());
    } catch (const core::ApiException&) {
        // The short record stays attached.
    }
}

// ---- The search page ----------------------------------------------------------------

CustomerSearch::CustomerSearch(core::Store* store, QWidget* parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("customerSearch"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* bar = new QHBoxLayout;
    QToolButton* back = smallButton(layoutDirection() == Qt::RightToLeft ? 0xE049 : kBack, t("back"));
    back->setFixedSize(44, 44);
    // Closing without a value gives pick() an invalid answer, which it takes as no choice.
    connect(back, &QToolButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    bar->addWidget(back);
    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("customerQuery"));
    query_->setPlaceholderText(t("search"));
    query_->setClearButtonEnabled(true);
    query_->setMinimumHeight(44);
    bar->addWidget(query_, 1);
    column->addLayout(bar);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("customerList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(false);
    column->addWidget(list_, 1);
    connect(query_, &QLineEdit::textChanged, this, &CustomerSearch::onQuery);
    connect(query_, &QLineEdit::returnPressed, this, [this] {
        // Enter picks the first customer listed, else keeps the page.
        if (!shown_.isEmpty()) choose(1);
    });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    // The first call runs with an empty field: it fills the list from the store and starts no
    // server search.
    onQuery();
}

void CustomerSearch::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    query_->setFocus();
}

// Runs on every change of the text. The store's matches are listed at once, while the server is
// asked in the background. Text that differs from the last search only in case or outer spaces
// starts no new one.
void CustomerSearch::onQuery()
{
    const QString q = query_->text().trimmed().toLower();
    local_ = localCustomerMatches(storeOf(store_).customers(), q);
    if (!q.isEmpty() && q != lastSearched_) {
        lastSearched_ = q;
        // The server gets the text as typed, not in lower case. The raised serial makes this
        // search the newest, and answers to older ones are then ignored.
        search(query_->text().trimmed(), ++serial_);
    }
    fill();
}

// Each changed text starts its own run, which first waits 300 ms. If "an" becomes "ann" within
// that time, the run for "an" wakes, finds another text in the field and ends without a request.
QCoro::Task<> CustomerSearch::search(QString query, quint64 serial)
{
    QPointer<CustomerSearch> self(this);
    // The timer lives in the coroutine's frame and so lasts through the wait, even if the page is
    // closed meanwhile.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(300);
    auto waited = qCoro(pause).waitForTimeout();
    co_await std::move(waited);
    if (!self || self->query_->text().trimmed() != query) co_return;
    QList<QJsonObject> found;
    try {
        const core::ApiQuery params{{QStringLiteral("search"), query}, {QStringLiteral("limit"), 20}};
        auto asked = core::Api::instance().get(QStringLiteral("/customers"), params, false);
        const QJsonValue answer = co_await std::move(asked);
        found = recordsOf(answer);
    } catch (const core::ApiException&) {
        // After a failed request the list falls back to the store's matches, without an error
        // message.
        found.clear();
    }
    // Requests can finish out of order: when search 4 has begun, a late answer to search 3 is
    // dropped here. The page is tested first, because the serial is read from it.
    if (!self || serial != self->serial_) co_return;
    self->server_ = found;
    self->fill();
    // Sent after a failed request too, with server_ empty.
    Q_EMIT self->serverAnswered();
}

// Builds the list and shown_ in step: row 0 is "create" and row n holds shown_[n - 1]. choose()
// relies on this, so a row added to one must be added to the other.
void CustomerSearch::fill()
{
    list_->clear();
    shown_.clear();
    auto* create = new QListWidgetItem(kit::icon(kUserPlus, 20, col(kit::palette::accent)), t("create"));
    create->setForeground(col(kit::palette::accent));
    create->setSizeHint(QSize(0, 48));
    list_->addItem(create);
    QSet<QString> ids;
    auto add = [&](const QJsonObject& record) {
        const QString phone = core::jsonText(record.value(QStringLiteral("phone")));
        QString text = core::jsonText(record.value(QStringLiteral("name")));
        if (!phone.isEmpty()) text += QStringLiteral("\n") + phone;
        auto* item = new QListWidgetItem(text);
        item->setSizeHint(QSize(0, phone.isEmpty() ? 44 : 56));
        list_->addItem(item);
        shown_ << record;
    };
    for (const QJsonObject& record : std::as_const(local_)) {
        ids.insert(idOf(record));
        add(record);
    }
    // server_ keeps its last answer when the field is emptied, so the text is tested here to keep
    // those records out of the unfiltered list. A server record whose id the store also lists is
    // skipped, and the store's copy stands.
    if (!query_->text().trimmed().isEmpty())
        for (const QJsonObject& record : std::as_const(server_))
            if (!ids.contains(idOf(record))) add(record);
}

void CustomerSearch::choose(int row)
{
    if (row == 0) {
        kit::Navigator::popFrom(this, QVariant::fromValue(QJsonObject{{QStringLiteral("_new"), true}}));
        return;
    }
    // With three records listed, rows 1 to 3 are valid and row 3 is shown_.at(2). Row -1, which
    // QListWidget gives for an unknown item, and row 4 do nothing.
    if (row < 1 || row > shown_.size()) return;
    kit::Navigator::popFrom(this, QVariant::fromValue(shown_.at(row - 1)));
}

// ---- Quick add --------------------------------------------------------------------------

QuickAddDialog::QuickAddDialog(core::Store* store, QWidget* parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("quickAddDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(10);
    column->addWidget(kit::plainLabel(t("new_customer"), kit::TextRole::titleLarge));
    column->addWidget(kit::plainLabel(t("name"), kit::TextRole::labelMedium));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("quickName"));
    column->addWidget(name_);
    column->addWidget(kit::plainLabel(t("phone"), kit::TextRole::labelMedium));
    // The prefix stays in the field when no phone is typed; quickAddPhone() in save() decides what
    // is passed on as a phone.
    phone_ = new QLineEdit(QStringLiteral("+998 "));
    phone_->setObjectName(QStringLiteral("quickPhone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(phone_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(t("cancel"));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    save_ = new QPushButton(t("save"));
    kit::setButtonKind(save_, kit::ButtonKind::filled);
    row->addWidget(cancel);
    row->addWidget(save_);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::detach(this, save()); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { phone_->setFocus(); });
    connect(phone_, &QLineEdit::returnPressed, this, [this] { kit::detach(this, save()); });
    // Words begin with capitals, as names are written.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString out = text;
        // Turns "anna maria" into "Anna Maria". Letters inside a word are left alone, and the text
        // keeps its length, so the old cursor position still fits.
        for (int i = 0; i < out.size(); ++i)
            if (out.at(i).isLetter() && (i == 0 || out.at(i - 1).isSpace())) out[i] = out.at(i).toUpper();
        // setText() does not emit textEdited, so this handler does not call itself. It does move
        // the cursor to the end, which is why the position is put back for edits in the middle of
        // a name.
        if (out != text) {
            const int cursor = name_->cursorPosition();
            name_->setText(out);
            name_->setCursorPosition(cursor);
        }
    });
}

void QuickAddDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    name_->setFocus();
}

// Needs a name; the phone may be absent. saving_ is set before the wait, so a second click or
// Enter while the store works does not add the customer twice.
QCoro::Task<> QuickAddDialog::save()
{
    const QString name = name_->text().trimmed();
    if (name.isEmpty() || saving_) co_return;
    saving_ = true;
    QPointer<QuickAddDialog> self(this);
    const std::optional<QString> phone = quickAddPhone(phone_->text());
    QJsonObject record;
    try {
        auto added = storeOf(store_).addCustomer(name, phone);
        record = co_await std::move(added);
    } catch (...) {
        // Not stored: the dialog stays for another try; the error is shown.
        if (self) self->saving_ = false;
        throw;
    }
    // If the dialog was closed meanwhile, the customer stays added but no answer is given, so it
    // is not attached to the cart.
    if (!self) co_return;
    self->saving_ = false;
    kit::Navigator::popFrom(self, QVariant::fromValue(record));
}

}  // namespace till
