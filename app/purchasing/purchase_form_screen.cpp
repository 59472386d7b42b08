/*
 * Builds the form for a new purchase order, posts it to the server and can receive the goods in
 * the same step. Input widgets write into draft_, and rebuildLines, refreshCurrency and
 * refreshTotals draw the cards, the rate hint and the sums from it. Rows know their record by its
 * index, so adding or removing a record must be followed by rebuildLines. Requests and pickers are
 * coroutines that may outlive the form, so they hold it through a QPointer and test that after
 * waiting. CurrencySheet supplies the code that pickCurrency waits for.
 */
#include "purchasing/purchase_form_screen.h"

#include "kit/layout.h"
#include "purchasing/purchase_screen.h"
#include "purchasing/purchasing_ui.h"
#include "purchasing/supplier_model.h"
#include "core/translations.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/currency_rates.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "kit/converted_price.h"
#include "kit/date_picker.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/number_field.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/home_shell_parts.h"
#include "stock/item_picker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace purchasing {

namespace {

QString str(const QJsonObject& o, const char* key) { return core::jsonText(o.value(QLatin1String(key))); }

PurchaseFormScreen::Picker defaultPicker()
{
    return [](QWidget* context) { return stock::pickItem(context); };
}

// The function-local static is made on first use with the default picker. It is shared by the
// forms of the process, so a replacement also reaches a form that is already open.
PurchaseFormScreen::Picker& pickerHook()
{
    static PurchaseFormScreen::Picker picker = defaultPicker();
    return picker;
}

QLineEdit* lineField(const QString& text, const QString& name, Qt::InputMethodHints hints = Qt::ImhNone)
{
    auto* f = new QLineEdit(text);
    f->setObjectName(name);
    // The hints steer on-screen keyboards and do not restrict what can be typed, so the draft
    // receives raw text.
    f->setInputMethodHints(hints);
    return f;
}

QPushButton* outlined(const QString& text, char32_t glyph, const QString& name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setIcon(kit::icon(glyph, 18, QColor::fromRgba(kit::palette::accent)));
    kit::setButtonKind(b, kit::ButtonKind::outlined);
    b->setMinimumHeight(44);
    return b;
}

}  // namespace

// An empty picker restores the default, so addItem keeps something to call.
void PurchaseFormScreen::setItemPicker(Picker picker) { pickerHook() = picker ? std::move(picker) : defaultPicker(); }

PurchaseFormScreen::PurchaseFormScreen(QString supplierId, QList<Preset> presetLines, QWidget* parent) : QWidget(parent)
{
    // The draft is filled before build(), which reads it for the rate, the cards and the totals.
    // loadLists() comes last because it writes into the combo box that build() makes.
    setObjectName(QStringLiteral("purchaseFormScreen"));
    draft_.supplierId = supplierId;
    draft_.currency = shopCurrency();
    for (const Preset& preset : presetLines) {
        const core::ItemPtr item = storeLink().byVariant(preset.first);
        // A preset whose variant storeLink() does not find is left out without a message.
        if (!item) continue;
        // The quantity becomes whole, rounded up: 2.3 is ordered as 3.
        draft_.addLine(item->variantId, item->title(), wholeQtyText(preset.second));
    }
    build();
    (void)core::CurrencyRates::instance().load();
    kit::detach(this, loadLists());
}

// A QCoro task starts running when it is called, so both requests are under way before the first
// co_await at the end. Each task catches its own ApiException: a list that fails to load leaves
// its part of the form as it was and does not stop the other.
QCoro::Task<> PurchaseFormScreen::loadLists()
{
    QPointer<PurchaseFormScreen> self(this);
    // The form is a parameter and not a capture. Parameters are copied into the coroutine's frame,
    // while captures live in the lambda object, a temporary that is gone at the end of this
    // statement, before the answer arrives.
    auto currencies = [](QPointer<PurchaseFormScreen> self) -> QCoro::Task<> {
        try {
            auto request = core::Api::instance().get(QStringLiteral("/currencies"));
            const QJsonValue answer = co_await std::move(request);
            if (!self || !answer.isArray()) co_return;
            self->currencies_ = core::objectsOf(answer);
        } catch (const core::ApiException&) {
        }
    }(self);
    auto suppliers = [](QPointer<PurchaseFormScreen> self) -> QCoro::Task<> {
        try {
            auto request = core::Api::instance().all(QStringLiteral("/suppliers"));
            const QList<QJsonObject> rows = co_await std::move(request);
            if (!self) co_return;
            self->suppliers_.clear();
            for (const QJsonObject& s : rows)
                if (isActive(s)) self->suppliers_ << s;
            // The choice keeps the preset supplier, listed or not.
            const QString chosen = self->draft_.supplierId;
            self->supplier_->blockSignals(true);
            self->supplier_->clear();
            // clear() removed this entry as well. It goes back in first, at index 0, and is the
            // current one until a match is selected.
            self->supplier_->addItem(QStringLiteral("-"), QString());
            for (const QJsonObject& s : std::as_const(self->suppliers_)) self->supplier_->addItem(str(s, "name"), str(s, "id"));
            const int at = self->supplier_->findData(chosen);
            if (at >= 0) self->supplier_->setCurrentIndex(at);
            self->supplier_->blockSignals(false);
        } catch (const core::ApiException&) {
        }
    }(self);
    co_await std::move(currencies);
    co_await std::move(suppliers);
    // Comes after both tasks have ended, also when one of them failed: it says that loading is
    // over, not that it succeeded.
    if (self) Q_EMIT self->listsLoaded();
}

void PurchaseFormScreen::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new shell::ShellAppBar(t("new_purchase"));
    bar->setAutoBack(true);
    outer->addWidget(bar);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("purchaseFormBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    supplier_ = new QComboBox;
    supplier_->setObjectName(QStringLiteral("supplier"));
    // The entry's empty data is the empty supplier id, meaning none.
    supplier_->addItem(QStringLiteral("-"), QString());
    // activated fires on the user's own choice and not when code sets the index, so refilling the
    // list in loadLists does not overwrite draft_.supplierId.
    connect(supplier_, &QComboBox::activated, this, [this] {
        draft_.supplierId = supplier_->currentData().toString();
    });
    column->addWidget(labelled(t("supplier"), supplier_));

    auto* currencyRow = new QHBoxLayout;
    currencyRow->setSpacing(12);
    currencyButton_ = outlined(QString(), 0xE052, QStringLiteral("currency"));
    connect(currencyButton_, &QPushButton::clicked, this, [this] { kit::detach(this, pickCurrency()); });
    currencyRow->addWidget(currencyButton_, 0, Qt::AlignTop);
    rateBox_ = new QWidget;
    auto* rateColumn = new QVBoxLayout(rateBox_);
    rateColumn->setContentsMargins(0, 0, 0, 0);
    rateColumn->setSpacing(4);
    // The text is set before textChanged is connected, so making the field does not run the
    // refresh methods while the widgets they write to are still missing.
    rate_ = lineField(draft_.rate, QStringLiteral("rate"), Qt::ImhFormattedNumbersOnly);
    rate_->setPlaceholderText(t("cu_po_rate"));
    connect(rate_, &QLineEdit::textChanged, this, [this](const QString& text) {
        draft_.rate = text;
        refreshCurrency();
        refreshTotals();
    });
    rateColumn->addWidget(label(t("cu_po_rate"), 13, 500, kit::palette::muted));
    rateColumn->addWidget(rate_);
    rateHint_ = label(QString(), 12, 400, kit::palette::muted);
    rateHint_->setObjectName(QStringLiteral("rateHint"));
    rateColumn->addWidget(rateHint_);
    currencyRow->addWidget(rateBox_, 1);
    column->addLayout(currencyRow);

    auto* linesBox = new QWidget;
    lines_ = new QVBoxLayout(linesBox);
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(10);
    column->addWidget(linesBox);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(12);
    QPushButton* add = outlined(t("add_item"), icon::plus, QStringLiteral("addItem"));
    connect(add, &QPushButton::clicked, this, [this] { kit::detach(this, addItem()); });
    QPushButton* addNew = outlined(t("new_product_line"), icon::plus, QStringLiteral("addNewProduct"));
    connect(addNew, &QPushButton::clicked, this, [this] { addNewProductLine(); });
    addRow->addWidget(add, 1);
    addRow->addWidget(addNew, 1);
    column->addLayout(addRow);

    auto* extrasBox = new QWidget;
    extras_ = new QVBoxLayout(extrasBox);
    extras_->setContentsMargins(0, 0, 0, 0);
    extras_->setSpacing(8);
    column->addWidget(extrasBox);
    auto* addExtra = new QPushButton(t("extra_cost_add"));
    addExtra->setObjectName(QStringLiteral("addExtra"));
    addExtra->setIcon(kit::icon(icon::plus, 18, QColor::fromRgba(kit::palette::accent)));
    kit::setButtonKind(addExtra, kit::ButtonKind::text);
    connect(addExtra, &QPushButton::clicked, this, [this] { addExtraCost(); });
    column->addWidget(addExtra, 0, Qt::AlignLeading);

    expected_ = outlined(t("expected_date"), icon::calendar, QStringLiteral("expected"));
    connect(expected_, &QPushButton::clicked, this, [this] { kit::detach(this, pickExpected()); });
    column->addWidget(expected_);

    notes_ = new QPlainTextEdit;
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setTabChangesFocus(true);
    // Room for three lines of the field's font plus 24 pixels: with a line spacing of 16 that is
    // 16 * 3 + 24 = 72.
    notes_->setFixedHeight(QFontMetrics(notes_->font()).lineSpacing() * 3 + 24);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { draft_.notes = notes_->toPlainText(); });
    column->addWidget(labelled(t("notes"), notes_));

    extra_ = label(QString(), 14, 400, kit::palette::muted);
    extra_->setObjectName(QStringLiteral("extraTotal"));
    total_ = label(QString(), 18, 700);
    total_->setObjectName(QStringLiteral("total"));
    converted_ = label(QString(), 14, 500, kit::palette::muted);
    converted_->setObjectName(QStringLiteral("convertedTotal"));
    otherCurrencies_ = new kit::ConvertedPrice(0, 14, Qt::AlignLeading);
    otherCurrencies_->setObjectName(QStringLiteral("otherCurrencies"));
    column->addSpacing(4);
    column->addWidget(extra_);
    column->addWidget(total_);
    column->addWidget(converted_);
    column->addWidget(otherCurrencies_);

    // Once the order exists (its receiving failed), the form shows what it
    // holds and no longer changes: a retry receives exactly that order.
    createdNotice_ = new QWidget;
    createdNotice_->setObjectName(QStringLiteral("createdNotice"));
    auto* noticeRow = new QHBoxLayout(createdNotice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(12);
    auto* noticeText = label(t("saved") + core::colon() + t("purchase") + QStringLiteral(" · ") + t("po_draft"), 14, 600);
    noticeText->setWordWrap(true);
    noticeRow->addWidget(noticeText, 1);
    QPushButton* openCreated = outlined(t("sk_open_btn"), icon::chevron, QStringLiteral("openCreated"));
    connect(openCreated, &QPushButton::clicked, this, [this] { openCreatedOrder(); });
    noticeRow->addWidget(openCreated, 0);
    createdNotice_->hide();
    column->addWidget(createdNotice_);
    // The widgets that setSaving locks while an order is being sent and once it exists. A new
    // input belongs in this list too. The two save buttons stay out of it, because they must work
    // again after a failure so that the user can retry.
    editable_ = {supplier_, currencyButton_, rateBox_, linesBox, add, addNew, extrasBox, addExtra, expected_, notes_};

    auto* saveRow = new QHBoxLayout;
    saveRow->setSpacing(12);
    saveDraft_ = new QPushButton(t("save_draft"));
    saveDraft_->setObjectName(QStringLiteral("saveDraft"));
    kit::setButtonKind(saveDraft_, kit::ButtonKind::outlined);
    saveDraft_->setMinimumHeight(52);
    connect(saveDraft_, &QPushButton::clicked, this, [this] { kit::detach(this, save(false)); });
    receive_ = new QPushButton(t("receive_goods"));
    receive_->setObjectName(QStringLiteral("receiveNow"));
    kit::setButtonKind(receive_, kit::ButtonKind::filled);
    receive_->setMinimumHeight(52);
    connect(receive_, &QPushButton::clicked, this, [this] { kit::detach(this, save(true)); });
    saveRow->addWidget(saveDraft_, 1);
    saveRow->addWidget(receive_, 1);
    column->addSpacing(8);
    column->addLayout(saveRow);
    column->addStretch();

    outer->addWidget(scrollAround(body), 1);
    // These come last because they write to widgets made all through this method. They also give
    // the labels and the currency button their first text, which was left empty above.
    rebuildLines();
    refreshCurrency();
    refreshTotals();
}

// Puts together the object name that the row builders give their fields: kind "line", index 0 and
// name "qty" look for "line:0:qty". The other kinds are "new" and "extra". The result is null when
// there is no such field, and should not be kept across rebuildLines, which replaces the rows.
QLineEdit* PurchaseFormScreen::field(const QString& kind, int index, const QString& name) const
{
    const QString object = kind + QLatin1Char(':') + QString::number(index) + QLatin1Char(':') + name;
    return findChild<QLineEdit*>(object);
}

void PurchaseFormScreen::rebuildLines()
{
    kit::clearLayout(lines_);
    for (int i = 0; i < draft_.lines.size(); ++i) lines_->addWidget(catalogCard(i));
    for (int i = 0; i < draft_.newLines.size(); ++i) lines_->addWidget(newProductCard(i));
    kit::clearLayout(extras_);
    for (int i = 0; i < draft_.extras.size(); ++i) extras_->addWidget(extraRow(i));
}

QWidget* PurchaseFormScreen::catalogCard(int i)
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("lineCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 8, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    // The title is plain text and not a field, since the line refers to a variant that exists
    // already.
    head->addWidget(label(draft_.lines.at(i).title, 15, 700, kit::palette::ink, true), 1);
    QToolButton* remove = iconButton(icon::close, t("delete"));
    connect(remove, &QToolButton::clicked, this, [this, i] {
        // The index was captured when the card was made, so it is checked against the list as it
        // is now.
        if (i < draft_.lines.size()) draft_.lines.removeAt(i);
        rebuildLines();
        refreshTotals();
    });
    head->addWidget(remove);
    column->addLayout(head);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 6, 0);
    row->setSpacing(12);
    const QString prefix = QStringLiteral("line:%1:").arg(i);
    QLineEdit* qty = lineField(draft_.lines.at(i).qty, prefix + QStringLiteral("qty"), Qt::ImhDigitsOnly);
    kit::selectOnFirstFocus(qty);
    // Typing updates the draft and the sums but does not rebuild the cards: that would replace the
    // very field being typed in, with its focus and cursor.
    connect(qty, &QLineEdit::textChanged, this, [this, i](const QString& text) {
        if (i < draft_.lines.size()) draft_.lines[i].qty = text;
        refreshTotals();
    });
    QLineEdit* cost = lineField(draft_.lines.at(i).cost, prefix + QStringLiteral("cost"), Qt::ImhDigitsOnly);
    connect(cost, &QLineEdit::textChanged, this, [this, i, cost](const QString& text) {
        // If the text needs other grouping, setText sends textChanged again and this handler runs
        // a second time, nested, with the regrouped text. That inner run stores the cost and
        // refreshes the totals, so the outer one just moves the cursor to the end and returns.
        // regroupedMoney must leave its own result unchanged, or the nesting would not end.
        const QString wanted = regroupedMoney(text);
        if (wanted != text) {
            cost->setText(wanted);
            cost->setCursorPosition(int(wanted.size()));
            return;
        }
        if (i < draft_.lines.size()) draft_.lines[i].cost = text;
        refreshTotals();
    });
    row->addWidget(labelled(t("quantity"), qty), 1);
    row->addWidget(labelled(t("cost_price"), cost), 1);
    column->addLayout(row);
    return card;
}

// The counterpart of catalogCard for a product without a variant: name, SKU and price are entered
// here along with quantity and cost. Its fields use the "new:" prefix, so they do not clash with
// catalogue lines of the same index.
QWidget* PurchaseFormScreen::newProductCard(int i)
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("lineCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 8, 12);
    column->setSpacing(8);
    const QString prefix = QStringLiteral("new:%1:").arg(i);
    const NewProductLine& line = draft_.newLines.at(i);
    // Ties a field to one member of the line through a pointer to member, so the five fields share
    // one handler. The handler looks the line up by index on each change and holds no reference,
    // because the list can change while the card exists. totals is true for quantity and cost,
    // whose edits must redraw the sums.
    const auto bind = [this, i](QLineEdit* f, QString NewProductLine::*member, bool totals) {
        connect(f, &QLineEdit::textChanged, this, [this, i, member, totals](const QString& text) {
            if (i < draft_.newLines.size()) draft_.newLines[i].*member = text;
            if (totals) refreshTotals();
        });
    };
    auto* head = new QHBoxLayout;
    QLineEdit* name = lineField(line.name, prefix + QStringLiteral("name"));
    bind(name, &NewProductLine::name, false);
    head->addWidget(labelled(t("new_product_name"), name), 1);
    QToolButton* remove = iconButton(icon::close, t("delete"));
    connect(remove, &QToolButton::clicked, this, [this, i] {
        if (i < draft_.newLines.size()) draft_.newLines.removeAt(i);
        rebuildLines();
        refreshTotals();
    });
    head->addWidget(remove, 0, Qt::AlignBottom);
    column->addLayout(head);
    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 6, 0);
    first->setSpacing(12);
    QLineEdit* sku = lineField(line.sku, prefix + QStringLiteral("sku"));
    bind(sku, &NewProductLine::sku, false);
    QLineEdit* price = lineField(line.price, prefix + QStringLiteral("price"), Qt::ImhDigitsOnly);
    bind(price, &NewProductLine::price, false);
    first->addWidget(labelled(t("sku"), sku), 1);
    first->addWidget(labelled(t("price"), price), 1);
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 6, 0);
    second->setSpacing(12);
    QLineEdit* qty = lineField(line.qty, prefix + QStringLiteral("qty"), Qt::ImhDigitsOnly);
    kit::selectOnFirstFocus(qty);
    bind(qty, &NewProductLine::qty, true);
    QLineEdit* cost = lineField(line.cost, prefix + QStringLiteral("cost"), Qt::ImhDigitsOnly);
    bind(cost, &NewProductLine::cost, true);
    second->addWidget(labelled(t("quantity"), qty), 1);
    second->addWidget(labelled(t("cost_price"), cost), 1);
    column->addLayout(second);
    return card;
}

QWidget* PurchaseFormScreen::extraRow(int i)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("extraRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    const QString prefix = QStringLiteral("extra:%1:").arg(i);
    const ExtraCost& cost = draft_.extras.at(i);
    QLineEdit* name = lineField(cost.label, prefix + QStringLiteral("label"));
    // No refresh here: the label appears in none of the sums, unlike the amount below.
    connect(name, &QLineEdit::textChanged, this, [this, i](const QString& text) {
        if (i < draft_.extras.size()) draft_.extras[i].label = text;
    });
    QLineEdit* amount = lineField(cost.amount, prefix + QStringLiteral("amount"), Qt::ImhDigitsOnly);
    connect(amount, &QLineEdit::textChanged, this, [this, i](const QString& text) {
        if (i < draft_.extras.size()) draft_.extras[i].amount = text;
        refreshTotals();
    });
    h->addWidget(labelled(t("extra_cost_label"), name), 3);
    h->addWidget(labelled(t("amount"), amount), 2);
    // A mode other than by_value gets the by-quantity icon.
    const bool byValue = cost.mode == QLatin1String("by_value");
    QToolButton* mode = iconButton(byValue ? icon::percent : icon::layers, t("extra_cost_mode"), kit::palette::accent);
    mode->setObjectName(prefix + QStringLiteral("mode"));
    auto* menu = new QMenu(mode);
    // The point (0, height) is the button's lower left corner, so the menu opens just below it.
    connect(mode, &QToolButton::clicked, mode, [mode, menu] { menu->popup(mode->mapToGlobal(QPoint(0, mode->height()))); });
    for (const auto& [value, key] : {std::pair{"by_quantity", "extra_by_quantity"}, std::pair{"by_value", "extra_by_value"}}) {
        QAction* a = menu->addAction(t(key));
        a->setCheckable(true);
        a->setChecked(cost.mode == QLatin1String(value));
        const QString chosen = QString::fromLatin1(value);
        connect(a, &QAction::triggered, this, [this, i, chosen] {
            if (i < draft_.extras.size()) draft_.extras[i].mode = chosen;
            // The icon and the check marks are set when the row is made, so a new mode shows up
            // only after a rebuild.
            rebuildLines();
        });
    }
    h->addWidget(mode, 0, Qt::AlignBottom);
    QToolButton* remove = iconButton(icon::close, t("delete"));
    connect(remove, &QToolButton::clicked, this, [this, i] {
        if (i < draft_.extras.size()) draft_.extras.removeAt(i);
        rebuildLines();
        refreshTotals();
    });
    h->addWidget(remove, 0, Qt::AlignBottom);
    return row;
}

// Draws the currency button, the rate box and the hint from draft_. The rate box is visible only
// when the order's currency is foreign to the shop's. With EUR ordered in a USD shop and "1.08"
// typed, the hint reads "1 EUR = 1.08 USD"; with a blank rate it reads "1 EUR = ? USD".
void PurchaseFormScreen::refreshCurrency()
{
    const QString base = shopCurrency();
    currencyButton_->setText(t("cu_po_currency") + core::colon() + draft_.currency);
    rateBox_->setVisible(draft_.foreign(base));
    const QString typed = draft_.rate.trimmed();
    rateHint_->setText(QStringLiteral("1 ") + draft_.currency + QStringLiteral(" = ") + (typed.isEmpty() ? QStringLiteral("?") : typed)
                       + QLatin1Char(' ') + base);
}

// Draws the sums from draft_, so it has to follow any change to a quantity, cost, extra amount,
// currency or rate. Lines worth 200 with extras of 15 show 215 as the total, in the order's
// currency.
void PurchaseFormScreen::refreshTotals()
{
    const QString base = shopCurrency();
    const double total = draft_.total();
    const double extra = draft_.extraTotal();
    extra_->setVisible(!draft_.extras.isEmpty());
    extra_->setText(t("extra_costs") + core::colon() + core::formatMoney(extra, draft_.currency));
    total_->setText(t("total") + core::colon() + core::formatMoney(total + extra, draft_.currency));
    // Without a positive rate there is nothing to convert with, so the line is hidden.
    const bool converted = draft_.foreign(base) && draft_.rateValue() > 0;
    converted_->setVisible(converted);
    if (converted) converted_->setText(QStringLiteral("= ") + core::formatMoney(double(draft_.baseTotal(base)), base));
    otherCurrencies_->setAmount(double(draft_.baseTotal(base)));
}

void PurchaseFormScreen::setCurrency(const QString& code)
{
    // Choosing the current currency again returns here and so keeps a rate typed by hand.
    if (code.isEmpty() || code == draft_.currency) return;
    // Set before the rate, because changing the rate's text runs refreshCurrency and refreshTotals
    // at once, and they read the currency from the draft.
    draft_.currency = code;
    const QString base = shopCurrency();
    rate_->setText(suggestedRate(code, base, core::CurrencyRates::instance().rateOf(code)));
    // QLineEdit sends no textChanged when the new text equals the old one, for example when both
    // rates are empty. These calls make sure the new currency is shown in that case too.
    refreshCurrency();
    refreshTotals();
}

void PurchaseFormScreen::setExpected(const QDate& day)
{
    draft_.expected = day;
    expected_->setText(t("expected_date") + core::colon() + core::dottedDay(day));
}

QCoro::Task<> PurchaseFormScreen::addItem()
{
    // The copy lives in the coroutine's frame, so the callable stays alive through the wait even
    // if setItemPicker replaces the hook meanwhile.
    const Picker picker = pickerHook();
    if (!picker) co_return;
    QPointer<PurchaseFormScreen> self(this);
    auto picked = picker(this);
    const core::ItemPtr item = co_await std::move(picked);
    if (!self || !item) co_return;
    // The cards are rebuilt only when addLine returns true.
    if (self->draft_.addLine(item->variantId, item->title())) {
        self->rebuildLines();
        self->refreshTotals();
    }
}

void PurchaseFormScreen::addNewProductLine()
{
    // A new product starts with blank fields apart from the "1", and its card appears with the
    // rebuild.
    draft_.newLines.append({QString(), QString(), QString(), QStringLiteral("1"), QString()});
    rebuildLines();
    refreshTotals();
}

void PurchaseFormScreen::addExtraCost()
{
    draft_.extras.append(ExtraCost{});
    rebuildLines();
    refreshTotals();
}

QCoro::Task<> PurchaseFormScreen::pickCurrency()
{
    QPointer<PurchaseFormScreen> self(this);
    // The sheet gets its own copy of the list, so currencies that finish loading while it is open
    // appear the next time it is opened.
    auto* sheet = new CurrencySheet(currencies_, shopCurrency());
    auto shown = kit::showAdaptiveModal(this, sheet, true, true);
    const QVariant code = co_await std::move(shown);
    // An invalid QVariant means that no currency was chosen, and the order keeps the one it has.
    if (!self || !code.isValid()) co_return;
    self->setCurrency(code.toString());
}

QCoro::Task<> PurchaseFormScreen::pickExpected()
{
    QPointer<PurchaseFormScreen> self(this);
    const QDate today = QDate::currentDate();
    // Opens on the day chosen before, or today, and allows days from 30 back to 365 ahead.
    auto picked = kit::DatePicker::pick(this, draft_.expected.value_or(today), today.addDays(-30), today.addDays(365));
    const std::optional<QDate> day = co_await std::move(picked);
    if (!self || !day) co_return;
    self->setExpected(*day);
}

// Applies two locks. The save buttons follow saving alone, while the inputs also stay off once
// createdId_ is set. So when receiving fails after the order was created, setSaving(false) gives
// the buttons back for a retry but keeps the inputs locked and shows the notice.
void PurchaseFormScreen::setSaving(bool saving)
{
    saving_ = saving;
    saveDraft_->setEnabled(!saving);
    receive_->setEnabled(!saving);
    // What is being sent, or was created, is not edited any more.
    const bool locked = saving || !createdId_.isEmpty();
    for (const QPointer<QWidget>& w : std::as_const(editable_))
        if (w) w->setEnabled(!locked);
    createdNotice_->setVisible(!createdId_.isEmpty());
}

void PurchaseFormScreen::openCreatedOrder()
{
    if (createdId_.isEmpty()) return;
    auto* page = new PurchaseScreen(createdId_);
    kit::detach(this, [self = QPointer<PurchaseFormScreen>(this), page]() -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, page, kit::AppRoute::detailWidth);
        co_await std::move(pushed);
    });
}

// Creates the order and, with receiveNow, receives it as well. createdId_ remembers an order that
// was created before a later step failed, so the next attempt skips the creation and does not make
// a second order. Success closes the form with true; an ApiException leaves it open with a
// message.
QCoro::Task<> PurchaseFormScreen::save(bool receiveNow)
{
    // One save at a time: a call made while another is waiting for the server ends here.
    if (saving_) co_return;
    QPointer<PurchaseFormScreen> self(this);
    if (!createdId_.isEmpty() && !receiveNow) {
        // The order exists already (its receiving failed): it stays a draft.
        kit::Navigator::popFrom(this, true);
        co_return;
    }
    QJsonObject body;
    if (createdId_.isEmpty()) {
        const PurchaseDraft::Body built = draft_.creationBody(core::Session::instance().locationId(), shopCurrency());
        // problem is a translation key for what is wrong with the draft. Nothing has been sent or
        // locked yet, so the user can correct the form and save again.
        if (!built.problem.isEmpty()) {
            kit::toast(this, core::tr(built.problem), true);
            co_return;
        }
        body = built.body;
    }
    setSaving(true);
    // The step holds the order's id itself: the form may close meanwhile.
    QString orderId = createdId_;
    try {
        core::Api& api = core::Api::instance();
        if (orderId.isEmpty()) {
            auto created = api.post(QStringLiteral("/purchase-orders"), body);
            const QJsonValue answer = co_await std::move(created);
            orderId = core::jsonText(answer.toObject().value(QLatin1String("id")));
            // Stored before receiving starts, so that a failure there finds the id set and
            // setSaving(false) keeps the inputs locked.
            if (self) self->createdId_ = orderId;
            // An answer without an id becomes an ApiException and so takes the same path as a
            // failed request.
            if (orderId.isEmpty()) throw core::ApiException(0, core::tr(QStringLiteral("need_online")));
        }
        // These steps use orderId and not the form, so they go on even if it was closed after the
        // order was created.
        if (receiveNow) {
            auto received = api.post(QStringLiteral("/purchase-orders/") + core::pathSegment(orderId) + QStringLiteral("/receive"), QJsonObject());
            co_await std::move(received);
            auto synced = storeLink().sync();
            co_await std::move(synced);
        }
        // saving_ stays set on success, so the buttons remain disabled while the form closes.
        if (self) kit::Navigator::popFrom(self, true);
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // Unlocks before the signal, so a listener to saveFailed finds the form ready for another
        // attempt.
        self->setSaving(false);
        kit::toast(self, kit::errorText(e), true);
        Q_EMIT self->saveFailed();
    }
}

// ---- Currency sheet --------------------------------------------------------------

CurrencySheet::CurrencySheet(QList<QJsonObject> currencies, QString base, QWidget* parent)
    : QWidget(parent), currencies_(std::move(currencies)), base_(std::move(base))
{
    setObjectName(QStringLiteral("currencySheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 8);
    outer->setSpacing(10);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("currencySearch"));
    search_->setPlaceholderText(t("search_currency"));
    search_->addAction(kit::icon(kit::icons::search, 18, QColor::fromRgba(kit::palette::muted)), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
    outer->addWidget(search_);
    auto* body = new QWidget;
    list_ = new QVBoxLayout(body);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    QScrollArea* scroll = scrollAround(body);
    scroll->setMinimumHeight(320);
    outer->addWidget(scroll, 1);
    // The first fill, with an empty search text.
    refill();
    // The queued call runs once control is back in the event loop, after the code that creates the
    // sheet has gone on to show it. qOverload<> selects the setFocus that takes no reason.
    QMetaObject::invokeMethod(search_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

// Closes the sheet with the code as its result, which pickCurrency receives as a QVariant.
void CurrencySheet::choose(const QString& code) { kit::Navigator::popFrom(this, code); }

// Makes the rows again for the current search text, on opening and after each change to it. shown_
// is cleared along with them and lists the codes in the order of the rows.
void CurrencySheet::refill()
{
    kit::clearLayout(list_);
    shown_.clear();
    for (const QJsonObject& c : currencyChoices(currencies_, base_, search_->text())) {
        const QString code = str(c, "code");
        shown_ << code;
        // The code is captured by value because the row outlives this pass of the loop.
        auto* row = new TapRow([this, code] { choose(code); });
        row->setObjectName(QStringLiteral("currency:") + code);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(16, 10, 16, 10);
        column->setSpacing(2);
        column->addWidget(label(code, 15, 700));
        QString name = str(c, "name");
        const QString symbol = str(c, "symbol");
        // The name "Euro" with the symbol "€" becomes "Euro (€)"; without a symbol the name stands
        // alone.
        if (!symbol.isEmpty()) name += QStringLiteral(" (") + symbol + QLatin1Char(')');
        column->addWidget(label(name, 13, 400, kit::palette::muted));
        list_->addWidget(row);
    }
    // Takes up the space left over, so a short result stays at the top instead of spreading over
    // the sheet.
    list_->addStretch();
}

}  // namespace purchasing
