#pragma once

#include <QLabel>

namespace core {
class CurrencyRates;
}  // namespace core

namespace kit {

// An amount in sum shown in the other currencies that have a rate, on one grey
// line: "79,05 $ · 72,10 €", each part in the shop's colour of its currency
// when it has one. Shows nothing and takes no space when there is nothing to
// convert. Loads the rates (not awaited) when first shown.
class ConvertedPrice : public QLabel {
    Q_OBJECT
public:
    explicit ConvertedPrice(double amount = 0, qreal fontSize = 11, Qt::Alignment align = Qt::AlignLeading,
                            QWidget* parent = nullptr, core::CurrencyRates* rates = nullptr);

    double amount() const { return amount_; }
    void setAmount(double amount);
    qreal fontSize() const { return fontSize_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    core::CurrencyRates* rates_;
    double amount_;
    qreal fontSize_;
    bool empty_ = true;
    bool loadStarted_ = false;
};

}  // namespace kit
