// The sales history on the development server: the list and detail of the
// shop's sales (the ones the till posted, after a history seeded for the
// demo), with returns, exchanges and undone returns that change the sale
// and put stock back or take it out.
//
// Seeded sales live in the collection "salesHistory" (so that the figures
// other features work out from the till's sales stay as they were) and give
// their time as "daysAgo" and "at" ("HH:MM" local), made real on first use.
// A sale read back carries what the screens show: item ids, product and
// variant names, line totals, payment methods, the customer, the location,
// the returns and a status that follows them.

#include "dev_api.h"

#include <QJsonArray>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <memory>

namespace testsupport {

namespace {

using Call = DevApi::Call;

QString text(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

double number(const QJsonValue& v) { return v.isDouble() ? v.toDouble() : v.toString().trimmed().toDouble(); }

FakeReply json(const QJsonValue& v, int status = 200) { return FakeReply::json(v, status); }

const QString kPosted = QStringLiteral("sales");
const QString kHistory = QStringLiteral("salesHistory");

struct SalesData {
    explicit SalesData(DevApi& a) : api(a) {}
    DevApi& api;

    // Seeded times become real ones.
    void settle(const QString& orgId)
    {
        const QDateTime now = api.now();
        for (QJsonObject& s : api.rowsOf(orgId, kHistory)) {
            if (!s.contains(QLatin1String("daysAgo"))) continue;
            const QTime at = QTime::fromString(text(s.value(QLatin1String("at"))), QStringLiteral("HH:mm"));
            QDateTime when(now.toLocalTime().date().addDays(-qint64(number(s.value(QLatin1String("daysAgo"))))),
                           at.isValid() ? at : QTime(12, 0));
            if (when > now) when = now.addSecs(-600);
            const QString stamp = when.toUTC().toString(Qt::ISODateWithMs);
            s.insert(QStringLiteral("createdAt"), stamp);
            s.insert(QStringLiteral("closedAt"), stamp);
            QJsonArray returns = s.value(QLatin1String("returns")).toArray();
            for (QJsonValueRef ref : returns) {
                QJsonObject r = ref.toObject();
                if (!r.contains(QLatin1String("hoursAfter"))) continue;
                r.insert(QStringLiteral("createdAt"),
                         when.addSecs(qint64(number(r.value(QLatin1String("hoursAfter"))) * 3600)).toUTC().toString(Qt::ISODateWithMs));
                r.remove(QStringLiteral("hoursAfter"));
                ref = r;
            }
            s.insert(QStringLiteral("returns"), returns);
            s.remove(QStringLiteral("daysAgo"));
            s.remove(QStringLiteral("at"));
        }
    }

    // The stored row of a sale, in either collection.
    QJsonObject* find(const QString& orgId, const QString& id)
    {
        for (const QString& name : {kPosted, kHistory})
            for (QJsonObject& s : api.rowsOf(orgId, name))
                if (text(s.value(QLatin1String("id"))) == id) return &s;
        return nullptr;
    }

    struct Variant {
        QJsonObject product;
        QJsonObject variant;
    };
    // Variants and customers by id while many sales are read at once (a
    // big shop's list would walk the whole catalog for every line).
    struct Lookup {
        QHash<QString, Variant> variants;
        QHash<QString, QJsonObject> customers;
    };
    const Lookup* lookup = nullptr;

    std::optional<Variant> variantOf(const QString& orgId, const QString& variantId)
    {
        if (lookup) {
            const auto it = lookup->variants.constFind(variantId);
            return it == lookup->variants.constEnd() ? std::nullopt : std::optional<Variant>(*it);
        }
        for (const QJsonObject& p : api.rows(orgId, QStringLiteral("products")))
            for (const QJsonValue& v : p.value(QLatin1String("variants")).toArray())
                if (text(v.toObject().value(QLatin1String("id"))) == variantId) return Variant{p, v.toObject()};
        return std::nullopt;
    }

    // Changes the stock of a variant at a location by delta.
    void moveStock(const QString& orgId, const QString& variantId, const QString& location, double delta)
    {
        for (QJsonObject& product : api.rowsOf(orgId, QStringLiteral("products"))) {
            if (product.value(QLatin1String("isService")).toBool()) continue;
            QJsonArray variants = product.value(QLatin1String("variants")).toArray();
            bool changed = false;
            for (QJsonValueRef vref : variants) {
                QJsonObject variant = vref.toObject();
                if (text(variant.value(QLatin1String("id"))) != variantId) continue;
                QJsonArray inventory = variant.value(QLatin1String("inventory")).toArray();
                bool found = false;
                for (QJsonValueRef eref : inventory) {
                    QJsonObject e = eref.toObject();
                    if (text(e.value(QLatin1String("locationId"))) != location) continue;
                    e.insert(QStringLiteral("quantity"), number(e.value(QLatin1String("quantity"))) + delta);
                    eref = e;
                    found = true;
                }
                if (!found) inventory.append(QJsonObject{{QStringLiteral("locationId"), location}, {QStringLiteral("quantity"), delta}});
                variant.insert(QStringLiteral("inventory"), inventory);
                vref = variant;
                changed = true;
            }
            if (changed) product.insert(QStringLiteral("variants"), variants);
        }
    }

    // The sale's item lines (stock adjustments of bouquets left out), each
    // with its id.
    static QList<QJsonObject> lines(const QJsonObject& sale)
    {
        QList<QJsonObject> out;
        const QString saleId = text(sale.value(QLatin1String("id")));
        const QJsonArray items = sale.value(QLatin1String("items")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject item = items.at(i).toObject();
            if (item.value(QLatin1String("stockAdjustment")).toBool()) continue;
            if (!item.contains(QLatin1String("id"))) item.insert(QStringLiteral("id"), saleId + QStringLiteral("-") + QString::number(i + 1));
            out << item;
        }
        return out;
    }

    static double lineTotal(const QJsonObject& item)
    {
        if (item.contains(QLatin1String("total"))) return number(item.value(QLatin1String("total")));
        return number(item.value(QLatin1String("unitPrice"))) * number(item.value(QLatin1String("quantity"))) -
               number(item.value(QLatin1String("discount")));
    }

    static double saleTotal(const QJsonObject& sale)
    {
        if (sale.contains(QLatin1String("total"))) return number(sale.value(QLatin1String("total")));
        if (sale.contains(QLatin1String("customTotal"))) return number(sale.value(QLatin1String("customTotal")));
        double sum = 0;
        for (const QJsonObject& item : lines(sale)) sum += lineTotal(item);
        return sum - number(sale.value(QLatin1String("discount")));
    }

    // Units of each item returned so far.
    static QHash<QString, double> returned(const QJsonObject& sale)
    {
        QHash<QString, double> out;
        for (const QJsonValue& r : sale.value(QLatin1String("returns")).toArray())
            for (const QJsonValue& e : r.toObject().value(QLatin1String("items")).toArray())
                out[text(e.toObject().value(QLatin1String("orderItemId")))] += number(e.toObject().value(QLatin1String("quantity")));
        return out;
    }

    QJsonObject full(const QString& orgId, const QJsonObject& stored, int numberOffset)
    {
        QJsonObject sale = stored;
        const QString location = text(stored.value(QLatin1String("locationId")));
        const bool posted = !stored.contains(QLatin1String("seeded"));
        if (posted) sale.insert(QStringLiteral("number"), int(number(stored.value(QLatin1String("number")))) + numberOffset);
        sale.remove(QStringLiteral("seeded"));
        if (!sale.contains(QLatin1String("closedAt"))) sale.insert(QStringLiteral("closedAt"), stored.value(QLatin1String("createdAt")));

        QJsonArray items;
        double subtotal = 0;
        for (QJsonObject item : lines(stored)) {
            const QString variantId = text(item.value(QLatin1String("variantId")));
            if (const auto v = variantOf(orgId, variantId)) {
                const QJsonObject& p = v->product;
                item.insert(QStringLiteral("productName"), p.value(QLatin1String("name")));
                if (p.value(QLatin1String("hasVariants")).toBool()) item.insert(QStringLiteral("variantName"), v->variant.value(QLatin1String("name")));
                item.insert(QStringLiteral("sku"), v->variant.value(QLatin1String("sku")));
                item.insert(QStringLiteral("product"), QJsonObject{{QStringLiteral("id"), p.value(QLatin1String("id"))},
                                                                   {QStringLiteral("name"), p.value(QLatin1String("name"))},
                                                                   {QStringLiteral("productType"), p.value(QLatin1String("productType"))},
                                                                   {QStringLiteral("imageUrl"), p.value(QLatin1String("imageUrl"))}});
            }
            const double total = lineTotal(item);
            item.insert(QStringLiteral("total"), total);
            subtotal += total;
            items.append(item);
        }
        sale.insert(QStringLiteral("items"), items);
        sale.insert(QStringLiteral("subtotal"), subtotal);
        sale.insert(QStringLiteral("total"), saleTotal(stored));

        QJsonArray payments;
        const QList<QJsonObject> methods = api.rows(orgId, QStringLiteral("paymentMethods"));
        for (const QJsonValue& pv : stored.value(QLatin1String("payments")).toArray()) {
            QJsonObject p = pv.toObject();
            for (const QJsonObject& m : methods)
                if (text(m.value(QLatin1String("id"))) == text(p.value(QLatin1String("paymentMethodId"))))
                    p.insert(QStringLiteral("paymentMethod"), QJsonObject{{QStringLiteral("id"), m.value(QLatin1String("id"))},
                                                                          {QStringLiteral("name"), m.value(QLatin1String("name"))},
                                                                          {QStringLiteral("type"), m.value(QLatin1String("type"))}});
            payments.append(p);
        }
        sale.insert(QStringLiteral("payments"), payments);

        const QString customerId = text(stored.value(QLatin1String("customerId")));
        const QList<QJsonObject> customers =
            !lookup ? api.rows(orgId, QStringLiteral("customers"))
                    : QList<QJsonObject>(lookup->customers.contains(customerId) ? QList<QJsonObject>{lookup->customers.value(customerId)}
                                                                               : QList<QJsonObject>{});
        for (const QJsonObject& c : customers)
            if (!customerId.isEmpty() && text(c.value(QLatin1String("id"))) == customerId) {
                sale.insert(QStringLiteral("customerName"), c.value(QLatin1String("name")));
                sale.insert(QStringLiteral("customer"), QJsonObject{{QStringLiteral("id"), c.value(QLatin1String("id"))},
                                                                    {QStringLiteral("name"), c.value(QLatin1String("name"))},
                                                                    {QStringLiteral("phone"), c.value(QLatin1String("phone"))}});
            }
        for (const QJsonObject& l : api.rows(orgId, QStringLiteral("locations")))
            if (text(l.value(QLatin1String("id"))) == location)
                sale.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), location}, {QStringLiteral("name"), l.value(QLatin1String("name"))}});

        // The status follows the returns.
        const QHash<QString, double> back = returned(stored);
        double sold = 0, gone = 0;
        for (const QJsonObject& item : lines(stored)) {
            sold += number(item.value(QLatin1String("quantity")));
            gone += std::min(back.value(text(item.value(QLatin1String("id")))), number(item.value(QLatin1String("quantity"))));
        }
        const QString status = text(stored.value(QLatin1String("status")));
        if (gone > 0) sale.insert(QStringLiteral("status"), gone >= sold ? QStringLiteral("returned") : QStringLiteral("partial_return"));
        else sale.insert(QStringLiteral("status"), status.isEmpty() ? QStringLiteral("completed") : status);
        if (!sale.contains(QLatin1String("returns"))) sale.insert(QStringLiteral("returns"), QJsonArray());
        return sale;
    }

    // Every sale of the shop, newest first, as read back.
    QList<QJsonObject> all(const QString& orgId)
    {
        settle(orgId);
        const QList<QJsonObject>& history = api.rowsOf(orgId, kHistory);
        const int offset = int(history.size());
        Lookup index;
        for (const QJsonObject& p : api.rowsOf(orgId, QStringLiteral("products")))
            for (const QJsonValue& v : p.value(QLatin1String("variants")).toArray()) {
                const QString id = text(v.toObject().value(QLatin1String("id")));
                if (!index.variants.contains(id)) index.variants.insert(id, Variant{p, v.toObject()});
            }
        for (const QJsonObject& c : api.rowsOf(orgId, QStringLiteral("customers")))
            index.customers.insert(text(c.value(QLatin1String("id"))), c);
        lookup = &index;
        QList<QJsonObject> out;
        for (const QJsonObject& s : api.rows(orgId, kPosted)) out << full(orgId, s, offset);
        for (const QJsonObject& s : history) out << full(orgId, s, offset);
        lookup = nullptr;
        std::stable_sort(out.begin(), out.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return text(a.value(QLatin1String("createdAt"))) > text(b.value(QLatin1String("createdAt")));
        });
        return out;
    }

    std::optional<QJsonObject> one(const QString& orgId, const QString& id)
    {
        for (const QJsonObject& s : all(orgId))
            if (text(s.value(QLatin1String("id"))) == id) return s;
        return std::nullopt;
    }

    // Records a return of the entries (orderItemId, quantity) on the stored
    // sale and puts their stock back; an error text when one is not
    // returnable.
    QString addReturn(const QString& orgId, QJsonObject& stored, const QJsonArray& entries, const QString& reason,
                      const QString& clientId, double* refund)
    {
        const QList<QJsonObject> items = lines(stored);
        const QHash<QString, double> back = returned(stored);
        QJsonArray kept;
        double total = 0;
        for (const QJsonValue& ev : entries) {
            const QJsonObject e = ev.toObject();
            const QString id = text(e.value(QLatin1String("orderItemId")));
            const double qty = number(e.value(QLatin1String("quantity")));
            const auto it = std::find_if(items.begin(), items.end(), [&](const QJsonObject& i) { return text(i.value(QLatin1String("id"))) == id; });
            if (it == items.end()) return QStringLiteral("Unknown sale item");
            const double sold = number(it->value(QLatin1String("quantity")));
            if (qty <= 0 || qty > std::trunc(sold) - back.value(id)) return QStringLiteral("That many units cannot be returned");
            total += lineTotal(*it) / sold * qty;
            kept.append(QJsonObject{{QStringLiteral("orderItemId"), id},
                                    {QStringLiteral("variantId"), it->value(QLatin1String("variantId"))},
                                    {QStringLiteral("quantity"), qty}});
        }
        if (kept.isEmpty()) return QStringLiteral("Nothing to return");
        const QString location = text(stored.value(QLatin1String("locationId")));
        for (const QJsonValue& k : kept)
            moveStock(orgId, text(k.toObject().value(QLatin1String("variantId"))), location, number(k.toObject().value(QLatin1String("quantity"))));
        QJsonArray returns = stored.value(QLatin1String("returns")).toArray();
        returns.append(QJsonObject{{QStringLiteral("id"), api.newId(QStringLiteral("return"))},
                                   {QStringLiteral("clientId"), clientId},
                                   {QStringLiteral("reason"), reason},
                                   {QStringLiteral("createdAt"), api.stamp()},
                                   {QStringLiteral("total"), std::round(total)},
                                   {QStringLiteral("items"), kept}});
        stored.insert(QStringLiteral("returns"), returns);
        if (refund) *refund = std::round(total);
        return {};
    }

    static bool seenClient(const QJsonObject& stored, const QString& clientId)
    {
        if (clientId.isEmpty()) return false;
        for (const QJsonValue& r : stored.value(QLatin1String("returns")).toArray())
            if (text(r.toObject().value(QLatin1String("clientId"))) == clientId) return true;
        for (const QJsonValue& c : stored.value(QLatin1String("appliedClientIds")).toArray())
            if (c.toString() == clientId) return true;
        return false;
    }
    static void remember(QJsonObject& stored, const QString& clientId)
    {
        if (clientId.isEmpty()) return;
        QJsonArray ids = stored.value(QLatin1String("appliedClientIds")).toArray();
        ids.append(clientId);
        stored.insert(QStringLiteral("appliedClientIds"), ids);
    }
};

}  // namespace

void installSalesRoutes(DevApi& api)
{
    auto data = std::make_shared<SalesData>(api);

    api.route("GET", QStringLiteral("/sales"), [data](Call& c) {
        const QString location = c.query(QStringLiteral("locationId"));
        QList<QJsonObject> rows;
        for (QJsonObject s : data->all(c.orgId)) {
            if (!location.isEmpty() && text(s.value(QLatin1String("locationId"))) != location) continue;
            s.remove(QStringLiteral("appliedClientIds"));
            rows << s;
        }
        return data->api.paged(c, rows);
    });

    api.route("GET", QStringLiteral("/sales/:id"), [data](Call& c) {
        std::optional<QJsonObject> sale = data->one(c.orgId, c.params.value(QStringLiteral("id")));
        if (!sale) return DevApi::error(404, QStringLiteral("Sale not found"));
        sale->remove(QStringLiteral("appliedClientIds"));
        return json(*sale);
    });

    api.route("POST", QStringLiteral("/sales/:id/return"), [data](Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        data->settle(c.orgId);
        QJsonObject* stored = data->find(c.orgId, id);
        if (!stored) return DevApi::error(404, QStringLiteral("Sale not found"));
        const QString clientId = text(c.body.value(QLatin1String("clientId")));
        if (!data->seenClient(*stored, clientId)) {
            const QString problem = data->addReturn(c.orgId, *stored, c.body.value(QLatin1String("items")).toArray(),
                                                    text(c.body.value(QLatin1String("reason"))), clientId, nullptr);
            if (!problem.isEmpty()) return DevApi::error(400, problem);
        }
        return json(*data->one(c.orgId, id), 201);
    });

    api.route("POST", QStringLiteral("/sales/:id/exchange"), [data](Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        data->settle(c.orgId);
        QJsonObject* stored = data->find(c.orgId, id);
        if (!stored) return DevApi::error(404, QStringLiteral("Sale not found"));
        const QString clientId = text(c.body.value(QLatin1String("clientId")));
        if (!data->seenClient(*stored, clientId)) {
            const QJsonArray newItems = c.body.value(QLatin1String("newItems")).toArray();
            if (newItems.isEmpty()) return DevApi::error(400, QStringLiteral("Nothing to give instead"));
            double refund = 0;
            const QString problem = data->addReturn(c.orgId, *stored, c.body.value(QLatin1String("returnItems")).toArray(),
                                                    QStringLiteral("exchange"), QString(), &refund);
            if (!problem.isEmpty()) return DevApi::error(400, problem);
            const double before = SalesData::saleTotal(*stored);
            QJsonArray items = stored->value(QLatin1String("items")).toArray();
            double added = 0;
            const QString location = text(stored->value(QLatin1String("locationId")));
            for (const QJsonValue& nv : newItems) {
                const QJsonObject n = nv.toObject();
                const double qty = number(n.value(QLatin1String("quantity")));
                const double price = number(n.value(QLatin1String("unitPrice")));
                items.append(QJsonObject{{QStringLiteral("variantId"), n.value(QLatin1String("variantId"))},
                                         {QStringLiteral("quantity"), qty},
                                         {QStringLiteral("unitPrice"), price},
                                         {QStringLiteral("discount"), 0},
                                         {QStringLiteral("exchange"), true}});
                data->moveStock(c.orgId, text(n.value(QLatin1String("variantId"))), location, -qty);
                added += qty * price;
            }
            // Item ids stay as they were: give the stored items theirs first.
            QJsonArray numbered;
            for (qsizetype i = 0; i < items.size(); ++i) {
                QJsonObject item = items.at(i).toObject();
                if (!item.contains(QLatin1String("id"))) item.insert(QStringLiteral("id"), id + QStringLiteral("-") + QString::number(i + 1));
                numbered.append(item);
            }
            stored->insert(QStringLiteral("items"), numbered);
            stored->insert(QStringLiteral("total"), before + added);
            const double diff = added - refund;
            if (diff > 0) {
                QJsonArray payments = stored->value(QLatin1String("payments")).toArray();
                payments.append(QJsonObject{{QStringLiteral("paymentMethodId"), c.body.value(QLatin1String("paymentMethodId"))},
                                            {QStringLiteral("amount"), diff}});
                stored->insert(QStringLiteral("payments"), payments);
            }
            SalesData::remember(*stored, clientId);
        }
        return json(*data->one(c.orgId, id), 201);
    });

    api.route("POST", QStringLiteral("/sales/:id/undo-return"), [data](Call& c) {
        const QString id = c.params.value(QStringLiteral("id"));
        data->settle(c.orgId);
        QJsonObject* stored = data->find(c.orgId, id);
        if (!stored) return DevApi::error(404, QStringLiteral("Sale not found"));
        const QString clientId = text(c.body.value(QLatin1String("clientId")));
        if (!data->seenClient(*stored, clientId)) {
            const QHash<QString, double> back = SalesData::returned(*stored);
            for (const QJsonValue& ev : c.body.value(QLatin1String("items")).toArray()) {
                const QJsonObject e = ev.toObject();
                const double qty = number(e.value(QLatin1String("quantity")));
                if (qty <= 0 || qty > back.value(text(e.value(QLatin1String("orderItemId")))))
                    return DevApi::error(400, QStringLiteral("That many units were not returned"));
            }
            QJsonArray returns = stored->value(QLatin1String("returns")).toArray();
            const QString location = text(stored->value(QLatin1String("locationId")));
            for (const QJsonValue& ev : c.body.value(QLatin1String("items")).toArray()) {
                const QString item = text(ev.toObject().value(QLatin1String("orderItemId")));
                double left = number(ev.toObject().value(QLatin1String("quantity")));
                // The latest returns are undone first; each keeps the money of
                // what stays returned.
                for (qsizetype r = returns.size() - 1; r >= 0 && left > 0; --r) {
                    QJsonObject ret = returns.at(r).toObject();
                    QJsonArray entries = ret.value(QLatin1String("items")).toArray();
                    double totalQty = 0, undone = 0;
                    for (const QJsonValue& x : entries) totalQty += number(x.toObject().value(QLatin1String("quantity")));
                    QJsonArray keep;
                    for (const QJsonValue& x : entries) {
                        QJsonObject entry = x.toObject();
                        if (text(entry.value(QLatin1String("orderItemId"))) == item && left > 0) {
                            const double q = number(entry.value(QLatin1String("quantity")));
                            const double take = std::min(q, left);
                            left -= take;
                            undone += take;
                            data->moveStock(c.orgId, text(entry.value(QLatin1String("variantId"))), location, -take);
                            entry.insert(QStringLiteral("quantity"), q - take);
                            if (q - take <= 0) continue;
                        }
                        keep.append(entry);
                    }
                    if (undone == 0) continue;
                    if (keep.isEmpty()) {
                        returns.removeAt(r);
                        continue;
                    }
                    const double money = number(ret.value(QLatin1String("total")));
                    ret.insert(QStringLiteral("total"), std::round(money * (totalQty - undone) / totalQty));
                    ret.insert(QStringLiteral("items"), keep);
                    returns.replace(r, ret);
                }
            }
            stored->insert(QStringLiteral("returns"), returns);
            SalesData::remember(*stored, clientId);
        }
        return json(*data->one(c.orgId, id), 201);
    });
}

}  // namespace testsupport
