#pragma once

#include "sales/sale_rules.h"

#include <QJsonObject>
#include <QWidget>

#include <QCoro/QCoroTask>

class QPushButton;
class QVBoxLayout;

namespace core {
class Store;
}

namespace sales {

// The desktop return: a table of the returnable lines to tick, each at its
// full quantity, the reason and refund method, and the calculation. Closes
// with true after the return was sent (or queued) or after an exchange
// opened from it closed with true; with false on "cancel".
class SaleReturnPage : public QWidget {
    Q_OBJECT
public:
    explicit SaleReturnPage(const QJsonObject& sale, core::Store* store = nullptr, QWidget* parent = nullptr);

    ReturnForm& form() { return form_; }
    bool busy() const { return busy_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }

    void setQty(const QString& orderItemId, int qty);
    void setPicked(const QString& orderItemId, bool picked);
    void toggleAll();
    QCoro::Task<> submit();
    QCoro::Task<> openExchange();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QWidget* tablePanel();
    QWidget* reasonPanel();
    QWidget* calcPanel();

    QJsonObject sale_;
    core::Store* store_;
    ReturnForm form_;
    bool busy_ = false;
    QVBoxLayout* left_ = nullptr;
    QVBoxLayout* right_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace sales
