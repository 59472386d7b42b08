/*
 * Keeps the lines of a sale, sorted into named groups, and works out the amount to pay. Line edits
 * run inside change(), which compares the group sums before and after, drops the fixed group
 * prices whose sum moved, resets the pricing when the last line goes and then notifies; the direct
 * edits write their state and notify without that comparison. totals() derives the amounts afresh
 * from lines, group prices, overrides and discounts and stores nothing. The cart's public edits
 * first ask refuseWhileLocked, so a locked cart stays as it is and emits refused instead.
 */
#include "till/cart.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"

#include <algorithm>
#include <cmath>

namespace till {

namespace {

// Money rounds half away from zero.
double roundMoney(double value) { return std::round(value); }

// Keeps "no text" apart from an empty text: a missing, null or numeric value gives nullopt, while
// "" stays a text.
std::optional<QString> textIfText(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    return std::nullopt;
}

// Adds `amount` to the sum of `group` in `sums`, appending the group at its
// first appearance. Lines of one group usually follow each other, so the
// last group found is tried first.
void addToGroup(QList<GroupSum>& sums, qsizetype& lastHit, const QString& group, double amount)
{
    // -1 means no group was found yet. The index stays valid because sums only grows at its end:
    // for lines in A, A, B it goes 0, 0, 1.
    if (lastHit >= 0 && sums[lastHit].name == group) {
        sums[lastHit].sum += amount;
        return;
    }
    for (qsizetype i = 0; i < sums.size(); ++i) {
        if (sums[i].name == group) {
            sums[i].sum += amount;
            lastHit = i;
            return;
        }
    }
    sums.append(GroupSum{group, amount});
    lastHit = sums.size() - 1;
}

// The pointer leads into the list, so it holds only while that list is unchanged. Null means the
// group has no lines.
const GroupSum* findSum(const QList<GroupSum>& sums, const QString& group)
{
    for (const GroupSum& s : sums)
        if (s.name == group) return &s;
    return nullptr;
}

}  // namespace

// The order of the arguments matters here and below: std::max(0.0, value) gives 0 when value is
// not a number, while the swapped call would pass it through.
double cartAmount(double value) { return core::boundedMoney(std::max(0.0, value)); }
double cartQuantity(double value) { return core::boundedQuantity(std::max(0.0, value)); }

// ---- BouquetPart ---------------------------------------------------------

QString BouquetPart::title() const
{
    if (variantName && !variantName->isEmpty()) return name + QStringLiteral(", ") + *variantName;
    return name;
}

// ---- CartLine ------------------------------------------------------------

bool CartLine::priceEdited() const
{
    // A bouquet's price follows its parts, so it isn't reported here; partsEdited covers changed
    // part quantities.
    if (isBouquet() || !item) return false;
    return unitPrice != item->price;
}

bool CartLine::partsEdited() const
{
    if (!parts) return false;
    // A part added by hand has an originalQty of 0 and so counts as edited, and so does a recipe
    // part set to 0. A changed part price alone doesn't.
    return std::any_of(parts->cbegin(), parts->cend(),
                       [](const BouquetPartPtr& p) { return p->quantity != p->originalQty; });
}

void CartLine::repriceFromParts()
{
    // The sum replaces the listing's own price: with parts of 3 at 50 and 2 at 20, a bouquet
    // listed at 250 costs 190 after its first part edit.
    if (!parts) return;
    double sum = 0;
    for (const BouquetPartPtr& p : std::as_const(*parts)) sum += cartAmount(p->unitPrice) * cartQuantity(p->quantity);
    unitPrice = cartAmount(sum);
}

CartLinePtr CartLine::copy(const std::optional<QString>& newGroup) const
{
    auto line = std::make_shared<CartLine>();
    line->item = item;
    line->quantity = quantity;
    line->unitPrice = unitPrice;
    line->group = newGroup;
    line->listingId = listingId;
    if (parts) {
        QList<BouquetPartPtr> copies;
        copies.reserve(parts->size());
        // The item is shared with the copy, but parts are edited in place, so each is cloned;
        // otherwise an edit in one line would change the other.
        for (const BouquetPartPtr& p : std::as_const(*parts)) copies.append(std::make_shared<BouquetPart>(*p));
        line->parts = std::move(copies);
    }
    return line;
}

core::ItemPtr bouquetItem(const QString& listingId, const QString& name, double price,
                          const std::optional<QString>& imageUrl)
{
    auto item = std::make_shared<core::Item>();
    // The prefix keeps a listing id from matching a plain variant id; productId holds the bare
    // listing id.
    item->variantId = QStringLiteral("bouquet:") + listingId;
    item->productId = listingId;
    item->name = name;
    item->price = price;
    item->imageUrl = imageUrl;
    item->isService = true;
    return item;
}

// ---- Cart: state and derived values --------------------------------------

Cart::Cart(QObject* parent) : QObject(parent) {}

bool Cart::refuseWhileLocked()
{
    // True tells the caller to stop, so it has to be asked before any state is touched.
    if (!locked_) return false;
    Q_EMIT refused();
    return true;
}

std::unique_ptr<Cart> Cart::snapshot() const
{
    auto copy = std::make_unique<Cart>();
    // Lines are cloned, so later edits of this cart don't reach the snapshot. The lock and the
    // onPinsDropped_ callback are not carried over.
    for (const CartLinePtr& line : lines_) copy->lines_ << line->copy(line->group);
    copy->discountIsPercent_ = discountIsPercent_;
    copy->discountInput_ = discountInput_;
    copy->customer_ = customer_;
    copy->activeGroup_ = activeGroup_;
    copy->groupPrices_ = groupPrices_;
    copy->customTotal_ = customTotal_;
    copy->finalTotal_ = finalTotal_;
    copy->notes_ = notes_;
    return copy;
}

void Cart::setNotes(const QString& notes)
{
    if (refuseWhileLocked()) return;
    notes_ = notes;
    notify();
}

QStringList Cart::groups() const
{
    QStringList out;
    // A group exists only through its lines, in the order of their first appearance; an active
    // group without lines is not listed.
    for (const GroupSum& s : rawGroupSums()) out.append(s.name);
    return out;
}

QStringList Cart::shownGroups() const
{
    QStringList out = groups();
    if (out.isEmpty()) return out;
    // Adds an active group that has no lines yet, such as the one addGroup has just named. With no
    // grouped line at all the list stays empty, whatever group is active.
    if (activeGroup_ && !out.contains(*activeGroup_)) out.append(*activeGroup_);
    return out;
}

QList<GroupSum> Cart::rawGroupSums() const
{
    QList<GroupSum> sums;
    qsizetype lastHit = -1;
    for (const CartLinePtr& line : lines_)
        if (line->group) addToGroup(sums, lastHit, *line->group, line->amount());
    return sums;
}

double Cart::count() const
{
    double n = 0;
    for (const CartLinePtr& line : lines_) n += line->quantity;
    return n;
}

bool Cart::hasBouquets() const
{
    return std::any_of(lines_.cbegin(), lines_.cend(), [](const CartLinePtr& l) { return l->isBouquet(); });
}

double Cart::personalPercent() const
{
    if (!customer_) return 0;
    // The clamp keeps the percentage from raising the price or exceeding the whole base.
    return std::clamp(core::asNum(customer_->value(QStringLiteral("personalDiscount"))), 0.0, 100.0);
}

CartTotals Cart::totals() const
{
    CartTotals t;
    double ungrouped = 0;
    QList<GroupSum> sums;
    qsizetype lastHit = -1;
    for (const CartLinePtr& line : lines_) {
        if (line->group)
            addToGroup(sums, lastHit, *line->group, line->amount());
        else
            ungrouped += line->amount();
    }
    t.subtotal = ungrouped;
    for (const GroupSum& s : std::as_const(sums)) {
        const auto pin = groupPrices_.constFind(s.name);
        // A pinned price stands in for the group's sum: 100 ungrouped, A with 300 pinned at 250
        // and B with 50 give 400. A pin whose group has no lines adds nothing, as only groups with
        // lines are visited.
        t.subtotal += pin != groupPrices_.cend() ? *pin : s.sum;
    }
    // No sale is worth more than the business's largest amount.
    t.subtotal = cartAmount(t.subtotal);
    // An overridden total replaces the subtotal before discounts, so both percentages are taken
    // from it.
    t.base = customTotal_.value_or(t.subtotal);

    if (discountInput_ > 0) {
        // 10 percent of 999 is 99.9 and becomes 100. The minimum below keeps a larger discount
        // from exceeding the base.
        const double amount = roundMoney(discountIsPercent_ ? t.base * discountInput_ / 100 : discountInput_);
        t.orderDiscount = std::min(t.base, amount);
    }
    t.personalPercent = personalPercent();
    if (t.personalPercent > 0) {
        // Taken from the full base, not from what the order discount left, but capped at that
        // rest: with a base of 1000 and 950 off already, 10 percent gives 100 and is cut to 50.
        const double amount = roundMoney(t.base * t.personalPercent / 100);
        t.personalDiscount = std::min(amount, std::max(0.0, t.base - t.orderDiscount));
    }
    t.discount = t.orderDiscount + t.personalDiscount;
    t.computedTotal = std::max(0.0, t.base - t.discount);
    // Payments are whole units: the amount to pay is rounded (half away from
    // zero), so that the till, the payment, the receipt and the sale agree.
    // When the rounding moved it off the lines' figure, the sale reports its
    // price before discounts as an overridden one, so the server's total is
    // the amount paid.
    t.payable = roundMoney(t.computedTotal);
    // payable leaves finalTotal_ out, while total puts it first; setFinalTotal relies on this
    // difference.
    t.total = roundMoney(finalTotal_.value_or(t.computedTotal));
    // Adding the discount back gives the figure from which the discount leads to the total. A base
    // of 199.5 less 20 is 179.5, rounded to 180, so 200 is submitted.
    if (customTotal_ || finalTotal_ || t.total != t.computedTotal) t.submittedCustomTotal = t.total + t.discount;
    return t;
}

// ---- The edit pipeline -----------------------------------------------------

void Cart::change(const std::function<void()>& edit)
{
    // Has to be read before the edit runs: comparing the two lists is the only way the method
    // learns which groups were touched.
    const QList<GroupSum> before = rawGroupSums();
    const qsizetype countBefore = lines_.size();
    edit();
    const QList<GroupSum> after = rawGroupSums();

    GroupPrices dropped;
    for (auto it = groupPrices_.begin(); it != groupPrices_.end();) {
        const GroupSum* was = findSum(before, it.key());
        const GroupSum* now = findSum(after, it.key());
        // A pin falls only when its group exists on both sides with different sums: A pinned at
        // 250 loses the pin when its lines go from 300 to 350. A group that has just vanished or
        // appeared keeps its pin at this step.
        if (was && now && was->sum != now->sum) {
            dropped.insert(it.key(), it.value());
            it = groupPrices_.erase(it);
        } else {
            ++it;
        }
    }
    // Only the step from some lines to none resets the pricing, so a discount entered in an empty
    // cart survives until lines come. Customer and notes stay, unlike in clear().
    if (lines_.isEmpty() && countBefore > 0) resetKnobs();
    // Without an active group, the last group in order of appearance takes over, so the next added
    // item joins it.
    if (!activeGroup_ && !after.isEmpty()) activeGroup_ = after.last().name;
    notify();
    // Runs after notify, when the cart's state is complete. The callback gets the pins in the form
    // restorePins takes.
    if (!dropped.isEmpty() && onPinsDropped_) onPinsDropped_(dropped);
}

void Cart::resetKnobs()
{
    discountInput_ = 0;
    discountIsPercent_ = false;
    customTotal_.reset();
    finalTotal_.reset();
    activeGroup_.reset();
    groupPrices_.clear();
}

qsizetype Cart::indexOf(const CartLinePtr& line) const { return lines_.indexOf(line); }

// ---- Line edits ------------------------------------------------------------

void Cart::add(const core::ItemPtr& item, double quantity)
{
    if (refuseWhileLocked()) return;
    if (!item) return;
    change([&] {
        for (const CartLinePtr& line : std::as_const(lines_)) {
            // Merges only into a line of the same variant in the active group; adding 3 to a line
            // of 2 makes 5 at that line's existing price. The return leaves the edit alone, and
            // the rest of change() still runs.
            if (!line->isBouquet() && line->item->variantId == item->variantId && line->group == activeGroup_) {
                line->quantity = cartQuantity(line->quantity + quantity);
                return;
            }
        }
        auto line = std::make_shared<CartLine>();
        line->item = item;
        line->quantity = cartQuantity(quantity);
        line->unitPrice = cartAmount(item->price);
        line->group = activeGroup_;
        lines_.append(std::move(line));
    });
}

void Cart::addBouquet(const QJsonObject& listing)
{
    if (refuseWhileLocked()) return;
    const QString listingId = core::jsonText(listing.value(QStringLiteral("id")));
    // A listing can be in the cart once; a second call ends here without a notification.
    for (const CartLinePtr& line : std::as_const(lines_))
        if (line->listingId == listingId) return;

    QList<BouquetPartPtr> parts;
    const QJsonArray recipe = listing.value(QStringLiteral("recipe")).toArray();
    for (const QJsonValue& value : recipe) {
        const QJsonObject entry = value.toObject();
        auto part = std::make_shared<BouquetPart>();
        part->variantId = core::jsonText(entry.value(QStringLiteral("variantId")));
        part->name = core::jsonText(entry.value(QStringLiteral("productName")));
        part->variantName = textIfText(entry.value(QStringLiteral("variantName")));
        part->quantity = cartQuantity(core::asNum(entry.value(QStringLiteral("quantity"))));
        // Copied from the bounded quantity, not the raw one, so a fresh part compares equal in
        // partsEdited.
        part->originalQty = part->quantity;
        part->unitPrice = cartAmount(core::asNum(entry.value(QStringLiteral("price"))));
        part->imageUrl = textIfText(entry.value(QStringLiteral("imageUrl")));
        parts.append(std::move(part));
    }
    const double price = cartAmount(core::asNum(listing.value(QStringLiteral("price"))));
    auto line = std::make_shared<CartLine>();
    line->item = bouquetItem(listingId, core::jsonText(listing.value(QStringLiteral("name"))), price,
                             textIfText(listing.value(QStringLiteral("imageUrl"))));
    line->quantity = 1;
    line->listingId = listingId;
    line->parts = std::move(parts);
    // The listing's own price holds until a part is edited; the parts aren't summed here.
    line->unitPrice = price;
    change([&] {
        // Set and appended inside change(), so the comparison sees the group's sum without the new
        // line first, then with it.
        line->group = activeGroup_;
        lines_.append(line);
    });
}

void Cart::addPart(const CartLinePtr& line, const core::Item& item)
{
    if (refuseWhileLocked()) return;
    if (!line || !line->isBouquet()) return;
    change([&] {
        // A bouquet line may come without a parts list. Its first part then sets the whole price,
        // as the line is repriced from its parts alone.
        if (!line->parts) line->parts.emplace();
        for (const BouquetPartPtr& part : std::as_const(*line->parts)) {
            if (part->variantId == item.variantId) {
                part->quantity += 1;
                line->repriceFromParts();
                return;
            }
        }
        auto part = std::make_shared<BouquetPart>();
        part->variantId = item.variantId;
        part->name = item.name;
        part->variantName = item.variantName;
        part->imageUrl = item.imageUrl;
        part->unitPrice = item.price;
        part->quantity = 1;
        // Not in the recipe, so partsEdited reports the part as soon as its quantity isn't 0.
        part->originalQty = 0;
        line->parts->append(std::move(part));
        line->repriceFromParts();
    });
}

void Cart::setPartQty(const CartLinePtr& line, const BouquetPartPtr& part, double quantity)
{
    if (refuseWhileLocked()) return;
    if (!line || !part) return;
    change([&] {
        // A quantity of 0 keeps the part in the list, where partsEdited still sees the difference.
        // The part is expected to belong to this line, since only the line's own parts are summed.
        part->quantity = cartQuantity(quantity);
        line->repriceFromParts();
    });
}

void Cart::setPartPrice(const CartLinePtr& line, const BouquetPartPtr& part, double price)
{
    if (refuseWhileLocked()) return;
    if (!line || !part) return;
    change([&] {
        part->unitPrice = cartAmount(price);
        line->repriceFromParts();
    });
}

void Cart::setQty(const CartLinePtr& line, double quantity)
{
    if (refuseWhileLocked()) return;
    if (!line) return;
    change([&] {
        // Zero or less removes the line instead of leaving an empty one behind.
        if (!(quantity > 0))  // not a number too
            lines_.removeAll(line);
        else
            line->quantity = cartQuantity(quantity);
    });
}

void Cart::setUnitPrice(const CartLinePtr& line, double price)
{
    if (refuseWhileLocked()) return;
    if (!line) return;
    change([&] { line->unitPrice = cartAmount(price); });
}

void Cart::insertLine(qsizetype index, const CartLinePtr& line)
{
    if (refuseWhileLocked()) return;
    if (!line) return;
    // The clamp lets a remembered position outlive a shorter cart: index 5 with 3 lines appends.
    // The line keeps the group it came with.
    change([&] { lines_.insert(std::clamp<qsizetype>(index, 0, lines_.size()), line); });
}

void Cart::addGroup(const QString& label)
{
    if (refuseWhileLocked()) return;
    change([&] {
        qsizetype groupCount = groups().size();
        // The first split of an ungrouped cart puts all present lines into "label 1" and makes
        // "label 2" active. In an empty cart nothing is relabelled, and "label 1" becomes active.
        if (!lines_.isEmpty() && groupCount == 0) {
            const QString first = label + QStringLiteral(" 1");
            for (const CartLinePtr& line : std::as_const(lines_)) line->group = first;
            groupCount = 1;
        }
        activeGroup_ = label + QLatin1Char(' ') + QString::number(groupCount + 1);
    });
}

// Neither tests the lock nor notifies, so it has to run inside change() after the caller's own
// test.
void Cart::moveLineNow(const CartLinePtr& line, const QString& group)
{
    if (line->group == group) return;
    if (!line->isBouquet()) {
        for (const CartLinePtr& other : std::as_const(lines_)) {
            // The same variant in the target group absorbs the moved line, and the target's unit
            // price then applies to the joined quantity. Bouquets stay separate lines.
            if (other != line && !other->isBouquet() && other->group == group
                && other->item->variantId == line->item->variantId) {
                other->quantity += line->quantity;
                lines_.removeAll(line);
                return;
            }
        }
    }
    line->group = group;
}

void Cart::moveLine(const CartLinePtr& line, const QString& group)
{
    if (refuseWhileLocked()) return;
    if (!line) return;
    change([&] { moveLineNow(line, group); });
}

void Cart::deleteGroup(const QString& group)
{
    if (refuseWhileLocked()) return;
    change([&] {
        if (activeGroup_ == group) {
            const QStringList before = groups();
            std::optional<QString> next;
            // The last other group becomes active: deleting B from A, B, C picks C. With no other
            // group left, none is active.
            for (const QString& g : before)
                if (g != group) next = g;
            activeGroup_ = next;
        }
        // Ungrouped lines have no group to compare and stay.
        lines_.removeIf([&](const CartLinePtr& line) { return line->group == group; });
        // change() keeps the pin of a vanished group, so it is removed here; otherwise a later
        // group of the same name would take over the old price.
        groupPrices_.remove(group);
    });
}

// ---- Direct edits ----------------------------------------------------------

void Cart::clear()
{
    if (refuseWhileLocked()) return;
    lines_.clear();
    resetKnobs();
    // Customer and notes go only here, not in resetKnobs, so removing the last line by hand keeps
    // them.
    customer_.reset();
    notes_.clear();
    notify();
}

void Cart::restorePins(const GroupPrices& pins)
{
    if (refuseWhileLocked()) return;
    // Overwrites a pin set for the same group in the meantime; pins of other groups stay.
    for (auto it = pins.cbegin(); it != pins.cend(); ++it) groupPrices_.insert(it.key(), it.value());
    notify();
}

void Cart::setCustomer(const std::optional<QJsonObject>& customer)
{
    if (refuseWhileLocked()) return;
    customer_ = customer;
    notify();
}

void Cart::setActiveGroup(const std::optional<QString>& group)
{
    if (refuseWhileLocked()) return;
    // With nullopt, added items go in ungrouped, but if groups exist the next change() makes the
    // last of them active again.
    activeGroup_ = group;
    notify();
}

void Cart::renameGroup(const QString& oldName, const QString& newName)
{
    if (refuseWhileLocked()) return;
    const QString name = newName.trimmed();
    // A blank or unchanged name is ignored without a notification.
    if (name.isEmpty() || name == oldName) return;
    for (const CartLinePtr& line : std::as_const(lines_))
        if (line->group == oldName) line->group = name;
    if (activeGroup_ == oldName) activeGroup_ = name;
    // The pin is stored under the group's name, so it has to move along with the lines; left under
    // the old name it would no longer count in totals().
    if (const auto pin = groupPrices_.constFind(oldName); pin != groupPrices_.cend()) {
        // Copied out first, because removing the entry ends the iterator's validity.
        const double price = *pin;
        groupPrices_.remove(oldName);
        groupPrices_.insert(name, price);
    }
    notify();
}

void Cart::duplicateGroup(const QString& group, const QString& suffix)
{
    if (refuseWhileLocked()) return;
    // Gathered before anything is appended, since lines_ itself grows below.
    QList<CartLinePtr> source;
    for (const CartLinePtr& line : std::as_const(lines_))
        if (line->group == group) source.append(line);
    if (source.isEmpty()) return;

    const QStringList existing = groups();
    // An active group without lines is missing from groups(), so it is tested separately.
    auto taken = [&](const QString& name) { return existing.contains(name) || activeGroup_ == name; };
    // With the suffix "copy", the names tried for A are "A (copy)", "A (copy 2)", "A (copy 3)" and
    // so on until one is free.
    QString name = group + QStringLiteral(" (") + suffix + QLatin1Char(')');
    for (int n = 2; taken(name); ++n)
        name = group + QStringLiteral(" (") + suffix + QLatin1Char(' ') + QString::number(n) + QLatin1Char(')');

    for (const CartLinePtr& line : std::as_const(source)) lines_.append(line->copy(name));
    // The duplicate takes over the pinned price as well, so it costs the same as its source.
    if (const auto pin = groupPrices_.constFind(group); pin != groupPrices_.cend()) groupPrices_.insert(name, *pin);
    activeGroup_ = name;
    notify();
}

void Cart::moveLineToNewGroup(const CartLinePtr& line, const QString& label)
{
    if (refuseWhileLocked()) return;
    if (!line) return;
    const QString name = label + QLatin1Char(' ') + QString::number(groups().size() + 1);
    // Locates and moves the line through change(), which already notifies once; the second
    // notification below tells listeners of the new active group.
    moveLine(line, name);
    activeGroup_ = name;
    notify();
}

// ---- Pricing knobs ---------------------------------------------------------

void Cart::setDiscount(double value, bool percent)
{
    if (refuseWhileLocked()) return;
    discountIsPercent_ = percent;
    discountInput_ = cartAmount(value);
    // A fixed final total overrides the computed one in totals(), so if it stayed, the new
    // discount would not change the amount to pay.
    finalTotal_.reset();
    notify();
}

void Cart::setCustomTotal(std::optional<double> value)
{
    if (refuseWhileLocked()) return;
    // Entering the subtotal itself clears the override, so later line edits move the base again.
    if (!value || *value == subtotal())
        customTotal_.reset();
    else
        customTotal_ = cartAmount(*value);
    finalTotal_.reset();
    notify();
}

void Cart::setFinalTotal(std::optional<double> value)
{
    if (refuseWhileLocked()) return;
    // Compared with the rounded amount before any final override: with 149.5 computed, entering
    // 150 clears the override instead of fixing it.
    if (!value || *value == totals().payable)
        finalTotal_.reset();
    else
        finalTotal_ = cartAmount(*value);
    notify();
}

void Cart::setGroupPrice(const QString& group, std::optional<double> value)
{
    if (refuseWhileLocked()) return;
    // Only nullopt lifts the pin; a value of 0 is kept as a price and makes the group cost
    // nothing.
    if (!value)
        groupPrices_.remove(group);
    else
        groupPrices_.insert(group, cartAmount(*value));
    notify();
}

Cart& tillCart()
{
    // As it is never deleted, no QObject destructor runs during static teardown, when the
    // application object may already be gone.
    static Cart* cart = new Cart;  // lives until the process ends
    return *cart;
}

}  // namespace till
