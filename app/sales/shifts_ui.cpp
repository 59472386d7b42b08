#include "sales/shifts_ui.h"

#include "core/api_exception.h"
#include "core/translations.h"
#include "shell/kit_text.h"
#include "shell/toast.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace sales::ui {

QLabel* plainLabel(const QString& text, const shell::TextStyle& style, QWidget* parent, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    shell::applyTextStyle(label, style);
    return label;
}

QWidget* rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, shell::palette::color(shell::palette::line));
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
    const shell::TextStyle body = shell::textStyle(shell::TextRole::labelMedium);
    auto* titleLine = new shell::TextLine(title, body.font(), body.color, row);
    titleLine->setObjectName(QStringLiteral("title"));
    texts->addWidget(titleLine);
    if (!when.isEmpty()) {
        const shell::TextStyle small = shell::textStyle(shell::TextRole::labelSmall);
        texts->addWidget(new shell::TextLine(when, small.font(), small.color, row));
    }
    line->addLayout(texts, 1);
    const shell::TextStyle money = shell::moneyStyle(14, amountColor.value_or(shell::palette::color(shell::palette::ink)), 600);
    auto* amountLine = new shell::TextLine(amount, money.font(), money.color, row);
    amountLine->setObjectName(QStringLiteral("amount"));
    amountLine->setAlign(shell::TextLine::Align::End);
    amountLine->setMinimumWidth(amountLine->naturalWidth());
    line->addWidget(amountLine, 0, Qt::AlignVCenter);
    return row;
}

QWidget* centredNote(const QString& text, QWidget* parent)
{
    auto* label = plainLabel(text, shell::textStyle(shell::TextRole::bodyMedium).withColor(shell::palette::color(shell::palette::muted)),
                             parent, true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("note"));
    return label;
}

void runDetached(QWidget* context, QCoro::Task<> task)
{
    [](QPointer<QWidget> where, QCoro::Task<> work) -> QCoro::Task<> {
        try {
            co_await std::move(work);
        } catch (const core::ApiException& e) {
            if (where) shell::toast(where, shell::errorText(e), true);
        } catch (const std::exception&) {
            if (where) shell::toast(where, core::tr(QStringLiteral("need_online")), true);
        }
    }(QPointer<QWidget>(context), std::move(task));
}

}  // namespace sales::ui
