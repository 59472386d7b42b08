#include "core/currency_rates.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"

#include <QJsonArray>


#include <algorithm>
#include <cmath>

namespace core {

namespace {

// The text form of a JSON scalar ("840" for the number 840); empty for null.
QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isNull() || v.isUndefined())
        return {};
    return v.toVariant().toString();
}

}  // namespace

QString fixedMoney(double value, int precision)
{
    const int p = std::clamp(precision, 0, 6);
    const double scale = std::pow(10.0, p);
    // The absolute value in units of the last decimal, rounded half away from
    // zero, written out digit by digit (no integer type to overflow).
    QString digits = QString::number(std::round(std::abs(value) * scale), 'f', 0);
    if (digits.size() <= p)
        digits = QString(p + 1 - digits.size(), QLatin1Char('0')) + digits;
    QString text = detail::groupDigitRun(digits.left(digits.size() - p));
    if (p > 0)
        text += QLatin1Char(',') + digits.right(p);
    return value < 0 ? QLatin1Char('-') + text : text;
}

CurrencyRates& CurrencyRates::instance()
{
    static CurrencyRates* rates = new CurrencyRates();
    return *rates;
}

CurrencyRates::CurrencyRates(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    orgId_ = Session::instance().orgId();
    connect(&Session::instance(), &Session::changed, this, &CurrencyRates::followSession);
}

void CurrencyRates::followSession()
{
    const QString org = Session::instance().orgId();
    if (org == orgId_)
        return;
    orgId_ = org;
    ++epoch_;
    // The next load asks for the new shop's colours at once.
    loadedAt_ = QDateTime();
    flight_.detach();
    if (!colors_.isEmpty()) {
        colors_.clear();
        Q_EMIT changed();
    }
}

QCoro::Task<void> CurrencyRates::load()
{
    if (loadedAt_.isValid() && loadedAt_.msecsTo(clock_()) < kFreshMs)
        co_return;
    // Named, not a temporary of the awaited expression.
    SingleFlight::Body body = [this] { return innerLoad(); };
    co_await flight_.join(std::move(body));
}

QCoro::Task<void> CurrencyRates::innerLoad()
{
    Api& api = Api::instance();
    const quint64 epoch = epoch_;
    QList<QJsonObject> rows;
    QHash<QString, QJsonObject> currencies = currencies_;
    QHash<QString, QString> colors = colors_;
    try {
        const QJsonValue latest = co_await api.get(QStringLiteral("/exchange-rates/latest"));
        for (const QJsonValue& row : latest.toArray())
            rows.append(row.toObject());
        // Without rates the currencies and colours are not asked for, and the
        // ones known from before stay.
        if (!rows.isEmpty()) {
            const QJsonValue list = co_await api.get(QStringLiteral("/currencies"));
            currencies.clear();
            for (const QJsonValue& row : list.toArray()) {
                const QJsonObject currency = row.toObject();
                currencies.insert(textOf(currency.value(QLatin1String("code"))), currency);
            }
            const QJsonValue shopList = co_await api.get(QStringLiteral("/org-currencies"));
            colors.clear();
            for (const QJsonValue& row : shopList.toArray()) {
                const QJsonObject shopCurrency = row.toObject();
                const QJsonValue color = shopCurrency.value(QLatin1String("color"));
                colors.insert(textOf(shopCurrency.value(QLatin1String("code"))),
                              color.isString() ? color.toString() : QString());
            }
        }
    } catch (const ApiException&) {
        co_return;  // keep what we have; loadedAt stays, so the next load tries again
    }
    if (epoch != epoch_)
        co_return;  // asked for the shop before the switch
    rates_ = std::move(rows);
    currencies_ = std::move(currencies);
    colors_ = std::move(colors);
    loadedAt_ = clock_();
    Q_EMIT changed();
}

std::optional<double> CurrencyRates::rateOf(const QString& code) const
{
    for (const QJsonObject& row : rates_) {
        if (textOf(row.value(QLatin1String("code"))) != code)
            continue;
        const double rate = asNum(row.value(QLatin1String("rateToUzs")));
        if (rate > 0)
            return rate;
        return std::nullopt;
    }
    return std::nullopt;
}

int CurrencyRates::precisionOf(const QString& code) const
{
    const auto currency = currencies_.constFind(code);
    if (currency == currencies_.cend())
        return 2;
    const QJsonValue precision = currency->value(QLatin1String("precision"));
    if (precision.isUndefined() || precision.isNull())
        return 2;
    // Cut to an integer; kept within int range before the cast (fixedMoney
    // clamps to 0..6 anyway).
    return int(std::clamp(std::trunc(asNum(precision)), -1.0, 99.0));
}

QString CurrencyRates::symbolOf(const QString& code) const
{
    const auto currency = currencies_.constFind(code);
    if (currency != currencies_.cend()) {
        const QJsonValue symbol = currency->value(QLatin1String("symbol"));
        if (!symbol.isUndefined() && !symbol.isNull())
            return textOf(symbol);
    }
    return code;
}

std::optional<QColor> CurrencyRates::colorOf(const QString& code) const
{
    const auto color = colors_.constFind(code);
    if (color == colors_.cend() || color->isNull())
        return std::nullopt;
    return hexColor(*color);
}

QList<ConvertedAmount> CurrencyRates::convert(double amount) const
{
    QList<ConvertedAmount> result;
    if (amount == 0)
        return result;
    for (const QJsonObject& row : rates_) {
        const double rate = asNum(row.value(QLatin1String("rateToUzs")));
        if (!(rate > 0))
            continue;
        const QString code = textOf(row.value(QLatin1String("code")));
        result.append({code, colorOf(code),
                       fixedMoney(amount / rate, precisionOf(code)) + QLatin1Char(' ') + symbolOf(code)});
    }
    return result;
}

}  // namespace core
