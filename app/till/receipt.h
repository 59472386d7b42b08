#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace till {

struct ReceiptLine {
    QString title;
    double quantity = 0;
    double unitPrice = 0;
    double lineTotal = 0;
};

struct ReceiptPayment {
    QString name;                          // the payment method's name
    double amount = 0;                     // the part of the total paid this way
    std::optional<double> tenderedAmount;  // the money handed over, for cash
};

// Whom the text lines of a receipt are for: the screen and shared text keep
// every character; the printer gets texts its code page can print (amounts
// without direction marks, "x" for "×"), measured after that change so that
// the columns stay exact.
enum class ReceiptTarget { Screen, Printer };

// A receipt: built by the till from the cart and the payment, or from a
// sale as the server returns it, and laid out as fixed-width text lines for
// the printer and for sharing. Money is in whole units as given; nothing
// here rounds it.
struct ReceiptData {
    QString shopName;
    std::optional<QString> number;  // none before the server numbered the sale
    QDateTime date;
    std::optional<QString> cashier;
    std::optional<QString> customer;
    QList<ReceiptLine> lines;
    double subtotal = 0;
    double discount = 0;
    double total = 0;
    QList<ReceiptPayment> payments;
    double returned = 0;  // refunded by returns of this sale

    // The receipt of a sale's JSON; shopName heads it.
    static ReceiptData fromSale(const QJsonObject& sale, const QString& shopName);

    // The receipt as lines of `width` characters (32 for 58 mm paper, 48 for
    // 80 mm, 40 for shared text), amounts in `currency`. Bold lines carry
    // the marker of ReceiptPrinter::bold.
    QStringList toLines(int width, const QString& currency, ReceiptTarget target = ReceiptTarget::Screen) const;

    // What the lines' totals, each rounded to whole units as printed, lack
    // (or have too much) against the subtotal under a discount, else the
    // total; 0 when they add up, or when the lines differ from that figure
    // by more than rounding (a total set above them).
    double roundingOf() const;

    // Layout. Lengths count UTF-16 code units.
    // The words of the text in lines of at most `width`; a longer word is cut.
    static QStringList wrap(const QString& text, int width);
    // left and right at the two ends of a line of exactly `width` (left cut
    // to fit; right alone when there is no room for left).
    static QString pair(const QString& left, const QString& right, int width);
    // The text centred (no trailing spaces), or its first `width` characters.
    static QString center(const QString& text, int width);
};

// The title of a sale or order item: the product's name, then ", " and the
// variant's name when it is given, not empty and not the same.
QString saleItemTitle(const QJsonObject& item);

}  // namespace till
