// The sales history on the development server: the list and detail of the
// shop's sales (the ones the till posted, after a history seeded for the
// demo), with returns, exchanges and undone returns that change the sale
// and put stock back or take it out.
//
// Seeded sales live in the collection "salesHistory" (readied by the
// ledger: relative times made real, a generated history written) and come
// before the till's in the numbering. Returns keep their refund method;
// every change of stock writes a movement.
// A sale read back carries what the screens show: item ids, product and
// variant names, line totals, payment methods, the customer, the location,
// the returns and a status that follows them.

#include "dev_api.h"
#include "dev_ledger.h"

#include <QJsonArray>
#include <QSet>
#include <QTime>
#include <QUrl>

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

    // Seeded times become real ones (and the generated history is written).
    void settle(const QString& orgId) { readySales(api, orgId); }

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
    // The number a sale is shown with: the till's sales come after the history.
    int shownNumber(const QString& orgId, const QJsonObject& stored)
    {
        const int own = int(number(stored.value(QLatin1String("number"))));
        return stored.contains(QLatin1String("seeded")) ? own : own + int(api.rowsOf(orgId, kHistory).size());
    }

    // Changes the stock of a variant at a location by delta, writing the movement.
    void moveStock(const QString& orgId, const QString& variantId, const QString& location, double delta,
                   const QString& type, const QString& userId, const QJsonObject& sale)
    {
        LedgerMove move;
        move.variantId = variantId;
        move.locationId = location;
        move.type = type;
        move.delta = delta;
        move.userName = api.userName(userId);
        move.referenceType = QStringLiteral("sale");
        move.referenceName = QStringLiteral("#") + QString::number(shownNumber(orgId, sale));
        moveStockRecorded(api, orgId, move);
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

    // What a read-back sale names: the variants looked up where they are
    // among the products, the rest read once per answer.
    struct Names {
        const DevApi* api = nullptr;
        QString orgId;
        QHash<QString, QJsonObject> methods, customers, locations;

        std::optional<Variant> variant(const QString& id) const
        {
            const DevApi::VariantPlace place = api->variantPlace(orgId, id);
            if (!place.found()) return std::nullopt;
            const QJsonObject product = api->rows(orgId, QStringLiteral("products")).at(place.product);
            return Variant{product, product.value(QLatin1String("variants")).toArray().at(place.variant).toObject()};
        }
    };
    // Kept until the next write, or until the rows they come from change in number.
    struct NamesKept {
        quint64 writes = 0;
        qsizetype products = -1, methods = -1, customers = -1, locations = -1;
        Names names;
        quint64 made = 0;  // how many times they were read, for what is kept from them
    };
    std::map<QString, NamesKept> namesKept;

    const Names& namesOf(const QString& orgId)
    {
        NamesKept& kept = namesKept[orgId];
        const qsizetype products = api.rows(orgId, QStringLiteral("products")).size();
        const qsizetype methods = api.rows(orgId, QStringLiteral("paymentMethods")).size();
        const qsizetype customers = api.rows(orgId, QStringLiteral("customers")).size();
        const qsizetype locations = api.rows(orgId, QStringLiteral("locations")).size();
        if (kept.writes != api.writes() || kept.products != products || kept.methods != methods || kept.customers != customers
            || kept.locations != locations)
            kept = NamesKept{api.writes(), products, methods, customers, locations, readNames(orgId), kept.made + 1};
        return kept.names;
    }

    Names readNames(const QString& orgId) const
    {
        Names n;
        n.api = &api;
        n.orgId = orgId;
        for (const QJsonObject& m : api.rows(orgId, QStringLiteral("paymentMethods"))) n.methods.insert(text(m.value(QLatin1String("id"))), m);
        for (const QJsonObject& c : api.rows(orgId, QStringLiteral("customers"))) n.customers.insert(text(c.value(QLatin1String("id"))), c);
        for (const QJsonObject& l : api.rows(orgId, QStringLiteral("locations"))) n.locations.insert(text(l.value(QLatin1String("id"))), l);
        return n;
    }

    QJsonObject full(const Names& names, const QJsonObject& stored, int numberOffset)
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
            if (const std::optional<Variant> v = names.variant(variantId)) {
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
        for (const QJsonValue& pv : stored.value(QLatin1String("payments")).toArray()) {
            QJsonObject p = pv.toObject();
            if (const auto m = names.methods.constFind(text(p.value(QLatin1String("paymentMethodId")))); m != names.methods.constEnd())
                p.insert(QStringLiteral("paymentMethod"), QJsonObject{{QStringLiteral("id"), m->value(QLatin1String("id"))},
                                                                      {QStringLiteral("name"), m->value(QLatin1String("name"))},
                                                                      {QStringLiteral("type"), m->value(QLatin1String("type"))}});
            payments.append(p);
        }
        sale.insert(QStringLiteral("payments"), payments);

        const QString customerId = text(stored.value(QLatin1String("customerId")));
        if (const auto c = names.customers.constFind(customerId); !customerId.isEmpty() && c != names.customers.constEnd()) {
            sale.insert(QStringLiteral("customerName"), c->value(QLatin1String("name")));
            sale.insert(QStringLiteral("customer"), QJsonObject{{QStringLiteral("id"), c->value(QLatin1String("id"))},
                                                                {QStringLiteral("name"), c->value(QLatin1String("name"))},
                                                                {QStringLiteral("phone"), c->value(QLatin1String("phone"))}});
        }
        if (const auto l = names.locations.constFind(location); l != names.locations.constEnd())
            sale.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), location}, {QStringLiteral("name"), l->value(QLatin1String("name"))}});

        // The status follows the returns.
        sale.insert(QStringLiteral("status"), ledgerSaleStatus(stored));
        if (!sale.contains(QLatin1String("returns"))) sale.insert(QStringLiteral("returns"), QJsonArray());
        return sale;
    }

    // Every sale of the shop, newest first, as read back; kept until the
    // next write or until the sales or the rows naming them change in number.
    struct AllKept {
        quint64 writes = 0;
        qsizetype history = -1, posted = -1;
        quint64 names = 0;  // the reading of the names they were made with
        QList<QJsonObject> rows;
    };
    std::map<QString, AllKept> allKept;

    QList<QJsonObject> all(const QString& orgId)
    {
        settle(orgId);
        const QList<QJsonObject>& history = api.rowsOf(orgId, kHistory);
        const int offset = int(history.size());
        const Names& names = namesOf(orgId);
        const QList<QJsonObject> posted = api.rows(orgId, kPosted);
        AllKept& kept = allKept[orgId];
        const quint64 namesMade = namesKept[orgId].made;
        if (kept.writes == api.writes() && kept.history == history.size() && kept.posted == posted.size() && kept.names == namesMade)
            return kept.rows;
        QList<QPair<QString, QJsonObject>> out;
        out.reserve(posted.size() + history.size());
        for (const QJsonObject& s : posted) {
            QJsonObject sale = full(names, s, offset);
            out << qMakePair(text(sale.value(QLatin1String("createdAt"))), sale);
        }
        for (const QJsonObject& s : history) {
            QJsonObject sale = full(names, s, offset);
            out << qMakePair(text(sale.value(QLatin1String("createdAt"))), sale);
        }
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QList<QJsonObject> sorted;
        sorted.reserve(out.size());
        for (const auto& o : std::as_const(out)) sorted << o.second;
        kept = AllKept{api.writes(), history.size(), posted.size(), namesMade, sorted};
        return sorted;
    }

    // The answer of a plain page of the list (see the route): what the
    // paged list of every sale read back gives, newest first.
    FakeReply page(const Call& c, const QString& location)
    {
        settle(c.orgId);
        const QList<QJsonObject>& history = api.rowsOf(c.orgId, kHistory);
        const QList<QJsonObject> posted = api.rows(c.orgId, kPosted);
        const int offset = int(history.size());
        struct Shown {
            QString createdAt;
            const QJsonObject* stored;
        };
        // The list's own filter by location, then the paged list's (a row
        // with a location must have the one asked for, even an empty one).
        QStringList asked;
        for (const auto& item : c.request.query.queryItems(QUrl::FullyDecoded))
            if (item.first == QLatin1String("locationId")) asked << item.second;
        QList<Shown> shown;
        shown.reserve(posted.size() + history.size());
        for (const QList<QJsonObject>* rows : {&posted, &history})
            for (const QJsonObject& s : *rows) {
                const QString at = text(s.value(QLatin1String("locationId")));
                if (!location.isEmpty() && at != location) continue;
                if (s.contains(QLatin1String("locationId")) && std::any_of(asked.cbegin(), asked.cend(), [&at](const QString& a) { return a != at; }))
                    continue;
                shown << Shown{text(s.value(QLatin1String("createdAt"))), &s};
            }
        std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.createdAt > b.createdAt; });
        const int pageNo = std::max(1, c.query(QStringLiteral("page")).toInt());
        int limit = c.query(QStringLiteral("limit")).toInt();
        if (limit <= 0) limit = 50;
        limit = std::min(limit, 200);
        const Names& names = namesOf(c.orgId);
        QJsonArray out;
        for (qsizetype i = qsizetype(pageNo - 1) * limit; i < shown.size() && i < qsizetype(pageNo) * limit; ++i) {
            QJsonObject sale = full(names, *shown.at(i).stored, offset);
            sale.remove(QStringLiteral("appliedClientIds"));
            out.append(sale);
        }
        return json(QJsonObject{{QStringLiteral("data"), out},
                                {QStringLiteral("total"), shown.size()},
                                {QStringLiteral("page"), pageNo},
                                {QStringLiteral("limit"), limit}});
    }

    std::optional<QJsonObject> one(const QString& orgId, const QString& id)
    {
        settle(orgId);
        const QJsonObject* stored = find(orgId, id);
        if (!stored) return std::nullopt;
        return full(namesOf(orgId), *stored, int(api.rowsOf(orgId, kHistory).size()));
    }

    // Records a return of the entries (orderItemId, quantity) on the stored
    // sale and puts their stock back; an error text when one is not
    // returnable.
    QString addReturn(const QString& orgId, QJsonObject& stored, const QJsonArray& entries, const QString& reason,
                      const QString& clientId, const QJsonValue& refundMethodId, const QString& userId, double* refund)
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
            moveStock(orgId, text(k.toObject().value(QLatin1String("variantId"))), location, number(k.toObject().value(QLatin1String("quantity"))),
                      QStringLiteral("return_in"), userId, stored);
        QJsonArray returns = stored.value(QLatin1String("returns")).toArray();
        QJsonObject record{{QStringLiteral("id"), api.newId(QStringLiteral("return"))},
                           {QStringLiteral("clientId"), clientId},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("createdAt"), api.stamp()},
                           {QStringLiteral("total"), std::round(total)},
                           {QStringLiteral("items"), kept}};
        if (!text(refundMethodId).isEmpty()) record.insert(QStringLiteral("refundMethodId"), text(refundMethodId));
        returns.append(record);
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
        // A page of the newest sales, at a location or at all: only the
        // sales of the page are read back (a sale keeps its time and its
        // location as stored). Other filters read every sale back first.
        static const QSet<QString> plainKeys = {QStringLiteral("page"), QStringLiteral("limit"), QStringLiteral("locationId"),
                                                QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("openOnly"),
                                                QStringLiteral("noDate"), QStringLiteral("sort")};
        bool plain = true;
        for (const auto& item : c.request.query.queryItems(QUrl::FullyDecoded)) plain = plain && plainKeys.contains(item.first);
        if (plain) return data->page(c, location);
        // A search finds a sale by its receipt number or its customer's name.
        const QString search = c.query(QStringLiteral("search")).trimmed().toLower();
        QList<QJsonObject> rows;
        for (QJsonObject s : data->all(c.orgId)) {
            if (!location.isEmpty() && text(s.value(QLatin1String("locationId"))) != location) continue;
            if (!search.isEmpty()) {
                const QString hay = text(s.value(QLatin1String("number"))) + u' ' + text(s.value(QLatin1String("customerName"))) + u' ' +
                                    text(s.value(QLatin1String("customer")).toObject().value(QLatin1String("name")));
                if (!hay.toLower().contains(search)) continue;
            }
            s.remove(QStringLiteral("appliedClientIds"));
            rows << s;
        }
        if (search.isEmpty()) return data->api.paged(c, rows);
        // The rows found are paged as they are (the paged list would look
        // for the search in other fields).
        RecordedRequest unsearched = c.request;
        unsearched.query.removeAllQueryItems(QStringLiteral("search"));
        Call paging{unsearched, c.path, c.params, c.token, c.userId, c.orgId, c.body};
        return data->api.paged(paging, rows);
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
                                                    text(c.body.value(QLatin1String("reason"))), clientId,
                                                    c.body.value(QLatin1String("refundMethodId")), c.userId, nullptr);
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
                                                    QStringLiteral("exchange"), QString(), c.body.value(QLatin1String("refundMethodId")),
                                                    c.userId, &refund);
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
                data->moveStock(c.orgId, text(n.value(QLatin1String("variantId"))), location, -qty, QStringLiteral("sale"), c.userId, *stored);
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
                            data->moveStock(c.orgId, text(entry.value(QLatin1String("variantId"))), location, -take,
                                            QStringLiteral("sale"), c.userId, *stored);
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
