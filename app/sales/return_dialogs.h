#pragma once

#include "sales/sale_rules.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace sales {

// How a write of the sales history ended.
struct SaleWriteResult {
    enum class Outcome { applied, queued, failed };
    Outcome outcome = Outcome::failed;
    QString error;  // the text to show when it failed
    bool applied() const { return outcome == Outcome::applied; }
    bool queued() const { return outcome == Outcome::queued; }
};

// Sends one of the sales history's writes (a return, an exchange, an undone
// return) with the form's key, so that a second try or a replay from the
// offline queue is applied once. Applied when the server answered; queued
// when no answer came and the offline queue took it (it is not done yet);
// else failed with the text to show: the server's message, or
// "return_needs_network" when no answer came.
QCoro::Task<SaleWriteResult> sendSaleWrite(QString path, QJsonObject body, QString key);

// Sends such a write for a page or dialog: `setBusy(true)` first; applied,
// it toasts `done` and closes the page with true; queued, it toasts
// "kept_queued" and closes the page with true (the sale then shows the write
// as waiting); else `setBusy(false)` and the error as a toast. Nothing
// touches the page once it is gone.
QCoro::Task<> sendSaleWriteAndClose(QWidget* page, QString path, QJsonObject body, QString key, QString done,
                                    std::function<void(bool)> setBusy);

// The phone return: a stepper per returnable line, the reason, the refund
// method and the refund. "return_goods" sends the return and closes the
// dialog with true; "cancel" closes it with false.
class ReturnDialog : public QWidget {
    Q_OBJECT
public:
    ReturnDialog(const QJsonObject& sale, const QList<QJsonObject>& methods, QWidget* parent = nullptr);

    ReturnForm& form() { return form_; }
    bool busy() const { return busy_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }
    void setQty(const QString& orderItemId, int qty);

    QCoro::Task<> submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();

    ReturnForm form_;
    QList<QJsonObject> methods_;
    bool busy_ = false;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Opens the return dialog; true after a return was sent or queued, false on
// cancel, none when dismissed.
QCoro::Task<std::optional<bool>> showReturnDialog(QWidget* context, QJsonObject sale, QList<QJsonObject> methods);

// Undoing returns: a stepper per returned line, each starting at all its
// returned units. "undo_return" sends and closes with true.
class UndoDialog : public QWidget {
    Q_OBJECT
public:
    explicit UndoDialog(const QJsonObject& sale, QWidget* parent = nullptr);

    UndoForm& form() { return form_; }
    bool busy() const { return busy_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }
    void setQty(const QString& orderItemId, int qty);

    QCoro::Task<> submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();

    UndoForm form_;
    bool busy_ = false;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

QCoro::Task<std::optional<bool>> showUndoReturnDialog(QWidget* context, QJsonObject sale);

// The answer of a dialog or page: true, false, or none when dismissed.
std::optional<bool> yesNo(const QVariant& result);

}  // namespace sales
