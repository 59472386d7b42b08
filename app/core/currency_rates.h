#pragma once

#include "core/single_flight.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace core {

// A number with `precision` decimals (clamped to 0..6, rounded half away from
// zero), the integer part grouped with spaces and a decimal comma; "-" in
// front whenever the value is below zero: -0.001 with 2 gives "-0,00".
QString fixedMoney(double value, int precision);

// An amount in sum converted into one other currency.
struct ConvertedAmount {
    QString code;
    std::optional<QColor> color;  // the shop's colour of the currency, if it gave one
    QString text;                 // the amount with its symbol: "79,05 $"
};

// The latest exchange rates (the value of one unit of each currency in sum),
// the currencies' precisions and symbols and the shop's currency colours.
// One instance for the application; it notifies through changed().
class CurrencyRates : public QObject {
    Q_OBJECT
public:
    // How long a completed load stays fresh.
    static constexpr qint64 kFreshMs = 300'000;

    using Clock = std::function<QDateTime()>;

    static CurrencyRates& instance();
    // The application uses instance(); tests make their own with their own clock.
    explicit CurrencyRates(Clock clock = {}, QObject* parent = nullptr);

    // Brings the data up to date unless a load completed less than 300 s ago.
    // Calls made while a load runs wait for that same load. A failed request
    // leaves everything as it was (the next call tries again); errors other
    // than the API's reach the callers.
    QCoro::Task<void> load();

    // The value of one unit of the currency in sum; none without a positive rate.
    std::optional<double> rateOf(const QString& code) const;
    // The amount (in sum) in every currency with a positive rate, in the
    // order of the rate rows; empty for 0.
    QList<ConvertedAmount> convert(double amount) const;

    const QList<QJsonObject>& rates() const { return rates_; }
    const QHash<QString, QJsonObject>& currencies() const { return currencies_; }
    // Code -> colour text; a null text where the shop gave no colour.
    const QHash<QString, QString>& colors() const { return colors_; }
    QDateTime loadedAt() const { return loadedAt_; }
    bool isLoading() const { return flight_.running(); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> innerLoad();
    // The colours are the shop's: another shop's are never shown.
    void followSession();
    int precisionOf(const QString& code) const;
    QString symbolOf(const QString& code) const;
    std::optional<QColor> colorOf(const QString& code) const;

    Clock clock_;
    QList<QJsonObject> rates_;
    QHash<QString, QJsonObject> currencies_;
    QHash<QString, QString> colors_;
    QDateTime loadedAt_;
    QString orgId_;        // the shop whose colours are held
    quint64 epoch_ = 0;    // grows at a shop switch
    SingleFlight flight_;  // every caller of a load gets its outcome
};

}  // namespace core
