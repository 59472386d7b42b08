/*
 * Builds the small pieces that list pages are put together from: labels, a separator, rows with an
 * amount at the end, a loading or empty state, a refresh button, a scroll area and a tappable row.
 * The functions keep no state between calls; most make a widget under the parent they are given,
 * take fonts and colours from the kit, and leave placing the result to the caller. Several set an
 * object name, by which the widget can be found later.
 */
#include "sales/shifts_ui.h"

#include "core/api_exception.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "kit/text.h"
#include "kit/toast.h"
#include "kit/text_labels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales::ui {

QLabel* plainLabel(const QString& text, const kit::TextStyle& style, QWidget* parent, bool wrap)
{
    auto* label = new kit::PlainLabel(text, parent);
    // QLabel guesses the format by default, so a text such as "<b>x</b>" would be drawn as markup;
    // this keeps it literal.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    kit::applyTextStyle(label, style);
    return label;
}

QWidget* rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // The frame has no shape of its own, so the visible line is just its background, which Qt
    // fills with the Window colour only when this is on.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, kit::palette::color(kit::palette::line));
    line->setPalette(p);
    return line;
}

QWidget* entryRow(const QString& title, const QString& when, const QString& amount, std::optional<QColor> amountColor,
                  QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("entryRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const kit::TextStyle body = kit::textStyle(kit::TextRole::labelMedium);
    auto* titleLine = new kit::TextLine(title, body.font(), body.color, row);
    titleLine->setObjectName(QStringLiteral("title"));
    texts->addWidget(titleLine);
    if (!when.isEmpty()) {
        const kit::TextStyle small = kit::textStyle(kit::TextRole::labelSmall);
        texts->addWidget(new kit::TextLine(when, small.font(), small.color, row));
    }
    line->addLayout(texts, 1);
    const kit::TextStyle money = kit::moneyStyle(14, amountColor.value_or(kit::palette::color(kit::palette::ink)), 600);
    auto* amountLine = new kit::TextLine(amount, money.font(), money.color, row);
    amountLine->setObjectName(QStringLiteral("amount"));
    amountLine->setAlign(kit::TextLine::Align::End);
    // The title column has the stretch and gives way first in a narrow row, while the amount keeps
    // its full width. The width is measured once, for this text.
    amountLine->setMinimumWidth(amountLine->naturalWidth());
    line->addWidget(amountLine, 0, Qt::AlignVCenter);
    return row;
}

QWidget* centredNote(const QString& text, QWidget* parent)
{
    auto* label = plainLabel(text, kit::textStyle(kit::TextRole::bodyMedium).withColor(kit::palette::color(kit::palette::muted)),
                             parent, true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("note"));
    return label;
}

kit::TextStyle muted(kit::TextRole role)
{
    return kit::textStyle(role).withColor(kit::palette::color(kit::palette::muted));
}

// Loading wins over an error, and an error over the empty text. An error that holds an empty
// string still counts, giving a blank note. The widgets get their parent from the column's layout.
void addListState(QVBoxLayout* column, bool loading, const std::optional<QString>& error, const QString& emptyText)
{
    if (loading) {
        column->addStretch(1);
        column->addWidget(new kit::Spinner(kit::palette::color(kit::palette::accent), 28, 3), 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        column->addWidget(centredNote(error.value_or(emptyText)), 1);
    }
}

void tellAmountDropped(QWidget* screen) { kit::toast(screen, core::tr(QStringLiteral("st_pending_amount_dropped")), true); }

QToolButton* refreshButton(QWidget* parent, std::function<void()> onTap)
{
    auto* refresh = new QToolButton(parent);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kit::icon(kRefreshIcon));
    refresh->setAutoRaise(true);
    // The parent is also the connection's context, so it must not be null, and the callback stops
    // with it.
    QObject::connect(refresh, &QToolButton::clicked, parent, std::move(onTap));
    return refresh;
}

QScrollArea* listScroll(QWidget* parent, const QString& name)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

kit::TextLine* trailingAmount(const QString& text, const kit::TextStyle& style, const QString& name, QWidget* parent)
{
    auto* end = new kit::TextLine(text, style.font(), style.color, parent);
    end->setObjectName(name);
    end->setAlign(kit::TextLine::Align::End);
    end->setMinimumWidth(end->naturalWidth());
    return end;
}

TapRow::TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

void TapRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release can arrive after the pointer has left the row, so sliding off before letting go
    // cancels the tap. An empty callback is skipped, since calling it would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

}  // namespace sales::ui
