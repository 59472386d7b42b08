/*
 * Shows a page for returning items of one sale: a table of returnable lines on the left, reason
 * and refund method below it, and the money calculation with the buttons on the right. The form
 * object holds what the user has chosen, and the widgets are a throwaway picture of it. A change
 * to a tick or a quantity goes into the form first, then the panels are built anew from it, so row
 * sums, the header tick and the totals agree. Submitting sends the path, body and client id the
 * form gives, with a busy flag that blocks a second send. The exchange opens as a route above this
 * page, and its result decides whether this page closes too.
 */
#include "sales/sale_return_page.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/text_labels.h"
#include "kit/detached.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/product_thumb.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "sales/exchange_screen.h"
#include "sales/return_dialogs.h"
#include "sales/sale_widgets.h"
#include "sales/shifts_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace sales {

using namespace widgets;

namespace {

// The Unicode minus sign, not the ASCII hyphen; it goes in front of the sum returned earlier.
constexpr QChar kMinus(0x2212);
constexpr QRgb kPickedFill = 0xFFEFF4FF;

// A plain frame paints nothing of its own here, so the line shows only because the background fill
// is on and the palette's Window colour is set.
QWidget* verticalRule()
{
    auto* r = new QFrame;
    r->setFixedSize(1, 24);
    r->setAutoFillBackground(true);
    QPalette p = r->palette();
    p.setColor(QPalette::Window, kit::palette::color(kit::palette::line));
    r->setPalette(p);
    return r;
}

// A line of the table: a click anywhere toggles its tick.
class ReturnRow final : public QWidget {
public:
    // The picked state is fixed when the row is built and sets just the background; a later change
    // shows because the page builds a new row.
    ReturnRow(bool picked, std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("returnLine"));
        setCursor(Qt::PointingHandCursor);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, kit::palette::color(picked ? kPickedFill : kit::palette::white));
        setPalette(p);
    }

protected:
    // Reacts on release and only inside the row, so dragging off before letting go cancels the
    // click. The tick box and other children that accept the mouse keep their own clicks, which
    // stops one click from toggling the line twice. The callback comes last because it makes the
    // page rebuild the table this row belongs to.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// A label over the given share of a row.
void addShare(QHBoxLayout* row, QWidget* w, int share) { row->addWidget(w, share); }

// With big set the amount is drawn at size 20 and weight 800, otherwise at 15 and 600. Each row's
// value label has the same object name, "amount", so look it up inside the box that carries the
// row's own name.
QWidget* calcRow(const QString& label, const QString& amount, bool big, const QString& name)
{
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(widgets::line(label, kit::textStyle(kit::TextRole::labelMedium), box), 1);
    auto* value = endLine(amount, kit::moneyStyle(big ? 20 : 15, kit::palette::color(kit::palette::ink), big ? 800 : 600), box);
    value->setObjectName(QStringLiteral("amount"));
    line->addWidget(value);
    column->addLayout(line);
    column->addWidget(rule());
    return box;
}

}  // namespace

// A null store falls back to the shared instance. The form's initialiser reads store_, and members
// are initialised in declaration order, so store_ must stay declared before form_.
SaleReturnPage::SaleReturnPage(const QJsonObject& sale, core::Store* store, QWidget* parent)
    : QWidget(parent), sale_(sale), store_(store ? store : &core::Store::instance()),
      form_(sale, store_->paymentMethods(), ReturnForm::Kind::page)
{
    setObjectName(QStringLiteral("saleReturnPage"));
    // Lets the page itself take keyboard focus, which keyPressEvent needs for Enter and Escape
    // when no child holds it.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->setIcon(kit::icon(kBackIcon, 20));
    back->setFixedSize(40, 40);
    connect(back, &QToolButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    header->addWidget(back);
    QString title = t("v3r_title");
    // The translated title carries a {n} placeholder for the sale number: number 152 puts "152" in
    // its place.
    title.replace(QStringLiteral("{n}"), core::jsonText(sale.value(QLatin1String("number"))));
    auto* heading = text(title, kit::textStyle(kit::TextRole::headlineSmall), this);
    heading->setObjectName(QStringLiteral("title"));
    header->addWidget(heading, 1);
    column->addLayout(header);

    auto* info = new QHBoxLayout;
    info->setSpacing(16);
    // The selector keeps showing the return; choosing the exchange opens it.
    auto* segments = new kit::SegmentTabs({t("v3_return"), t("exchange")}, 0, [this](int index) {
        if (index == 1) kit::detach(this, openExchange());
    }, this);
    // openExchange finds the selector by this name to set it back, so the two strings must match.
    segments->setObjectName(QStringLiteral("mode"));
    segments->setFixedWidth(240);
    info->addWidget(segments);
    info->addWidget(verticalRule());
    auto* sum = new QHBoxLayout;
    sum->setSpacing(6);
    sum->addWidget(text(t("v3r_sale_sum") + QStringLiteral(":"), muted(kit::TextRole::bodySmall), this));
    sum->addWidget(text(money(core::asNum(sale.value(QLatin1String("total")))), kit::moneyStyle(16, kit::palette::color(kit::palette::ink), 800), this));
    info->addLayout(sum);
    // A sale without a readable date gets neither the label nor the rule before it.
    if (const std::optional<QDateTime> when = saleDateOf(sale)) {
        info->addWidget(verticalRule());
        auto* date = text(t("v3r_sale_date") + core::colon() + ltr(core::formatDateTime(*when)), muted(kit::TextRole::bodySmall), this);
        date->setObjectName(QStringLiteral("saleDate"));
        info->addWidget(date);
    }
    info->addStretch(1);
    column->addLayout(info);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the width of the scroll area. With the horizontal bar switched off
    // below, a content wider than the view could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* leftInner = new QWidget;
    left_ = new QVBoxLayout(leftInner);
    left_->setContentsMargins(0, 0, 0, 0);
    left_->setSpacing(16);
    scroll->setWidget(leftInner);
    body->addWidget(scroll, 1);
    auto* rightBox = new QWidget(this);
    rightBox->setFixedWidth(440);
    right_ = new QVBoxLayout(rightBox);
    right_->setContentsMargins(0, 0, 0, 0);
    right_->setSpacing(0);
    body->addWidget(rightBox, 0, Qt::AlignTop);
    column->addLayout(body, 1);
    // Must come after left_ and right_ are set, since it fills both layouts. The header and the
    // info row above are built once and are not touched by later rebuilds.
    rebuild();
}

// Changes the form before rebuilding, as do the two methods below; the other order would draw the
// old state.
void SaleReturnPage::setQty(const QString& orderItemId, int qty)
{
    form_.setQty(orderItemId, qty);
    rebuild();
}

void SaleReturnPage::setPicked(const QString& orderItemId, bool picked)
{
    form_.setPicked(orderItemId, picked);
    rebuild();
}

void SaleReturnPage::toggleAll()
{
    form_.toggleAll();
    rebuild();
}

// Empties both columns and builds every panel again from form_ and busy_. Widgets inside the
// panels don't outlive this call on the page, so keep no pointer to them across it; submit_ and
// cancel_ are set again by calcPanel.
void SaleReturnPage::rebuild()
{
    kit::clearLayout(left_);
    kit::clearLayout(right_);
    left_->addWidget(tablePanel());
    left_->addWidget(reasonPanel());
    left_->addStretch(1);
    right_->addWidget(calcPanel());
}

QWidget* SaleReturnPage::tablePanel()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString unit = core::currencyUnit(currency());
    const kit::TextStyle headStyle = muted(kit::TextRole::labelSmall).withWeight(600);

    auto* head = new QWidget(box);
    head->setObjectName(QStringLiteral("tableHead"));
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(16, 10, 16, 10);
    hl->setSpacing(12);
    auto* all = new QCheckBox(head);
    all->setObjectName(QStringLiteral("all"));
    all->setTristate(true);
    const std::optional<bool> allState = form_.allPicked();
    // The form answers with three states: no value means some lines are picked and gives the
    // partial mark, true gives a tick, false none. With no returnable lines the box stays unticked
    // even if the form says true.
    all->setCheckState(!allState ? Qt::PartiallyChecked : (*allState && !form_.lines().isEmpty() ? Qt::Checked : Qt::Unchecked));
    // A click on a tristate box steps through Qt's own states, so the state it lands on is
    // ignored: the form decides the new picks and the rebuild draws the right mark. Using clicked,
    // which setCheckState doesn't emit, keeps the set-up above from toggling anything.
    connect(all, &QCheckBox::clicked, this, [this] { toggleAll(); });
    hl->addWidget(all);
    const auto headLabel = [&](const QString& label, kit::TextLine::Align align) {
        auto* l = widgets::line(label, headStyle, head);
        l->setAlign(align);
        return l;
    };
    // The shares 6, 3, 4 and 3 are repeated by the rows below, as are the margins and the spacing;
    // change them in both places or the headings drift away from their columns.
    addShare(hl, headLabel(t("v3r_product"), kit::TextLine::Align::Start), 6);
    addShare(hl, headLabel(t("price") + QStringLiteral(", ") + unit, kit::TextLine::Align::End), 3);
    addShare(hl, headLabel(t("qty"), kit::TextLine::Align::Center), 4);
    addShare(hl, headLabel(t("v3r_sum") + QStringLiteral(", ") + unit, kit::TextLine::Align::End), 3);
    column->addWidget(head);

    const QList<QJsonObject> items = saleItems(sale_);
    for (const ReturnableLine& line : form_.lines()) {
        column->addWidget(rule(box));
        const QString id = line.orderItemId;
        const bool picked = form_.isPicked(id);
        // The lambda keeps the picked state of this build and asks for its opposite. That stays
        // right because each change of a pick rebuilds the rows with new lambdas.
        auto* row = new ReturnRow(picked, [this, id, picked] { setPicked(id, !picked); }, box);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(16, 10, 16, 10);
        rl->setSpacing(12);
        auto* tick = new QCheckBox(row);
        tick->setObjectName(QStringLiteral("tick"));
        tick->setChecked(picked);
        connect(tick, &QCheckBox::clicked, this, [this, id](bool on) { setPicked(id, on); });
        rl->addWidget(tick);

        // The store may not know the variant, so item can be null and each use below checks it.
        const core::ItemPtr item = store_->byVariant(line.variantId);
        QString sku = item && item->sku ? *item->sku : QString();
        // With no SKU from the store, the one saved in the sale's item with the same id is used.
        if (!item || !item->sku)
            for (const QJsonObject& saleItem : items)
                if (idText(saleItem.value(QLatin1String("id"))) == id) sku = core::jsonText(saleItem.value(QLatin1String("sku")));
        auto* product = new QWidget(row);
        auto* pl = new QHBoxLayout(product);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(10);
        auto* thumb = new kit::ProductThumb(item && item->imageUrl ? *item->imageUrl : QString(), line.title, 8, product);
        thumb->setFixedSize(40, 40);
        pl->addWidget(thumb);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = text(line.title, kit::textStyle(kit::TextRole::labelMedium).withWeight(800), product, true);
        kit::clampToLines(title, 2);
        texts->addWidget(title);
        QString second;
        // The second line shows the SKU if there is one, else how many can be returned when that
        // is more than one: no SKU and a maxQty of 3 puts 3 into the text. With no SKU and a
        // maxQty of 1 the line is left out.
        if (!sku.isEmpty()) second = t("sku") + core::colon() + sku;
        else if (line.maxQty > 1) second = t("v3r_can_return").replace(QStringLiteral("{n}"), QString::number(line.maxQty));
        if (!second.isEmpty()) {
            auto* sub = widgets::line(second, muted(kit::TextRole::bodySmall), product);
            sub->setObjectName(QStringLiteral("second"));
            texts->addWidget(sub);
        }
        pl->addLayout(texts, 1);
        addShare(rl, product, 6);
        // The heading already names the currency unit, so the cells hold bare grouped digits.
        auto* price = endLine(core::groupDigits(line.unitRefund), kit::moneyStyle(14, kit::palette::color(kit::palette::ink), 500), row);
        price->setObjectName(QStringLiteral("price"));
        addShare(rl, price, 3);
        auto* stepHolder = new QWidget(row);
        auto* sh = new QHBoxLayout(stepHolder);
        sh->setContentsMargins(0, 0, 0, 0);
        sh->addStretch(1);
        // Given the form's quantity together with 1 and the line's maxQty. A change goes through
        // setQty, so the sum in this row and the calculation panel are redrawn with it.
        sh->addWidget(new Stepper(form_.qty(id), 1, line.maxQty, false, [this, id](int q) { setQty(id, q); }, stepHolder));
        sh->addStretch(1);
        addShare(rl, stepHolder, 4);
        // Unit refund times quantity: 2500 with a quantity of 3 gives 7500. An unpicked line still
        // shows its sum, but in the muted colour.
        auto* sum = endLine(core::groupDigits(line.unitRefund * form_.qty(id)),
                            kit::moneyStyle(15, kit::palette::color(picked ? kit::palette::ink : kit::palette::muted), 800), row);
        sum->setObjectName(QStringLiteral("sum"));
        addShare(rl, sum, 3);
        column->addWidget(row);
    }
    return new kit::Panel(box);
}

QWidget* SaleReturnPage::reasonPanel()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(text(t("v3r_reason"), muted(kit::TextRole::labelSmall)));
    // The choice is only stored in the form, with no rebuild, as is the refund method below.
    // Passing the stored value back in here keeps the choice when a tick or quantity change
    // rebuilds this panel.
    column->addWidget(reasonsBox(form_.reason(), [this](const QString& r) { form_.setReason(r); }));
    auto* restock = new QHBoxLayout;
    restock->setSpacing(6);
    restock->addWidget(kit::iconLabel(kCheckIcon, 16, kit::palette::color(kGreen)));
    restock->addWidget(text(t("v3r_restock"), muted(kit::TextRole::bodySmall)), 1);
    column->addLayout(restock);
    const QList<QJsonObject>& methods = store_->paymentMethods();
    // With no payment methods in the store the heading and the choice are both left out.
    if (!methods.isEmpty()) {
        column->addSpacing(4);
        column->addWidget(text(t("v3r_method"), muted(kit::TextRole::labelSmall)));
        column->addWidget(methodsBox(methods, form_.refundMethodId(), [this](const QString& id) { form_.setRefundMethodId(id); }));
    }
    return new kit::Panel(box, QMargins(16, 14, 16, 16));
}

QWidget* SaleReturnPage::calcPanel()
{
    // The figures come from the sale and the form's current refund, worked out afresh on each
    // rebuild and not stored on the page.
    const ReturnCalc c = returnCalc(sale_, form_.refund());
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calc"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(text(t("v3r_calc"), kit::textStyle(kit::TextRole::titleMedium)));
    column->addWidget(rule());
    column->addWidget(calcRow(t("v3_return"), money(c.refund), true, QStringLiteral("calcRefund")));
    column->addWidget(calcRow(t("v3r_original"), money(c.saleTotal), false, QStringLiteral("calcOriginal")));
    // The row for earlier returns appears only when something was returned before; a sum of 500 is
    // shown as 500 with the minus sign in front.
    if (c.returnedBefore > 0)
        column->addWidget(calcRow(t("v3r_returned_before"), ltr(kMinus + money(c.returnedBefore)), false, QStringLiteral("calcBefore")));
    column->addWidget(calcRow(t("v3r_left"), money(c.left), true, QStringLiteral("calcLeft")));
    column->addSpacing(4);
    // While a send is running the label is an ellipsis and the button is off. Otherwise the form
    // decides whether it can be pressed, as of this rebuild.
    submit_ = new QPushButton(busy_ ? QStringLiteral("…") : t("v3r_submit"), box);
    submit_->setObjectName(QStringLiteral("submit"));
    kit::setButtonKind(submit_, kit::ButtonKind::filled);
    submit_->setMinimumHeight(52);
    submit_->setEnabled(!busy_ && form_.canSubmit());
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(submit_);
    cancel_ = new QPushButton(t("cancel"), box);
    cancel_->setObjectName(QStringLiteral("cancel"));
    kit::setButtonKind(cancel_, kit::ButtonKind::outlined);
    cancel_->setEnabled(!busy_);
    // Closes with the value false, while the back button and Escape close without giving one.
    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this, false); });
    column->addWidget(cancel_);
    return new kit::Panel(box, QMargins(20, 18, 20, 20));
}

// Enter works only while the submit button is enabled, so it follows the same conditions as a
// click. Escape does nothing here during a send. Keys not handled go on to QWidget.
void SaleReturnPage::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && submit_ && submit_->isEnabled()) {
        submit();
        return;
    }
    if (event->key() == Qt::Key_Escape && !busy_) {
        kit::Navigator::popFrom(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> SaleReturnPage::submit()
{
    // The conditions are tested again here, since both the button and the Enter key lead to this
    // method.
    if (busy_ || !form_.canSubmit()) co_return;
    // Turning busy on or off rebuilds the panels, because the buttons read the flag only when they
    // are built. The function object is a local of the coroutine and so lives until the awaited
    // send has finished.
    const std::function<void(bool)> setBusy = [this](bool on) {
        busy_ = on;
        rebuild();
    };
    auto sent = sendSaleWriteAndClose(this, form_.path(), form_.body(), form_.clientId(), t("return_done"), setBusy);
    co_await std::move(sent);
}

// Opens the exchange with the whole sale; the lines ticked on this page are not passed on.
QCoro::Task<> SaleReturnPage::openExchange()
{
    // The page may be destroyed while the exchange is open, so after the wait it is reached only
    // through this guarded pointer.
    QPointer<SaleReturnPage> self(this);
    auto pushed = kit::AppRoute::push(this, new ExchangeScreen(sale_, store_), kit::AppRoute::formWidth);
    const QVariant result = co_await std::move(pushed);
    // Only a clear yes closes this page, and passes true on to whoever opened it. A no, or a
    // result that is neither, leaves the page open.
    if (self && yesNo(result) == std::optional<bool>(true)) kit::Navigator::popFrom(self, true);
    // The pointer is tested again because closing may have removed the page. The user's click left
    // the selector on the exchange, index 1, so it goes back to the return; the selector's
    // callback does nothing for index 0.
    if (self)
        if (auto* seg = self->findChild<kit::SegmentTabs*>(QStringLiteral("mode"))) seg->setIndex(0);
}

}  // namespace sales
