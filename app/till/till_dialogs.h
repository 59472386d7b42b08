#pragma once

#include "till/cart.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QPushButton;

// The till's small dialogs and floating messages, shared by the till screen,
// its receipt rows and the held sales.
namespace till {

inline constexpr int kActionToastMs = 4000;

// A floating message with one action button, gone after 4 s.
void actionToast(QWidget* context, const QString& message, const QString& actionLabel, std::function<void()> action);
// actionToast with the undo action ("fl_undo").
void undoToast(QWidget* context, const QString& message, std::function<void()> undo);

// One field in a dialog: a text (at most 100 characters, answered trimmed,
// none when empty), a whole amount (digits only) or the cash of a shift.
class AskDialog : public QWidget {
    Q_OBJECT

public:
    enum class Kind { text, amount };
    AskDialog(Kind kind, const QString& title, const QString& hint, const QString& initial, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QPushButton* okButton() const { return ok_; }
    void accept();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Kind kind_;
    QLineEdit* field_;
    QPushButton* ok_;
};

// What an amount dialog opened on the figure answers for ok unchanged: it
// shows the figure in whole units (nothing for 0 or less).
double shownAmount(double initial);

// The answer of the discount dialog.
struct Discount {
    double value = 0;
    bool percent = true;
};

// The order discount: percent or amount, reset, cancel and ok.
class DiscountDialog : public QWidget {
    Q_OBJECT

public:
    DiscountDialog(bool percent, const QString& initial, const QString& currency, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    bool percent() const { return percent_; }
    void setPercent(bool percent);
    // The answer for "ok" in the current mode.
    Discount typed() const;
    QPushButton* resetButton() const { return reset_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool percent_;
    QPushButton* percentSegment_;
    QPushButton* amountSegment_;
    QLineEdit* field_;
    QPushButton* reset_;
    QPushButton* ok_;
};

// The trimmed text, none when cancelled or empty.
QCoro::Task<std::optional<QString>> askText(QWidget* context, const QString& title, const QString& initial);
// A whole amount (its digits), none when cancelled. The initial amount shows
// grouped when above 0.
QCoro::Task<std::optional<double>> askAmount(QWidget* context, const QString& title, double initial);
// The opening cash of a shift: a whole amount under a grey hint.
QCoro::Task<std::optional<double>> askCash(QWidget* context, const QString& title, const QString& hint);
// The order discount of the cart, none when cancelled.
QCoro::Task<std::optional<Discount>> askDiscount(QWidget* context, const Cart& cart, const QString& currency);
// The till's confirmation: "cancel" and "ok" (red when danger).
QCoro::Task<bool> confirmAsk(QWidget* context, const QString& title, const QString& message, bool danger = false);

// Takes one off the line's quantity, or removes it (always with all) and
// offers its undo, which puts it back where it stood.
void removeOrDecrement(QWidget* context, Cart& cart, const CartLinePtr& line, bool all = false);

}  // namespace till
