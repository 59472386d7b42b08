#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

namespace kit {

// The one question of the application: a title and/or a message, then the
// cancel button and the confirming one at the end. The danger variant
// paints the confirming button in the error red (deleting, signing out with
// unsent writes: what cannot be undone). Enter confirms, Escape cancels.
// Texts are shown as plain text.
class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;    // may be empty
        QString message;  // may be empty
        QString cancel;   // default: "cancel"
        QString confirm;  // default: "ok"
    };

    explicit ConfirmDialog(const Texts& texts, bool danger = false, QWidget* parent = nullptr);

    bool isDanger() const { return danger_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool danger_;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

// Shows the question as a dialog over the context's window; true only when
// the confirming button was pressed (false for cancel, Escape, the barrier
// or a navigator that went away). Callers inside a coroutine keep the texts
// and the task in named variables before awaiting (see the conventions).
QCoro::Task<bool> confirm(QWidget* context, const ConfirmDialog::Texts& texts, bool danger = false, int width = 440);

// Asks the question as a danger confirmation ("cancel" / "delete") and then
// deletes the record at the API path: true once it is gone; false when the
// answer was no or the context went away meanwhile. A refused or unanswered
// request throws, for the caller to show. A form that may delete again after
// an error passes its own idempotency key (empty: a fresh one).
QCoro::Task<bool> confirmAndDelete(QWidget* context, QString question, QString path, QString idempotencyKey = {});

}  // namespace kit
