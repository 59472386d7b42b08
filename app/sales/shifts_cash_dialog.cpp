#include "sales/shifts_cash_dialog.h"

#include "core/translations.h"
#include "sales/shifts_model.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/text_labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sales {

namespace {

using kit::plainLabel;

}  // namespace

CashDialog::CashDialog(const Options& options, QWidget* parent) : QWidget(parent), options_(options)
{
    setObjectName(QStringLiteral("cashDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);
    column->addWidget(plainLabel(options.title, kit::TextRole::titleLarge, this));
    if (!options.hint.isEmpty()) column->addWidget(plainLabel(options.hint, kit::TextRole::bodySmall, this));

    amount_ = new QLineEdit(this);
    amount_->setObjectName(QStringLiteral("amount"));
    amount_->setPlaceholderText(core::tr(QStringLiteral("st_amount")));
    amount_->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(plainLabel(core::tr(QStringLiteral("st_amount")), kit::TextRole::labelSmall, this));
    column->addWidget(amount_);
    if (options.regroup) {
        connect(amount_, &QLineEdit::textEdited, this, [this](const QString& typed) {
            const QString shown = regroupAmount(typed, options_.keepZero);
            if (shown != typed) {
                amount_->setText(shown);
                amount_->setCursorPosition(int(shown.size()));
            }
        });
    }
    if (!options.extraLabel.isEmpty()) {
        column->addWidget(plainLabel(options.extraLabel, kit::TextRole::labelSmall, this));
        extra_ = new QLineEdit(this);
        extra_->setObjectName(QStringLiteral("extra"));
        column->addWidget(extra_);
    }

    column->addSpacing(8);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new QPushButton(core::tr(QStringLiteral("cancel")), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    kit::setButtonKind(cancel_, kit::ButtonKind::text);
    save_ = new QPushButton(core::tr(QStringLiteral("save")), this);
    save_->setObjectName(QStringLiteral("save"));
    kit::setButtonKind(save_, kit::ButtonKind::filled);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    column->addLayout(actions);

    connect(cancel_, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    connect(save_, &QPushButton::clicked, this, &CashDialog::submit);
    connect(amount_, &QLineEdit::returnPressed, this, &CashDialog::submit);
    if (extra_) connect(extra_, &QLineEdit::returnPressed, this, &CashDialog::submit);
}

void CashDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    amount_->setFocus();
}

void CashDialog::submit()
{
    const std::optional<qint64> amount = typedAmount(amount_->text());
    if (!amount) return;
    QVariantMap answer{{QStringLiteral("amount"), *amount}};
    if (extra_) answer.insert(QStringLiteral("extra"), extra_->text());
    kit::Navigator::popFrom(this, answer);
}

QCoro::Task<std::optional<CashDialog::Answer>> CashDialog::ask(QWidget* context, Options options)
{
    kit::ModalRoute::Options look;
    look.closeButton = false;
    const QVariant result = co_await kit::showAppDialog(context, new CashDialog(options), look);
    if (!result.isValid()) co_return std::nullopt;
    const QVariantMap map = result.toMap();
    co_return Answer{map.value(QStringLiteral("amount")).toLongLong(), map.value(QStringLiteral("extra")).toString()};
}

}  // namespace sales
