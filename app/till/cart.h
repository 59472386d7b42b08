#pragma once

#include "core/item.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace till {

// One stem of a bouquet line: what the recipe asked for (originalQty, 0 for
// a stem added at the till) and what the florist actually used (quantity).
struct BouquetPart {
    QString variantId;
    QString name;
    std::optional<QString> variantName;
    std::optional<QString> imageUrl;
    double quantity = 0;     // stems used
    double originalQty = 0;  // stems the recipe asked for
    double unitPrice = 0;    // price of one stem

    // The name, then ", " and the variant name when there is a non-empty one.
    QString title() const;

    // {"variantId", "name", "variantName" (null when none), "quantity",
    // "originalQty", "unitPrice", "imageUrl" (only when present)}.
    QJsonObject toJson() const;
    // Reads both a held part and a listing's recipe entry ("productName",
    // "price", no "originalQty"), the latter as an unedited part.
    static BouquetPart fromJson(const QJsonObject& map);
};
using BouquetPartPtr = std::shared_ptr<BouquetPart>;

// One line of the cart: a catalog variant, or a bouquet made from stems
// (listingId set, item synthetic: variant id "bouquet:" + listing id).
struct CartLine {
    core::ItemPtr item;
    double quantity = 1;
    double unitPrice = 0;
    std::optional<QString> group;      // none: ungrouped
    std::optional<QString> listingId;  // only on bouquet lines
    std::optional<QList<BouquetPartPtr>> parts;  // only on bouquet lines

    bool isBouquet() const { return listingId.has_value(); }
    double amount() const { return quantity * unitPrice; }
    // A plain line whose price differs from its item's.
    bool priceEdited() const;
    // Some stem's quantity differs from what the recipe asked for.
    bool partsEdited() const;
    // The unit price becomes the sum of the stems' prices (a negative stem
    // quantity counting as 0); nothing for a line without parts.
    void repriceFromParts();
    // A new line with the same item, quantity, listing, price and copies of
    // the parts, in the given group.
    std::shared_ptr<CartLine> copy(const std::optional<QString>& group) const;
};
using CartLinePtr = std::shared_ptr<CartLine>;

// What the cart keeps of an amount or a quantity, typed or read from a
// stored cart, another till or the server: never negative, never above the
// business's maximum, never NaN, so no line total or sum overflows.
double cartAmount(double value);
double cartQuantity(double value);

// The synthetic item of a bouquet line.
core::ItemPtr bouquetItem(const QString& listingId, const QString& name, double price,
                          const std::optional<QString>& imageUrl);

// A group's name and the sum of its lines.
struct GroupSum {
    QString name;
    double sum = 0;
};

// Every figure of the cart's money, from one pass over the lines.
struct CartTotals {
    double subtotal = 0;         // lines, with pinned group prices in place of their sums
    double base = 0;             // the custom total when set, else the subtotal
    double orderDiscount = 0;
    double personalPercent = 0;
    double personalDiscount = 0;
    double discount = 0;         // order plus personal discount
    double computedTotal = 0;    // base - discount, at least 0 (may have a fraction)
    double payable = 0;          // the computed total in whole units (half away from zero)
    double total = 0;            // the final total when set, else the computed one, in whole units
    std::optional<double> submittedCustomTotal;  // only when a price was overridden
};

// The sale being rung up: lines (plain or bouquet), optionally in named
// groups, with the order discount, pinned group prices, overridden totals,
// the customer and a note. Every edit ends with changed().
//
// Line edits run through one pipeline that drops the pin of a group whose
// sum the edit changed (telling onPinsDropped which), resets the pricing
// when the last line goes, and keeps an active group whenever there are
// groups.
class Cart : public QObject {
    Q_OBJECT

public:
    using GroupPrices = QMap<QString, double>;
    using VariantLookup = std::function<core::ItemPtr(const QString& variantId)>;
    using PinsDropped = std::function<void(const GroupPrices& dropped)>;

    explicit Cart(QObject* parent = nullptr);

    // ---- State -------------------------------------------------------------
    const QList<CartLinePtr>& lines() const { return lines_; }
    bool discountIsPercent() const { return discountIsPercent_; }
    double discountInput() const { return discountInput_; }
    const std::optional<QJsonObject>& customer() const { return customer_; }
    const std::optional<QString>& activeGroup() const { return activeGroup_; }
    const GroupPrices& groupPrices() const { return groupPrices_; }
    std::optional<double> customTotal() const { return customTotal_; }
    std::optional<double> finalTotal() const { return finalTotal_; }
    const QString& notes() const { return notes_; }
    void setNotes(const QString& notes);
    // At most one listener, told after the change signal which pins an
    // edit removed (group -> its pinned price).
    void setOnPinsDropped(PinsDropped callback) { setOnPinsDropped(nullptr, std::move(callback)); }
    // The same, remembering who set it; clearOnPinsDropped(owner) clears it
    // only while it is still that owner's (a screen built later may have put
    // its own in place meanwhile).
    void setOnPinsDropped(const void* owner, PinsDropped callback)
    {
        pinsOwner_ = owner;
        onPinsDropped_ = std::move(callback);
    }
    void clearOnPinsDropped(const void* owner)
    {
        if (pinsOwner_ != owner) return;
        pinsOwner_ = nullptr;
        onPinsDropped_ = nullptr;
    }

    // A locked cart refuses every edit (telling refused()): the checkout
    // holds it from the confirmed payment until the sale is stored.
    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    // True (after telling refused()) when the cart is locked: for steps that
    // would take the cart somewhere else (hold, order) before they start.
    bool refuseWhileLocked();
    // A detached copy of the cart as it stands now (lines and parts copied).
    std::unique_ptr<Cart> snapshot() const;

    // ---- Derived -----------------------------------------------------------
    // Distinct groups of the lines, in order of first appearance.
    QStringList groups() const;
    // The groups a screen offers: the active group is added at the end when
    // it has no lines yet; nothing when no line is grouped.
    QStringList shownGroups() const;
    // Each group of groups() with the sum of its lines, in that order.
    QList<GroupSum> rawGroupSums() const;
    double count() const;
    bool isEmpty() const { return lines_.isEmpty(); }
    bool hasBouquets() const;

    // ---- Money -------------------------------------------------------------
    CartTotals totals() const;
    double subtotal() const { return totals().subtotal; }
    double base() const { return totals().base; }
    double orderDiscount() const { return totals().orderDiscount; }
    double personalPercent() const;
    double personalDiscount() const { return totals().personalDiscount; }
    double discount() const { return totals().discount; }
    double computedTotal() const { return totals().computedTotal; }
    // What the customer pays without a final total: the computed total in whole units.
    double payable() const { return totals().payable; }
    double total() const { return totals().total; }
    std::optional<double> submittedCustomTotal() const { return totals().submittedCustomTotal; }

    // ---- Line edits (through the pipeline) ------------------------------
    void add(const core::ItemPtr& item, double quantity = 1);
    // A listing already in the cart is ignored without a signal.
    void addBouquet(const QJsonObject& listing);
    void addPart(const CartLinePtr& line, const core::Item& item);
    void setPartQty(const CartLinePtr& line, const BouquetPartPtr& part, double quantity);
    void setPartPrice(const CartLinePtr& line, const BouquetPartPtr& part, double price);
    // A quantity of 0 or less removes the line.
    void setQty(const CartLinePtr& line, double quantity);
    void setUnitPrice(const CartLinePtr& line, double price);
    // Puts a line back at the index, clamped to the list (undo of a removal).
    void insertLine(qsizetype index, const CartLinePtr& line);
    void addGroup(const QString& label);
    void moveLine(const CartLinePtr& line, const QString& group);
    void deleteGroup(const QString& group);

    // ---- Direct edits (no pin check, no reset) ----------------------------
    // Back to the empty cart: no lines, no pricing, no customer, no note.
    void clear();
    void restorePins(const GroupPrices& pins);
    void setCustomer(const std::optional<QJsonObject>& customer);
    void setActiveGroup(const std::optional<QString>& group);
    void renameGroup(const QString& oldName, const QString& newName);
    void duplicateGroup(const QString& group, const QString& suffix);
    void moveLineToNewGroup(const CartLinePtr& line, const QString& label);

    // ---- Pricing knobs -----------------------------------------------------
    void setDiscount(double value, bool percent);
    // The current subtotal, or none, clears the override.
    void setCustomTotal(std::optional<double> value);
    // The current computed total (in whole units), or none, clears the override.
    void setFinalTotal(std::optional<double> value);
    void setGroupPrice(const QString& group, std::optional<double> value);

    // ---- JSON forms ---------------------------------------------------------
    // The sale body for the store. Every bouquet line's listing must be in
    // listingVariants (listing id -> variant id of the assembled bouquet).
    QJsonObject toPayload(const QString& locationId, const QJsonArray& payments,
                          const std::optional<QString>& note,
                          const QHash<QString, QString>& listingVariants) const;
    // The held-cart map (the saved till cart and parked sales).
    QJsonObject toHeld() const;
    // Replaces everything but the observers with a held-cart map; gives the
    // number of plain lines left out because lookup no longer knows them.
    int restore(const QJsonObject& map, const VariantLookup& lookup);

Q_SIGNALS:
    void changed();
    // An edit was refused because the cart is locked.
    void refused();

private:
    void change(const std::function<void()>& edit);
    void resetKnobs();
    void notify() { Q_EMIT changed(); }
    qsizetype indexOf(const CartLinePtr& line) const;
    void moveLineNow(const CartLinePtr& line, const QString& group);

    QList<CartLinePtr> lines_;
    bool discountIsPercent_ = false;
    double discountInput_ = 0;
    std::optional<QJsonObject> customer_;
    std::optional<QString> activeGroup_;
    GroupPrices groupPrices_;
    std::optional<double> customTotal_;
    std::optional<double> finalTotal_;
    QString notes_;
    PinsDropped onPinsDropped_;
    const void* pinsOwner_ = nullptr;
    bool locked_ = false;
};

// The till's cart: one for the whole process, created on first use.
Cart& tillCart();

}  // namespace till
