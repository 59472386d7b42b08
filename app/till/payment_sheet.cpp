/*
 * Draws the payment sheet from a PaymentModel and turns taps, clicks and typed keys into calls on
 * it. rebuild() makes the body anew when parts, amounts or the kind of layout change, while
 * refreshFields() only updates texts and marks on the widgets already there. The sheet itself
 * holds the keyboard focus and its fields are read-only, so typed keys go through keyPressEvent()
 * to handleKey(), where a scanner's burst of digits is taken back. show() opens the sheet as a
 * dialog or a page and waits: accepting pops it with the model's result, and leaving it any other
 * way gives the caller no value.
 */
#include "till/payment_sheet.h"

#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/detached.h"
#include "kit/look.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace till {

namespace {

using core::t;
QColor col(QRgb v) { return QColor::fromRgba(v); }
QString currency() { return core::Session::instance().currency(); }
QString money(double v) { return core::formatMoney(v, currency()); }

char32_t methodIcon(const QString& type)
{
    if (type == QLatin1String("cash")) return 0xE052;      // banknote
    if (type == QLatin1String("card")) return 0xE0AA;      // credit card
    if (type == QLatin1String("qr")) return 0xE1DF;        // qr code
    if (type == QLatin1String("transfer")) return 0xE23A;  // landmark
    if (type == QLatin1String("loyalty")) return 0xE0E1;   // gift
    return 0xE204;                                         // wallet
}

QLabel* label(const QString& text, int px, int weight, QRgb color = kit::palette::ink)
{
    return kit::plainLabel(text, kit::textFont(px, weight), color);
}

QLabel* moneyLabel(const QString& text, int px, int weight = 700, QRgb color = kit::palette::ink)
{
    return kit::plainLabel(text, kit::moneyFont(px, weight), color);
}

void markTarget(QLineEdit* field, bool on)
{
    kit::setLook(field, "keypadTarget", on);
}

// Shows a text the next typed key replaces as selected.
void showSelected(QLineEdit* field, bool on)
{
    // The selection is dropped by moving the cursor to the end; a field without a selection is
    // left alone.
    if (on) field->selectAll();
    else if (field->hasSelectedText()) field->setCursorPosition(int(field->text().size()));
}

// The width a payment button needs for its icon and text with 8 of padding
// a side and its frame: less than its comfortable size hint, still clear.
int paymentButtonNeeds(QPushButton* button, const QString& text)
{
    // Polishing first makes the button take on its styled font, without which the text would be
    // measured in the wrong one. A text 59.3 wide with an icon of 20 needs 60 + 24 + 18 = 102.
    button->ensurePolished();
    int w = int(std::ceil(QFontMetricsF(button->font()).horizontalAdvance(text)));
    if (!button->icon().isNull()) w += button->iconSize().width() + 4;
    return w + 2 * 8 + 2;
}

int paymentButtonNeeds(QPushButton* button) { return paymentButtonNeeds(button, button->text()); }

// Buttons in rows that give each the width it needs, the arrangement
// following the width. `evenRows`: every row has the same count, the first
// of `rowCounts` that fits (most first), with the buttons' whole texts or
// else their short ones (the whole text then in the tooltip); else rows
// take the buttons in turn while they fit, at most the first of `rowCounts`
// a row, and share out what is left.
class PaymentButtonRows final : public QWidget {
public:
    PaymentButtonRows(QList<int> rowCounts, bool evenRows, QWidget* parent = nullptr)
        : QWidget(parent), counts_(std::move(rowCounts)), even_(evenRows)
    {
    }
    void add(QPushButton* button, const QString& shortText = QString())
    {
        // The buttons become children of this widget, not of a layout, so they outlive each layout
        // that arrange() throws away. Both texts are kept because the button's own text may later
        // be the short one.
        button->setParent(this);
        buttons_ << button;
        wholeTexts_ << button->text();
        shortTexts_ << (shortText.isEmpty() ? button->text() : shortText);
        // The most a row until the width is known.
        const qsizetype most = std::max(1, counts_.value(0, 1));
        QList<qsizetype> rows;
        for (qsizetype i = 0; i < buttons_.size(); i += most) rows << std::min(most, buttons_.size() - i);
        arrange(rows, true);
    }
    // The width all buttons need side by side.
    int rowWidth() const
    {
        // Every button counts as wide as the widest, since a row shares its room evenly: three
        // buttons with a widest of 120 need 3 * 120 + 2 * 8 = 376.
        int widest = 0;
        for (qsizetype i = 0; i < buttons_.size(); ++i)
            widest = std::max(widest, paymentButtonNeeds(buttons_.at(i), wholeTexts_.at(i)));
        return int(buttons_.size()) * widest + int(std::max<qsizetype>(0, buttons_.size() - 1)) * kSpacing;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Runs on each resize, even if the rows stay the same, because rowsFor() may also have to
        // switch between whole and short texts.
        arrange(rowsFor(width()), false);
    }

private:
    static constexpr int kSpacing = 8;

    // The rows for the width; the texts (whole or short) to go with them.
    QList<qsizetype> rowsFor(int width)
    {
        QList<qsizetype> rows;
        if (buttons_.isEmpty()) return rows;
        if (even_) {
            // Both widths are measured from the stored texts, not from what the buttons show now;
            // otherwise a shortened row could not tell when its whole texts fit again.
            int whole = 0;
            int brief = 0;
            for (qsizetype i = 0; i < buttons_.size(); ++i) {
                whole = std::max(whole, paymentButtonNeeds(buttons_.at(i), wholeTexts_.at(i)));
                brief = std::max(brief, paymentButtonNeeds(buttons_.at(i), shortTexts_.at(i)));
            }
            int chosen = 1;
            bool shortened = false;
            for (int count : counts_) {
                // A count of 0 would keep the loop that fills the rows below from ever advancing.
                if (count <= 0) continue;
                const int gaps = (count - 1) * kSpacing;
                // Staying on one row with short texts comes before using fewer buttons a row. With
                // counts 3 and 1, whole texts of 120 and short ones of 90, a width of 300 fits 3 *
                // 90 + 16 = 286 and shortens; at 270 it falls to one a row with whole texts. If no
                // count fits, one a row with whole texts is used too.
                if (count * whole + gaps <= width || count * brief + gaps <= width) {
                    chosen = count;
                    shortened = count * whole + gaps > width;
                    break;
                }
            }
            for (qsizetype i = 0; i < buttons_.size(); ++i) {
                buttons_.at(i)->setText(shortened ? shortTexts_.at(i) : wholeTexts_.at(i));
                buttons_.at(i)->setToolTip(shortened && shortTexts_.at(i) != wholeTexts_.at(i) ? wholeTexts_.at(i) : QString());
            }
            for (qsizetype i = 0; i < buttons_.size(); i += chosen) rows << std::min<qsizetype>(chosen, buttons_.size() - i);
            return rows;
        }
        const int most = std::max(1, counts_.value(0, 1));
        int used = 0;
        for (QPushButton* b : buttons_) {
            const int need = paymentButtonNeeds(b);
            // Fills rows greedily. With needs of 120, 100 and 90 in a width of 300, the first two
            // use 228; the third would make 326 and opens a new row. A button wider than the whole
            // width still gets a row of its own.
            if (!rows.isEmpty() && rows.last() < most && used + kSpacing + need <= width) {
                ++rows.last();
                used += kSpacing + need;
            } else {
                rows << 1;
                used = need;
            }
        }
        return rows;
    }

    void arrange(const QList<qsizetype>& rows, bool force)
    {
        // Resizing fires many times in a row, so the layout is only remade when the rows really
        // differ.
        if (!force && rows == rows_) return;
        rows_ = rows;
        // A widget can have only one layout, so the old one must go before the new one is
        // installed. Deleting it leaves the buttons alive.
        delete layout();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kSpacing);
        qsizetype next = 0;
        for (qsizetype count : rows) {
            auto* row = new QHBoxLayout;
            row->setSpacing(kSpacing);
            for (qsizetype k = 0; k < count && next < buttons_.size(); ++k) {
                QPushButton* b = buttons_.at(next++);
                // A row shares out its room evenly, each keeping what it needs.
                b->setMinimumWidth(count > 1 ? paymentButtonNeeds(b) : 0);
                row->addWidget(b, 1);
            }
            column->addLayout(row);
        }
    }

    QList<int> counts_;
    bool even_;
    QList<QPushButton*> buttons_;
    QStringList wholeTexts_;
    QStringList shortTexts_;
    QList<qsizetype> rows_;
};

}  // namespace

PaymentSheet::PaymentSheet(PaymentModel model, QWidget* parent) : QWidget(parent), model_(std::move(model))
{
    setObjectName(QStringLiteral("paymentSheet"));
    // The sheet must be able to take the focus since it handles the typed keys. The buttons made
    // here and in rebuild() have no focus policy for the same reason: a click on one must not draw
    // the keys away.
    setFocusPolicy(Qt::StrongFocus);
    // Gives key times to keyPressEvent() when the events carry none.
    clock_.start();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(label(t("payment"), 22, 800), 1);
    auto* close = new QToolButton;
    close->setIcon(kit::icon(kit::icons::close, 20, col(kit::palette::ink)));
    close->setToolTip(t("cancel"));
    close->setAutoRaise(true);
    close->setFixedSize(40, 40);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    header->addWidget(close);
    column->addLayout(header);
    // Only this widget's contents are replaced by rebuild(); the header and the bottom buttons
    // live as long as the sheet.
    body_ = new QWidget;
    column->addWidget(body_, 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto* cancel = new kit::KitButton(kit::KitButton::Kind::Outlined, t("cancel"), [this] { kit::Navigator::popFrom(this); });
    cancel->setFocusPolicy(Qt::NoFocus);
    // The text stays empty here because refreshFields() sets it, along with the action. The button
    // has to exist before the first rebuild(), which ends in that call.
    primary_ = new kit::KitButton(kit::KitButton::Kind::Filled, QString(), [this] { done(); });
    primary_->setObjectName(QStringLiteral("acceptPayment"));
    primary_->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(cancel, 2);
    bottom->addWidget(primary_, 3);
    column->addLayout(bottom);
    // The amount the sheet opens with is typed over, as a field reached
    // from the keyboard.
    model_.selectTarget();
    rebuild();
}

bool PaymentSheet::keypadShown() const { return wide() || inlineKeypad(); }

QLineEdit* PaymentSheet::amountField(int part) const { return amountFields_.value(part); }
// Looked up by part index, as only cash parts have a received field; for other parts the result is
// null.
QLineEdit* PaymentSheet::receivedField(int part) const { return receivedFields_.value(part); }

void PaymentSheet::rebuild()
{
    // Remembered so that resizeEvent() can tell when the kind of layout has changed.
    lastWide_ = wide();
    lastInline_ = inlineKeypad();
    // The keys stay with the sheet when what held the focus goes.
    if (QWidget* focused = QApplication::focusWidget(); focused && body_->isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
    // These hold plain pointers into the body about to go, so they are emptied before anything can
    // read them again.
    tiles_.clear();
    quick_.clear();
    amountFields_.clear();
    receivedFields_.clear();
    change_ = nullptr;
    // The old body goes at once (hidden), its deletion after this turn.
    delete body_->layout();
    // Deletion has to wait because rebuild() is often called from a click on one of these very
    // widgets, such as a tile, a remove button or a keypad key, whose signal is still being
    // handled. Only direct children are listed; what they contain goes with them.
    for (QWidget* w : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* scroll = new QScrollArea;
    // A click in the list (a method's tile) gives the focus to the sheet,
    // which takes the keys; the list scrolls with the wheel.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    kit::makeTransparent(scroll);
    listBox_ = new QWidget;
    // Ignoring the width hint lets the scroll area make the list as narrow as its viewport, so the
    // rows of buttons rearrange instead of the list growing wider than the view.
    listBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    listLayout_ = new QVBoxLayout(listBox_);
    listLayout_->setContentsMargins(0, 0, 4, 0);
    listLayout_->setSpacing(10);
    listLayout_->addWidget(label(t("v3_to_pay"), 14, 500, kit::palette::muted));
    dueLabel_ = moneyLabel(money(double(model_.due())), 30, 800);
    dueLabel_->setObjectName(QStringLiteral("dueLabel"));
    listLayout_->addWidget(dueLabel_);

    // Up to three tiles a row on wide windows and two on narrow ones, as
    // many as have room for their names.
    auto* tiles = new PaymentButtonRows({wide() ? 3 : 2}, false);
    for (int i = 0; i < model_.methods().size(); ++i) {
        const QJsonObject& m = model_.methods().at(i);
        const QString type = core::jsonText(m.value(QStringLiteral("type")));
        QString name = core::jsonText(m.value(QStringLiteral("name")));
        if (type == QLatin1String("loyalty") && model_.loyaltyBalance())
            name += QStringLiteral(" · ") + core::formatQty(*model_.loyaltyBalance());
        // A tile is filled when its method has a part. The click toggles the tile by itself, but
        // the rebuild after it sets the state from the model again, so tapping the only method in
        // use leaves it selected.
        const bool selected = model_.indexOfMethod(core::jsonText(m.value(QStringLiteral("id")))) >= 0;
        auto* tile = new QPushButton(kit::icon(methodIcon(type), 20, selected ? QColor(Qt::white) : col(kit::palette::ink)), name);
        tile->setObjectName(QStringLiteral("methodTile"));
        tile->setCheckable(true);
        tile->setChecked(selected);
        tile->setMinimumHeight(48);
        tile->setFocusPolicy(Qt::NoFocus);
        kit::setButtonKind(tile, selected ? kit::ButtonKind::filled : kit::ButtonKind::outlined);
        // The index stays valid because the model's methods are fixed once it is constructed.
        connect(tile, &QPushButton::clicked, this, [this, i] { tapMethod(i); });
        tiles->add(tile);
        tiles_ << tile;
    }
    listLayout_->addWidget(tiles);
    if (model_.methods().size() >= 2) {
        QLabel* hint = label(t("v3_split_hint"), 13, 400, kit::palette::muted);
        hint->setWordWrap(true);
        listLayout_->addWidget(hint);
    }
    for (int i = 0; i < model_.parts().size(); ++i) listLayout_->addWidget(partBlock(i));
    // Only an overshoot gets a line here, shown as a negative sum; an amount still missing is
    // named on the accept button instead.
    if (model_.left() < 0) {
        QLabel* over = moneyLabel(t("left_to_pay") + core::colon() + money(double(model_.left())), 15, 600,
                                  kit::palette::errorRed);
        over->setObjectName(QStringLiteral("overpaid"));
        over->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        listLayout_->addWidget(over);
    }
    listLayout_->addStretch(1);
    scroll->setWidget(listBox_);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(scroll, 1);
    if (inlineKeypad()) {
        QWidget* pad = keypad();
        // Four rows with three gaps of 8 leave (248 - 24) / 4 = 56 for each key, above their
        // minimum of 44.
        pad->setFixedHeight(248);
        left->addWidget(pad);
    }
    row->addLayout(left, 1);

    if (wide()) {
        right_ = new QWidget;
        right_->setFixedWidth(340);
        rightLayout_ = new QVBoxLayout(right_);
        rightLayout_->setContentsMargins(0, 0, 0, 0);
        rightLayout_->setSpacing(8);
        const int cash = model_.cashIndex();
        rightLayout_->addWidget(label(cash >= 0 ? t("v3_quick_sums") : QString(), 13, 500, kit::palette::muted));
        // The quick sums stay on one row: the column widens for long sums.
        auto* quickBox = new PaymentButtonRows({3}, true);
        if (cash >= 0) {
            // The sums follow the part's amount, not the sum due, so in a split sale they round up
            // what cash has to cover. They stay current because apply() rebuilds when an amount
            // changes.
            const QList<qint64> sums = PaymentModel::quickCash(model_.parts().at(cash).value());
            // The three shown here and in partBlock() match PaymentModel::kQuickShown, the sums
            // outsizedCash() lets through without a question.
            for (int k = 0; k < std::min<qsizetype>(3, sums.size()); ++k) {
                const qint64 v = sums.at(k);
                auto* b = new QPushButton(money(double(v)));
                b->setObjectName(QStringLiteral("quickCash"));
                b->setProperty("sum", v);
                b->setMinimumHeight(40);
                b->setFocusPolicy(Qt::NoFocus);
                kit::setButtonKind(b, kit::ButtonKind::outlined);
                // The captured part index is good for the life of the button: whatever adds or
                // removes parts also rebuilds the body. Setting the received cash leaves the
                // amounts alone, so a refresh is enough.
                connect(b, &QPushButton::clicked, this, [this, cash, v] {
                    model_.quick(cash, v);
                    refreshFields();
                });
                quickBox->add(b);
                quick_ << b;
            }
        }
        // The fixed height holds the row open without a cash part, so the keypad does not jump
        // when cash is added or removed.
        quickBox->setFixedHeight(40);
        // Three sums needing 120 each ask for 376 and widen the column; with no buttons the row
        // asks for 0 and the column stays at 340.
        right_->setFixedWidth(std::max(340, quickBox->rowWidth()));
        rightLayout_->addWidget(quickBox);
        rightLayout_->addWidget(keypad(), 1);
        row->addWidget(right_);
    }
    // Fills in what was left blank while building: the change, the marks on the target and the
    // accept button.
    refreshFields();
}

QWidget* PaymentSheet::partBlock(int index)
{
    const PayPart& part = model_.parts().at(index);
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("paymentPart"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    // A lone cash part shows only its received field; its amount is not offered for editing.
    const bool onlyCash = model_.parts().size() == 1 && part.isCash();
    auto* amount = new QLineEdit(part.amount);
    amount->setObjectName(QStringLiteral("amountField"));
    amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // The text only ever changes through the model, which applies the digit limit and the loyalty
    // cap; the field just displays it.
    amount->setReadOnly(true);
    amount->setFont(kit::moneyFont(17, 600));
    amount->installEventFilter(this);
    // eventFilter() reads these two properties to find which part and which of its texts a clicked
    // field stands for.
    amount->setProperty("part", index);
    amount->setProperty("received", false);
    // One entry is added per part, in order, even when the field ends up hidden, because
    // refreshFields() takes the position in this list as the part's index.
    amountFields_ << amount;
    if (!onlyCash) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* name = label(core::jsonText(part.method.value(QStringLiteral("name"))), 15, 600);
        name->setMinimumWidth(60);
        row->addWidget(name, 1);
        amount->setFixedWidth(180);
        row->addWidget(amount);
        // The button appears from two parts on. The model's remove() would also take out the last
        // part, so this condition is what keeps one.
        if (model_.parts().size() >= 2) {
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("removePart"));
            remove->setIcon(kit::icon(kit::icons::close, 18, col(kit::palette::muted)));
            remove->setToolTip(t("cancel"));
            remove->setAutoRaise(true);
            remove->setFocusPolicy(Qt::NoFocus);
            connect(remove, &QToolButton::clicked, this, [this, index] {
                model_.remove(index);
                rebuild();
            });
            row->addWidget(remove);
        }
        column->addLayout(row);
    } else {
        amount->hide();
        // The hidden field is in no layout, so it needs the block as its parent to be deleted
        // along with it.
        amount->setParent(block);
    }
    if (part.isLoyalty()) {
        QStringList bits;
        if (model_.loyaltyBalance())
            bits << t("fl_points_balance") + core::colon() + core::formatQty(*model_.loyaltyBalance());
        bits << t("fl_points_cap") + core::colon() + money(model_.loyaltyCap());
        column->addWidget(label(bits.join(QStringLiteral(" · ")), 12, 500, kit::palette::muted));
    }
    if (part.isCash()) {
        column->addWidget(label(t("received"), 13, 500, kit::palette::muted));
        auto* received = new QLineEdit(part.received);
        received->setObjectName(QStringLiteral("receivedField"));
        // With nothing typed, the field hints at the exact amount, the cash for which no change is
        // due.
        received->setPlaceholderText(core::groupDigits(double(part.value())) + QStringLiteral(" ") + core::currencyUnit(currency()));
        received->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        received->setReadOnly(true);
        received->setFont(kit::moneyFont(17, 600));
        received->installEventFilter(this);
        received->setProperty("part", index);
        received->setProperty("received", true);
        column->addWidget(received);
        receivedFields_.insert(index, received);
        // In the wide layout the sums stand above the keypad in the right column instead.
        if (!wide()) {
            const QList<qint64> sums = PaymentModel::quickCash(part.value());
            const int shown = int(std::min<qsizetype>(3, sums.size()));
            // One row, the sums without their unit (as in the amount fields)
            // where the row is too narrow for it, else one under the other.
            auto* quickBox = new PaymentButtonRows({shown, 1}, true);
            for (int k = 0; k < shown; ++k) {
                const qint64 v = sums.at(k);
                auto* b = new QPushButton(money(double(v)));
                b->setObjectName(QStringLiteral("quickCash"));
                b->setProperty("sum", v);
                b->setFocusPolicy(Qt::NoFocus);
                kit::setButtonKind(b, kit::ButtonKind::outlined);
                connect(b, &QPushButton::clicked, this, [this, index, v] {
                    model_.quick(index, v);
                    refreshFields();
                });
                quickBox->add(b, QChar(0x202A) + core::groupDigits(double(v)) + QChar(0x202C));  // digits read left to right
                quick_ << b;
            }
            column->addWidget(quickBox);
        }
        auto* changeBox = new QWidget;
        changeBox->setObjectName(QStringLiteral("changeBox"));
        auto* changeRow = new QHBoxLayout(changeBox);
        changeRow->setContentsMargins(12, 8, 12, 8);
        QLabel* changeLabel = label(t("change"), 14, 600);
        QLabel* changeValue = moneyLabel(QString(), 16, 700);
        // The property marks this label as the one refreshFields() writes the sum into; the
        // caption beside it has none and keeps its text.
        changeValue->setProperty("part", index);
        changeRow->addWidget(changeLabel, 1);
        changeRow->addWidget(changeValue);
        column->addWidget(changeBox);
        if (index == model_.cashIndex()) change_ = changeValue;
        changeBox->setProperty("part", index);
    }
    return block;
}

QWidget* PaymentSheet::keypad()
{
    auto* pad = new QWidget;
    pad->setObjectName(QStringLiteral("keypad"));
    // Digits keep their telephone order in every language.
    pad->setLayoutDirection(Qt::LeftToRight);
    auto* grid = new QGridLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const QStringList keys{"1", "2", "3", "4", "5", "6", "7", "8", "9", "00", "0", "back"};
    for (int i = 0; i < keys.size(); ++i) {
        const QString k = keys.at(i);
        auto* b = new QPushButton;
        b->setObjectName(QStringLiteral("key_") + k);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(44);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        kit::setButtonKind(b, kit::ButtonKind::outlined);
        if (k == QLatin1String("back")) {
            b->setIcon(kit::icon(0xE0AE, 22, col(kit::palette::ink)));  // delete (backspace)
            b->setIconSize(QSize(22, 22));
            // A long press empties the field; a short one takes one digit.
            auto* hold = new QTimer(b);
            hold->setSingleShot(true);
            hold->setInterval(550);
            connect(b, &QPushButton::pressed, hold, qOverload<>(&QTimer::start));
            connect(hold, &QTimer::timeout, this, [this, b] {
                // Set before the field is cleared, so that letting go of the key afterwards does
                // not also count as a short press.
                b->setProperty("held", true);
                key(QStringLiteral("clear"));
            });
            connect(b, &QPushButton::released, this, [this, b, hold] {
                hold->stop();
                if (!b->property("held").toBool()) key(QStringLiteral("back"));
                // The call above may have rebuilt the body, this button included. It can still be
                // used here only because rebuild() defers the deletion.
                b->setProperty("held", false);
            });
        } else {
            b->setText(k);
            b->setFont(kit::moneyFont(20, 600));
            connect(b, &QPushButton::clicked, this, [this, k] { key(k); });
        }
        // Three keys a row: "00" at position 9 lands in row 3, column 0, and "back" at 11 in row
        // 3, column 2.
        grid->addWidget(b, i / 3, i % 3);
    }
    return pad;
}

void PaymentSheet::refreshFields()
{
    const PaymentModel::Target target = model_.target();
    for (int i = 0; i < amountFields_.size(); ++i) {
        QLineEdit* f = amountFields_.at(i);
        // The text is set only when it differs, since setText() also resets the cursor and the
        // selection. value() gives an empty part for an index out of range.
        if (f->text() != model_.parts().value(i).amount) f->setText(model_.parts().value(i).amount);
        markTarget(f, target.part == i && !target.received);
        showSelected(f, target.part == i && !target.received && model_.targetSelected());
    }
    for (auto it = receivedFields_.constBegin(); it != receivedFields_.constEnd(); ++it) {
        QLineEdit* f = it.value();
        const int i = f->property("part").toInt();
        if (f->text() != model_.parts().value(i).received) f->setText(model_.parts().value(i).received);
        markTarget(f, target.part == i && target.received);
        showSelected(f, target.part == i && target.received && model_.targetSelected());
    }
    // The search covers the current list only; boxes of an earlier body may still await deletion
    // but hang under another parent.
    for (QWidget* box : listBox_->findChildren<QWidget*>(QStringLiteral("changeBox"))) {
        const int i = box->property("part").toInt();
        const qint64 c = model_.change(i);
        kit::setLook(box, "tone", c >= 1 ? QStringLiteral("change") : QStringLiteral("none"), true);
        for (QLabel* value : box->findChildren<QLabel*>())
            if (value->property("part").isValid()) value->setText(money(double(c)));
    }
    const qint64 left = model_.left();
    // With too much paid the button reads as when accepting, but ready() is false and it gets no
    // action. done() tests ready() again, since the Enter key reaches it without the button.
    primary_->setText(left > 0 ? t("left_to_pay") + core::colon() + money(double(left)) : t("v3_accept_payment"));
    primary_->setAction(model_.ready() ? std::function<void()>([this] { done(); }) : std::function<void()>());
    // The quick sums follow the received amount.
    const int cash = model_.cashIndex();
    for (QPushButton* b : std::as_const(quick_)) {
        // The mark compares values, so typing 15000 by hand marks the 15000 button just as tapping
        // it does.
        const bool on = cash >= 0 && model_.parts().at(cash).receivedValue() == b->property("sum").toLongLong();
        kit::setLook(b, "chosen", on);
    }
}

void PaymentSheet::key(const QString& label) { apply(label, false); }

void PaymentSheet::apply(const QString& label, bool typed)
{
    // A key in a received field does not change the sum paid and needs only a refresh. Turning an
    // amount of 5000 into 50000 does change it, and with it the quick sums and placeholders, so
    // the body is made anew.
    const qint64 before = model_.paid();
    if (typed) model_.typeKey(label);
    else model_.key(label);
    // The parts and the overpaid line follow the amounts.
    if (model_.paid() != before) rebuild();
    else refreshFields();
}

void PaymentSheet::tapMethod(int index)
{
    if (index < 0 || index >= model_.methods().size()) return;
    model_.tapMethod(model_.methods().at(index));
    // The amount the model filled in is selected, so the first digit typed at the keyboard
    // replaces it.
    model_.selectTarget();
    burst_.other();  // a scanner's digits come unbroken
    rebuild();
}

void PaymentSheet::done()
{
    // While the question about the cash is open, asking_ stops another Enter or click from opening
    // a second one or popping the sheet beneath it.
    if (!model_.ready() || asking_) return;
    if (model_.outsizedCash() >= 0) {
        kit::detach(this, confirmOutsized());
        return;
    }
    kit::Navigator::popFrom(this, QVariant::fromValue(model_.result()));
}

QCoro::Task<> PaymentSheet::confirmOutsized()
{
    QPointer<PaymentSheet> self(this);
    // done() has already found such a part, so the index is not -1 here.
    const int part = model_.outsizedCash();
    const QString currency = core::Session::instance().currency();
    QString question = t("till_cash_check");
    // With 12300 to pay in cash and 1500000 received, the question names 1500000 and a change of
    // 1487700.
    question.replace(QStringLiteral("{amount}"), core::formatMoney(double(model_.parts().at(part).receivedValue()), currency))
        .replace(QStringLiteral("{change}"), core::formatMoney(double(model_.change(part)), currency));
    const kit::ConfirmDialog::Texts texts{QString(), question, QString(), QString()};
    asking_ = true;
    auto asked = kit::confirm(this, texts);
    const bool yes = co_await std::move(asked);
    // The sheet may be destroyed while the dialog waits, so no member may be touched before this
    // test.
    if (!self) co_return;
    asking_ = false;
    // A "no" leaves the sheet as it was and gives it the keys back, so the cashier can correct the
    // sum.
    if (yes && model_.ready()) kit::Navigator::popFrom(this, QVariant::fromValue(model_.result()));
    else setFocus();
}

void PaymentSheet::keyPressEvent(QKeyEvent* event)
{
    // When the window system does not date its keys, the time the sheet
    // spends on a key (its redraw) is left out of the gap to the next one:
    // a scanner's digits wait in the queue meanwhile, and on a slow machine
    // they must not look typed by hand.
    const qint64 moment = event->timestamp() != 0 ? qint64(event->timestamp()) : clock_.elapsed() - handlingMs_;
    QPointer<PaymentSheet> self(this);
    QElapsedTimer handling;
    handling.start();
    handleKey(event, moment);
    // Enter may have accepted the payment and closed the sheet, so the member is only written if
    // the sheet still exists.
    if (self) handlingMs_ += handling.elapsed();
}

void PaymentSheet::handleKey(QKeyEvent* event, qint64 moment)
{
    const int k = event->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        // The sheet as it was before a run of fast digits, to take a
        // scanner's code back.
        if (burst_.digit(moment)) beforeBurst_ = model_;
        apply(QString::number(k - Qt::Key_0), true);
        return;
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // Six or more digits with gaps of at most 50 ms, and Enter as close behind, count as a
        // scan. The digits are undone and this Enter does not accept the payment; after slower
        // typing it does.
        if (burst_.isScan(moment)) {
            burst_.other();
            if (beforeBurst_) model_ = *beforeBurst_;
            beforeBurst_.reset();
            rebuild();
            kit::toast(this, t("till_scan_ignored"), true);
            return;
        }
        burst_.other();
        done();
        return;
    }
    burst_.other();
    switch (k) {
    case Qt::Key_Backspace: apply(QStringLiteral("back"), true); return;
    case Qt::Key_Delete: apply(QStringLiteral("clear"), true); return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // The next field: each part's amount, then a cash part's received.
        QList<PaymentModel::Target> order;
        for (int i = 0; i < model_.parts().size(); ++i) {
            // A lone cash part is left out here because its amount field is hidden. Cash followed
            // by card gives three stops: cash amount, cash received, card amount.
            if (!(model_.parts().size() == 1 && model_.parts().at(i).isCash())) order << PaymentModel::Target{i, false};
            if (model_.parts().at(i).isCash()) order << PaymentModel::Target{i, true};
        }
        if (order.isEmpty()) return;
        int at = int(order.indexOf(model_.target()));
        // Stepping back adds size - 1 so the index wraps without going negative: with three
        // fields, Backtab from 0 gives (0 + 2) % 3 = 2. Tab from a target not in the list, where
        // indexOf() gives -1, lands on the first.
        at = (at + (k == Qt::Key_Tab ? 1 : int(order.size()) - 1)) % int(order.size());
        model_.setTarget(order.at(at));
        model_.selectTarget();
        refreshFields();
        return;
    }
    default: break;
    }
    // Keys not used here go to the base class, which passes them on to the parent widget.
    QWidget::keyPressEvent(event);
}

// Qt offers Tab to this function before it sends a key press. Returning false refuses the move of
// focus and lets Tab arrive in handleKey().
bool PaymentSheet::focusNextPrevChild(bool) { return false; }

bool PaymentSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto* f = qobject_cast<QLineEdit*>(watched)) {
            // setTarget() also drops the selection, so after a click the next typed digit is added
            // to the text instead of replacing it. The press itself still reaches the field.
            model_.setTarget(PaymentModel::Target{f->property("part").toInt(), f->property("received").toBool()});
            refreshFields();
            setFocus();
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Keys typed while a field has the focus go to the sheet.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        // Reported as handled so that the field does not process the key a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PaymentSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Other size changes need no new body, as the button rows rearrange themselves.
    if (wide() != lastWide_ || inlineKeypad() != lastInline_) rebuild();
}

void PaymentSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
}

QCoro::Task<std::optional<QJsonArray>> PaymentSheet::show(QWidget* context, qint64 due, std::optional<QString> prefer,
                                                        double loyaltyCap, std::optional<double> loyaltyBalance,
                                                        core::Store* store)
{
    core::Store& s = store ? *store : core::Store::instance();
    PaymentModel model(due, s.activePaymentMethods(), prefer, loyaltyCap, loyaltyBalance);
    auto* sheet = new PaymentSheet(std::move(model));
    const QWidget* window = context->window();
    QVariant answer;
    // A window of at least 840 has room for the dialog of 820 with 10 on either side; a narrower
    // one gets the sheet as a page.
    if (window->width() >= 840) {
        kit::ModalRoute::Options options;
        options.width = 820;
        options.closeButton = false;
        options.topSpace = 12;
        // A window 600 high gives a sheet of 552, one of 350 the minimum of 320, and from 700 up
        // the height is 640.
        sheet->setFixedHeight(window->height() < 700 ? std::max(320, window->height() - 48) : 640);
        auto shown = kit::showAppDialog(context, sheet, options);
        // The route focuses itself once in place; the sheet takes the keys.
        sheet->setFocus(Qt::OtherFocusReason);
        // The dialog's task is already running when it is stored, as QCoro tasks start at once, so
        // the focus can be set before waiting. Nothing after the wait touches the context or the
        // sheet, which may be gone by then.
        answer = co_await std::move(shown);
    } else {
        auto pushed = kit::AppRoute::push(context, sheet, kit::AppRoute::unlimited);
        sheet->setFocus(Qt::OtherFocusReason);
        answer = co_await std::move(pushed);
    }
    // No value means the sheet was left without accepting. That differs from an empty array, which
    // is the accepted result when nothing was due.
    if (!answer.isValid() || !answer.canConvert<QJsonArray>()) co_return std::nullopt;
    co_return answer.value<QJsonArray>();
}

}  // namespace till
