#pragma once

// Driving the cash dialogs of the shift screens, and the toast they leave.

#include "kit/toast.h"
#include "sales/shifts_cash_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace shifttest {

// Answers the open cash dialog: the amount, the second field, then "save".
// False when no dialog opened.
inline bool answerCashDialog(QWidget* window, const QString& amount, const QString& extra = {})
{
    sales::CashDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] {
            for (auto* d : window->findChildren<sales::CashDialog*>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        }, KESTROVA_TRY_TIMEOUT))
        return false;
    QTest::keyClicks(dialog->amountField(), amount);
    if (dialog->extraField()) dialog->extraField()->setText(extra);
    dialog->saveButton()->click();
    return true;
}

// The texts of the labels of the visible cash dialogs (their hints).
inline QString cashDialogTexts(QWidget* window)
{
    QStringList texts;
    for (auto* d : window->findChildren<sales::CashDialog*>())
        if (d->isVisible())
            for (auto* label : d->findChildren<QLabel*>()) texts << label->text();
    return texts.join('\n');
}

inline QString toastText(QWidget* window)
{
    kit::ToastBar* bar = kit::currentToast(window);
    return bar ? bar->text() : QString();
}

}  // namespace shifttest
