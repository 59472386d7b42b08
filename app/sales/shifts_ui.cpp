#include "sales/shifts_ui.h"

#include "core/api_exception.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/navigator.h"
#include "kit/text.h"
#include "kit/toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sales::ui {

QLabel* plainLabel(const QString& text, const kit::TextStyle& style, QWidget* parent, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    kit::applyTextStyle(label, style);
    return label;
}

QWidget* rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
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

}  // namespace sales::ui
