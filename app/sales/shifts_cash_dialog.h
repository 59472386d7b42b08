#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;
class QPushButton;

namespace sales {

// The cash amount dialog of the shift screens: a title, an optional grey
// hint, the amount field (digits only) and an optional plain-text field.
// "save" closes it with the amount once the field is not blank; "cancel",
// Escape and the barrier close it without one. With `regroup` the field
// shows its digits grouped by threes as they are typed; `keepZero` lets it
// show (and give) 0 instead of emptying.
class CashDialog : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString hint;
        QString extraLabel;  // empty: no second field
        bool regroup = true;
        bool keepZero = false;
    };
    struct Answer {
        qint64 amount = 0;
        QString extra;
    };

    explicit CashDialog(const Options& options, QWidget* parent = nullptr);

    QLineEdit* amountField() const { return amount_; }
    QLineEdit* extraField() const { return extra_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Shows the dialog over the context's window; none when cancelled.
    static QCoro::Task<std::optional<Answer>> ask(QWidget* context, Options options);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();

    Options options_;
    QLineEdit* amount_ = nullptr;
    QLineEdit* extra_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace sales
