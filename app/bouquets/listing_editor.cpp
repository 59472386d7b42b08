/*
 * Turns a bouquet listing record into form text and recipe lines, works out prices from them and
 * sends the result back through the API. load() fills the form through apply(); edits of the lines
 * pass through followLines(), which keeps the price equal to their cost until a price is set.
 * save() checks canSave() and priceProblem() before it sends saveBody(). Server actions are
 * coroutines the editor may not survive, so they test a QPointer after a wait before touching
 * members again. Photos added before the listing has an id wait in pending until save() has
 * created it.
 */
#include "bouquets/listing_editor.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/disk.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/signal_wait.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace bouquets {

namespace {

using core::t;

QString textOf(const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QString() : core::jsonText(v); }

// Unlike textOf(), keeps a missing value apart from an empty one: null and undefined give none, ""
// gives an empty string.
std::optional<QString> optText(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return core::jsonText(v);
}

QStringList textsOf(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray()) out << textOf(v);
    return out;
}

// Status 0 stands for a request that got no server answer, so the user is told to go online;
// otherwise the exception's own message is shown.
QString errorText(const core::ApiException& e) { return e.status() != 0 ? e.message() : t("need_online"); }

}  // namespace

QCoro::Task<QSet<QString>> compositeProductIds()
{
    auto reading = core::Disk::read(core::Store::kCatalogDoc);
    const std::optional<QJsonValue> doc = co_await reading;
    QSet<QString> ids;
    if (!doc || !doc->isObject()) co_return ids;
    const QJsonValue products = doc->toObject().value(QLatin1String("products"));
    if (!products.isArray()) co_return ids;
    for (const QJsonValue& v : products.toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value(QLatin1String("productType")).toString() == QLatin1String("composite"))
            ids.insert(textOf(p.value(QLatin1String("id"))));
    }
    co_return ids;
}

// A missing price stays unset, so it is distinct from a price of 0, while a missing name or
// variant id becomes an empty string.
ListingLine ListingLine::fromRecipe(const QJsonObject& line)
{
    ListingLine l;
    l.variantId = textOf(line.value(QLatin1String("variantId")));
    l.productId = optText(line.value(QLatin1String("productId")));
    l.variantName = optText(line.value(QLatin1String("variantName")));
    l.imageUrl = optText(line.value(QLatin1String("imageUrl")));
    l.name = textOf(line.value(QLatin1String("productName")));
    const QJsonValue price = line.value(QLatin1String("price"));
    if (!price.isNull() && !price.isUndefined()) l.price = core::asNum(price);
    l.stock = core::asNum(line.value(QLatin1String("availableStock")));
    l.isService = line.value(QLatin1String("isService")).toBool(false);
    const double q = core::asNum(line.value(QLatin1String("quantity")));
    // Converting a double outside the int range is undefined behaviour, so a quantity of 2e9 or
    // more, or NaN, becomes 0. Fractions are cut, not rounded: 2.7 gives 2.
    l.quantity = std::abs(q) < 2e9 ? int(std::trunc(q)) : 0;
    return l;
}

// A name "Rose" with the variant "Red" gives "Rose, Red"; a missing or empty variant name adds no
// comma.
QString ListingLine::title() const
{
    return variantName && !variantName->isEmpty() ? name + QStringLiteral(", ") + *variantName : name;
}

// The order matters: langOrder() and the name fallback in displayTitle() walk the list as it
// stands.
const QStringList& ListingEditor::languages()
{
    static const QStringList codes{QStringLiteral("ru"), QStringLiteral("uz"), QStringLiteral("en")};
    return codes;
}

ListingEditor::ListingEditor(std::optional<QString> listingId, QObject* parent) : QObject(parent), id(std::move(listingId))
{
    for (const QString& lang : languages()) {
        names.insert(lang, QString());
        descriptions.insert(lang, QString());
    }
    nameLang = mainLang();
    descLang = nameLang;
}

QString ListingEditor::mainLang()
{
    const std::optional<QJsonObject>& org = core::Session::instance().org();
    QString lang = QStringLiteral("ru");
    if (org) {
        QJsonValue v = org->value(QLatin1String("language"));
        // The second key is read only when the first is missing or null. A "language" of "de" does
        // not fall through to "defaultLanguage"; the check at the end turns it into "ru".
        if (v.isNull() || v.isUndefined()) v = org->value(QLatin1String("defaultLanguage"));
        if (!v.isNull() && !v.isUndefined()) lang = core::jsonText(v);
    }
    return languages().contains(lang) ? lang : QStringLiteral("ru");
}

QStringList ListingEditor::langOrder()
{
    const QString main = mainLang();
    QStringList order{main};
    for (const QString& lang : languages())
        if (lang != main) order << lang;
    return order;
}

bool ListingEditor::cashier() { return core::Session::instance().role() == QLatin1String("cashier"); }

// Replaces texts, price, photos and lines with the record's. Needs no request of its own, and
// emits nothing: load() announces the change once its loading flag is down.
void ListingEditor::apply(const QJsonObject& r)
{
    const QJsonObject n = r.value(QLatin1String("names")).toObject();
    const QJsonObject d = r.value(QLatin1String("descriptions")).toObject();
    bool anyName = false;
    for (const QString& lang : languages()) {
        names[lang] = textOf(n.value(lang));
        descriptions[lang] = textOf(d.value(lang));
        anyName = anyName || !names[lang].isEmpty();
    }
    // A record without any translated name still has its single "name", which is shown under the
    // main language so that canSave() can pass.
    if (!anyName) names[mainLang()] = textOf(r.value(QLatin1String("name")));

    const double p = core::asNum(r.value(QLatin1String("price")));
    const QJsonValue cv = r.value(QLatin1String("comparePrice"));
    const std::optional<double> c = cv.isNull() || cv.isUndefined() ? std::nullopt : std::optional(core::asNum(cv));
    // A compare price counts as a discount only when it is above the price. With price 80000 and
    // compare price 100000 the form shows a list price of 100000 and an amount off of 20000, from
    // which finalPrice() gets 80000 again.
    if (!c || *c <= p) {
        priceText = p == 0 ? QString() : core::groupDigits(p);
        discountText.clear();
    } else {
        priceText = core::groupDigits(*c);
        percent = false;
        discountText = core::groupDigits(*c - p);
        discountOn = true;
    }
    // A loaded price counts as typed, so changing the stems of an existing listing does not move
    // it.
    priceEdited = true;
    badge = optText(r.value(QLatin1String("badge")));
    if (badge && badge->isEmpty()) badge.reset();
    // The two flags default differently: a listing is active unless the record says false, and on
    // the storefront only if it says true.
    active = r.value(QLatin1String("isActive")) != QJsonValue(false);
    onSite = r.value(QLatin1String("showOnStorefront")) == QJsonValue(true);
    images = textsOf(r.value(QLatin1String("images")));
    lines.clear();
    for (const QJsonValue& v : r.value(QLatin1String("recipe")).toArray())
        if (v.isObject()) lines.append(ListingLine::fromRecipe(v.toObject()));
}

// A line without a price adds nothing: 3 stems at 5000 and 2 unpriced ones cost 15000.
double ListingEditor::cost() const
{
    double sum = 0;
    for (const ListingLine& l : lines) sum += l.price.value_or(0) * l.quantity;
    return sum;
}

double ListingEditor::listPrice() const { return priceEdited ? double(core::parseMoneyInput(priceText)) : cost(); }

double ListingEditor::discountValue() const
{
    if (!percent) return double(core::parseMoneyInput(discountText));
    // A percent is a decimal number: "12.5" and "12,5" are 12.5 %.
    QString typed = discountText.trimmed();
    typed.remove(QLatin1Char('%'));
    const std::optional<double> value = core::parseQtyInput(typed);
    return value.value_or(0);
}

// The list price less the discount, kept between 0 and the list price. An amount of 1200 off 1000
// gives 0; 12.5 % off 1000 gives 875.
double ListingEditor::finalPrice() const
{
    const double l = listPrice();
    const double d = discountValue();
    if (d <= 0) return l;
    // The discount switch counts only in the wide layout; in the other one a discount above 0
    // applies whatever discountOn holds.
    if (wide && !discountOn) return l;
    if (!percent) return std::clamp(l - d, 0.0, l);
    if (d >= 100) return 0;
    // Rounding can go past a list price that has a fraction: 0.1 % off 10.6 is 10.589, which
    // rounds to 11 and is clamped back to 10.6.
    return std::clamp(std::round(l * (1 - d / 100)), 0.0, l);
}

// Present only when the discount really lowers the price, so a record never carries a compare
// price equal to its price.
std::optional<double> ListingEditor::comparePrice() const
{
    const double l = listPrice();
    return finalPrice() < l ? std::optional(l) : std::nullopt;
}

// The share of the selling price, not a markup on cost: a final price of 1000 with a cost of 750
// gives 25. A final price of 0 gives 0 instead of a division by zero.
qint64 ListingEditor::marginPercent() const
{
    const double f = finalPrice();
    return f > 0 ? core::wholeNumber(margin() / f * 100) : 0;
}

// Worked back from the final price, so an amount is shown as a percent too: 750 instead of 1000 is
// 25.
std::optional<qint64> ListingEditor::discountPercent() const
{
    const std::optional<double> c = comparePrice();
    if (!c || *c <= 0) return std::nullopt;
    return core::wholeNumber((1 - finalPrice() / *c) * 100);
}

bool ListingEditor::canSave() const
{
    if (lines.isEmpty()) return false;
    for (const QString& lang : languages())
        if (!names.value(lang).trimmed().isEmpty()) return true;
    return false;
}

std::optional<QString> ListingEditor::priceProblem() const
{
    const bool applies = !(wide && !discountOn);
    if (applies && percent && !discountText.trimmed().isEmpty()) {
        const double d = discountValue();
        // Unreadable text reads as 0 and is therefore refused here, while an empty field was let
        // through above as no discount. 100 % is refused as well.
        if (!(d > 0 && d < 100)) return t("discount_range");
    }
    if (finalPrice() <= 0) return t("price_required");
    return std::nullopt;
}

// Clearing the field or typing 0 empties the text but still marks the price as edited, so it does
// not return to the cost of the lines. No changed() is emitted; the caller gets the new text as
// the result.
QString ListingEditor::typePrice(const QString& text)
{
    priceEdited = true;
    const qint64 n = core::parseMoneyInput(text);
    priceText = n == 0 ? QString() : core::groupDigits(double(n));
    return priceText;
}

void ListingEditor::setPercent(bool on)
{
    percent = on;
    // The typed number would change its meaning with the mode, 20000 off becoming 20000 %, so it
    // is dropped.
    discountText.clear();
    Q_EMIT changed();
}

// Called after a change to the lines and before changed(), so that listeners already see the new
// price.
void ListingEditor::followLines()
{
    if (priceEdited) return;
    const double c = cost();
    priceText = c == 0 ? QString() : core::groupDigits(c);
}

void ListingEditor::setQty(int index, int quantity)
{
    if (index < 0 || index >= lines.size()) return;
    // A quantity never drops below 1 here; taking a stem out is the job of removeLine().
    lines[index].quantity = std::max(quantity, 1);
    followLines();
    Q_EMIT changed();
}

void ListingEditor::removeLine(int index)
{
    if (index < 0 || index >= lines.size()) return;
    lines.removeAt(index);
    followLines();
    Q_EMIT changed();
}

// A variant already in the recipe gets one more stem and keeps the name, price and stock its line
// had; otherwise a new line is appended.
void ListingEditor::addItem(const core::Item& item)
{
    for (ListingLine& l : lines) {
        if (l.variantId == item.variantId) {
            l.quantity += 1;
            followLines();
            Q_EMIT changed();
            return;
        }
    }
    ListingLine l;
    l.variantId = item.variantId;
    l.productId = item.productId;
    l.variantName = item.variantName;
    l.imageUrl = item.imageUrl;
    l.name = item.name;
    l.price = item.price;
    l.isService = item.isService;
    l.quantity = 1;
    // With a location chosen, stock is what that location holds; without one it is the sum over
    // the locations, so 4 and 6 give 10. isShort() compares the quantity with this figure.
    const QString location = core::Session::instance().locationId();
    if (!location.isEmpty()) {
        l.stock = item.stockAt(location);
    } else {
        for (const auto& [loc, qty] : item.stock) l.stock += qty;
    }
    lines.append(l);
    followLines();
    Q_EMIT changed();
}

QHash<QString, int> ListingEditor::inRecipe() const
{
    QHash<QString, int> out;
    // If a loaded recipe lists the same variant twice, the later line's quantity replaces the
    // earlier one.
    for (const ListingLine& l : lines) out.insert(l.variantId, l.quantity);
    return out;
}

QString ListingEditor::displayTitle() const
{
    const QString main = names.value(mainLang()).trimmed();
    if (!main.isEmpty()) return main;
    for (const QString& lang : languages()) {
        const QString n = names.value(lang).trimmed();
        if (!n.isEmpty()) return n;
    }
    return t("fl_new_listing");
}

// Blank names and descriptions are left out and the others trimmed. "price" is the price after the
// discount and "comparePrice" the list price; an absent compare price or badge is sent as an
// explicit null.
QJsonObject ListingEditor::saveBody() const
{
    QJsonObject n, d;
    for (const QString& lang : languages()) {
        if (!names.value(lang).trimmed().isEmpty()) n.insert(lang, names.value(lang).trimmed());
        if (!descriptions.value(lang).trimmed().isEmpty()) d.insert(lang, descriptions.value(lang).trimmed());
    }
    QJsonArray recipe;
    for (const ListingLine& l : lines)
        recipe.append(QJsonObject{{QStringLiteral("variantId"), l.variantId}, {QStringLiteral("quantity"), l.quantity}});
    const std::optional<double> compare = comparePrice();
    QJsonObject body{{QStringLiteral("names"), n},
                     {QStringLiteral("descriptions"), d},
                     {QStringLiteral("price"), finalPrice()},
                     {QStringLiteral("comparePrice"), compare ? QJsonValue(*compare) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("badge"), badge ? QJsonValue(*badge) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("showOnStorefront"), onSite},
                     {QStringLiteral("recipe"), recipe}};
    if (id) body.insert(QStringLiteral("isActive"), active);
    return body;
}

// Meaningful only with an id, so callers check it or, in save(), set it first.
QString ListingEditor::path() const { return QStringLiteral("/bouquet-listings/") + core::pathSegment(id.value_or(QString())); }

// Fills composites without emitting changed().
QCoro::Task<> ListingEditor::loadComposites()
{
    QPointer<ListingEditor> self(this);
    auto reading = compositeProductIds();
    QSet<QString> ids = co_await reading;
    if (!self) co_return;
    composites = std::move(ids);
}

QCoro::Task<> ListingEditor::load()
{
    if (!id) co_return;
    QPointer<ListingEditor> self(this);
    loading = true;
    Q_EMIT changed();
    try {
        auto request = core::Api::instance().get(path());
        const QJsonValue answer = co_await request;
        if (!self) co_return;
        apply(answer.toObject());
        error.reset();
    } catch (const core::ApiException& e) {
        // On failure the form keeps what it held before, and only the error text is set.
        if (!self) co_return;
        error = errorText(e);
    }
    loading = false;
    Q_EMIT changed();
}

// On success busy stays set, since the outcome asks the screen to close; only a failed request
// clears it for another try.
QCoro::Task<ListingOutcome> ListingEditor::save()
{
    ListingOutcome out;
    if (!canSave()) {
        out.toasts.append({t("fl_listing_fill"), true});
        co_return out;
    }
    if (const std::optional<QString> problem = priceProblem()) {
        out.toasts.append({*problem, true});
        co_return out;
    }
    if (busy) co_return out;
    QPointer<ListingEditor> self(this);
    busy = true;
    Q_EMIT changed();
    // Taken before the request is sent, so edits made during the wait do not alter what is saved.
    const QJsonObject body = saveBody();
    core::Api& api = core::Api::instance();
    try {
        if (id) {
            auto request = api.patch(path(), body);
            // Nothing after this wait touches a member, so the update needs no check that the
            // editor still exists.
            co_await request;
            out.close = true;
            co_return out;
        }
        QJsonObject creation = body;
        creation.remove(QStringLiteral("isActive"));
        auto request = api.post(QStringLiteral("/bouquet-listings"), creation);
        const QJsonObject answer = (co_await request).toObject();
        if (!self) co_return out;
        // A queued creation has no server id yet, so waiting photos have no address to go to. They
        // are not uploaded, and the message differs when there are some.
        if (answer.value(QLatin1String("_queued")).toBool()) {
            out.toasts.append({pending.isEmpty() ? t("fl_queued") : t("fl_photos_later"), false});
            out.close = true;
            co_return out;
        }
        // From here path() names the new listing, which the uploads below depend on.
        id = textOf(answer.value(QLatin1String("id")));
        // A copy, because pending may change through removePending() while an upload is awaited.
        const QList<QPair<QByteArray, QString>> photos = pending;
        for (const auto& [bytes, fileName] : photos) {
            try {
                auto upload = api.upload(path() + QStringLiteral("/image"), bytes, fileName);
                const QJsonValue uploaded = co_await upload;
                if (!self) co_return out;
                if (uploaded.isObject()) images = textsOf(uploaded.toObject().value(QLatin1String("images")));
            } catch (const core::ApiException&) {
                if (!self) co_return out;
                out.toasts.append({t("fl_upload_failed"), true});
            }
        }
        pending.clear();
        out.close = true;
        co_return out;
    } catch (const core::ApiException& e) {
        if (!self) co_return out;
        busy = false;
        out.toasts.append({e.message(), true});
        Q_EMIT changed();
        co_return out;
    }
}

QCoro::Task<ListingOutcome> ListingEditor::remove()
{
    ListingOutcome out;
    if (!id || busy) co_return out;
    QPointer<ListingEditor> self(this);
    busy = true;
    Q_EMIT changed();
    try {
        auto request = core::Api::instance().del(path());
        co_await request;
        out.close = true;
    } catch (const core::ApiException& e) {
        if (!self) co_return out;
        busy = false;
        out.toasts.append({e.message(), true});
        Q_EMIT changed();
    }
    co_return out;
}

// The bytes and name are taken by value because the coroutine may still need them after the
// caller's own copies are gone. One upload runs at a time: a call during another returns an empty
// outcome.
QCoro::Task<ListingOutcome> ListingEditor::addPhoto(QByteArray bytes, QString fileName)
{
    ListingOutcome out;
    if (uploading) co_return out;
    if (!id) {
        pending.append({bytes, fileName});
        Q_EMIT changed();
        co_return out;
    }
    QPointer<ListingEditor> self(this);
    uploading = true;
    Q_EMIT changed();
    try {
        auto request = core::Api::instance().upload(path() + QStringLiteral("/image"), bytes, fileName);
        const QJsonValue answer = co_await request;
        if (!self) co_return out;
        const QJsonObject o = answer.toObject();
        if (o.value(QLatin1String("_queued")).toBool()) out.toasts.append({t("st_photo_queued"), false});
        else if (answer.isObject()) images = textsOf(o.value(QLatin1String("images")));
    } catch (const core::ApiException& e) {
        if (!self) co_return out;
        // Status 413 is HTTP's answer for a body that is too large, so it gets its own message.
        const QString key = e.status() == 0 ? QStringLiteral("need_online")
                            : e.status() == 413 ? QStringLiteral("fl_file_too_big")
                                                : QStringLiteral("fl_upload_failed");
        out.toasts.append({core::tr(key), true});
    }
    uploading = false;
    Q_EMIT changed();
    co_return out;
}

QCoro::Task<ListingOutcome> ListingEditor::removePhoto(QString address)
{
    ListingOutcome out;
    if (!id || !images.contains(address)) co_return out;
    QPointer<ListingEditor> self(this);
    // Counted before the wait for a turn, so keepForPhotoDeletes() also sees deletes that are not
    // sent yet.
    ++photoDeletes_;
    // A loop rather than a single wait: one emission can wake several waiting deletes, and the
    // first to run takes the turn again.
    while (deletingPhoto_) {
        core::NextEmission ended(this, &ListingEditor::photoDeleteEnded);
        co_await ended;
        if (!self) co_return out;
    }
    // Looked up only once the turn has come. With photos a, b, c and deletes of a and then c, c
    // has moved from position 2 to 1 by now; the old position would name no photo or a wrong one.
    const int index = int(images.indexOf(address));
    if (index < 0) {
        endPhotoDelete();
        co_return out;
    }
    deletingPhoto_ = true;
    try {
        auto request = core::Api::instance().del(path() + QStringLiteral("/images/") + QString::number(index));
        const QJsonValue answer = co_await request;
        if (!self) co_return out;
        const QJsonObject o = answer.toObject();
        if (o.value(QLatin1String("_queued")).toBool()) {
            // Waits in the offline queue: only this photo goes, the queue
            // removes the same position on the server later.
            if (index < images.size()) images.removeAt(index);
        } else if (answer.isObject()) {
            images = textsOf(o.value(QLatin1String("images")));
        }
    } catch (const core::ApiException& e) {
        if (!self) co_return out;
        out.toasts.append({errorText(e), true});
    }
    // Cleared before the signal, so that a woken delete finds the turn free.
    deletingPhoto_ = false;
    Q_EMIT photoDeleteEnded();
    Q_EMIT changed();
    endPhotoDelete();
    co_return out;
}

// Must come last in a delete, as it may schedule the editor's deletion. deleteLater() waits for
// the event loop, so the caller can still return normally.
void ListingEditor::endPhotoDelete()
{
    --photoDeletes_;
    if (kept_ && photoDeletes_ == 0) deleteLater();
}

void ListingEditor::keepForPhotoDeletes()
{
    if (photoDeletes_ == 0) return;
    kept_ = true;
    // A QObject deletes its children when it is destroyed; without a parent the editor survives
    // the screen, and deletes still waiting for their turn get sent.
    setParent(nullptr);
}

void ListingEditor::removePending(int index)
{
    if (index < 0 || index >= pending.size()) return;
    pending.removeAt(index);
    Q_EMIT changed();
}

}  // namespace bouquets
