/*
 * Keeps a shop's sales history and stock movements in the DevApi's rows and works out figures from
 * them. Seeded rows start with relative times; readySales and readyMovements give them real ones,
 * and readySales also runs the history generators, so code that reads the history must call it
 * first. saleRecords does so and joins the history with the posted sales. customerTotals and
 * stockShortage keep their results through api.kept and reuse them while what they were counted
 * from stays the same. moveStockRecorded changes a variant's stock and writes the matching
 * movement in one call.
 */
#include "dev_ledger.h"

#include "dev_values.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <random>

namespace testsupport {

namespace {

// Rows under the first key are settled, generated and renumbered here; those under the second are
// only read.
const QString kLedgerHistory = QStringLiteral("salesHistory");
const QString kLedgerPosted = QStringLiteral("sales");

// Gives ids one text form, so that 7 and "7" compare equal. Null, undefined and other kinds become
// an empty string, which callers test for as "not given".
QString ledgerText(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// One zone and one layout for the stamps made here, so comparing two of them as text compares
// their times.
QString ledgerIso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// ---- The generated history ---------------------------------------------------
// A year of a flower shop's sales from the shop's own catalog, the same on
// every start: busier weekends, a slow summer, and the 14 February and
// 8 March peaks.

struct HistoryVariant {
    QString variantId, name, category;
    double price = 0;
    // Chance of being drawn among the cut flowers: weight 4 comes up twice as often as weight 2.
    // Other categories are drawn evenly and ignore it.
    double weight = 1;
};

// Both days count from the first day of the history, so they compare directly with a sale's day
// offset.
struct HistoryCustomer {
    QString id;
    int firstDay = 0;    // days after the start of the history when they first buy
    // The default reaches past the end of any history shorter than 1000 days, which keeps the
    // shop's own customers coming to the last day.
    int lastDay = 1000;  // and after which they stop coming
};

// The draws and name picks below use the lengths of these lists as plain numbers: 8 districts, 20
// first names, 8 last names. Changing a list means changing those numbers as well.
const char* const kHistoryDistricts[] = {"Yunusabad", "Chilanzar", "Mirzo Ulugbek", "Yakkasaray",
                                         "Shaykhantahur", "Mirabad", "Sergeli", "Almazar"};
const char* const kHistoryFirst[] = {"Aziza", "Bobur", "Dilshod", "Gulnora", "Jasur", "Kamola", "Laylo",
                                     "Malika", "Nodir", "Otabek", "Sardor", "Shahzoda", "Timur", "Umida",
                                     "Zarina", "Akmal", "Feruza", "Ilhom", "Nigora", "Sevara"};
const char* const kHistoryLast[] = {"Alimova", "Rakhimov", "Tursunova", "Yuldashev", "Nazarova", "Ergashev", "Karimova", "Saidov"};

// How busy a day is against an ordinary one.
double historyDayFactor(const QDate& d)
{
    // The weekday, month and peak factors multiply. A 14 February that falls on a Saturday gets
    // 1.35 × 1.05 × 4.5, about 6.4 times an ordinary day.
    double f = 1.0;
    switch (d.dayOfWeek()) {
    case 1: f *= 0.8; break;
    case 5: f *= 1.15; break;
    case 6: f *= 1.35; break;
    case 7: f *= 1.25; break;
    default: break;
    }
    // Index 0 is a filler, so that month(), which runs from 1 to 12, can index the table directly.
    static const double month[] = {0, 0.9, 1.05, 1.2, 1.05, 1.0, 0.8, 0.72, 0.75, 1.0, 1.05, 1.0, 1.15};
    f *= month[d.month()];
    // The gap is positive before the peak, so the two days leading up to it are lifted and the day
    // after gets nothing. For 8 March, the 7th gets 1 + 4.5 × 0.45 = 3.025 and the 6th 1 + 4.5 ×
    // 0.2 = 1.9.
    const auto near = [&](int m, int day, double peak) {
        const qint64 gap = d.daysTo(QDate(d.year(), m, day));
        if (gap == 0) return peak;
        if (gap == 1) return 1 + (peak - 1) * 0.45;
        if (gap == 2) return 1 + (peak - 1) * 0.2;
        return 1.0;
    };
    f *= near(2, 14, 4.5);
    f *= near(3, 8, 5.5);
    f *= near(9, 1, 1.8);
    f *= near(10, 1, 2.0);
    f *= near(12, 31, 1.7);
    return f;
}

// Appends generated sales day by day up to now, and adds invented customers to the shop's customer
// rows. All draws come from one seeded engine in sequence, so adding, dropping or moving a draw
// changes everything generated after it. The standard fixes the engine's numbers but not those of
// the distributions, so another standard library may give other sales from the same seed.
void generateHistory(DevApi& api, const QString& orgId, const QJsonObject& settings)
{
    // At least one day, because the growth below divides by it.
    const int days = std::max(1, int(numberOf(settings.value(QLatin1String("days")))));
    // Sales on an ordinary day before growth and noise. A perDay of 0 is taken as given, but the
    // floor of three a day further down still applies.
    const double perDay = settings.contains(QLatin1String("perDay")) ? numberOf(settings.value(QLatin1String("perDay"))) : 22;
    const int newCustomers = int(numberOf(settings.value(QLatin1String("customers"))));
    std::mt19937 rng(quint32(numberOf(settings.value(QLatin1String("seed")))));
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    // Both ends of the distribution are included, hence n - 1. n must be at least 1, so each
    // caller makes sure its list is not empty.
    const auto pickIndex = [&](qsizetype n) { return int(std::uniform_int_distribution<qsizetype>(0, n - 1)(rng)); };

    QList<HistoryVariant> variants;
    for (const QJsonObject& p : api.rows(orgId, QStringLiteral("products"))) {
        // Services and inactive products are not sold in the history; a product without an
        // isActive key counts as active.
        if (p.value(QLatin1String("isService")).toBool() || !p.value(QLatin1String("isActive")).toBool(true)) continue;
        const QString category = ledgerText(p.value(QLatin1String("category")).toObject().value(QLatin1String("name")));
        for (const QJsonValue& vv : p.value(QLatin1String("variants")).toArray()) {
            const QJsonObject v = vv.toObject();
            if (!v.value(QLatin1String("isActive")).toBool(true)) continue;
            HistoryVariant hv{ledgerText(v.value(QLatin1String("id"))), ledgerText(p.value(QLatin1String("name"))), category,
                              numberOf(v.value(QLatin1String("price")))};
            // The name decides before the category does, so a rose among the cut flowers gets 4
            // and not 2.
            if (hv.name.startsWith(QLatin1String("Rose"))) hv.weight = 4;
            else if (category == QLatin1String("Cut flowers")) hv.weight = 2;
            // A variant without a positive price would make sales worth nothing, so it is left
            // out.
            if (hv.price > 0) variants << hv;
        }
    }
    // Leaves before any customer is invented: a shop with nothing to sell gets no new rows at all.
    if (variants.isEmpty()) return;

    // Payment type to method id, where the first active method of a type wins.
    QHash<QString, QString> methodOfType;
    for (const QJsonObject& m : api.rows(orgId, QStringLiteral("paymentMethods")))
        if (m.value(QLatin1String("isActive")).toBool(true) && !methodOfType.contains(ledgerText(m.value(QLatin1String("type")))))
            methodOfType.insert(ledgerText(m.value(QLatin1String("type"))), ledgerText(m.value(QLatin1String("id"))));
    // QHash has no set order, so with several types this may be any of them. It matters only when
    // the shop has no active card method.
    const QString anyMethod = methodOfType.isEmpty() ? QString() : methodOfType.begin().value();
    // Falls back from the wanted type to card, then to any method. With no active methods at all
    // the id is empty.
    const auto methodFor = [&](const QString& type) {
        const QString id = methodOfType.value(type);
        return id.isEmpty() ? methodOfType.value(QStringLiteral("card"), anyMethod) : id;
    };

    QStringList locations;
    for (const QJsonObject& l : api.rows(orgId, QStringLiteral("locations")))
        if (l.value(QLatin1String("isActive")).toBool(true)) locations << ledgerText(l.value(QLatin1String("id")));
    QStringList staff;
    // Demo logins are matched to the shop by its name, not by its id.
    const QString orgName = ledgerText(api.org(orgId).value_or(QJsonObject()).value(QLatin1String("name")));
    for (const auto& login : api.demoLogins())
        if (login.orgName == orgName && !staff.contains(login.name)) staff << login.name;
    // Keeps the list from being empty, which the cashier draw relies on.
    if (staff.isEmpty()) staff << QStringLiteral("Staff");

    // Local time, because opening hours and the change of day are meant as the shop sees them;
    // stamps are turned to UTC only when written.
    const QDateTime nowLocal = api.now().toLocalTime();
    const QDateTime lastMoment = nowLocal.addSecs(-600);  // sales end ten minutes ago
    const QDate today = nowLocal.date();
    // The loop below runs from this day to today inclusive, so it covers days + 1 dates, the last
    // of them only in part.
    const QDate first = today.addDays(-days);

    // The shop's own customers buy all through the history; new ones join
    // all year round and some stop coming after a while.
    QList<HistoryCustomer> customers;
    QList<QJsonObject>& customerRows = api.rowsOf(orgId, QStringLiteral("customers"));
    for (const QJsonObject& c : std::as_const(customerRows)) {
        // A customer buys from the day they were taken on.
        HistoryCustomer own{ledgerText(c.value(QLatin1String("id")))};
        // In a history of 365 days, a customer created 30 days ago first buys on day 335. One
        // created 400 days ago gets -35, which passes the day checks from the start.
        if (c.contains(QLatin1String("createdDaysAgo")))
            own.firstDay = days - int(numberOf(c.value(QLatin1String("createdDaysAgo"))));
        else if (const QDateTime at = QDateTime::fromString(ledgerText(c.value(QLatin1String("createdAt"))), Qt::ISODateWithMs); at.isValid())
            own.firstDay = int(first.daysTo(at.toLocalTime().date()));
        customers << own;
    }
    for (int i = 0; i < newCustomers; ++i) {
        const int from = std::uniform_int_distribution<int>(0, days - 5)(rng);
        // A stay may run past the end of the history; such a customer is still buying today.
        const int stay = std::uniform_int_distribution<int>(40, 600)(rng);
        const QString id = QStringLiteral("cus-g%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        customers << HistoryCustomer{id, from, from + stay};
        // The last-name index moves on with every round of 20 first names, so a first name does
        // not meet the same last name again at once: first name 0 goes with last name 0 at i = 0,
        // and with (140 + 1) % 8 = 5 at i = 20.
        customerRows << QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), QStringLiteral("%1 %2").arg(QLatin1String(kHistoryFirst[i % 20]),
                                                               QLatin1String(kHistoryLast[(i * 7 + i / 20) % 8]))},
            {QStringLiteral("phone"), QStringLiteral("+99890%1").arg(2000000 + i * 7919)},
            {QStringLiteral("createdAt"), ledgerIso(QDateTime(first.addDays(from), QTime(9, 0)))}};
    }
    // The shop's own customers stand first in the list, so an index below this number is one of
    // them.
    const int ownCustomers = int(customerRows.size()) - newCustomers;

    // These lists hold indexes into variants. A category other than the four named ones, a missing
    // one included, lands in potted.
    QList<int> flowers, greenery, wrapping, gifts, potted;
    double flowerWeight = 0;
    for (int i = 0; i < variants.size(); ++i) {
        const QString& c = variants[i].category;
        if (c == QLatin1String("Cut flowers")) {
            flowers << i;
            flowerWeight += variants[i].weight;
        } else if (c == QLatin1String("Greenery")) greenery << i;
        else if (c == QLatin1String("Wrapping")) wrapping << i;
        else if (c == QLatin1String("Gifts")) gifts << i;
        else potted << i;
    }
    // The flowers' weights added up in their order: a draw takes the first
    // flower whose running sum reaches it (the weights are whole numbers,
    // so the sums are exact).
    QList<double> flowerRunning;
    // Kept in catalog order. Once pickFlower decides to try them for 8 March, each is offered in
    // turn with an even chance, so the first is taken half the time and the second a quarter; if
    // all are passed over, the ordinary draw follows.
    QList<int> marchFlowers;
    double running = 0;
    for (int i : std::as_const(flowers)) {
        running += variants[i].weight;
        flowerRunning << running;
        if (variants[i].name.startsWith(QLatin1String("Tulip")) || variants[i].name.startsWith(QLatin1String("Mimosa"))) marchFlowers << i;
    }
    const auto pickFlower = [&](const QDate& day) {
        // Without cut flowers any variant may be drawn, all with the same chance.
        if (flowers.isEmpty()) return pickIndex(variants.size());
        // Tulips and mimosa are what 8 March is about.
        if (day.month() == 3 && day.day() >= 6 && day.day() <= 8 && uniform(0, 1) < 0.5)
            for (int i : std::as_const(marchFlowers))
                if (uniform(0, 1) < 0.5) return i;
        // With weights 4, 2 and 2 the running sums are 4, 6 and 8; a draw of 4.7 finds 6 first and
        // so takes the second flower.
        const double r = uniform(0, flowerWeight);
        const auto at = std::lower_bound(flowerRunning.cbegin(), flowerRunning.cend(), r);
        return at == flowerRunning.cend() ? flowers.last() : flowers.at(at - flowerRunning.cbegin());
    };

    QList<QJsonObject>& history = api.rowsOf(orgId, kLedgerHistory);
    int serial = 0;
    for (QDate day = first; day <= today; day = day.addDays(1)) {
        // Trade grows evenly from 0.85 on the first day to 1.10 today.
        const double growth = 0.85 + 0.25 * double(first.daysTo(day)) / days;
        // With perDay 22, a Tuesday in May halfway through has 22 × 1.0 × 0.975 = 21.45 before
        // noise, so between 17 and 26 sales.
        const int count = std::max(3, int(std::round(perDay * historyDayFactor(day) * growth * uniform(0.8, 1.2))));
        // The power of 0.75 lifts the draws for the hour, which makes late hours more common: 0.5
        // becomes about 0.595, times 13 is 7.7, so the sale falls in hour 16.
        for (int k = 0; k < count; ++k) {
            // Hours 9 to 21, busiest towards the evening.
            const int hour = std::clamp(9 + int(std::floor(std::pow(uniform(0, 1), 0.75) * 13)), 9, 21);
            const QDateTime at(day, QTime(hour, pickIndex(60), pickIndex(60)));
            // Only the last day can reach this limit, so what it skips changes today's sales and
            // none before them. It stands before the serial is counted, so a skipped moment leaves
            // no gap in the ids.
            if (at > lastMoment) continue;
            const QString id = QStringLiteral("sale-g%1").arg(++serial);
            QJsonObject sale{{QStringLiteral("id"), id},
                             {QStringLiteral("seeded"), true},
                             {QStringLiteral("status"), QStringLiteral("completed")},
                             {QStringLiteral("createdAt"), ledgerIso(at)}};
            // The first active location takes 65 percent of the sales and the last one the rest;
            // any in between get none. With a single location both picks are the same.
            if (!locations.isEmpty())
                sale.insert(QStringLiteral("locationId"), locations[uniform(0, 1) < 0.65 ? 0 : locations.size() - 1]);
            // The bounds add up: 42 percent cash, 38 card, 15 online and 5 transfer.
            const double pay = uniform(0, 1);
            const QString payType = pay < 0.42 ? QStringLiteral("cash") : pay < 0.8 ? QStringLiteral("card")
                                  : pay < 0.95 ? QStringLiteral("online") : QStringLiteral("transfer");
            // 78 percent of the sales have neither channel nor district; 12 percent are online and
            // 10 percent manual.
            const double ch = uniform(0, 1);
            if (ch >= 0.78) {
                sale.insert(QStringLiteral("channel"), ch < 0.9 ? QStringLiteral("online") : QStringLiteral("manual"));
                sale.insert(QStringLiteral("district"), QLatin1String(kHistoryDistricts[pickIndex(8)]));
            }
            sale.insert(QStringLiteral("cashier"), QJsonObject{{QStringLiteral("name"), staff[pickIndex(staff.size())]}});
            if (uniform(0, 1) < 0.3 && !customers.isEmpty()) {
                // The shop's own regulars come often; the others now and then while they are around.
                const int offset = int(first.daysTo(day));
                int idx = -1;
                // Eight in a hundred of these sales first try an own customer, who must have
                // started by this day.
                if (ownCustomers > 0 && uniform(0, 1) < 0.08) {
                    const int i = pickIndex(ownCustomers);
                    if (customers[i].firstDay <= offset) idx = i;
                }
                // Up to twelve draws look for someone who is around on this day: days 100 and 150
                // as first and last admit offsets 100 to 150. If none is found, the sale stays
                // without a customer.
                for (int tries = 0; idx < 0 && tries < 12; ++tries) {
                    const int i = pickIndex(customers.size());
                    if (customers[i].firstDay <= offset && offset <= customers[i].lastDay) idx = i;
                }
                if (idx >= 0) sale.insert(QStringLiteral("customerId"), customers[idx].id);
            }
            QJsonArray items;
            double total = 0;
            // The only way lines enter the sale, so total stays equal to the sum of the items.
            const auto add = [&](int vi, double qty) {
                items.append(QJsonObject{{QStringLiteral("variantId"), variants[vi].variantId},
                                         {QStringLiteral("quantity"), qty},
                                         {QStringLiteral("unitPrice"), variants[vi].price},
                                         {QStringLiteral("discount"), 0}});
                total += qty * variants[vi].price;
            };
            // Seven percent of the sales are a single potted item instead of flowers.
            if (!potted.isEmpty() && uniform(0, 1) < 0.07) {
                add(potted[pickIndex(potted.size())], 1);
            } else {
                static const int stems[] = {3, 5, 7, 9, 11, 15, 21, 25, 51};
                // Squaring favours the small bunches: 0.5 gives 0.25 × 9 = 2.25, index 2, 7 stems,
                // while 0.9 gives 7.29, index 7, 25 stems. The min keeps a draw that rounds up to
                // 1 inside the table.
                const double big = uniform(0, 1);
                const int n = stems[std::min(8, int(big * big * 9))];
                add(pickFlower(day), n);
                // A second flower comes at a third of the first, rounded down but at least one: 11
                // stems bring 3 more.
                if (uniform(0, 1) < 0.3) add(pickFlower(day), std::max(1, n / 3));
                if (!greenery.isEmpty() && uniform(0, 1) < 0.55) add(greenery[pickIndex(greenery.size())], 1 + pickIndex(3));
                if (!wrapping.isEmpty() && uniform(0, 1) < 0.7) add(wrapping[pickIndex(wrapping.size())], 1);
            }
            // Outside the branch, so a gift can go with a potted item as well as with flowers.
            if (!gifts.isEmpty() && uniform(0, 1) < 0.12) add(gifts[pickIndex(gifts.size())], 1);
            sale.insert(QStringLiteral("items"), items);
            sale.insert(QStringLiteral("total"), total);
            const QString method = methodFor(payType);
            // One payment covers the whole total, and a refund below goes back to the same method.
            sale.insert(QStringLiteral("payments"),
                        QJsonArray{QJsonObject{{QStringLiteral("paymentMethodId"), method}, {QStringLiteral("amount"), total}}});
            const bool returned = uniform(0, 1) < 0.01;
            const QDateTime back = returned ? at.addSecs(2 * 3600) : QDateTime();
            // A return that would still lie in the future is dropped; the sale then simply stays a
            // completed one.
            if (returned && back < nowLocal) {
                // Generated items carry no id, so a return names them by sale id and position
                // counted from 1, such as sale-g12-1. ledgerSaleStatus builds the same names, and
                // the two must stay alike.
                QJsonArray entries;
                for (qsizetype i = 0; i < items.size(); ++i)
                    entries.append(QJsonObject{{QStringLiteral("orderItemId"), id + QStringLiteral("-") + QString::number(i + 1)},
                                               {QStringLiteral("variantId"), items.at(i).toObject().value(QLatin1String("variantId"))},
                                               {QStringLiteral("quantity"), items.at(i).toObject().value(QLatin1String("quantity"))}});
                // Everything sold comes back, at the full total. The row's status stays
                // "completed"; ledgerSaleStatus derives "returned" from this entry.
                sale.insert(QStringLiteral("returns"),
                            QJsonArray{QJsonObject{{QStringLiteral("id"), id + QStringLiteral("-r")},
                                                   {QStringLiteral("reason"), QStringLiteral("not_satisfied")},
                                                   {QStringLiteral("createdAt"), ledgerIso(back)},
                                                   {QStringLiteral("refundMethodId"), method},
                                                   {QStringLiteral("total"), total},
                                                   {QStringLiteral("items"), entries}}});
            }
            history << sale;
        }
    }
}

// The seeded rows' relative times become real ones.
void settleHistory(DevApi& api, const QString& orgId)
{
    // One moment serves all rows, so the limits below are the same for each of them.
    const QDateTime now = api.now();
    const QDate today = now.toLocalTime().date();
    for (QJsonObject& s : api.rowsOf(orgId, kLedgerHistory)) {
        // A row without daysAgo already has its real time, so running this again changes nothing.
        if (!s.contains(QLatin1String("daysAgo"))) continue;
        const QTime at = QTime::fromString(ledgerText(s.value(QLatin1String("at"))), QStringLiteral("HH:mm"));
        // daysAgo 2 with at "14:30" means half past two the day before yesterday; a time that is
        // missing or can't be read means noon.
        QDateTime when(today.addDays(-qint64(numberOf(s.value(QLatin1String("daysAgo"))))), at.isValid() ? at : QTime(12, 0));
        // A seeded sale of today may name an hour still to come; it is moved to ten minutes ago.
        if (when > now) when = now.addSecs(-600);
        const QString stamp = ledgerIso(when);
        s.insert(QStringLiteral("createdAt"), stamp);
        s.insert(QStringLiteral("closedAt"), stamp);
        QJsonArray returns = s.value(QLatin1String("returns")).toArray();
        for (QJsonValueRef ref : returns) {
            QJsonObject r = ref.toObject();
            if (!r.contains(QLatin1String("hoursAfter"))) continue;
            // Fractions of an hour count: 1.5 is 5400 seconds after the sale. The next line holds
            // the result to a minute ago at the latest.
            QDateTime back = when.addSecs(qint64(numberOf(r.value(QLatin1String("hoursAfter"))) * 3600));
            if (back > now) back = now.addSecs(-60);
            r.insert(QStringLiteral("createdAt"), ledgerIso(back));
            r.remove(QStringLiteral("hoursAfter"));
            // Writes into the local array, which is a copy; the sale itself changes only when the
            // array is inserted again after the loop.
            ref = r;
        }
        // The test keeps a sale without returns from gaining an empty list.
        if (s.contains(QLatin1String("returns"))) s.insert(QStringLiteral("returns"), returns);
        // Removing daysAgo is what marks the row as settled; readySales looks for this key.
        s.remove(QStringLiteral("daysAgo"));
        s.remove(QStringLiteral("at"));
    }
}

}  // namespace

namespace {

// How a shop's sales stood when they were last found ready: while their
// rows and the generators stay as many (and writing the history stays as
// it was), there is nothing to ready.
struct LedgerReadyState {
    // No list has a size of -1, so a state with the defaults can't match.
    qsizetype history = -1;
    qsizetype generators = -1;
    bool writeHistory = false;
};

}  // namespace

// Settles seeded times and runs waiting generators, then remembers how many rows there were so
// that later calls return at once. Rows changed in place, with the counts the same, are not looked
// at again.
void readySales(DevApi& api, const QString& orgId)
{
    QList<QJsonObject>& generator = api.rowsOf(orgId, QStringLiteral("historyGenerator"));
    QList<QJsonObject>& history = api.rowsOf(orgId, kLedgerHistory);
    auto& readied = api.kept<QHash<QString, LedgerReadyState>>("ledger.readySales");
    const auto it = readied.constFind(orgId);
    if (it != readied.constEnd() && it->history == history.size() && it->generators == generator.size()
        && it->writeHistory == api.writeHistory)
        return;
    // Captures by reference, so the sizes are read when it is called, after the generator has made
    // the history grow. Sizes taken earlier would not match on the next call.
    const auto done = [&] { readied.insert(orgId, LedgerReadyState{history.size(), generator.size(), api.writeHistory}); };
    bool seededTimes = false;
    for (const QJsonObject& s : std::as_const(history))
        if (s.contains(QLatin1String("daysAgo"))) {
            seededTimes = true;
            break;
        }
    // With writeHistory off, a waiting generator is left unstamped. Since the flag is part of the
    // remembered state, turning it on later brings the call back here and runs it.
    bool generate = false;
    for (const QJsonObject& g : std::as_const(generator))
        if (!g.contains(QLatin1String("generatedAt"))) generate = api.writeHistory;
    if (!seededTimes && !generate) return done();
    // Must come before generating: the sort below needs a real createdAt on the seeded rows too.
    settleHistory(api, orgId);
    if (!generate) return done();
    for (QJsonObject& g : generator) {
        if (g.contains(QLatin1String("generatedAt"))) continue;
        // Stamped before the run, so a generator that finds nothing to sell is not started again
        // either.
        g.insert(QStringLiteral("generatedAt"), api.stamp());
        generateHistory(api, orgId, g);
    }
    // With the generated sales, the history numbered in the order it happened.
    QList<QPair<QString, qsizetype>> order;
    order.reserve(history.size());
    // Sorting pairs of stamp and position moves far less than sorting whole rows.
    for (qsizetype i = 0; i < history.size(); ++i) order << qMakePair(ledgerText(history.at(i).value(QLatin1String("createdAt"))), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QJsonObject> sorted;
    sorted.reserve(history.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        // Numbers run from 1 for the oldest sale and replace any number a seeded row already had.
        sorted << history.at(order.at(i).second);
        sorted.last().insert(QStringLiteral("number"), int(i + 1));
    }
    history = sorted;
    done();
}

// History first, posted sales after it; the joined list is not sorted by time. It is a copy, so
// changes to it do not reach the stored rows.
QList<QJsonObject> saleRecords(DevApi& api, const QString& orgId)
{
    readySales(api, orgId);
    QList<QJsonObject> out = api.rows(orgId, kLedgerHistory);
    out += api.rows(orgId, kLedgerPosted);
    return out;
}

// A total on the line wins. Otherwise the discount is for the whole line, not for each piece: 3 at
// 12000 with a discount of 1000 make 35000.
double ledgerLineTotal(const QJsonObject& item)
{
    if (item.contains(QLatin1String("total"))) return numberOf(item.value(QLatin1String("total")));
    const double price = item.contains(QLatin1String("unitPrice")) ? numberOf(item.value(QLatin1String("unitPrice")))
                                                                   : numberOf(item.value(QLatin1String("price")));
    return price * numberOf(item.value(QLatin1String("quantity"))) - numberOf(item.value(QLatin1String("discount")));
}

// Derives the status from what came back, so recorded returns outrank the status stored in the
// row.
QString ledgerSaleStatus(const QJsonObject& sale)
{
    // Quantities add up per item over all returns, since a sale may be returned in several steps.
    QHash<QString, double> back;
    for (const QJsonValue& r : sale.value(QLatin1String("returns")).toArray())
        for (const QJsonValue& e : r.toObject().value(QLatin1String("items")).toArray())
            back[ledgerText(e.toObject().value(QLatin1String("orderItemId")))] += numberOf(e.toObject().value(QLatin1String("quantity")));
    const QString saleId = ledgerText(sale.value(QLatin1String("id")));
    const QJsonArray items = sale.value(QLatin1String("items")).toArray();
    double sold = 0, gone = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        // Stock adjustment lines are not goods sold, so they count neither as sold nor as
        // returned.
        if (item.value(QLatin1String("stockAdjustment")).toBool()) continue;
        // The position counts every line, adjustments included, so that skipping one does not
        // shift the ids of those after it.
        const QString id = item.contains(QLatin1String("id")) ? ledgerText(item.value(QLatin1String("id")))
                                                              : saleId + QLatin1Char('-') + QString::number(i + 1);
        const double quantity = numberOf(item.value(QLatin1String("quantity")));
        sold += quantity;
        // Capped at what was sold: 7 returned of 5 count as 5 and can't make up for another line
        // that was kept.
        gone += std::min(back.value(id), quantity);
    }
    // With 10 sold, 4 back is "partial_return" and 10 back is "returned". With nothing back the
    // stored status holds, and an empty one means "completed".
    if (gone > 0) return gone >= sold ? QStringLiteral("returned") : QStringLiteral("partial_return");
    const QString status = ledgerText(sale.value(QLatin1String("status")));
    return status.isEmpty() ? QStringLiteral("completed") : status;
}

// A stored total wins, then customTotal, and both are taken as final. Only a sum made from the
// lines has the sale's own discount taken off.
double ledgerSaleTotal(const QJsonObject& sale)
{
    if (sale.contains(QLatin1String("total"))) return numberOf(sale.value(QLatin1String("total")));
    if (sale.contains(QLatin1String("customTotal"))) return numberOf(sale.value(QLatin1String("customTotal")));
    double sum = 0;
    for (const QJsonValue& l : sale.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = l.toObject();
        if (item.value(QLatin1String("stockAdjustment")).toBool()) continue;
        sum += ledgerLineTotal(item);
    }
    return sum - numberOf(sale.value(QLatin1String("discount")));
}

// Inactive methods are included, so sales paid in cash through a method since switched off still
// count as cash.
QSet<QString> cashMethodIds(DevApi& api, const QString& orgId)
{
    QSet<QString> out;
    for (const QJsonObject& m : api.rows(orgId, QStringLiteral("paymentMethods")))
        if (ledgerText(m.value(QLatin1String("type"))) == QLatin1String("cash")) out.insert(ledgerText(m.value(QLatin1String("id"))));
    return out;
}

// Splits what was paid into cash and other without taking off returns, which refundsOf gives
// apart. A payment whose method is not among cashIds counts as other.
LedgerTake takeOf(const QJsonObject& sale, const QSet<QString>& cashIds)
{
    LedgerTake take;
    const QJsonArray payments = sale.value(QLatin1String("payments")).toArray();
    for (const QJsonValue& p : payments) {
        const double amount = numberOf(p.toObject().value(QLatin1String("amount")));
        (cashIds.contains(ledgerText(p.toObject().value(QLatin1String("paymentMethodId")))) ? take.cash : take.other) += amount;
    }
    // A sale without payments was charged its total all the same.
    if (payments.isEmpty()) take.other = ledgerSaleTotal(sale);
    return take;
}

QList<LedgerRefund> refundsOf(const QJsonObject& sale, const QSet<QString>& cashIds)
{
    QList<LedgerRefund> out;
    const QJsonArray returns = sale.value(QLatin1String("returns")).toArray();
    if (returns.isEmpty()) return out;
    QString paidWith;
    const QJsonArray payments = sale.value(QLatin1String("payments")).toArray();
    // A return that names no method is taken to go back the way the sale's first payment came.
    if (!payments.isEmpty()) paidWith = ledgerText(payments.first().toObject().value(QLatin1String("paymentMethodId")));
    for (const QJsonValue& rv : returns) {
        const QJsonObject r = rv.toObject();
        QString method = ledgerText(r.value(QLatin1String("refundMethodId")));
        if (method.isEmpty()) method = paidWith;
        // Each refund keeps its own time, which may fall on another day than the sale.
        out << LedgerRefund{ledgerText(r.value(QLatin1String("createdAt"))), numberOf(r.value(QLatin1String("total"))),
                            cashIds.contains(method)};
    }
    return out;
}

namespace {

// Figures kept from the sales until the next write or until the sales grow.
template <typename T>
struct LedgerKept {
    quint64 writes = 0;
    // A size of -1 matches no list, so a fresh entry is worked out on first use.
    qsizetype history = -1;
    qsizetype posted = -1;
    T value;
};

}  // namespace

// Visits, money spent and last purchase per customer id, worked out in one pass over all sales and
// then reused.
QHash<QString, LedgerCustomerTotals> customerTotals(DevApi& api, const QString& orgId)
{
    // Comes before the sizes are read, because readying can make the history grow.
    readySales(api, orgId);
    auto& kept = api.kept<QHash<QString, LedgerKept<QHash<QString, LedgerCustomerTotals>>>>("ledger.customerTotals")[orgId];
    const qsizetype history = api.rows(orgId, kLedgerHistory).size();
    const qsizetype posted = api.rows(orgId, kLedgerPosted).size();
    // All three must agree; a write or a new sale in either list brings a full recount.
    if (kept.writes == api.writes() && kept.history == history && kept.posted == posted) return kept.value;
    QHash<QString, LedgerCustomerTotals> out;
    for (const QJsonObject& s : saleRecords(api, orgId)) {
        const QString id = ledgerText(s.value(QLatin1String("customerId")));
        if (id.isEmpty()) continue;
        const QString status = ledgerText(s.value(QLatin1String("status")));
        // Both spellings occur as a status here, and neither counts as a visit.
        if (status == QLatin1String("canceled") || status == QLatin1String("cancelled")) continue;
        LedgerCustomerTotals& t = out[id];
        ++t.visits;
        t.spent += ledgerSaleTotal(s);
        // Refunds lower the money but not the visits: a sale of 50000 with 20000 returned is one
        // visit and 30000 spent.
        for (const QJsonValue& r : s.value(QLatin1String("returns")).toArray()) t.spent -= numberOf(r.toObject().value(QLatin1String("total")));
        // The later of two stamps is the greater text, as they share one layout.
        t.last = std::max(t.last, ledgerText(s.value(QLatin1String("createdAt"))));
    }
    kept = {api.writes(), history, posted, out};
    return out;
}

// Judges what is left after reservations, not what lies on the shelf. With 12 in stock, 8 reserved
// and no threshold set, 4 are free, which is within the default of 5 and so low; nothing free is
// out.
LedgerStock stockStanding(const QJsonObject& entry, double reserved)
{
    const double free = numberOf(entry.value(QLatin1String("quantity"))) - reserved;
    const double threshold = numberOf(entry.value(QLatin1String("lowStockThreshold")));
    if (free <= 0) return LedgerStock::out;
    return free <= (threshold > 0 ? threshold : 5) ? LedgerStock::low : LedgerStock::enough;
}

namespace {

// The stock rows of one product that run low and that are sold out; `held`:
// what the orders hold at each of the places.
LedgerShortage productShortage(const QJsonObject& p, const QStringList& places, const QList<QHash<QString, double>>& held)
{
    LedgerShortage out;
    // Services hold no stock and inactive products are not offered, so neither can run short.
    if (p.value(QLatin1String("isService")).toBool() || !p.value(QLatin1String("isActive")).toBool(true)) return out;
    for (const QJsonValue& vv : p.value(QLatin1String("variants")).toArray()) {
        const QJsonObject v = vv.toObject();
        if (!v.value(QLatin1String("isActive")).toBool(true)) continue;
        const QJsonArray inventory = v.value(QLatin1String("inventory")).toArray();
        const QString variantId = ledgerText(v.value(QLatin1String("id")));
        // Counts pairs of variant and place: a variant low at two places adds 2. held runs
        // parallel to places, so one index serves both.
        for (qsizetype i = 0; i < places.size(); ++i) {
            // Stays empty when the variant has no row for this place; the place is still judged,
            // not skipped.
            QJsonObject entry;
            for (const QJsonValue& e : inventory)
                if (ledgerText(e.toObject().value(QLatin1String("locationId"))) == places.at(i)) entry = e.toObject();
            const LedgerStock standing = stockStanding(entry, held.at(i).value(variantId));
            if (standing == LedgerStock::low) ++out.low;
            else if (standing == LedgerStock::out) ++out.out;
        }
    }
    return out;
}

}  // namespace

// Counts low and sold-out stock at one location, or at all of them when locationId is empty.
// Products whose row is unchanged reuse their earlier counts, so a call after a small change
// recounts little.
LedgerShortage stockShortage(DevApi& api, const QString& orgId, const QString& locationId)
{
    QStringList places;
    if (!locationId.isEmpty()) places << locationId;
    else
        for (const QJsonObject& l : api.rows(orgId, QStringLiteral("locations"))) places << ledgerText(l.value(QLatin1String("id")));
    // What each product counted, kept with its row as it was then: a row
    // still the same counts the same (a sale changes one or two).
    struct Counted {
        QJsonObject row;
        LedgerShortage counts;
    };
    // ... as long as the orders hold the same.
    struct Kept {
        QStringList places;
        QList<QHash<QString, double>> held;
        QList<Counted> products;
    };
    QList<QHash<QString, double>> held;
    for (const QString& place : std::as_const(places)) held << reservedStock(api, orgId, place);
    // The newline keeps shop and location apart in the key, so that two different pairs can't run
    // together into the same text.
    Kept& kept = api.kept<QHash<QString, Kept>>("ledger.stockShortage")[orgId + QLatin1Char('\n') + locationId];
    // Places and held quantities enter every product's count, so a change in either throws all
    // kept counts away.
    if (kept.places != places || kept.held != held) kept = Kept{places, held, {}};
    const QList<QJsonObject> products = api.rows(orgId, QStringLiteral("products"));
    QList<Counted> counted;
    counted.reserve(products.size());
    LedgerShortage out;
    for (qsizetype i = 0; i < products.size(); ++i) {
        const QJsonObject& p = products.at(i);
        // Rows are matched by position and compared by content. A product put in front shifts the
        // others and causes a recount, but never a wrong count.
        const bool same = i < kept.products.size() && kept.products.at(i).row == p;
        const LedgerShortage counts = same ? kept.products.at(i).counts : productShortage(p, places, held);
        out.low += counts.low;
        out.out += counts.out;
        counted << Counted{p, counts};
    }
    kept.products = counted;
    return out;
}

// Orders in these three states still hold their goods; any other status holds nothing.
bool ledgerOrderOpen(const QString& status)
{
    return status == QLatin1String("pending") || status == QLatin1String("confirmed") || status == QLatin1String("in_delivery");
}

// How many of each composite product's variants an order asks for. Plain goods and variants not
// found are passed over, and two lines with 2 and 3 of the same variant give 5.
QHash<QString, double> orderReadyBouquets(DevApi& api, const QString& orgId, const QJsonObject& order)
{
    QHash<QString, double> out;
    const QList<QJsonObject>& products = api.rowsOf(orgId, QStringLiteral("products"));
    for (const QJsonValue& value : order.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const QString variantId = ledgerText(item.value(QLatin1String("variantId")));
        if (variantId.isEmpty()) continue;
        const DevApi::VariantPlace place = api.variantPlace(orgId, variantId);
        if (!place.found() || ledgerText(products.at(place.product).value(QLatin1String("productType"))) != QLatin1String("composite"))
            continue;
        out[variantId] += numberOf(item.value(QLatin1String("quantity")));
    }
    return out;
}

// Quantities held per variant: the reservation rows plus the composite products in open orders. An
// empty locationId adds up all places.
QHash<QString, double> reservedStock(DevApi& api, const QString& orgId, const QString& locationId)
{
    QHash<QString, double> out;
    for (const QJsonObject& row : api.rows(orgId, QStringLiteral("reservations"))) {
        if (!locationId.isEmpty() && ledgerText(row.value(QLatin1String("locationId"))) != locationId) continue;
        out[ledgerText(row.value(QLatin1String("variantId")))] += numberOf(row.value(QLatin1String("quantity")));
    }
    for (const QJsonObject& order : api.rows(orgId, QStringLiteral("orders"))) {
        const QString at = ledgerText(order.value(QLatin1String("locationId")));
        // An order without a location holds nothing, even when all places are asked for.
        if (at.isEmpty() || (!locationId.isEmpty() && at != locationId)) continue;
        // Goods handed over have left the shop, so the order stops holding them even while its
        // status is still open.
        if (!ledgerOrderOpen(ledgerText(order.value(QLatin1String("status")))) || order.value(QLatin1String("handedOver")).toBool()) continue;
        const QHash<QString, double> bouquets = orderReadyBouquets(api, orgId, order);
        for (auto it = bouquets.constBegin(); it != bouquets.constEnd(); ++it) out[it.key()] += it.value();
    }
    return out;
}

// Gives seeded movements their real times and the stock before and after each. It starts from the
// present stock, so it must run before that stock is changed.
void readyMovements(DevApi& api, const QString& orgId)
{
    QList<QJsonObject>& moves = api.rowsOf(orgId, QStringLiteral("inventoryMovements"));
    QList<qsizetype> seeded;
    for (qsizetype i = 0; i < moves.size(); ++i)
        if (moves.at(i).contains(QLatin1String("createdHoursAgo"))) seeded << i;
    if (seeded.isEmpty()) return;
    const QDateTime now = api.now();
    for (qsizetype i : std::as_const(seeded)) {
        QJsonObject& m = moves[i];
        // take() removes createdHoursAgo as it reads it, so the next call finds no seeded rows and
        // returns early.
        m.insert(QStringLiteral("createdAt"), ledgerIso(now.addSecs(-qint64(numberOf(m.take(QStringLiteral("createdHoursAgo"))) * 3600))));
    }
    // Newest first, each variant and location walked back from its stock.
    std::stable_sort(seeded.begin(), seeded.end(), [&moves](qsizetype a, qsizetype b) {
        return ledgerText(moves.at(a).value(QLatin1String("createdAt"))) > ledgerText(moves.at(b).value(QLatin1String("createdAt")));
    });
    // Holds the stock after the next older movement of a variant and location. With 20 in stock
    // now, a newest movement of -3 gets after 20 and before 23; the +10 before it gets after 23
    // and before 13.
    QHash<QString, double> running;
    for (qsizetype i : std::as_const(seeded)) {
        QJsonObject& m = moves[i];
        const QString variant = ledgerText(m.value(QLatin1String("variantId")));
        const QString location = ledgerText(m.value(QLatin1String("locationId")));
        const QString key = variant + QLatin1Char('\n') + location;
        if (!running.contains(key)) running.insert(key, api.stockOf(orgId, variant, location));
        const double after = running.value(key);
        const double before = after - numberOf(m.value(QLatin1String("quantity")));
        m.insert(QStringLiteral("quantityAfter"), after);
        m.insert(QStringLiteral("quantityBefore"), before);
        running.insert(key, before);
    }
}

// Adds delta to the variant's stock at the location and records the movement, which it also
// returns. A variant found in no product that holds stock gives an empty object, and nothing is
// changed or recorded.
QJsonObject moveStockRecorded(DevApi& api, const QString& orgId, const LedgerMove& move)
{
    // Has to come first: the seeded movements are walked back from the present stock, and this
    // move would shift all of them by its delta.
    readyMovements(api, orgId);
    double before = 0;
    QJsonObject variantRef;
    bool known = false;
    QList<QJsonObject>& products = api.rowsOf(orgId, QStringLiteral("products"));
    // Straight to the variant (no product has it: nothing moves; a
    // service's variants hold no stock, so then the goods are looked through).
    const DevApi::VariantPlace place = api.variantPlace(orgId, move.variantId);
    // Starting at the end means the loop does not run when no product has the variant.
    qsizetype from = products.size();
    qsizetype firstVariant = 0;
    if (place.found()) {
        const bool service = products.at(place.product).value(QLatin1String("isService")).toBool();
        from = service ? 0 : place.product;
        firstVariant = service ? 0 : place.variant;
    }
    for (qsizetype p = from; p < products.size(); ++p) {
        QJsonObject& product = products[p];
        if (product.value(QLatin1String("isService")).toBool()) continue;
        QJsonArray variants = product.value(QLatin1String("variants")).toArray();
        // Only the product looked up starts at the known variant; any product after it is searched
        // from its first.
        for (qsizetype i = p == from ? firstVariant : 0; i < variants.size(); ++i) {
            QJsonObject variant = variants.at(i).toObject();
            if (ledgerText(variant.value(QLatin1String("id"))) != move.variantId) continue;
            QJsonArray inventory = variant.value(QLatin1String("inventory")).toArray();
            qsizetype at = -1;
            for (qsizetype k = 0; k < inventory.size(); ++k)
                if (ledgerText(inventory.at(k).toObject().value(QLatin1String("locationId"))) == move.locationId) at = k;
            // A location without a stock row starts at 0 and gets one: a first delivery of 10
            // records before 0 and after 10.
            QJsonObject entry = at >= 0 ? inventory.at(at).toObject()
                                        : QJsonObject{{QStringLiteral("locationId"), move.locationId}, {QStringLiteral("quantity"), 0}};
            before = numberOf(entry.value(QLatin1String("quantity")));
            // There is no lower limit, so selling 5 of 2 leaves -3.
            entry.insert(QStringLiteral("quantity"), before + move.delta);
            // The Qt JSON values here are copies, so the change is put back level by level: entry,
            // inventory, variant, variants, product. Only product refers to the stored row;
            // leaving out one step would lose the new quantity.
            if (at >= 0) inventory.replace(at, entry);
            else inventory.append(entry);
            variant.insert(QStringLiteral("inventory"), inventory);
            variants.replace(i, variant);
            product.insert(QStringLiteral("variants"), variants);
            product.insert(QStringLiteral("updatedAt"), api.stamp());
            const QJsonArray images = product.value(QLatin1String("images")).toArray();
            QJsonValue image = product.value(QLatin1String("imageUrl"));
            // Without an imageUrl of its own, the product is shown with the first of its images.
            if ((image.isNull() || image.isUndefined()) && !images.isEmpty()) image = images.first();
            QJsonObject productRef{{QStringLiteral("id"), product.value(QLatin1String("id"))},
                                   {QStringLiteral("name"), product.value(QLatin1String("name"))},
                                   {QStringLiteral("imageUrl"), image.isUndefined() ? QJsonValue() : image}};
            if (product.value(QLatin1String("unit")).isObject()) productRef.insert(QStringLiteral("unit"), product.value(QLatin1String("unit")));
            // A copy of the names and codes as they are now, so the movement still reads the same
            // after the product is renamed. A product's only variant gets a null name.
            variantRef = QJsonObject{
                {QStringLiteral("id"), variant.value(QLatin1String("id"))},
                {QStringLiteral("name"), variants.size() > 1 ? variant.value(QLatin1String("name")) : QJsonValue()},
                {QStringLiteral("sku"), variant.value(QLatin1String("sku"))},
                {QStringLiteral("barcode"), variant.value(QLatin1String("barcode"))},
                {QStringLiteral("product"), productRef}};
            known = true;
            break;
        }
        if (known) break;
    }
    // Leaves before an id is taken or a movement written.
    if (!known) return {};
    QString locationName;
    for (const QJsonObject& l : api.rows(orgId, QStringLiteral("locations")))
        if (ledgerText(l.value(QLatin1String("id"))) == move.locationId) locationName = ledgerText(l.value(QLatin1String("name")));
    QJsonObject m{{QStringLiteral("id"), api.newId(QStringLiteral("mov"))},
                  {QStringLiteral("type"), move.type},
                  {QStringLiteral("variantId"), move.variantId},
                  {QStringLiteral("locationId"), move.locationId},
                  {QStringLiteral("quantity"), move.delta},
                  {QStringLiteral("quantityBefore"), before},
                  {QStringLiteral("quantityAfter"), before + move.delta},
                  {QStringLiteral("createdAt"), api.stamp()},
                  {QStringLiteral("user"), QJsonObject{{QStringLiteral("name"), move.userName}}},
                  {QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), move.locationId}, {QStringLiteral("name"), locationName}}},
                  {QStringLiteral("variant"), variantRef}};
    // Optional texts are left out when empty, so their keys are absent rather than blank.
    if (!move.notes.isEmpty()) m.insert(QStringLiteral("notes"), move.notes);
    if (!move.referenceType.isEmpty()) m.insert(QStringLiteral("referenceType"), move.referenceType);
    if (!move.referenceName.isEmpty()) m.insert(QStringLiteral("referenceName"), move.referenceName);
    // New movements go in front, which keeps the latest one first.
    api.rowsOf(orgId, QStringLiteral("inventoryMovements")).prepend(m);
    return m;
}

}  // namespace testsupport
