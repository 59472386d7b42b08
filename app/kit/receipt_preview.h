#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

namespace kit {

class ProductThumb;

// One sample line of the receipt preview: a catalog item's title and price.
struct ReceiptSample {
    QString title;
    double price = 0;
};

// What the receipt preview reads of the session and the catalog store.
struct ReceiptContext {
    QString orgName;
    QString orgLogoUrl;
    QString currency = QStringLiteral("UZS");
    // The catalog's items in their order (title and price of each).
    QList<ReceiptSample> items;
};

// The session's organisation and currency and the store's items, as the
// preview needs them.
ReceiptContext currentReceiptContext();

// The first three items priced above 0, and the sum of their prices.
struct ReceiptSampleLines {
    QList<ReceiptSample> lines;
    double total = 0;
};
ReceiptSampleLines receiptSampleLines(const QList<ReceiptSample>& items);

// The widest the paper of a receipt with `paperWidth` characters a line is
// drawn: 420 for 80 mm paper (more than 32 characters), else 300.
int receiptPaperMaxWidth(int paperWidth);

// An on-screen preview of a printed receipt of the shop, filled with sample
// lines from the catalog: logo, shop name, header lines, dashed rules, the
// lines and the total.
class ReceiptPreview : public QWidget {
    Q_OBJECT
public:
    ReceiptPreview(const std::optional<QString>& shopName, const std::optional<QString>& logoUrl,
                   const QStringList& headerLines, int paperWidth, QWidget* parent = nullptr);
    // The same with the session and catalog given.
    ReceiptPreview(const std::optional<QString>& shopName, const std::optional<QString>& logoUrl,
                   const QStringList& headerLines, int paperWidth, const ReceiptContext& context,
                   QWidget* parent = nullptr);

    QWidget* paper() const { return paper_; }
    ProductThumb* logo() const { return logo_; }
    QString shopName() const { return shopName_; }
    // The header lines shown, in order.
    QStringList shownHeaderLines() const { return headerShown_; }
    QString totalText() const { return totalText_; }
    // The empty-catalog text, or null when sample lines are shown.
    QLabel* emptyLabel() const { return empty_; }
    int sampleLineCount() const { return sampleCount_; }

private:
    QWidget* paper_ = nullptr;
    ProductThumb* logo_ = nullptr;
    QString shopName_;
    QStringList headerShown_;
    QString totalText_;
    QLabel* empty_ = nullptr;
    int sampleCount_ = 0;
};

}  // namespace kit
