#pragma once

#include "sales/sale_rules.h"

#include <QJsonObject>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace core {
class Store;
}

namespace sales {

// An exchange: units of the sale taken back, catalog items given instead,
// and the difference paid or refunded, in one request. Closes with true once
// the exchange was sent (or queued).
class ExchangeScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExchangeScreen(const QJsonObject& sale, core::Store* store = nullptr, QWidget* parent = nullptr);

    ExchangeForm& form() { return form_; }
    bool busy() const { return busy_; }
    QPushButton* submitButton() const { return submit_; }

    void setBack(const QString& orderItemId, int qty);
    void setNewQty(int index, int qty);
    void addItem(const core::ItemPtr& item);
    void chooseMethod(const QString& id);
    // Opens the item chooser and adds what it gives.
    QCoro::Task<> pickItem();
    QCoro::Task<> submit();

private:
    void rebuild();

    ExchangeForm form_;
    core::Store* store_;
    bool busy_ = false;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// The exchange's chooser of catalog items: a search field and the first 60
// matches; a click closes it with the item's variant id.
class ExchangeItemPicker : public QWidget {
    Q_OBJECT
public:
    explicit ExchangeItemPicker(core::Store* store, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return search_; }
    int rowCount() const;
    void choose(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refill();

    core::Store* store_;
    QLineEdit* search_;
    QVBoxLayout* list_;
    QList<core::ItemPtr> shown_;
};

}  // namespace sales
