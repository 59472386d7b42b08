#pragma once

#include "purchasing/purchase_order.h"

#include "core/item.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kit {
class ConvertedPrice;
}

namespace purchasing {

// A new purchase order: supplier, currency and rate, catalog lines, lines of
// products not in the catalog yet, extra costs, the expected day and notes.
// "save_draft" creates the order; "receive_goods" creates it and receives it
// at once. Closes with true after a save.
//
// When the order was created but receiving it failed, the created order is
// kept: the form locks and says so, with a way to open the order; pressing
// "receive_goods" again only receives it (and "save_draft" closes), so a
// retry never creates a second order.
class PurchaseFormScreen : public QWidget {
    Q_OBJECT
public:
    // A suggested line: the variant and its quantity.
    using Preset = QPair<QString, double>;
    explicit PurchaseFormScreen(QString supplierId = {}, QList<Preset> presetLines = {}, QWidget* parent = nullptr);

    // How the form asks for a catalog item: the stock's item picker unless
    // another is installed (none restores it).
    using Picker = std::function<QCoro::Task<core::ItemPtr>(QWidget* context)>;
    static void setItemPicker(Picker picker);

    const PurchaseDraft& draft() const { return draft_; }
    bool saving() const { return saving_; }
    QString createdId() const { return createdId_; }
    const QList<QJsonObject>& suppliers() const { return suppliers_; }
    const QList<QJsonObject>& currencies() const { return currencies_; }

    QComboBox* supplierBox() const { return supplier_; }
    QPushButton* currencyButton() const { return currencyButton_; }
    QLineEdit* rateField() const { return rate_; }
    QPushButton* saveDraftButton() const { return saveDraft_; }
    QPushButton* receiveButton() const { return receive_; }
    QPushButton* expectedButton() const { return expected_; }
    QPlainTextEdit* notesField() const { return notes_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* convertedLabel() const { return converted_; }
    QLabel* extraLabel() const { return extra_; }
    // The fields of line i of a kind ("qty", "cost", "name", "sku", "price",
    // "label", "amount"); kinds "line", "new" and "extra".
    QLineEdit* field(const QString& kind, int index, const QString& name) const;

    QCoro::Task<> addItem();
    void addNewProductLine();
    void addExtraCost();
    void setCurrency(const QString& code);
    void setExpected(const QDate& day);
    QCoro::Task<> pickCurrency();
    QCoro::Task<> pickExpected();
    QCoro::Task<> save(bool receiveNow);
    // Opens the order the form created (after its receiving failed).
    void openCreatedOrder();
    QWidget* createdNotice() const { return createdNotice_; }

Q_SIGNALS:
    void listsLoaded();
    void saveFailed();

private:
    void build();
    void rebuildLines();
    void refreshCurrency();
    void refreshTotals();
    void setSaving(bool saving);
    QCoro::Task<> loadLists();
    QWidget* catalogCard(int index);
    QWidget* newProductCard(int index);
    QWidget* extraRow(int index);

    PurchaseDraft draft_;
    QList<QJsonObject> suppliers_;
    QList<QJsonObject> currencies_;
    bool saving_ = false;
    QString createdId_;

    QComboBox* supplier_ = nullptr;
    QPushButton* currencyButton_ = nullptr;
    QWidget* rateBox_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QLabel* rateHint_ = nullptr;
    QVBoxLayout* lines_ = nullptr;
    QVBoxLayout* extras_ = nullptr;
    QPushButton* expected_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* extra_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* converted_ = nullptr;
    kit::ConvertedPrice* otherCurrencies_ = nullptr;
    QPushButton* saveDraft_ = nullptr;
    QPushButton* receive_ = nullptr;
    QWidget* createdNotice_ = nullptr;
    QList<QPointer<QWidget>> editable_;  // locked while saving and once the order exists
};

// The currency chooser: a search field over the currencies, the shop's
// first; tapping one closes it with its code.
class CurrencySheet : public QWidget {
    Q_OBJECT
public:
    CurrencySheet(QList<QJsonObject> currencies, QString base, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return search_; }
    QStringList shownCodes() const { return shown_; }
    void choose(const QString& code);

private:
    void refill();
    QList<QJsonObject> currencies_;
    QString base_;
    QLineEdit* search_;
    QVBoxLayout* list_;
    QStringList shown_;
};

}  // namespace purchasing
