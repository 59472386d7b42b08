/*
 * Builds the small widgets that the sale screens put together: labels, rules, icon buttons,
 * stepper rows, drop-downs and the status pill. The builders keep no reference to what they make,
 * so each widget belongs to the parent passed in, or to the caller until a layout takes it.
 * Stepper and the two drop-downs are given their starting value and report a user's choice through
 * a callback, leaving the caller to act on it. Amounts use the session's currency at the moment
 * they are formatted.
 */
#include "sales/sale_widgets.h"

#include "core/formatting.h"
#include "core/session.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "sales/sale_rules.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {

// The switch has no default, so a compiler can warn when a status tone is added without a case;
// the last return covers a value outside the enumerators.
kit::Tone toneOf(StatusTone tone)
{
    switch (tone) {
    case StatusTone::success: return kit::Tone::success;
    case StatusTone::warning: return kit::Tone::warning;
    case StatusTone::danger: return kit::Tone::danger;
    case StatusTone::info: return kit::Tone::info;
    case StatusTone::neutral: return kit::Tone::neutral;
    }
    return kit::Tone::info;
}

}  // namespace

kit::Pill* saleStatusPill(const QString& status, QWidget* parent)
{
    const SaleStatus look = saleStatus(status);
    return new kit::Pill(core::tr(look.key), toneOf(look.tone), std::nullopt, parent);
}

namespace widgets {

using core::t;
QString currency() { return core::Session::instance().currency(); }
QString money(double amount) { return core::formatMoney(amount, currency()); }
// U+202A opens a left-to-right embedding and U+202C closes it. The result is two characters longer
// and so never empty, even for empty text: test for emptiness before wrapping.
QString ltr(const QString& text) { return QChar(0x202A) + text + QChar(0x202C); }

// Plain text format shows markup in a name as typed. AlignAbsolute stops Qt from mirroring the
// alignment again in a right-to-left layout, since the side is already chosen here.
QLabel* text(const QString& text, const kit::TextStyle& style, QWidget* parent, bool wrap)
{
    auto* label = new kit::PlainLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    // Lines start at the reading direction's start whatever their text.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    kit::applyTextStyle(label, style);
    return label;
}

kit::TextLine* line(const QString& text, const kit::TextStyle& style, QWidget* parent)
{
    return new kit::TextLine(text, style.font(), style.color, parent);
}

kit::TextLine* endLine(const QString& text, const kit::TextStyle& style, QWidget* parent)
{
    auto* l = line(text, style, parent);
    l->setAlign(kit::TextLine::Align::End);
    // The natural width as minimum keeps a layout from squeezing the text into an ellipsis. It is
    // measured once, for the text given here.
    l->setMinimumWidth(l->naturalWidth());
    return l;
}

kit::TextStyle muted(kit::TextRole role) { return kit::textStyle(role).withColor(kit::palette::color(kit::palette::muted)); }

QWidget* rule(QWidget* parent)
{
    auto* r = new QFrame(parent);
    r->setFixedHeight(1);
    // Without this the Window colour set below would not be painted.
    r->setAutoFillBackground(true);
    QPalette p = r->palette();
    p.setColor(QPalette::Window, kit::palette::color(kit::palette::line));
    r->setPalette(p);
    return r;
}

QToolButton* iconButton(char32_t icon, const QString& tooltip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(kit::icon(icon, 20));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 36);
    return b;
}

// The row is made without a parent, so the caller must place it in a layout; the stepper becomes
// the row's child. Only the title wraps.
QWidget* stepRow(const QString& title, const QString& second, QWidget* stepper, int padding)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("line"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, padding, 0, padding);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, kit::textStyle(kit::TextRole::labelMedium), row, true));
    if (!second.isEmpty()) texts->addWidget(text(second, muted(kit::TextRole::bodySmall), row));
    line->addLayout(texts, 1);
    line->addWidget(stepper, 0, Qt::AlignVCenter);
    return row;
}

// The value is fixed for the widget's life: a click reports a neighbour but leaves the display as
// it is, so the caller makes a new Stepper to show the change. With value 2, min 0 and max 3,
// minus reports 1 and plus reports 3, however often they are clicked. onChanged is called
// unchecked and must hold a function.
Stepper::Stepper(int value, int min, int max, bool showMax, std::function<void(int)> onChanged, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stepper"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto stepButton = [this](char32_t icon, const QString& name, bool enabled) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(kit::icon(icon, 16, kit::palette::color(enabled ? kit::palette::ink : kit::palette::line)));
        b->setFixedSize(32, 32);
        b->setEnabled(enabled);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    minus_ = stepButton(widgets::kMinusIcon, QStringLiteral("minus"), value > min);
    plus_ = stepButton(widgets::kPlusIcon, QStringLiteral("plus"), value < max);
    const QString shown = showMax ? QStringLiteral("%1 / %2").arg(value).arg(max) : QString::number(value);
    value_ = line(shown, kit::moneyStyle(15, kit::palette::color(kit::palette::ink), 600), this);
    value_->setObjectName(QStringLiteral("value"));
    value_->setAlign(kit::TextLine::Align::Center);
    // The floor of 28 keeps short values equally wide: a natural width of 20 gives 28, one of 40
    // gives 44.
    value_->setMinimumWidth(std::max(28, value_->naturalWidth() + 4));
    row->addWidget(minus_);
    row->addWidget(value_);
    row->addWidget(plus_);
    connect(minus_, &QToolButton::clicked, this, [onChanged, value] { onChanged(value - 1); });
    connect(plus_, &QToolButton::clicked, this, [onChanged, value] { onChanged(value + 1); });
}

QString Stepper::valueText() const { return value_->text(); }

QComboBox* methodsBox(const QList<QJsonObject>& methods, const std::optional<QString>& selected,
                      std::function<void(const QString&)> onChosen, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("methods"));
    box->setMinimumHeight(44);
    box->setMinimumContentsLength(8);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    int current = -1;
    for (const QJsonObject& m : methods) {
        const QString id = idText(m.value(QLatin1String("id")));
        // The count before adding is the index this method is about to get, so a match on the
        // third gives 2. With duplicate ids the first wins.
        if (selected && *selected == id && current < 0) current = box->count();
        box->addItem(core::jsonText(m.value(QLatin1String("name"))), id);
    }
    // Qt selects the first item added to an empty box, so -1 must be set explicitly to show no
    // choice.
    box->setCurrentIndex(current);
    // Activated fires for the user's choices, not for setCurrentIndex, so preselecting never calls
    // onChosen; picking the same item again does.
    QObject::connect(box, &QComboBox::activated, box, [box, onChosen](int index) {
        if (index >= 0) onChosen(box->itemData(index).toString());
    });
    return box;
}

QComboBox* reasonsBox(const QString& selected, std::function<void(const QString&)> onChosen, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("reasons"));
    box->setMinimumHeight(44);
    box->setMinimumContentsLength(8);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const QString& reason : returnReasons()) box->addItem(core::tr(QStringLiteral("reason_") + reason), reason);
    // Items follow the order of returnReasons(), so its index fits the box; an unknown reason
    // gives -1 and selects nothing.
    box->setCurrentIndex(int(returnReasons().indexOf(selected)));
    QObject::connect(box, &QComboBox::activated, box, [box, onChosen](int index) {
        if (index >= 0) onChosen(box->itemData(index).toString());
    });
    return box;
}

}  // namespace widgets

}  // namespace sales
