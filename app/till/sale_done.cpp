/*
 * Shows the screen that follows a sale, and prints or shares its receipt. show() opens it as a
 * dialog or a full page by the window's width, and its task ends when the screen closes. build()
 * makes the summary, paper and action cards from receipt_, in three columns or one scrolling
 * column, and runs again when the width crosses kWideLayout, so the button pointers change with
 * it. Keys gather in typed_ while burst_ keeps their timing; Enter then closes the screen and
 * hands a scanned code to onScan_. Printing turns the receipt into lines for ReceiptPrinter and
 * reports the outcome in a toast.
 */
#include "till/sale_done.h"

#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/detached.h"
#include "kit/look.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "platform/platform_services.h"
#include "till/receipt_printer.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace till {

namespace {

using core::t;
// fromRgba() keeps the alpha of the value; the plain QColor constructor for a QRgb would drop it.
QColor col(QRgb v) { return QColor::fromRgba(v); }
QString currency() { return core::Session::instance().currency(); }
QString money(double v) { return core::formatMoney(v, currency()); }

// A row of dashes across the width.
class Dashed : public QWidget {
public:
    Dashed() { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The count is whole and the step is stretched to fit, so the dashes fill the row: 100
        // pixels give 12 dashes at a step of about 8.33. Below 8 pixels the count is 0 and there
        // is nothing to divide by.
        const int n = width() / 8;
        if (n <= 0) return;
        const double w = double(width()) / n;
        for (int i = 0; i < n; ++i) p.fillRect(QRectF(i * w + 2, 4, w - 4, 1), col(kit::palette::line));
    }
};

// Names from the shop read from the start of the row in either direction,
// whatever their own script.
QLabel* startAligned(QLabel* label)
{
    // AlignAbsolute keeps Qt from mirroring left and right, so the side chosen here from the
    // application's direction holds for a name in either script.
    label->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute
                        | (QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    return label;
}

// A white card with a thin border.
QWidget* card(QVBoxLayout*& column)
{
    auto* c = new QFrame;
    kit::makeCard(c);
    column = new QVBoxLayout(c);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    return c;
}

QWidget* row(const QString& label, const QString& value, bool strong = false)
{
    auto* w = new QWidget;
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    QLabel* l = kit::plainLabel(label, kit::textFont(strong ? 17 : 15, strong ? 700 : 400),
                                strong ? kit::palette::ink : kit::palette::muted);
    QLabel* v = kit::plainLabel(value, kit::moneyFont(strong ? 20 : 16, 700), kit::palette::ink);
    v->setWordWrap(false);  // an amount stays on one line
    v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // The stretch gives the label the spare width, so a long name yields space and the amount
    // keeps its own.
    r->addWidget(startAligned(l), 1);
    r->addWidget(v);
    return w;
}

// What the customer handed over, if recorded, else what the payment covers. For a sale of 800 paid
// with a note of 1000 this shows 1000, and the change row accounts for the other 200.
QString shownAmount(const ReceiptPayment& p) { return money(p.tenderedAmount.value_or(p.amount)); }

}  // namespace

// Reads the store's state at the moment of the call, not something kept with the sale, so it has
// to be asked before that state can change.
bool saleWasQueued(const core::Store& store) { return !store.online(); }

// Makes no child widgets: build() waits for the first resize or show event, when there is a width
// to choose by. Until then the three button pointers are null.
SaleDoneScreen::SaleDoneScreen(ReceiptData receipt, bool queued, QWidget* parent)
    : QWidget(parent), receipt_(std::move(receipt)), queued_(queued)
{
    setObjectName(QStringLiteral("saleDone"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, col(kit::palette::page));
    setPalette(pal);
}

// Mixes payments with and without a tendered amount: 300 by card and a 1000 note for the other 500
// give 1300, so change() on a total of 800 is 500. With too little paid, change() is negative.
double SaleDoneScreen::received() const
{
    double sum = 0;
    for (const ReceiptPayment& p : receipt_.payments) sum += p.tenderedAmount.value_or(p.amount);
    return sum;
}

void SaleDoneScreen::build()
{
    // Both are set before the widgets are made, so a resize event that arrives meanwhile compares
    // with the new layout and does not start a second build.
    wide_ = width() >= kWideLayout;
    built_ = true;
    // A widget holds one layout, and Qt refuses a second while the first is there. Deleting the
    // layout leaves the widgets in place, so the loop removes them.
    delete layout();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden at once so that old and new cards are not seen together, but deleted later,
        // because a build can run while an event is still being handled.
        w->hide();
        w->deleteLater();
    }
    // Summary.
    QVBoxLayout* s = nullptr;
    QWidget* summary = card(s);
    summary->setObjectName(QStringLiteral("summaryCard"));
    s->addStretch(1);
    auto* check = new kit::PlainLabel(kit::iconText(kit::icons::check));
    check->setFont(kit::iconFont(36));
    check->setFixedSize(72, 72);
    check->setAlignment(Qt::AlignCenter);
    kit::setKind(check, "doneMark");
    s->addWidget(check, 0, Qt::AlignHCenter);
    QLabel* title = kit::plainLabel(queued_ ? t("sale_queued") : t("v3_payment_accepted"), kit::textFont(20, 700), kit::palette::ink);
    title->setObjectName(QStringLiteral("saleDoneTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    s->addWidget(title);
    auto* total = new kit::TextLine(money(receipt_.total), kit::moneyFont(34, 800), col(kit::palette::ink));
    total->setOverflow(kit::TextLine::Overflow::ScaleDown);
    total->setAlign(kit::TextLine::Align::Center);
    s->addWidget(total);
    bool tendered = false;
    for (const ReceiptPayment& p : receipt_.payments) {
        s->addWidget(row(p.name, shownAmount(p)));
        tendered = tendered || p.tenderedAmount.has_value();
    }
    // A change row needs both a recorded tendered amount and something to give back, so exact
    // payment leaves it out here. The actions card shows its change row even at zero.
    if (tendered && change() > 0) s->addWidget(row(t("change"), money(change())));
    s->addStretch(1);

    // Paper.
    QVBoxLayout* pc = nullptr;
    QWidget* paper = card(pc);
    paper->setObjectName(QStringLiteral("paperCard"));
    QLabel* shop = kit::plainLabel(receipt_.shopName, kit::textFont(17, 700), kit::palette::ink);
    shop->setAlignment(Qt::AlignCenter);
    pc->addWidget(shop);
    if (receipt_.number) {
        QLabel* number = kit::plainLabel(t("receipt_title") + QStringLiteral(" ") + *receipt_.number, kit::textFont(14, 500),
                                         kit::palette::ink);
        number->setAlignment(Qt::AlignCenter);
        pc->addWidget(number);
    }
    QLabel* date = kit::plainLabel(core::formatDateTime(receipt_.date), kit::textFont(13, 400), kit::palette::muted);
    date->setAlignment(Qt::AlignCenter);
    pc->addWidget(date);
    pc->addWidget(new Dashed);
    auto* lines = new QWidget;
    auto* lc = new QVBoxLayout(lines);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(8);
    // The box goes to its place before it is filled: moving it there full
    // would restyle every line once more.
    if (wide_) {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        kit::makeTransparent(scroll);
        // With its width hint ignored, a long line cannot push the box wider than the scroll area;
        // names wrap instead. The wide layout scrolls these lines alone, the narrow one the whole
        // page.
        lines->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        scroll->setWidget(lines);
        pc->addWidget(scroll, 1);
    } else {
        pc->addWidget(lines);
    }
    for (const ReceiptLine& l : receipt_.lines) {
        auto* w = new QWidget;
        auto* r = new QHBoxLayout(w);
        r->setContentsMargins(0, 0, 0, 0);
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        QLabel* name = kit::plainLabel(l.title, kit::textFont(14, 700), kit::palette::ink);
        name->setWordWrap(true);
        text->addWidget(startAligned(name));
        QLabel* price = kit::plainLabel(money(l.unitPrice) + QStringLiteral(" × ") + core::formatQty(l.quantity),
                                        kit::moneyFont(12, 500), kit::palette::muted);
        price->setWordWrap(false);
        text->addWidget(startAligned(price));
        r->addLayout(text, 1);
        QLabel* sum = kit::plainLabel(money(l.lineTotal), kit::moneyFont(14, 700), kit::palette::ink);
        sum->setWordWrap(false);
        // Aligned to the top so that the sum stays beside the first line of a name that wraps.
        r->addWidget(sum, 0, Qt::AlignTop);
        lc->addWidget(w);
    }
    lc->addStretch(1);
    pc->addWidget(new Dashed);
    // Line totals shown rounded one by one add up to the figures under them.
    if (const double rounding = receipt_.roundingOf(); rounding != 0)
        pc->addWidget(row(t("till_rounding"), (rounding < 0 ? QStringLiteral("\u2212") : QString()) + money(std::abs(rounding))));
    // The discount is held as a positive figure, so the minus sign is put in front here; at zero
    // the row is left out.
    if (receipt_.discount > 0) pc->addWidget(row(t("discount"), QStringLiteral("\u2212") + money(receipt_.discount)));
    pc->addWidget(row(t("total"), money(receipt_.total), true));

    // Actions.
    QVBoxLayout* ac = nullptr;
    QWidget* actions = card(ac);
    actions->setObjectName(QStringLiteral("actionsCard"));
    ac->addWidget(kit::plainLabel(t("payment"), kit::textFont(18, 700), kit::palette::ink));
    ac->addWidget(row(t("v3_to_pay"), money(receipt_.total)));
    double paid = 0;
    for (const ReceiptPayment& p : receipt_.payments) {
        ac->addWidget(row(p.name, shownAmount(p)));
        // Adds what the payments cover, not what was tendered. For a total of 800 and a note of
        // 1000 this gives 800 and nothing is left to pay; the tendered sum would show -200.
        paid += p.amount;
    }
    ac->addWidget(row(t("change"), money(received() - receipt_.total > 0 ? change() : 0)));
    if (paid != receipt_.total) ac->addWidget(row(t("left_to_pay"), money(receipt_.total - paid)));
    if (wide_) ac->addStretch(1);
    else ac->addSpacing(16);
    newReceipt_ = new kit::KitButton(kit::KitButton::Kind::Filled, t("v3_new_receipt"), [this] { kit::Navigator::popFrom(this); });
    newReceipt_->setObjectName(QStringLiteral("newReceipt"));
    ac->addWidget(newReceipt_);
    print_ = new QPushButton(kit::icon(0xE141, 18, col(kit::palette::ink)), t("v3_print_receipt"));
    share_ = new QPushButton(kit::icon(0xE156, 18, col(kit::palette::ink)), t("v3_share"));
    for (QPushButton* b : {print_, share_}) {
        kit::setButtonKind(b, kit::ButtonKind::outlined);
        b->setMinimumHeight(48);
        ac->addWidget(b);
    }
    // A click handler cannot await, so the task goes to kit::detach() together with the screen.
    connect(print_, &QPushButton::clicked, this, [this] { kit::detach(this, print()); });
    connect(share_, &QPushButton::clicked, this, &SaleDoneScreen::share);

    if (wide_) {
        auto* r = new QHBoxLayout(this);
        r->setContentsMargins(16, 16, 16, 16);
        r->setSpacing(16);
        r->addWidget(summary, 1);
        r->addWidget(paper, 1);
        r->addWidget(actions, 1);
    } else {
        auto* outer = new QVBoxLayout(this);
        // No margins outside, so the scroll bar runs along the edge of the page; the column inside
        // brings its own 16.
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        kit::makeTransparent(scroll);
        auto* box = new QWidget;
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(16);
        column->addWidget(summary);
        column->addWidget(paper);
        column->addWidget(actions);
        scroll->setWidget(box);
        outer->addWidget(scroll);
    }
    // A rebuild removes the button that had the focus, so the new one has to take it.
    newReceipt_->setFocus();
}

// The screen can be closed while the printer is working, so self is tested after the wait and
// receipt_ is read before it. Settings are loaded for each print, so a changed printer counts from
// the next one.
QCoro::Task<> SaleDoneScreen::print()
{
    QPointer<SaleDoneScreen> self(this);
    const PrinterSettings settings = PrinterSettings::load();
    if (!self) co_return;
    // Checked here to show a translated message; printLines() would throw the bare key
    // "no_printer".
    if (settings.host.trimmed().isEmpty()) {
        kit::toast(this, t("no_printer"), true);
        co_return;
    }
    try {
        auto printing = ReceiptPrinter::printLines(settings, receipt_.toLines(settings.width, currency(), ReceiptTarget::Printer));
        co_await std::move(printing);
        // A closed screen gets neither toast nor signal, though the receipt has been sent. A
        // failed print does not emit printed().
        if (self) {
            kit::toast(self, t("printed"));
            Q_EMIT self->printed();
        }
    } catch (const PrinterException& e) {
        if (self) kit::toast(self, t("printer_error") + core::colon() + e.message(), true);
    }
}

QString SaleDoneScreen::shareText() const
{
    QStringList lines = receipt_.toLines(40, currency());
    // Making an empty line bold yields the bare marker, so its spelling stays in ReceiptPrinter.
    // remove() then takes it out wherever it stands in a line.
    const QString marker = ReceiptPrinter::bold(QString());
    for (QString& l : lines) l.remove(marker);
    return lines.join(QStringLiteral("\n"));
}

void SaleDoneScreen::share() { platform::Platform::share().shareText(shareText()); }

// Characters are gathered only when onScan_ is set; without it typed_ stays empty and Enter just
// closes the screen. Any other key drops what was gathered.
void SaleDoneScreen::keyPressEvent(QKeyEvent* event)
{
    if (!clock_.isValid()) clock_.start();
    // The event's own time tells when the key came, even if it is handled late. Events without one
    // fall back to clock_, which starts at the first key.
    const qint64 moment = event->timestamp() != 0 ? qint64(event->timestamp()) : clock_.elapsed();
    const int k = event->key();
    if (onScan_) {
        // A scanner may start the next sale while this screen is open. Its
        // code may be short and hold letters and dashes; the Shift of a
        // capital letter comes as a key of its own.
        if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_AltGr || k == Qt::Key_Meta)
            return;
        const QString text = event->text();
        if (k != Qt::Key_Return && k != Qt::Key_Enter && !text.isEmpty() && text.at(0).isPrint()) {
            // The first character of a code starts a new burst. Letters and dashes go through
            // digit() too, since the length of the burst must equal that of typed_ at Enter:
            // "A-17" has to count as 4.
            if (typed_.isEmpty()) burst_.other();
            burst_.digit(moment);
            typed_ += text;
            return;
        }
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        const QString code = typed_.trimmed();
        // A scan: every key of it came within a scanner's gap, whatever its length.
        const bool scan = onScan_ && !code.isEmpty() && burst_.length() == typed_.size() && burst_.isScan(moment, 1);
        // Closing may destroy the screen, so the callback, the window, the code and the verdict
        // are all held in locals, and no member is touched after popFrom(). The window is guarded
        // because it may go as well.
        const std::function<void(const QString&)> handOn = onScan_;
        const QPointer<QWidget> window(this->window());
        typed_.clear();
        kit::Navigator::popFrom(this);
        // A scanned code goes to the next sale; what was typed by hand is
        // not taken for one, and the cashier is told so.
        if (scan) handOn(code);
        else if (!code.isEmpty() && window) kit::toast(window, t("till_code_not_added") + core::colon() + code, true);
        return;
    }
    // Cleared so that characters from before an arrow key, say, do not join a code that comes
    // after it. The base class leaves the key to the parent widget.
    typed_.clear();
    QWidget::keyPressEvent(event);
}

void SaleDoneScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Going from 1000 to 950 keeps the widgets; going on to 899 crosses the limit of 900 and
    // rebuilds them.
    if (!built_ || (width() >= kWideLayout) != wide_) build();
}

void SaleDoneScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!built_) build();
    if (newReceipt_) newReceipt_->setFocus();
    // The route focuses its content once it is in place; the button takes
    // the focus back after that.
    QTimer::singleShot(0, this, [this] {
        if (newReceipt_ && isVisible()) newReceipt_->setFocus();
    });
}

QCoro::Task<> SaleDoneScreen::show(QWidget* context, ReceiptData receipt, bool queued,
                                   std::function<void(const QString& code)> onScan)
{
    auto* screen = new SaleDoneScreen(std::move(receipt), queued);
    screen->onScan_ = std::move(onScan);
    const QWidget* window = context->window();
    if (window->width() >= kWideLayout) {
        kit::ModalRoute::Options options;
        options.width = 1080;
        options.closeButton = false;
        options.topSpace = 0;
        options.bottomSpace = 0;
        // Leaves 48 pixels of the window free, up to a height of 620: a window 600 high gives 552,
        // one 800 high gives 620.
        screen->setFixedHeight(std::clamp(window->height() - 48, 0, 620));
        // Sized before the dialog opens, because build() picks its layout from the width it finds.
        screen->resize(1080, screen->height());
        auto shown = kit::showAppDialog(context, screen, options);
        // The route focuses itself once in place; the button takes the keys.
        if (screen->newReceipt_) screen->newReceipt_->setFocus(Qt::OtherFocusReason);
        co_await std::move(shown);
    } else {
        // The task is kept and awaited last: the co_await returns once the page has closed, too
        // late to set the focus.
        auto pushed = kit::AppRoute::push(context, screen, kit::AppRoute::unlimited);
        if (screen->newReceipt_) screen->newReceipt_->setFocus(Qt::OtherFocusReason);
        co_await std::move(pushed);
    }
}

}  // namespace till
