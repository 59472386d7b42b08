/*
 * Shows one ready bouquet and lets the user rename, reprice, restock, take apart or write it off,
 * in a phone layout or a wide two-column one. A button calls a screen method, which returns if an
 * operation is running, asks through a dialog where an answer is needed, checks that answer and
 * passes the operation's task to finish. The operations object owns the record and signals each
 * change, and redraw then rebuilds the whole body from it. Nothing in the body is updated in
 * place, so values that must survive a redraw live in the operations object, not in widgets.
 */
#include "bouquets/bouquet_screen.h"

#include "bouquets/bouquets_ui.h"
#include "bouquets/ready_bouquet.h"

#include "core/translations.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "kit/style.h"
#include "kit/button.h"
#include "kit/dates.h"
#include "kit/facts.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/pills.h"
#include "kit/product_thumb.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/text_labels.h"
#include "shell/home_shell_parts.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace bouquets {

using ui::t;

namespace {

// The leading FF is the alpha byte. QColor::fromRgba reads it, so a colour written without it
// would be fully transparent.
constexpr QRgb kRed = 0xFFB42318;
constexpr QRgb kGreen = 0xFF027A48;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kMuted = 0xFF667085;
constexpr QRgb kInk = 0xFF101828;

QString pcs(double n) { return core::formatQty(n) + QLatin1Char(' ') + t("pcs"); }

// A label above a value, for the phone's price card.
QWidget* figure(const QString& label, const QString& value, bool end, const QString& name)
{
    // Built without a parent; the layout it is added to takes ownership. The name goes on the
    // value label, not on the wrapper, so a lookup by object name finds the text itself.
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    QLabel* l = ui::label(label, 13, 400, kMuted);
    QLabel* v = ui::label(value, 22, 700);
    v->setObjectName(name);
    if (end) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    col->addWidget(l);
    col->addWidget(v);
    return w;
}

// A label over a large value with thin rules between (cost, price, difference).
QWidget* bigFigure(const QString& label, const QString& value, QRgb color, const QString& name)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(ui::label(label, 14, 400, kMuted));
    QLabel* v = new kit::PlainLabel(value);
    // Plain text stops QLabel from guessing the format, so a value that looks like markup is shown
    // as typed.
    v->setTextFormat(Qt::PlainText);
    kit::applyTextStyle(v, kit::moneyStyle(20, QColor::fromRgba(color), 800));
    v->setObjectName(name);
    col->addWidget(v);
    return w;
}

QFrame* rule(bool vertical)
{
    auto* l = new QFrame;
    // Only the thickness is fixed, at one pixel; the length is left to the layout around it.
    l->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    if (vertical) l->setFixedWidth(1);
    else l->setFixedHeight(1);
    return l;
}

}  // namespace

// ---- Dialogs ---------------------------------------------------------------------

QCoro::Task<std::optional<QString>> BouquetScreen::ask(QWidget* context, QString title, QString label,
                                                       std::optional<QString> initial, bool number)
{
    // Resolves to the trimmed text of the field, or to none when the dialog is cancelled or the
    // field is left blank. Callers therefore cannot tell a cancel from an empty answer, and treat
    // both as "do nothing".
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("askDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 0, 20, 8);
    col->setSpacing(12);
    col->addWidget(ui::label(title, 18, 700, kInk, true));
    col->addWidget(ui::label(label, 14, 500, kMuted));
    auto* field = new QLineEdit(initial.value_or(QString()));
    field->setObjectName(QStringLiteral("askField"));
    field->setMinimumHeight(44);
    // The hint only suggests a keyboard to the input method and does not restrict what is typed,
    // so callers still have to parse the answer.
    if (number) field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t("cancel"));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    auto* done = new QPushButton(t("done"));
    done->setObjectName(QStringLiteral("askDone"));
    kit::setButtonKind(done, kit::ButtonKind::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    col->addLayout(buttons);
    // Cancel pops without a value, which the check after the await turns into none.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { kit::Navigator::popFrom(content); });
    // Shared by the button and the Enter key, so both send the same trimmed text.
    const auto finish = [content, field] { kit::Navigator::popFrom(content, field->text().trimmed()); };
    QObject::connect(done, &QPushButton::clicked, content, finish);
    QObject::connect(field, &QLineEdit::returnPressed, content, finish);
    // Runs on the next pass of the event loop, once the dialog has been handed over for showing
    // below. Selecting the initial text lets typing replace it at once. The field is the timer's
    // context, so nothing runs if it has already been destroyed.
    QTimer::singleShot(0, field, [field] {
        field->setFocus();
        field->selectAll();
    });
    auto shown = kit::showAdaptiveModal(context, content);
    const QVariant value = co_await std::move(shown);
    // A field holding only spaces was trimmed to an empty string, so it ends here too.
    if (!value.isValid() || value.toString().isEmpty()) co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<bool> BouquetScreen::confirm(QWidget* context, QString title)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("confirmDialog"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 0, 20, 8);
    col->setSpacing(16);
    col->addWidget(ui::label(title, 17, 600, kInk, true));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t("cancel"));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    auto* done = new QPushButton(t("done"));
    kit::setButtonKind(done, kit::ButtonKind::filled);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { kit::Navigator::popFrom(content, false); });
    QObject::connect(done, &QPushButton::clicked, content, [content] { kit::Navigator::popFrom(content, true); });
    auto shown = kit::showAdaptiveModal(context, content);
    const QVariant value = co_await std::move(shown);
    // Only an explicit true counts as consent. A dialog dismissed without a button gives no true
    // value and so reads as a refusal.
    co_return value == QVariant(true);
}

QCoro::Task<std::optional<QString>> BouquetScreen::askText(QString title, QString label, std::optional<QString> initial, bool number)
{
    // When this hook is set it supplies the reply and no dialog opens. It receives the title
    // alone, not the initial text, and its reply is not trimmed here, which is why callers run it
    // through their own checks.
    if (answer) co_return answer(title);
    auto asking = ask(this, title, label, initial, number);
    co_return co_await std::move(asking);
}

QCoro::Task<bool> BouquetScreen::askYes(QString title)
{
    // The same kind of hook for yes or no questions; the title tells it which one is being asked.
    if (agree) co_return agree(title);
    auto asking = confirm(this, title);
    co_return co_await std::move(asking);
}

// ---- Screen ----------------------------------------------------------------------

BouquetScreen::BouquetScreen(QJsonObject record, QWidget* parent) : QWidget(parent), ops_(new BouquetOps(std::move(record), this))
{
    setObjectName(QStringLiteral("bouquetScreen"));
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // The default way out pops this screen with the result. Both back and finish leave through
    // this member, so replacing it redirects every exit made here.
    close = [this](bool result) { kit::Navigator::popFrom(this, result); };
    // Every back request (the shell's Back key, the title bar, Escape) closes
    // with whether anything changed, so the lists behind reload.
    kit::setBackRule(this, [this] { back(); });
    // An operation that stays on the screen signals twice: once as it starts, when the redraw
    // unbinds the action buttons, and once at its end, when the redraw binds them again and shows
    // the reloaded record or, after a failure, the old one.
    connect(ops_, &BouquetOps::changed, this, [this] { redraw(); });
    // The first build waits for the event loop so that a resize can come first and give the real
    // width. If resizeEvent has already built the body, built_ is set and this does nothing.
    QTimer::singleShot(0, this, [this] {
        if (!built_) redraw();
    });
}

void BouquetScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only for the first build or when the width crosses the phone and desktop limit;
    // other resizes are left to the layouts. The order matters, as desktop_ is only meaningful
    // once built_ is true.
    if (!built_ || kit::isPcWidth(event->size().width()) != desktop_) redraw();
}

void BouquetScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        back();
        // Leaving without calling the base class keeps the event accepted, so the same Escape does
        // not travel on to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

void BouquetScreen::back() { close(ops_->changedAny); }

void BouquetScreen::finish(QCoro::Task<BouquetOps::Outcome> task)
{
    // The lambda captures nothing and takes the pointer and the task as parameters, because a
    // coroutine copies its parameters into its frame but not its captures. With captures, the
    // temporary lambda would be gone by the time the wait ends.
    ui::run(this, [](QPointer<BouquetScreen> self, QCoro::Task<BouquetOps::Outcome> task) -> QCoro::Task<> {
        const BouquetOps::Outcome out = co_await std::move(task);
        // The screen may have been closed while the request ran; the outcome is then dropped
        // without a message.
        if (!self) co_return;
        // An outcome never holds both an error and a close: run sets close only after the action
        // has succeeded and returns at once. A failed write-off therefore shows its message and
        // leaves the screen open.
        if (out.error) ui::toast(self, *out.error, true);
        if (out.close) self->close(true);
    }(QPointer<BouquetScreen>(this), std::move(task)));
}

void BouquetScreen::rename()
{
    // This check only keeps the dialog from opening. If another operation starts while the dialog
    // is open, run refuses the later one and finish gets an empty outcome, so nothing is shown.
    if (ops_->busy) return;
    ui::run(this, [](QPointer<BouquetScreen> self) -> QCoro::Task<> {
        const QString current = core::jsonText(self->ops_->record.value(QLatin1String("name")));
        auto asking = self->askText(t("product_name"), t("name"), current, false);
        const std::optional<QString> name = co_await std::move(asking);
        // The pointer is tested first, since the screen can be destroyed while the dialog waits
        // for its answer.
        if (!self || !name) co_return;
        // Trimmed again because the answer hook may return raw text; a name of spaces only ends
        // here and sends nothing.
        const std::optional<QString> trimmed = textAnswer(*name);
        if (!trimmed) co_return;
        self->finish(self->ops_->rename(*trimmed));
    }(QPointer<BouquetScreen>(this)));
}

void BouquetScreen::changePrice()
{
    if (ops_->busy) return;
    ui::run(this, [](QPointer<BouquetScreen> self) -> QCoro::Task<> {
        // The dialog starts from the current price as a whole amount, without grouping or
        // currency, so it can be edited as a plain number.
        const QString current = QString::number(core::wholeMoney(core::asNum(self->ops_->record.value(QLatin1String("price")))));
        auto asking = self->askText(t("price"), t("price"), current, true);
        const std::optional<QString> text = co_await std::move(asking);
        if (!self || !text) co_return;
        const std::optional<qint64> price = priceAnswer(*text);
        // A price of 0, or text that gives no amount, ends quietly with the old price kept;
        // restock, in contrast, shows a message for a bad answer.
        if (!price) co_return;
        self->finish(self->ops_->setPrice(*price));
    }(QPointer<BouquetScreen>(this)));
}

void BouquetScreen::restock()
{
    if (ops_->busy) return;
    ui::run(this, [](QPointer<BouquetScreen> self) -> QCoro::Task<> {
        auto asking = self->askText(t("make_more"), t("copies"), QStringLiteral("1"), true);
        const std::optional<QString> text = co_await std::move(asking);
        if (!self || !text) co_return;
        // "3" goes on as 3, while "0" and "2.5" give none and lead to the message below.
        const std::optional<qint64> copies = copiesAnswer(*text);
        if (!copies) {
            // Zero, a negative number or a fraction is refused before anything is sent.
            ui::toast(self, t("qty_required"), true);
            co_return;
        }
        self->finish(self->ops_->restock(*copies));
    }(QPointer<BouquetScreen>(this)));
}

void BouquetScreen::assembleCopies()
{
    if (ops_->busy) return;
    // Takes the count from the desktop stepper, with no dialog. The lower bound keeps the request
    // at one copy or more whatever the field holds: 0 is sent as 1, and 4 as 4.
    finish(ops_->restock(std::max(1, ops_->copies)));
}

void BouquetScreen::disassemble()
{
    if (ops_->busy) return;
    ui::run(this, [](QPointer<BouquetScreen> self) -> QCoro::Task<> {
        auto asking = self->askYes(t("disassemble_q"));
        const bool yes = co_await std::move(asking);
        // A refusal and a dismissed dialog both arrive as false, so neither sends anything.
        if (!self || !yes) co_return;
        self->finish(self->ops_->disassemble());
    }(QPointer<BouquetScreen>(this)));
}

void BouquetScreen::writeOff()
{
    if (ops_->busy) return;
    ui::run(this, [](QPointer<BouquetScreen> self) -> QCoro::Task<> {
        auto asking = self->askText(t("write_off_bouquet"), t("reason"), std::nullopt, false);
        const std::optional<QString> text = co_await std::move(asking);
        if (!self || !text) co_return;
        const std::optional<QString> reason = textAnswer(*text);
        // A reason is required: a blank one cancels the write-off and the bouquet stays as it was.
        if (!reason) co_return;
        self->finish(self->ops_->writeOff(*reason));
    }(QPointer<BouquetScreen>(this)));
}

void BouquetScreen::redraw()
{
    // Both flags are set before building, so resizeEvent compares later widths with the layout
    // that is really on screen.
    built_ = true;
    desktop_ = kit::isPcWidth(width());
    if (body_) {
        // The old body is hidden at once but deleted later, because redraw can be running inside a
        // click of one of its own buttons, such as the copies stepper. Deleting it here would
        // destroy the sender in the middle of its signal.
        body_->hide();
        body_->deleteLater();
    }
    body_ = desktop_ ? buildDesktop() : buildPhone();
    root_->addWidget(body_);
}

QWidget* BouquetScreen::buildPhone()
{
    // The reference is used only while the page is being built. The click handlers capture the
    // screen instead, so they read the current record even after a reload has replaced it.
    const QJsonObject& b = ops_->record;
    const bool available = ops_->available();
    const bool busy = ops_->busy;
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new shell::ShellAppBar(core::jsonText(b.value(QLatin1String("name"))));
    // The glyph depends on the layout direction, so the back button is mirrored for right-to-left
    // languages.
    bar->setLeading(layoutDirection() == Qt::RightToLeft ? 0xE06F : 0xE06E, QString(), [this] { back(); });
    // The rename button here and the operation buttons at the end exist only for an available
    // bouquet; with another status the page is read-only.
    if (available) {
        QToolButton* edit = ui::iconButton(ui::glyph::pencil, t("bq3_rename"), kInk);
        edit->setObjectName(QStringLiteral("renameButton"));
        edit->setEnabled(!busy);
        connect(edit, &QToolButton::clicked, this, [this] { rename(); });
        bar->addAction(edit);
    }
    outer->addWidget(bar);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto* priceCard = new ui::Box({});
    auto* pc = new QHBoxLayout(priceCard);
    pc->setContentsMargins(16, 12, 16, 12);
    pc->addWidget(figure(t("price"), ui::money(core::asNum(b.value(QLatin1String("price")))), false, QStringLiteral("priceValue")), 1);
    pc->addWidget(figure(t("in_stock"), pcs(core::asNum(b.value(QLatin1String("stock")))), true, QStringLiteral("stockValue")), 1);
    col->addWidget(priceCard);
    col->addWidget(ui::label(t("recipe"), 16, 700));
    auto* list = new ui::Box({});
    auto* lc = new QVBoxLayout(list);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(0);
    for (const QJsonValue& v : b.value(QLatin1String("components")).toArray()) {
        const ReadyComponent c = ReadyComponent::fromJson(v.toObject());
        auto* row = new ui::Box({.fill = Qt::white, .border = QColor(0xF0, 0xF2, 0xF5), .radius = 0, .rule = true});
        row->setObjectName(QStringLiteral("componentRow"));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(14, 8, 14, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::label(c.title(), 15, 500));
        texts->addWidget(ui::label(t("in_stock") + core::colon() + core::formatQty(c.stock), 13, 400, kMuted));
        r->addLayout(texts, 1);
        // The quantity may come as a JSON string or a number. A string is shown exactly as
        // received, so "1.50" becomes ×1.50, while a number goes through the quantity formatter.
        const QJsonValue q = v.toObject().value(QLatin1String("quantity"));
        r->addWidget(ui::label(QStringLiteral("×") + (q.isString() ? q.toString() : core::formatQty(q.toDouble())), 15, 700));
        lc->addWidget(row);
    }
    col->addWidget(list);
    if (available) {
        col->addSpacing(0);
        // While an operation runs the button gets an empty callback, so no action is bound to it.
        // The empty std::function is spelled out because both branches need a common type. The
        // other operation buttons follow the same pattern.
        auto* more = new kit::KitButton(kit::KitButton::Kind::Filled, t("make_more"), busy ? std::function<void()>() : [this] { restock(); });
        more->setObjectName(QStringLiteral("makeMore"));
        col->addWidget(more);
        auto* price = new kit::KitButton(kit::KitButton::Kind::Outlined, t("change_price"), busy ? std::function<void()>() : [this] { changePrice(); });
        price->setObjectName(QStringLiteral("changePrice"));
        col->addWidget(price);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(12);
        auto* apart = new kit::KitButton(kit::KitButton::Kind::Outlined, t("disassemble"), busy ? std::function<void()>() : [this] { disassemble(); });
        apart->setObjectName(QStringLiteral("disassemble"));
        auto* off = new kit::KitButton(kit::KitButton::Kind::Danger, t("adj_writeoff"), busy ? std::function<void()>() : [this] { writeOff(); });
        off->setObjectName(QStringLiteral("writeOff"));
        pair->addWidget(apart, 1);
        pair->addWidget(off, 1);
        col->addLayout(pair);
    }
    col->addStretch(1);
    // Only the content scrolls; the bar was added to the outer layout and stays in place.
    outer->addWidget(ui::scrolling(content), 1);
    return page;
}

QWidget* BouquetScreen::buildDesktop()
{
    const QJsonObject& b = ops_->record;
    const bool available = ops_->available();
    const bool busy = ops_->busy;
    const QJsonArray components = b.value(QLatin1String("components")).toArray();
    const double price = core::asNum(b.value(QLatin1String("price")));
    // Worked out from the components rather than read from the record. It feeds the cost and
    // difference figures, which are drawn only when the user is not a cashier.
    const double cost = bouquetCost(components);
    const QString name = core::jsonText(b.value(QLatin1String("name")));
    const QString status = core::jsonText(b.value(QLatin1String("status")));

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    QToolButton* backButton = ui::iconButton(layoutDirection() == Qt::RightToLeft ? 0xE06F : 0xE06E, QString(), kInk, 22);
    backButton->setObjectName(QStringLiteral("backButton"));
    connect(backButton, &QToolButton::clicked, this, [this] { back(); });
    header->addWidget(backButton);
    auto* title = new kit::TextLine(name, kit::textFont(28, 700), QColor::fromRgba(kInk));
    title->setObjectName(QStringLiteral("bouquetTitle"));
    header->addWidget(title, 1);
    auto* pill = new kit::Pill(core::tr(statusKey(status)), available ? kit::Tone::success : kit::Tone::neutral);
    pill->setObjectName(QStringLiteral("statusPill"));
    header->addWidget(pill);
    if (available) {
        auto* ren = kit::toolbarOutlined(t("bq3_rename"), busy ? std::function<void()>() : [this] { rename(); }, ui::glyph::pencil);
        ren->setObjectName(QStringLiteral("renameButton"));
        auto* apart = kit::toolbarOutlined(t("disassemble"), busy ? std::function<void()>() : [this] { disassemble(); }, ui::glyph::split);
        apart->setObjectName(QStringLiteral("disassemble"));
        auto* off = new kit::KitButton(kit::KitButton::Kind::Danger, t("adj_writeoff"), busy ? std::function<void()>() : [this] { writeOff(); },
                                       ui::glyph::archiveX);
        off->setObjectName(QStringLiteral("writeOff"));
        off->setMinHeight(44);
        header->addWidget(ren);
        header->addWidget(apart);
        header->addWidget(off);
    }
    col->addLayout(header);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    auto* leftW = new QWidget;
    leftW->setFixedWidth(360);
    auto* left = new QVBoxLayout(leftW);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(16);

    auto* facts = new ui::Box({});
    auto* fc = new QVBoxLayout(facts);
    fc->setContentsMargins(16, 16, 16, 16);
    fc->setSpacing(8);
    // A bouquet without a photo passes an empty string here, with the name given beside it.
    auto* photo = new kit::ProductThumb(bouquetPhoto(b).value_or(QString()), name, 8);
    photo->setObjectName(QStringLiteral("bouquetPhoto"));
    photo->setFixedHeight(220);
    fc->addWidget(photo);
    fc->addWidget(ui::label(name, 20, 700, kInk, true));
    fc->addWidget(new kit::FactRow(t("bq3_sale_price"), ui::money(price), true));
    fc->addWidget(rule(false));
    // The row appears only for a non-empty string; a null, a number or an object counts as no
    // category.
    const QString category = b.value(QLatin1String("category")).isString() ? b.value(QLatin1String("category")).toString() : QString();
    if (!category.isEmpty()) fc->addWidget(new kit::FactRow(t("category"), category));
    fc->addWidget(new kit::FactRow(t("bq3_in_stock"), pcs(core::asNum(b.value(QLatin1String("stock"))))));
    const QDateTime made = QDateTime::fromString(core::jsonText(b.value(QLatin1String("createdAt"))), Qt::ISODateWithMs);
    // A missing or unreadable creation time gives an invalid date, and the row is left out. A
    // valid one is converted to local time before it is shown.
    if (made.isValid()) {
        auto* row = new kit::FactRow(t("bq3_made"), kit::humanDate(made.toLocalTime(), true, true));
        row->setObjectName(QStringLiteral("madeRow"));
        fc->addWidget(row);
    }
    fc->addWidget(new kit::FactRow(t("unit"), t("pcs")));
    left->addWidget(facts);

    QList<ReadyComponent> stems;
    for (const QJsonValue& v : components) {
        const ReadyComponent c = ReadyComponent::fromJson(v.toObject());
        // Services are kept out of the materials card, although the composition table further down
        // still lists them.
        if (!c.isService) stems.append(c);
    }
    // A bouquet made only of services gets no card at all, and so no "can make" figure either.
    if (!stems.isEmpty()) {
        auto* materials = new ui::Box({});
        materials->setObjectName(QStringLiteral("materials"));
        auto* mc = new QVBoxLayout(materials);
        mc->setContentsMargins(16, 16, 16, 16);
        mc->setSpacing(8);
        mc->addWidget(new kit::CardTitle(t("bq3_materials")));
        for (const ReadyComponent& c : stems) {
            // A short component is drawn in red and also gets its own object name, so the two
            // states can be told apart without looking at colours.
            auto* row = new kit::FactRow(c.title(), pcs(c.stock), false, c.isShort() ? std::optional(QColor::fromRgba(kRed)) : std::nullopt);
            row->setObjectName(c.isShort() ? QStringLiteral("shortMaterial") : QStringLiteral("material"));
            mc->addWidget(row);
        }
        auto* can = new ui::Box({.fill = QColor(0xEA, 0xF0, 0xFF), .border = Qt::transparent, .radius = 8});
        auto* cr = new QHBoxLayout(can);
        cr->setContentsMargins(12, 10, 12, 10);
        cr->setSpacing(10);
        cr->addWidget(ui::iconLabel(ui::glyph::layers, 28, kBlue));
        cr->addWidget(ui::label(t("can_make"), 14, 400, kMuted), 1);
        // Computed from the full component list, not from the filtered one above. When no figure
        // can be given, 0 is shown.
        QLabel* figureLabel = new kit::PlainLabel(pcs(double(bouquetCanMake(components).value_or(0))));
        figureLabel->setTextFormat(Qt::PlainText);
        kit::applyTextStyle(figureLabel, kit::moneyStyle(20, QColor::fromRgba(kBlue), 800));
        figureLabel->setObjectName(QStringLiteral("canMake"));
        cr->addWidget(figureLabel);
        mc->addWidget(can);
        left->addWidget(materials);
    }
    left->addStretch(1);
    columns->addWidget(leftW, 0, Qt::AlignTop);

    auto* right = new ui::Box({});
    auto* rc = new QVBoxLayout(right);
    rc->setContentsMargins(20, 16, 20, 20);
    rc->setSpacing(12);
    rc->addWidget(new kit::CardTitle(t("bq3_composition")));
    // Cashiers see no cost or margin.
    const bool cashier = ui::isCashier();
    // The cells added to each row below must match these columns in number and order: two for a
    // cashier, four for others. A change here needs the same change there.
    const QList<kit::Col> cols = cashier ? QList<kit::Col>{{t("bq3_component"), 5}, {t("bq3_quantity"), 2}}
                                         : QList<kit::Col>{{t("bq3_component"), 5}, {t("bq3_quantity"), 2}, {t("cost_price"), 3}, {QString(), 3, true}};
    auto* table = new ui::Box({.radius = 8});
    table->setObjectName(QStringLiteral("compositionTable"));
    auto* tc = new QVBoxLayout(table);
    tc->setContentsMargins(1, 1, 1, 1);
    tc->setSpacing(0);
    tc->addWidget(new kit::TableHead(cols));
    for (const QJsonValue& v : components) {
        const ReadyComponent c = ReadyComponent::fromJson(v.toObject());
        auto* nameCell = new QWidget;
        auto* nr = new QHBoxLayout(nameCell);
        nr->setContentsMargins(0, 0, 0, 0);
        nr->setSpacing(12);
        auto* thumb = new kit::ProductThumb(c.imageUrl, c.name, 8);
        thumb->setFixedSize(44, 44);
        nr->addWidget(thumb);
        nr->addWidget(new kit::TextLine(c.title(), kit::textFont(14, 600), QColor::fromRgba(kInk)), 1);
        // Shows the unit price times the quantity as text, and the next cell holds the product: a
        // price of 150 and a quantity of 3 give a total of 450.
        auto* unit = new kit::TextLine(ui::money(c.price) + QStringLiteral(" × ") + core::formatQty(c.quantity), kit::textFont(14),
                                       QColor::fromRgba(kMuted));
        auto* total = new kit::TextLine(ui::money(c.price * c.quantity), kit::textFont(14, 700), QColor::fromRgba(kInk));
        total->setAlign(kit::TextLine::Align::End);
        QList<kit::Cell> cells{kit::Cell(nameCell), kit::Cell(pcs(c.quantity))};
        if (cashier) {
            // Neither label has a parent yet, and for a cashier no row takes them over, so they
            // must be deleted by hand or they would leak.
            delete unit;
            delete total;
        } else {
            cells << kit::Cell(unit) << kit::Cell(total);
        }
        tc->addWidget(new kit::TableRowTile(cols, cells));
    }
    rc->addWidget(table);
    rc->addSpacing(12);
    rc->addWidget(rule(false));
    auto* figs = new QHBoxLayout;
    figs->setSpacing(16);
    // The separators are added inside the cashier checks, so a cashier sees the sale price alone
    // with no stray lines beside it.
    if (!cashier) {
        figs->addWidget(bigFigure(t("cost_price"), ui::money(cost), kInk, QStringLiteral("costFigure")), 1);
        figs->addWidget(rule(true));
    }
    figs->addWidget(bigFigure(t("bq3_sale_price"), ui::money(price), kInk, QStringLiteral("priceFigure")), 1);
    if (!cashier) {
        figs->addWidget(rule(true));
        // Breaking even counts as green. A price of 1000 against a cost of 700 gives 300 in green;
        // 700 against 1000 gives -300 in red.
        figs->addWidget(bigFigure(t("bq3_difference"), ui::money(price - cost), price - cost >= 0 ? kGreen : kRed,
                                  QStringLiteral("differenceFigure")), 1);
    }
    rc->addLayout(figs);
    rc->addWidget(rule(false));
    if (available) {
        rc->addSpacing(4);
        rc->addWidget(ui::label(t("bq3_qty_to_make"), 14, 600));
        auto* make = new QHBoxLayout;
        make->setSpacing(8);
        // Below 2 the callback is empty, so the count stops at 1. The count lives in the
        // operations object and the label is built from it, hence the redraw after each step,
        // which also decides afresh whether this button has a callback.
        auto* minus = new kit::KitButton(kit::KitButton::Kind::Outlined, QString(),
                                         ops_->copies < 2 ? std::function<void()>() : [this] { ops_->copies -= 1; redraw(); },
                                         ui::glyph::minus);
        minus->setObjectName(QStringLiteral("copiesMinus"));
        minus->setFixedSize(48, 48);
        QLabel* count = new kit::PlainLabel(QString::number(ops_->copies));
        count->setTextFormat(Qt::PlainText);
        kit::applyTextStyle(count, kit::moneyStyle(20));
        count->setAlignment(Qt::AlignCenter);
        count->setFixedWidth(64);
        count->setObjectName(QStringLiteral("copiesCount"));
        // Stepping is not tied to busy. A restock already under way is unaffected, because it
        // received its number by value when it was started.
        auto* plus = new kit::KitButton(kit::KitButton::Kind::Outlined, QString(), [this] { ops_->copies += 1; redraw(); }, ui::glyph::plus);
        plus->setObjectName(QStringLiteral("copiesPlus"));
        plus->setFixedSize(48, 48);
        make->addWidget(minus);
        make->addWidget(count);
        make->addWidget(plus);
        make->addSpacing(16);
        auto* priceButton = new kit::KitButton(kit::KitButton::Kind::Outlined, t("change_price"), busy ? std::function<void()>() : [this] { changePrice(); });
        priceButton->setObjectName(QStringLiteral("changePrice"));
        // Sends the stepper's count directly, unlike the phone's button, which asks for the number
        // in a dialog.
        auto* assemble = new kit::KitButton(kit::KitButton::Kind::Filled, t("assemble"), busy ? std::function<void()>() : [this] { assembleCopies(); });
        assemble->setObjectName(QStringLiteral("assembleCopies"));
        make->addWidget(priceButton, 1);
        make->addWidget(assemble, 1);
        rc->addLayout(make);
    }
    rc->addStretch(1);
    columns->addWidget(right, 1, Qt::AlignTop);
    col->addLayout(columns);
    col->addStretch(1);
    // The whole page scrolls here, header included, whereas the phone layout keeps its bar fixed.
    return ui::scrolling(content);
}

}  // namespace bouquets
