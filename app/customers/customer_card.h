#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The customer card's data: the record, its purchases and orders, the
// figures shown from them and the writes made from the card.
namespace customers {

inline constexpr int kSalesPageSize = 20;
inline constexpr int kOrdersLimit = 50;
inline constexpr int kRegularVisits = 5;

// Figures of a record.
struct CustomerStats {
    double visits = 0;
    double spent = 0;
    bool regular = false;
    std::optional<double> averageCheck;  // none without visits
    QString discount;                    // "10%", empty for none
    std::optional<double> loyalty;       // none without a loyalty account
};
CustomerStats statsOf(const QJsonObject& customer);

// A row of the data tab: label and value (rows with an empty value are left out).
struct DataRow {
    QString label;
    QString value;
    bool money = false;  // the average check: value holds the amount as text
    double amount = 0;
};
QList<DataRow> dataRows(const QJsonObject& customer);

class CustomerCard : public QObject {
    Q_OBJECT
public:
    explicit CustomerCard(QString id, QObject* parent = nullptr);

    QString id() const { return id_; }
    const std::optional<QJsonObject>& record() const { return record_; }
    QString loadError() const { return loadError_; }
    bool changedFlag() const { return changed_; }
    void markChanged() { changed_ = true; }

    const QList<QJsonObject>& sales() const { return sales_; }
    int salesPage() const { return salesPage_; }
    int salesTotal() const { return salesTotal_; }
    bool salesLoading() const { return salesLoading_; }
    // How many sales are not held yet (the show-more button's count).
    int salesLeft() const { return std::max(0, salesTotal_ - int(sales_.size())); }
    const QList<QJsonObject>& orders() const { return orders_; }

    QCoro::Task<> load();
    QCoro::Task<> loadSales(int page = 1);
    QCoro::Task<> loadOrders();
    // The three loads together (the first opening and a refresh).
    QCoro::Task<> refresh();
    QCoro::Task<> loadMoreSales() { return loadSales(salesPage_ + 1); }

    // DELETE "/customers/<id>"; throws ApiException.
    QCoro::Task<> remove();

    // What an event write ended with.
    struct EventOutcome {
        bool queued = false;
        QString toastKey;  // "queued", "cu_event_added", "cu_event_saved" or empty
        QString error;     // an error toast; the record is unchanged
    };
    // Adds (no event id) or changes an event; applies a queued answer to the
    // shown record, else reloads it.
    QCoro::Task<EventOutcome> saveEvent(std::optional<QString> eventId, QString title, QDate date);
    QCoro::Task<EventOutcome> deleteEvent(QString eventId);

Q_SIGNALS:
    void changed();

private:
    QString id_;
    QString path_;
    std::optional<QJsonObject> record_;
    QString loadError_;
    bool changed_ = false;
    QList<QJsonObject> sales_;
    int salesPage_ = 1;
    int salesTotal_ = 0;
    bool salesLoading_ = true;
    QList<QJsonObject> orders_;
    int salesRunning_ = 0;
    quint64 recordGen_ = 0;
    quint64 salesGen_ = 0;
    quint64 ordersGen_ = 0;
};

}  // namespace customers
