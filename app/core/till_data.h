#pragma once

#include "core/single_flight.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace core {

class Store;
struct StoreOwner;

// What the till needs besides the catalog: the stock reserved per variant at
// the current location, the stems bound in assembled bouquets (flower shops),
// the shop's loyalty program with the loyalty cap of a payment, and the cart
// variants that the server no longer sells. Kept in the local document
// "till_data" so that the till shows it at once after a restart and while the
// server is out of reach. The data records the organisation and user it was
// read for and is dropped as soon as the session is another's (a shop switch,
// a sign-in after an expired session).
class TillData : public QObject {
    Q_OBJECT

public:
    static TillData& instance();
    // Tests make their own, with their own store; by default the process's.
    explicit TillData(Store* store = nullptr, QObject* parent = nullptr);

    const QHash<QString, double>& reserved() const { return reserved_; }
    const QHash<QString, double>& byProduct() const { return byProduct_; }
    const QHash<QString, double>& byVariant() const { return byVariant_; }
    const std::optional<QJsonObject>& loyalty() const { return loyalty_; }
    const QSet<QString>& dead() const { return dead_; }
    bool loaded() const { return loaded_; }
    bool refreshing() const { return flight_.running(); }

    // Reads the saved data, once per process; registers the reset hook.
    QCoro::Task<> load();
    // Starts a refresh, or joins the one under way.
    QCoro::Task<> refresh();
    // The reserved quantity of a variant at the current location, 0 when none.
    double reservedOf(const QString& variantId) const { return reserved_.value(variantId, 0.0); }
    // The most money loyalty points may pay in a sale: balance is the
    // customer's point balance, total the sale's total.
    double loyaltyCap(double balance, double total) const;
    // Asks the server which of the variants are no longer sold; a failure
    // keeps the previous answer.
    QCoro::Task<> validate(QStringList variantIds);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runRefresh();
    QCoro::Task<> save();
    Store& store() const;
    // Empties the fields; true when something was there.
    bool forget();
    // Drops the data when the signed-in organisation or user is not its own.
    void followSession();

    Store* store_ = nullptr;
    QHash<QString, double> reserved_;
    QHash<QString, double> byProduct_;
    QHash<QString, double> byVariant_;
    std::optional<QJsonObject> loyalty_;
    QSet<QString> dead_;
    bool loaded_ = false;
    QString ownerOrg_;   // whose data the fields hold; empty: nobody's
    QString ownerUser_;
    quint64 epoch_ = 0;  // grows when the catalog is cleared
    SingleFlight flight_;
};

}  // namespace core
