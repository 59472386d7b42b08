/*
 * Lets the shop manage its payment methods, currencies and roles. Each of the three tabs draws
 * from the rows it last loaded and loads again after a change, save that the payment switch
 * corrects its row in place. Editors and dialogs report back through a callback or through the
 * value their page is closed with, and the tab acts on that answer. A widget may be gone by the
 * time a request or dialog ends, hence the QPointer checks after co_await. Payment methods are
 * edited beside the list when the tab is wide and on a pushed page when it is narrow.
 */
#include "settings/settings_money.h"

#include "settings/settings_ui.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/whole_numbers.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/detached.h"
#include "kit/confirm_dialog.h"
#include "kit/button.h"
#include "kit/facts.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "shell/home_shell_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace settings {


namespace {

QString field(const QJsonObject& o, const char* key) { return textOf(o.value(QLatin1String(key))); }

// fromRgba() reads the top byte as opacity, so the leading FF is needed for a solid colour:
// 0xFF667085 is opacity 255, red 102, green 112, blue 133.
const QColor kMuted = QColor::fromRgba(0xFF667085);

// A card-like row of a payment method: light blue with a blue border when selected.
class MethodRow : public QAbstractButton {
public:
    explicit MethodRow(bool selected) : selected_(selected)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(68);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(selected_ ? kit::palette::color(kit::palette::accent) : kit::palette::color(kit::palette::line), 1));
        p.setBrush(selected_ ? kit::palette::color(kit::palette::selectionFill) : QColor(Qt::white));
        // A pen 1 wide is centred on its path, so the outline is moved in by half a pixel. In a
        // row 200 wide it runs from 0.5 to 199.5 and the stroke covers whole pixels inside the
        // widget; on the bare edge half of it would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    // Fixed for the row's life. A new selection is shown by building the rows again, which
    // PaymentMethodsTab::redraw() does on each call.
    bool selected_;
};

// Each item shows the translated name and carries the raw type as its data, which is what the
// editor reads back. A type outside paymentTypes() gives index -1, and the box then shows no
// choice.
QComboBox* typeChoice(const QString& current)
{
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("typeField"));
    box->setMinimumHeight(44);
    for (const QString& t : paymentTypes()) box->addItem(core::tr(QStringLiteral("pmt_") + t), t);
    box->setCurrentIndex(int(paymentTypes().indexOf(current)));
    return box;
}

}  // namespace

// ---- Payment methods ------------------------------------------------------------------------

PaymentMethodsTab::PaymentMethodsTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentMethodsTab"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    redraw();
    kit::detach(this, load());
}

void PaymentMethodsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A redraw is needed only when the width crosses kPaymentsWideFrom. Without this test each
    // step of a window drag would build all the rows again.
    if ((width() >= kPaymentsWideFrom) != drawnWide_) redraw();
}

// selection_ has three states: no value means nothing is chosen, an empty string means a new
// method is being entered, and other text is the id of the chosen method. The check after loading
// concerns the third alone, so a reload does not close a form for a new method.
QCoro::Task<> PaymentMethodsTab::load()
{
    auto loaded = loadList(QPointer<QObject>(this), &state_, QStringLiteral("/payment-methods"));
    if (!co_await loaded) co_return;
    // A selected method that is gone gives way to the first.
    if (!state_.error && selection_ && !selection_->isEmpty()) {
        const QList<QJsonObject>& rows = state_.rows;
        bool present = false;
        for (const QJsonObject& r : rows) present = present || ui::idOf(r) == *selection_;
        // With no rows left there is no first one to go to, so the selection is cleared and the
        // side editor goes with it.
        if (!present) selection_ = rows.isEmpty() ? std::nullopt : std::optional<QString>(ui::idOf(rows.first()));
    }
    redraw();
}

// Works in two stages. The body, with the side editor in it, is rebuilt only when its identity or
// the wide layout changes; the rows of the list are rebuilt on each call. That is how a reload or
// a moved switch can refresh the list without wiping what is being typed in the editor.
void PaymentMethodsTab::redraw()
{
    wide_ = width() >= kPaymentsWideFrom;
    // The empty string of a new method counts as a selection here, so it is not replaced by the
    // first row.
    if (wide_ && !selection_ && !state_.rows.isEmpty()) selection_ = ui::idOf(state_.rows.first());
    // Names what the body was built for. Method 7 at generation 3 gives "7/3", a new method "/3",
    // and a wide tab without a selection an empty string. Raising generation_ makes it "7/4",
    // which forces a new editor for the same method.
    const QString identity = !wide_ ? QStringLiteral("narrow")
                                    : selection_ ? *selection_ + QLatin1Char('/') + QString::number(generation_) : QString();
    if (!body_ || identity != sideIdentity_ || wide_ != drawnWide_) {
        sideIdentity_ = identity;
        drawnWide_ = wide_;
        ui::discard(body_);
        auto* rowsBox = new QWidget;
        rows_ = new QVBoxLayout(rowsBox);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(8);
        auto* add = kit::toolbarOutlined(core::tr(QStringLiteral("v3_add_method")), [this] { this->add(); }, ui::glyph::add);
        add->setObjectName(QStringLiteral("addMethod"));
        auto* methods = new kit::SettingsCard(core::tr(QStringLiteral("v3_pay_methods")), core::tr(QStringLiteral("v3_pay_methods_hint")),
                                              add, {rowsBox});
        methods->setObjectName(QStringLiteral("methodsCard"));
        auto* currency = new kit::SettingsCard(core::tr(QStringLiteral("tab_currencies")), std::nullopt, nullptr,
                                               {new kit::InfoRow(core::tr(QStringLiteral("shop_currency")),
                                                                 core::Session::instance().currency(), true)});
        currency->setObjectName(QStringLiteral("currencyCard"));
        QList<QWidget*> side;
        // The former editor went with the old body, so the pointer is cleared before it may be set
        // again.
        side_ = nullptr;
        if (wide_ && selection_) {
            // Stays empty for a new method, since no row has an empty id, and the editor then
            // opens as a blank form.
            std::optional<QJsonObject> record;
            for (const QJsonObject& r : state_.rows)
                if (ui::idOf(r) == *selection_) record = r;
            side_ = new PaymentMethodEditScreen(record, true, [this](bool deleted) { editorDone(deleted); });
            side << side_;
        }
        if (wide_) {
            body_ = new kit::SettingsColumns({methods, currency}, side, 520, QMargins(0, 0, 0, 16), this);
        } else {
            auto* holder = new QWidget;
            auto* col = new QVBoxLayout(holder);
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(ui::refreshBar(this, [this] { kit::detach(this, load()); }));
            col->addWidget(new kit::SettingsColumns({methods, currency}, {}, 0), 1);
            body_ = holder;
        }
        root_->addWidget(body_);
    }
    // rows_ belongs to the present body, whether that was kept or has just been built, so the rows
    // can be replaced without touching the editor beside them.
    kit::clearLayout(rows_);
    if (state_.rows.isEmpty()) {
        if (state_.loading) rows_->addWidget(ui::spinnerBox());
        else rows_->addWidget(ui::centred(state_.error.value_or(core::tr(QStringLiteral("no_payment_methods")))));
        return;
    }
    for (const QJsonObject& r : state_.rows) rows_->addWidget(row(r));
}

QWidget* PaymentMethodsTab::row(const QJsonObject& method)
{
    const bool active = isActiveRecord(method);
    // A narrow tab has no editor beside the list, so no row is marked there even if a selection is
    // left over from a wider layout.
    const bool selected = wide_ && selection_ && *selection_ == ui::idOf(method);
    auto* card = new MethodRow(selected);
    card->setObjectName(QStringLiteral("method_") + ui::idOf(method));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(16);
    const QString type = field(method, "type");
    auto* tile = new kit::IconTile(paymentIcon(type), active ? kit::palette::color(kit::palette::accent) : kMuted);
    // The icon and the labels let the mouse through, so that a click on them reaches the card
    // beneath. The switch does not, and moving it therefore does not open the method.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = kit::plainLabel(field(method, "name"), kit::textStyle(kit::TextRole::titleSmall).font(),
                                 active ? kit::palette::ink : kit::palette::muted);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A type this version does not know is named as the server sends it.
    const QString typeKey = QStringLiteral("pmt_") + type;
    const QString typeText = core::tr(typeKey);
    auto* typeLabel = ui::muted(typeText == typeKey ? type : typeText);
    typeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    texts->addWidget(typeLabel);
    line->addLayout(texts, 1);
    auto* toggle = new kit::KitSwitch;
    toggle->setObjectName(QStringLiteral("switch"));
    // The state is set before the signal is connected. The other way round, drawing an active
    // method would call toggle() and send a request.
    toggle->setChecked(active);
    const QString id = ui::idOf(method);
    connect(toggle, &QAbstractButton::toggled, this, [this, id](bool on) { kit::detach(this, this->toggle(id, on)); });
    line->addWidget(toggle);
    // The record is captured by value because a reload may replace state_.rows while this card is
    // still on screen.
    connect(card, &QAbstractButton::clicked, this, [this, method] { tap(method); });
    return card;
}

// In the wide layout an empty id, as opposed to no value, asks redraw() for a blank editor; the
// narrow one opens the same form as a page.
void PaymentMethodsTab::add()
{
    if (wide_) {
        selection_ = QString();
        redraw();
    } else {
        push(std::nullopt);
    }
}

void PaymentMethodsTab::tap(const QJsonObject& method)
{
    if (wide_) {
        selection_ = ui::idOf(method);
        redraw();
    } else {
        push(method);
    }
}

// Shows the new state first and asks the server second, so the switch does not lag. If the request
// fails, the opposite value is put back in the row and the error is shown.
QCoro::Task<> PaymentMethodsTab::toggle(QString id, bool value)
{
    QPointer<PaymentMethodsTab> self(this);
    // Finds the row by id each time, because a reload during the request may have replaced the
    // list. Holding id by reference works across the co_await, as the parameter lives in the
    // coroutine's frame as long as this lambda does.
    const auto setActive = [this, &id](bool on) {
        for (QJsonObject& r : state_.rows)
            if (ui::idOf(r) == id) r.insert(QStringLiteral("isActive"), on);
    };
    setActive(value);
    redraw();
    try {
        auto request = core::Api::instance().patch(QStringLiteral("/payment-methods/") + core::pathSegment(id),
                                                   QJsonObject{{QStringLiteral("isActive"), value}});
        co_await request;
        // Comes before the check of self because it uses nothing of the tab: the server has
        // accepted the change even if the tab has been closed since.
        ui::syncStore();
        if (!self) co_return;
        // The first redraw left the side editor alone. Now that the change holds, a new generation
        // rebuilds it from the corrected row, so that its own switch agrees with the list.
        ++generation_;
        redraw();
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        setActive(!value);
        redraw();
        ui::error(this, ui::err(e));
    }
}

// Called by the side editor after a save, a cancel or a delete; the first two both arrive as
// false. An existing method stays selected, while after a new or deleted one the selection is
// dropped and redraw() picks the first row. The generation rises either way, so the old form is
// replaced and text left in it by a cancel is gone.
void PaymentMethodsTab::editorDone(bool deleted)
{
    if (!deleted && selection_ && !selection_->isEmpty()) {
        ++generation_;
    } else {
        selection_.reset();
        ++generation_;
    }
    redraw();
    kit::detach(this, load());
    ui::syncStore();
}

// The narrow layout's way to edit: opens the form as a page and waits for it to close. The pointer
// and the record are parameters, since captures of this temporary lambda would not last until
// then.
void PaymentMethodsTab::push(std::optional<QJsonObject> method)
{
    [](QPointer<PaymentMethodsTab> self, std::optional<QJsonObject> method) -> QCoro::Task<> {
        auto* editor = new PaymentMethodEditScreen(method, false);
        shell::ShellAppBar* bar = nullptr;
        QWidget* pageWidget = ui::page(method ? field(*method, "name") : core::tr(QStringLiteral("new_payment_method")), editor, &bar);
        // The page form does not place its delete button itself, so it is put in the bar here. A
        // new method has none.
        if (QWidget* del = editor->deleteButton()) bar->addAction(del);
        auto pushed = kit::AppRoute::push(self, pageWidget, kit::AppRoute::formWidth);
        const QVariant result = co_await pushed;
        // The editor closes its page with true after a save or a delete. Leaving in another way
        // gives a different value, and the list is not loaded again.
        if (!self || result != QVariant(true)) co_return;
        kit::detach(self, self->load());
        ui::syncStore();
    }(QPointer<PaymentMethodsTab>(this), std::move(method));
}

// Builds one form in two shapes: a card with a menu and a cancel button beside the list, or a
// scrolling page whose delete button goes into the bar. In both, the chosen type and the active
// state are kept in typeValue_ and active_, from which save() reads them, and the name is read
// from its field.
PaymentMethodEditScreen::PaymentMethodEditScreen(std::optional<QJsonObject> method, bool inlineForm,
                                                 std::function<void(bool)> done, QWidget* parent)
    : QWidget(parent), method_(std::move(method)), inline_(inlineForm), done_(std::move(done))
{
    setObjectName(inlineForm ? QStringLiteral("sideEditor") : QStringLiteral("methodEditor"));
    const QJsonObject rec = method_.value_or(QJsonObject());
    typeValue_ = editorPaymentType(method_);
    active_ = isActiveRecord(rec);
    name_ = ui::lineEdit(field(rec, "name"));
    name_->setObjectName(QStringLiteral("nameField"));
    type_ = typeChoice(typeValue_);
    // activated comes only from a choice by the user, so setting the index in typeChoice() does
    // not change typeValue_. A type the box cannot show is therefore kept until another one is
    // picked.
    connect(type_, &QComboBox::activated, this, [this](int i) { typeValue_ = type_->itemData(i).toString(); });
    activeRow_ = new kit::SwitchRow(core::tr(QStringLiteral("active")),
                                    inline_ ? std::optional<QString>(core::tr(QStringLiteral("v3_pm_active_hint"))) : std::nullopt,
                                    active_, [this](bool on) { active_ = on; });
    auto* buttons = new QWidget;
    buttonBox_ = new QVBoxLayout(buttons);
    buttonBox_->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (inline_) {
        QWidget* trailing = nullptr;
        if (method_) {
            auto* more = new QToolButton;
            more->setObjectName(QStringLiteral("moreButton"));
            more->setAutoRaise(true);
            more->setIcon(kit::icon(ui::glyph::more, 20));
            more->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(more);
            QAction* del = menu->addAction(core::tr(QStringLiteral("delete")));
            connect(del, &QAction::triggered, this, [this] { kit::detach(this, remove()); });
            more->setMenu(menu);
            trailing = more;
            delete_ = more;
        }
        auto* caption = [](const QString& text) {
            return kit::plainLabel(text, kit::TextRole::labelMedium);
        }(core::tr(QStringLiteral("v3_pm_name")));
        auto* card = new kit::SettingsCard(method_ ? field(*method_, "name") : core::tr(QStringLiteral("new_payment_method")),
                                           std::nullopt, trailing,
                                           {ui::divider(), caption, name_,
                                            kit::plainLabel(core::tr(QStringLiteral("type")), kit::TextRole::labelMedium), type_,
                                            ui::divider(), activeRow_, buttons});
        card->body()->layout()->setSpacing(10);
        outer->addWidget(card);
    } else {
        QVBoxLayout* col = nullptr;
        auto* area = ui::scrollColumn(&col, {16, 16, 16, 16}, 12);
        col->addWidget(ui::captioned(core::tr(QStringLiteral("name")), name_));
        col->addWidget(ui::captioned(core::tr(QStringLiteral("type")), type_));
        col->addWidget(activeRow_);
        col->addSpacing(8);
        col->addWidget(buttons);
        col->addStretch(1);
        outer->addWidget(area);
        if (method_) {
            auto* del = ui::barButton(ui::glyph::trash, core::tr(QStringLiteral("delete")), [this] { kit::detach(this, remove()); });
            del->setObjectName(QStringLiteral("deleteButton"));
            delete_ = del;
        }
    }
    redrawButtons();
}

// Sets both the value that save() sends and the switch the user sees, so that the two cannot drift
// apart.
void PaymentMethodEditScreen::setActive(bool on)
{
    active_ = on;
    activeRow_->setValue(on);
}

// Called again whenever busy_ changes, since the buttons take their state from it when they are
// made. done_ is used by the cancel button, which the page form does not have.
void PaymentMethodEditScreen::redrawButtons()
{
    kit::clearLayout(buttonBox_);
    auto* save = ui::saveButton(busy_, core::tr(QStringLiteral("save")), [this] { kit::detach(this, this->save()); });
    save->setObjectName(QStringLiteral("saveButton"));
    if (!inline_) {
        buttonBox_->addWidget(save);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* cancel = new QPushButton(core::tr(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    kit::setButtonKind(cancel, kit::ButtonKind::outlined);
    cancel->setMinimumHeight(48);
    cancel->setEnabled(!busy_);
    connect(cancel, &QPushButton::clicked, this, [this] { if (done_) done_(false); });
    row->addWidget(cancel, 1);
    // Stretch 1 against 2: of 372 in width, 12 go to the gap, 120 to cancel and 240 to save, as
    // long as both texts fit.
    row->addWidget(save, 2);
    buttonBox_->addLayout(row);
}

// Refuses a name that is empty or only spaces before anything is sent, and sends the trimmed one.
// busy_ is set ahead of the co_await, so a second press during the request ends at the first line.
QCoro::Task<> PaymentMethodEditScreen::save()
{
    if (busy_) co_return;
    if (name_->text().trimmed().isEmpty()) {
        ui::error(this, core::tr(QStringLiteral("name_required")));
        co_return;
    }
    const QJsonObject body{{QStringLiteral("name"), name_->text().trimmed()},
                           {QStringLiteral("type"), typeValue_},
                           {QStringLiteral("isActive"), active_}};
    busy_ = true;
    redrawButtons();
    QPointer<PaymentMethodEditScreen> self(this);
    try {
        auto request = ui::sendRecord(QStringLiteral("/payment-methods"), method_, body);
        co_await request;
        if (!self) co_return;
        if (inline_) {
            // The form is put back in order before done_ is called. done_ leads to editorDone(),
            // which replaces this editor, so it has to be the last thing done here.
            busy_ = false;
            redrawButtons();
            ui::notice(this, core::tr(QStringLiteral("saved")));
            if (done_) done_(false);
        } else {
            // The value true is what push() waits for. busy_ stays set, so the page cannot send a
            // second time while it closes.
            kit::Navigator::popFrom(this, true);
        }
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        busy_ = false;
        redrawButtons();
        ui::error(this, ui::err(e));
    }
}

QCoro::Task<> PaymentMethodEditScreen::remove()
{
    if (!method_) co_return;
    QPointer<PaymentMethodEditScreen> self(this);
    try {
        auto removing = kit::confirmAndDelete(this, core::tr(QStringLiteral("delete_pm_q")), QStringLiteral("/payment-methods/") + core::pathSegment(ui::idOf(*method_)));
        const bool removed = co_await removing;
        // Without a confirmed and finished delete the form stays open as it was.
        if (!self || !removed) co_return;
        if (inline_) {
            if (done_) done_(true);
        } else {
            kit::Navigator::popFrom(this, true);
        }
    } catch (const core::ApiException& e) {
        // HTTP status 409 is a conflict, which for a payment method is told as being in use; other
        // failures show their own message.
        if (self) ui::error(self, e.status() == 409 ? core::tr(QStringLiteral("pm_in_use")) : ui::err(e));
    }
}

// ---- Currencies -----------------------------------------------------------------------------

CurrenciesTab::CurrenciesTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("currenciesTab"));
    ui::listBody(this, &column_);
    ui::floatingButton(this, ui::glyph::add, [this] { add(); });
    redraw();
    kit::detach(this, load());
}

// Loads can overlap, for example when a second change is made before the list is back from the
// first. The ticket lets only the latest one store its result, so an older answer that arrives
// late cannot overwrite a newer list, and neither can its error.
QCoro::Task<> CurrenciesTab::load()
{
    QPointer<CurrenciesTab> self(this);
    const auto ticket = loads_.start();
    try {
        auto shopRequest = core::Api::instance().all(QStringLiteral("/org-currencies"));
        QList<QJsonObject> shop = co_await shopRequest;
        if (!self) co_return;
        auto catalogRequest = core::Api::instance().all(QStringLiteral("/currencies"));
        QList<QJsonObject> catalog = co_await catalogRequest;
        if (!self || !ticket.isCurrent()) co_return;
        // Both lists are stored together once the second has arrived. add() compares them to find
        // the currencies on offer, so they should come from the same load.
        shop_ = shop;
        catalog_ = catalog;
        error_.reset();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        error_ = ui::err(e);
    }
    loading_ = false;
    redraw();
}

// listHead() decides whether there is a list to draw. When it returns false, this function adds
// nothing more to the column.
void CurrenciesTab::redraw()
{
    kit::clearLayout(column_);
    if (!ui::listHead(this, column_, shop_.isEmpty(), loading_, error_, core::tr(QStringLiteral("currencies_empty")),
                      [this] { kit::detach(this, load()); }))
        return;
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {0, 8, 0, 88});
    auto* hint = ui::muted(core::tr(QStringLiteral("currencies_hint")));
    hint->setWordWrap(true);
    hint->setContentsMargins(16, 4, 16, 12);
    col->addWidget(hint);
    for (const QJsonObject& rec : shop_) {
        col->addWidget(ui::divider(16));
        const QJsonValue colourValue = rec.value(QStringLiteral("color"));
        // A colour that is null, missing or not a string becomes no value, and the row's title
        // then falls back to the dark colour given below.
        const std::optional<QString> colourText =
            colourValue.isString() ? std::optional<QString>(colourValue.toString()) : std::nullopt;
        auto* dot = new ui::ColourDot(hexColour(colourText), 24, false);
        dot->setObjectName(QStringLiteral("colourDot"));
        connect(dot, &QAbstractButton::clicked, this, [this, rec] { colour(rec); });
        auto* trailing = new QWidget;
        auto* t = new QHBoxLayout(trailing);
        t->setContentsMargins(0, 0, 0, 0);
        auto* toggle = new kit::KitSwitch;
        toggle->setObjectName(QStringLiteral("switch"));
        // Set before the signal is connected, so that drawing the row does not send a request for
        // it.
        toggle->setChecked(isActiveRecord(rec));
        connect(toggle, &QAbstractButton::toggled, this, [this, rec](bool on) { setActive(rec, on); });
        t->addWidget(toggle);
        auto* del = ui::barButton(ui::glyph::trash, core::tr(QStringLiteral("delete")), [this, rec] { remove(rec); });
        del->setIcon(kit::icon(ui::glyph::trash, 22, kMuted));
        del->setObjectName(QStringLiteral("deleteButton"));
        t->addWidget(del);
        auto* row = new ui::ListRow(dot, field(rec, "code"), currencySubtitle(rec), trailing, {},
                                    hexColour(colourText, QColor::fromRgba(0xFF101828)));
        QFont f = row->titleLabel()->font();
        f.setBold(true);
        row->titleLabel()->setFont(f);
        row->setObjectName(QStringLiteral("currency_") + field(rec, "code"));
        col->addWidget(row);
    }
    col->addStretch(1);
    column_->addWidget(area, 1);
}

// The common path of each change to a currency: send it, load the list again, then sync the store.
// The caller passes a function rather than a running request, so that it is started inside the try
// block and an ApiException from it is caught here.
void CurrenciesTab::run(std::function<QCoro::Task<QJsonValue>()> request)
{
    [](QPointer<CurrenciesTab> self, std::function<QCoro::Task<QJsonValue>()> request) -> QCoro::Task<> {
        try {
            auto sent = request();
            co_await sent;
        } catch (const core::ApiException& e) {
            if (self) {
                ui::error(self, ui::err(e));
                self->redraw();  // a switch moved by the tap goes back to the list's value
            }
            co_return;
        }
        if (!self) co_return;
        auto reload = self->load();
        // Waited for and not detached, so the store is synced after the list has been loaded
        // again.
        co_await reload;
        ui::syncStore();
    }(QPointer<CurrenciesTab>(this), std::move(request));
}

// Leaves shop_ as it is, unlike the switch of a payment method: the new value reaches the list
// with the reload in run(), and after a failure the redraw there puts the switch back.
void CurrenciesTab::setActive(QJsonObject record, bool on)
{
    const QString path = QStringLiteral("/org-currencies/") + core::pathSegment(field(record, "code"));
    run([path, on] { return core::Api::instance().patch(path, QJsonObject{{QStringLiteral("isActive"), on}}); });
}

void CurrenciesTab::add()
{
    [](QPointer<CurrenciesTab> self) -> QCoro::Task<> {
        auto* picker = new CurrencyPicker(offeredCurrencies(self->catalog_, self->shop_));
        auto shown = kit::showAdaptiveModal(self, picker, true, true);
        const QVariant chosen = co_await shown;
        // A picker closed without a choice gives no valid value, and nothing is sent.
        if (!self || !chosen.isValid() || chosen.toString().isEmpty()) co_return;
        const QString code = chosen.toString();
        self->run([code] {
            return core::Api::instance().post(QStringLiteral("/org-currencies"), QJsonObject{{QStringLiteral("code"), code}});
        });
    }(QPointer<CurrenciesTab>(this));
}

// Three answers have to be told apart: a colour, the default, and a dialog closed without a
// choice. The dialog therefore returns a list with one entry, a text for a colour or an invalid
// QVariant for the default, while a plain dismissal returns no list at all.
void CurrenciesTab::colour(QJsonObject record)
{
    [](QPointer<CurrenciesTab> self, QJsonObject record) -> QCoro::Task<> {
        const QJsonValue current = record.value(QStringLiteral("color"));
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("colourDialog"));
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(24, 0, 24, 8);
        col->setSpacing(12);
        col->addWidget(ui::bold(field(record, "code"), 20));
        auto* flowBox = new QWidget;
        auto* flow = new kit::FlowLayout(flowBox, 10, 10);
        auto* byDefault = new QPushButton(core::tr(QStringLiteral("colour_default")));
        byDefault->setObjectName(QStringLiteral("colourDefault"));
        kit::setButtonKind(byDefault, kit::ButtonKind::segment);
        byDefault->setCheckable(true);
        byDefault->setChecked(!current.isString());
        // A bare QVariant() would look the same as a dismissed dialog, so it is wrapped in a list.
        QObject::connect(byDefault, &QPushButton::clicked, content,
                         [content] { kit::Navigator::popFrom(content, QVariantList{QVariant()}); });
        flow->addWidget(byDefault);
        for (const QString& c : colourPalette()) {
            // The dot is marked when its text equals the stored colour exactly.
            auto* dot = new ui::ColourDot(hexColour(c), 34, current.isString() && current.toString() == c);
            dot->setObjectName(QStringLiteral("colour_") + c);
            QObject::connect(dot, &QAbstractButton::clicked, content,
                             [content, c] { kit::Navigator::popFrom(content, QVariantList{c}); });
            flow->addWidget(dot);
        }
        col->addWidget(flowBox);
        kit::ModalRoute::Options options;
        auto shown = kit::showAppDialog(self, content, options);
        const QVariant answer = co_await shown;
        if (!self || answer.typeId() != QMetaType::QVariantList) co_return;
        const QVariant chosen = answer.toList().value(0);
        // The default is sent as an explicit JSON null, since leaving the key out of the request
        // would not say that the colour is to be removed.
        const QJsonValue value = chosen.isValid() ? QJsonValue(chosen.toString()) : QJsonValue(QJsonValue::Null);
        const QString path = QStringLiteral("/org-currencies/") + core::pathSegment(field(record, "code"));
        self->run([path, value] { return core::Api::instance().patch(path, QJsonObject{{QStringLiteral("color"), value}}); });
    }(QPointer<CurrenciesTab>(this), std::move(record));
}

// Asks first and sends the delete through run(), so the list is reloaded and an error is shown the
// same way as for other changes.
void CurrenciesTab::remove(QJsonObject record)
{
    [](QPointer<CurrenciesTab> self, QJsonObject record) -> QCoro::Task<> {
        const kit::ConfirmDialog::Texts q{field(record, "code"), core::tr(QStringLiteral("currency_delete_q")),
                                          core::tr(QStringLiteral("cancel")), core::tr(QStringLiteral("delete"))};
        auto asked = kit::confirm(self, q, true);
        const bool yes = co_await asked;
        if (!self || !yes) co_return;
        const QString path = QStringLiteral("/org-currencies/") + core::pathSegment(field(record, "code"));
        self->run([path] { return core::Api::instance().del(path); });
    }(QPointer<CurrenciesTab>(this), std::move(record));
}

CurrencyPicker::CurrencyPicker(QList<QJsonObject> offered, QWidget* parent) : QWidget(parent), offered_(std::move(offered))
{
    setObjectName(QStringLiteral("currencyPicker"));
    setMinimumHeight(420);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 0, 16, 0);
    search_ = ui::lineEdit(QString(), core::tr(QStringLiteral("search_currency")));
    search_->setObjectName(QStringLiteral("searchField"));
    search_->addAction(kit::icon(ui::glyph::search, 18, kMuted), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        search_text_ = text;
        redraw();
    });
    col->addWidget(search_);
    QVBoxLayout* list = nullptr;
    col->addWidget(ui::scrollColumn(&list), 1);
    // Must be set before the first redraw(), which fills this layout.
    rows_ = list;
    redraw();
    search_->setFocus();
}

// Runs on each change of the search text and rebuilds the whole list from shown(). A click closes
// the picker with the currency's code, which is the value CurrenciesTab::add() waits for.
void CurrencyPicker::redraw()
{
    kit::clearLayout(rows_);
    for (const QJsonObject& rec : shown()) {
        const QString code = field(rec, "code");
        auto* row = new ui::ListRow(nullptr, code + QStringLiteral("  ") + field(rec, "name"), QString(),
                                    ui::muted(field(rec, "symbol")), [this, code] { kit::Navigator::popFrom(this, code); });
        row->setObjectName(QStringLiteral("pick_") + code);
        rows_->addWidget(row);
    }
    // Keeps a short list of matches at the top. It is added on each redraw, after the rows,
    // because the layout was cleared above.
    rows_->addStretch(1);
}

// ---- Roles ----------------------------------------------------------------------------------

RolesTab::RolesTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rolesTab"));
    ui::listBody(this, &column_);
    ui::floatingButton(this, ui::glyph::add, [this] { open(std::nullopt); });
    redraw();
    kit::detach(this, load());
}

QCoro::Task<> RolesTab::load()
{
    auto loaded = loadList(QPointer<QObject>(this), &state_, QStringLiteral("/roles"));
    // The list is drawn again only if loadList() reports that its result counts; otherwise nothing
    // of the tab is touched.
    if (co_await loaded) redraw();
}

void RolesTab::redraw()
{
    kit::clearLayout(column_);
    if (!ui::listHead(this, column_, state_.rows.isEmpty(), state_.loading, state_.error, core::tr(QStringLiteral("roles_empty")),
                      [this] { kit::detach(this, load()); }))
        return;
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {0, 8, 0, 88});
    bool first = true;
    for (const QJsonObject& role : state_.rows) {
        // The line goes before each row but the first, so none is left over at either end.
        if (!first) col->addWidget(ui::divider(16));
        first = false;
        QStringList labels;
        // A role without a permissions array yields an empty one, and its row has a blank second
        // line.
        for (const QJsonValue& p : role.value(QStringLiteral("permissions")).toArray())
            labels << core::tr(permissionLabelKey(textOf(p)));
        // A missing or non-numeric member count is shown as 0.
        auto* count = ui::muted(QString::number(core::wholeNumber(role.value(QStringLiteral("members")).toDouble(0))));
        auto* row = new ui::ListRow(kit::iconLabel(ui::glyph::role, 22, kit::palette::color(kit::palette::accent)),
                                    field(role, "name"), labels.join(QStringLiteral(", ")), count, [this, role] { open(role); });
        row->subtitleLabel()->setWordWrap(true);
        row->setObjectName(QStringLiteral("role_") + ui::idOf(role));
        col->addWidget(row);
    }
    col->addStretch(1);
    column_->addWidget(area, 1);
}

// No role means a new one. The page is closed with true after a change, and only then is the list
// loaded again; going back without saving leaves it as it is.
void RolesTab::open(std::optional<QJsonObject> role)
{
    [](QPointer<RolesTab> self, std::optional<QJsonObject> role) -> QCoro::Task<> {
        auto* editor = new RoleEditScreen(role);
        shell::ShellAppBar* bar = nullptr;
        QWidget* pageWidget = ui::page(role ? field(*role, "name") : core::tr(QStringLiteral("new_role")), editor, &bar);
        if (QWidget* del = editor->deleteButton()) bar->addAction(del);
        auto pushed = kit::AppRoute::push(self, pageWidget, kit::AppRoute::formWidth);
        const QVariant result = co_await pushed;
        if (self && result == QVariant(true)) kit::detach(self, self->load());
    }(QPointer<RolesTab>(this), std::move(role));
}

RoleEditScreen::RoleEditScreen(std::optional<QJsonObject> role, QWidget* parent) : QWidget(parent), role_(std::move(role))
{
    setObjectName(QStringLiteral("roleEditor"));
    const QJsonObject rec = role_.value_or(QJsonObject());
    // perms_ takes over each stored permission, including one that has no checkbox. Such an entry
    // stays in the set and is handed to roleBody() on saving, unless a template clears it.
    for (const QJsonValue& p : rec.value(QStringLiteral("permissions")).toArray()) perms_.insert(textOf(p));
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {16, 16, 16, 16}, 0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    name_ = ui::lineEdit(field(rec, "name"));
    name_->setObjectName(QStringLiteral("nameField"));
    col->addWidget(ui::captioned(core::tr(QStringLiteral("role_name")), name_));
    // Templates are offered for a new role alone, as applying one overwrites the name and all the
    // ticks.
    if (!role_) {
        col->addSpacing(12);
        templates_ = new QWidget;
        auto* flow = new kit::FlowLayout(templates_, 8, 8);
        flow->addWidget(ui::muted(core::tr(QStringLiteral("role_template")) + QLatin1Char(':')));
        for (int i = 0; i < roleTemplates().size(); ++i) {
            auto* chip = new QPushButton(core::tr(roleTemplates().at(i).labelKey));
            chip->setObjectName(QStringLiteral("template_") + roleTemplates().at(i).labelKey);
            kit::setButtonKind(chip, kit::ButtonKind::segment);
            // An action that fills the form, not a choice kept: never lit.
            chip->setCheckable(false);
            connect(chip, &QPushButton::clicked, this, [this, i] { applyTemplate(i); });
            flow->addWidget(chip);
        }
        col->addWidget(templates_);
    }
    col->addSpacing(16);
    col->addWidget(ui::bold(core::tr(QStringLiteral("role_sections"))));
    col->addSpacing(4);
    auto* boxes = new QWidget;
    boxes_ = new QVBoxLayout(boxes);
    boxes_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(boxes);
    col->addSpacing(12);
    auto* buttons = new QWidget;
    buttonBox_ = new QVBoxLayout(buttons);
    buttonBox_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(buttons);
    col->addStretch(1);
    if (role_) {
        auto* del = ui::barButton(ui::glyph::trash, core::tr(QStringLiteral("delete")), [this] { kit::detach(this, remove()); });
        del->setObjectName(QStringLiteral("deleteButton"));
        delete_ = del;
    }
    // The boxes and the button go into the empty layouts made above, so both calls have to come
    // after those exist.
    redrawBoxes();
    redrawButton();
}

// Keeps perms_ in step with a checkbox the user has just moved, so the boxes are not drawn again.
// A change made from elsewhere would need redrawBoxes() to be seen.
void RoleEditScreen::setPermission(const QString& section, bool on)
{
    if (on) perms_.insert(section);
    else perms_.remove(section);
}

void RoleEditScreen::applyTemplate(int index)
{
    const RoleTemplate& t = roleTemplates().at(index);
    name_->setText(core::tr(t.labelKey));
    // A template replaces the ticks and does not add to them: after trying two in a row, only the
    // sections of the second are left.
    perms_.clear();
    for (const QString& s : t.sections) perms_.insert(s);
    redrawBoxes();
}

void RoleEditScreen::redrawBoxes()
{
    kit::clearLayout(boxes_);
    for (const QString& s : permissionSections()) {
        auto* box = new QCheckBox(core::tr(permissionLabelKey(s)));
        box->setObjectName(QStringLiteral("perm_") + s);
        // Ticked before the signal is connected, so that drawing the boxes does not write back
        // into perms_.
        box->setChecked(perms_.contains(s));
        connect(box, &QCheckBox::toggled, this, [this, s](bool on) { setPermission(s, on); });
        boxes_->addWidget(box);
    }
}

void RoleEditScreen::redrawButton()
{
    ui::showSaveButton(buttonBox_, busy_, [this] { kit::detach(this, save()); })->setObjectName(QStringLiteral("saveButton"));
}

// Checks the name and the permissions first; roleProblem() gives the key of a message, which is
// translated here. Only a form that passes turns busy_ on, so after a refusal the button can be
// pressed again.
QCoro::Task<> RoleEditScreen::save()
{
    if (busy_) co_return;
    if (const auto problem = roleProblem(name_->text(), perms_)) {
        ui::error(this, core::tr(*problem));
        co_return;
    }
    const QJsonObject body = roleBody(name_->text(), perms_);
    busy_ = true;
    redrawButton();
    QPointer<RoleEditScreen> self(this);
    auto sending = ui::sendRecord(QStringLiteral("/roles"), role_, body);
    auto saving = ui::saveAndClose(this, std::move(sending));
    // The wait comes first and self is tested after it, because the editor may go during the
    // request. A true result means the page has been closed; only a failed save with the editor
    // still there goes on to free the button.
    if (co_await saving || !self) co_return;
    busy_ = false;
    redrawButton();
}

// A new role has nothing on the server to delete. Asking, deleting and closing the page are left
// to removeAndClose(), and nothing of this editor is used after it, so no check of its life is
// needed.
QCoro::Task<> RoleEditScreen::remove()
{
    if (!role_) co_return;
    auto removing = ui::removeAndClose(this, core::tr(QStringLiteral("delete_role_q")), QStringLiteral("/roles/") + core::pathSegment(ui::idOf(*role_)));
    co_await removing;
}

}  // namespace settings
