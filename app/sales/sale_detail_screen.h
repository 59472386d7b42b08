#pragma once

#include "kit/load_generation.h"
#include "sales/sale_rules.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace core {
class Offline;
class Store;
}

namespace till {
struct ReceiptData;
}

namespace sales {

// One sale as the server holds it: its receipt figures, items, payments,
// returns and history, with printing, return, exchange and undo. It picks
// its layout by the width it has: a compact card on a desktop window below
// 700 (the split view's pane), the wide page from 900, else the phone
// layout (also while it loads). After a done return, exchange or undo it
// loads the sale again, tells it (saleChanged) and syncs the store.
class SaleDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit SaleDetailScreen(QString id, core::Store* store = nullptr, QWidget* parent = nullptr);

    QString saleId() const { return id_; }
    const std::optional<QJsonObject>& sale() const { return sale_; }
    const std::optional<QString>& error() const { return error_; }
    DetailLayout layoutShown() const { return shown_; }
    bool loading() const { return loading_; }
    // A return, exchange or undo of this sale waits in the offline queue:
    // the sale is marked as waiting and none of the three is offered until
    // the queue has sent it (then the sale loads again and is told with
    // saleChanged).
    bool writeWaiting() const { return waiting_; }

    // Loads the sale; only the latest load started applies its answer.
    QCoro::Task<> load();
    QCoro::Task<> print();
    QCoro::Task<> startReturn();
    QCoro::Task<> startExchange();
    QCoro::Task<> startUndo();
    // The card's menu entries: "print", "return", "exchange", "undo".
    QStringList menuValues() const;
    void runMenu(const QString& value);

Q_SIGNALS:
    // The sale as loaded again after a return, exchange or undo done here,
    // or after the queue sent one that waited.
    void saleChanged(const QJsonObject& sale);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void queueChanged();
    bool waitingNow() const;
    // Return, exchange and undo: offered only while nothing waits.
    bool offersReturn() const;
    bool offersUndo() const;
    QWidget* waitingMark() const;
    QCoro::Task<> refreshAfterAction();
    // A load whose sale, when it applies, is also told with saleChanged;
    // a fresh one asks the server, never a kept copy.
    QCoro::Task<> fetch(bool tell, bool fresh = false);
    till::ReceiptData receipt() const;
    QWidget* phone();
    QWidget* page();
    QWidget* card();
    QWidget* phoneBody();
    QPushButton* actionButton(const QString& label, char32_t icon, int kind, std::function<void()> onTap,
                          const QString& name);

    QString id_;
    core::Store* store_;
    std::optional<QJsonObject> sale_;
    std::optional<QString> error_;
    bool loading_ = false;
    bool waiting_ = false;
    kit::LoadGeneration loads_;
    QPointer<core::Offline> queue_;
    DetailLayout shown_ = DetailLayout::phone;
    bool built_ = false;
    // An answer kept until the screen has its size (see load()).
    std::function<void()> dueAnswer_;
    void applyDueAnswer();
    QVBoxLayout* outer_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace sales
