// The big shop: the demo fixture's first shop with a year of a busy shop's
// rows added, for trying the program (and measuring it) on a large catalog
// and a long history. Rows are made from a fixed seed, so every run serves
// the same shop.

#include "dev_big_shop.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace testsupport {

namespace {

// A small deterministic generator (the standard engines' distributions may
// differ between libraries; these draws do not).
class BigShopDice {
public:
    // The engine's number sequence for a seed is laid down by the C++ standard, so the rows depend
    // only on the seed and on the order of the draws. A draw added, removed or moved shifts the
    // values of what is drawn after it.
    explicit BigShopDice(std::uint64_t seed) : engine_(seed) {}
    // 0 .. n-1
    int below(int n) { return n <= 1 ? 0 : int(engine_() % std::uint64_t(n)); }
    // Both ends are included: between(3, 400) is 3 + below(398), so 3 to 400. When the range holds
    // a single value, below() returns 0 without drawing from the engine.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // The draw is 0 to 99, so chance(8) holds for 0 to 7, chance(0) never holds and chance(100)
    // always does.
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty: below(0) gives 0 and at(0) would then be out of range. The
    // result is a reference into the list, so one picked from a temporary list must be used within
    // the same statement.
    template <typename T>
    const T& pick(const QList<T>& from) { return from.at(below(int(from.size()))); }

private:
    // One engine serves all the steps, which ties the rows of a later step to how many draws the
    // earlier ones made.
    std::mt19937_64 engine_;
};

// Product names pair these 28 flowers with the 20 kinds below, which gives 560 pairs before one
// comes again. The running number at the end of the name keeps later ones apart.
const QStringList kBigFlowers = {
    QStringLiteral("Rose"), QStringLiteral("Spray rose"), QStringLiteral("Tulip"), QStringLiteral("Peony"),
    QStringLiteral("Lily"), QStringLiteral("Chrysanthemum"), QStringLiteral("Eustoma"), QStringLiteral("Hydrangea"),
    QStringLiteral("Carnation"), QStringLiteral("Gerbera"), QStringLiteral("Alstroemeria"), QStringLiteral("Ranunculus"),
    QStringLiteral("Orchid"), QStringLiteral("Iris"), QStringLiteral("Freesia"), QStringLiteral("Anemone"),
    QStringLiteral("Gypsophila"), QStringLiteral("Matthiola"), QStringLiteral("Calla"), QStringLiteral("Sunflower"),
    QStringLiteral("Eucalyptus"), QStringLiteral("Pistacia"), QStringLiteral("Ruscus"), QStringLiteral("Aspidistra"),
    QStringLiteral("Gift box"), QStringLiteral("Vase"), QStringLiteral("Ribbon"), QStringLiteral("Wrapping film")};
const QStringList kBigKinds = {
    QStringLiteral("Avalanche"), QStringLiteral("Freedom"), QStringLiteral("Explorer"), QStringLiteral("Mondial"),
    QStringLiteral("Pink Floyd"), QStringLiteral("Sweetness"), QStringLiteral("Coral Charm"), QStringLiteral("Sarah"),
    QStringLiteral("Bombastic"), QStringLiteral("Misty"), QStringLiteral("Aurora"), QStringLiteral("Lemonade"),
    QStringLiteral("Polar"), QStringLiteral("Velvet"), QStringLiteral("Amber"), QStringLiteral("Cloud"),
    QStringLiteral("Garden"), QStringLiteral("Premium"), QStringLiteral("Classic"), QStringLiteral("Wild")};
// Variant names step through the 9 colours and the 6 sizes together, one of each per variant. The
// pair first repeats after 18 variants, so a product with more than 18 would show the same name
// twice.
const QStringList kBigColours = {QStringLiteral("Red"),    QStringLiteral("White"), QStringLiteral("Pink"),
                                 QStringLiteral("Yellow"), QStringLiteral("Cream"), QStringLiteral("Lilac"),
                                 QStringLiteral("Orange"), QStringLiteral("Blue"),  QStringLiteral("Peach")};
const QStringList kBigSizes = {QStringLiteral("40 cm"), QStringLiteral("50 cm"), QStringLiteral("60 cm"),
                               QStringLiteral("70 cm"), QStringLiteral("80 cm"), QStringLiteral("90 cm")};
const QStringList kBigFirstNames = {
    QStringLiteral("Aziza"), QStringLiteral("Bekzod"), QStringLiteral("Dilnoza"), QStringLiteral("Farrukh"),
    QStringLiteral("Gulnora"), QStringLiteral("Jamshid"), QStringLiteral("Kamola"), QStringLiteral("Lola"),
    QStringLiteral("Madina"), QStringLiteral("Nodir"), QStringLiteral("Otabek"), QStringLiteral("Rustam"),
    QStringLiteral("Sardor"), QStringLiteral("Shahnoza"), QStringLiteral("Timur"), QStringLiteral("Umida"),
    QStringLiteral("Zarina"), QStringLiteral("Elena"), QStringLiteral("Anna"), QStringLiteral("Sergey")};
const QStringList kBigLastNames = {
    QStringLiteral("Karimova"), QStringLiteral("Rashidov"), QStringLiteral("Yusupova"), QStringLiteral("Saidov"),
    QStringLiteral("Umarov"), QStringLiteral("Ergasheva"), QStringLiteral("Tursunov"), QStringLiteral("Nazarova"),
    QStringLiteral("Aliev"), QStringLiteral("Ismoilova"), QStringLiteral("Khamidov"), QStringLiteral("Petrova"),
    QStringLiteral("Mirzaev"), QStringLiteral("Sobirova"), QStringLiteral("Qodirov"), QStringLiteral("Abdullaeva")};
const QStringList kBigStreets = {QStringLiteral("Amir Temur"), QStringLiteral("Bunyodkor"), QStringLiteral("Navoi"),
                                 QStringLiteral("Shota Rustaveli"), QStringLiteral("Mustaqillik"), QStringLiteral("Chilanzar"),
                                 QStringLiteral("Sergeli"), QStringLiteral("Yakkasaray")};

// An id that is not a JSON string comes out empty, since toString() does not convert numbers.
QString bigId(const QJsonValue& v) { return v.toString(); }

// An EAN-13 from twelve digits with its check digit.
QString bigEan13(const QString& twelve)
{
    // The digits weigh 1 and 3 in turn from the left. For 479000000001 the sum is 4 + 21 + 9 + 3 =
    // 37, so the check digit is 10 - 7 = 3 and the code is 4790000000013.
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (twelve.at(i).digitValue()) * (i % 2 ? 3 : 1);
    // The outer remainder matters when the sum is a multiple of ten: 10 - 0 would add two digits,
    // and % 10 turns it into a single 0.
    return twelve + QString::number((10 - sum % 10) % 10);
}

// What the later rows need of a variant, taken out of the product JSON once so that sales, orders,
// counts and movements can draw from a flat list. Seeded variants are filled in by position, so
// the order of the fields must match the list in addProducts().
struct BigVariantRef {
    QString productId, productName, variantId, variantName, sku, barcode;
    double price = 0;
};

// Adds the generated rows to one shop's record. It first gathers the shop's places, categories,
// units and payment methods, then writes one collection after another. Each step reads an array
// out of the record, appends to it and puts it back, and leaves in the member lists what later
// steps refer to, so that ids in sales, orders and counts point at rows that were read or made
// before.
class BigShopMaker {
public:
    // The record is held by reference and changed in place, so it must outlive the maker. The
    // fixed seed is what makes each run repeat the same draws.
    BigShopMaker(QJsonObject& org, const BigShopSize& size) : org_(org), size_(size), dice_(20261215) {}

    void make()
    {
        // The order is a dependency. Products need the categories, units and locations read here;
        // sales, orders, purchase orders, counts and movements draw from the variants gathered by
        // addProducts(); sales and orders also need the customers, and purchase orders the
        // suppliers. Swapping two steps would also change the draws.
        readShop();
        addProducts();
        addCustomers();
        addSuppliers();
        addSales();
        addOrders();
        addPurchaseOrders();
        addStocktakes();
        addExpenses();
        addMovements();
    }

private:
    // Gives a copy, and an empty array when the shop has no such key. What a step appends reaches
    // the shop only when it inserts the array again at its end.
    QJsonArray array(const char* name) const { return org_.value(QLatin1String(name)).toArray(); }

    void readShop()
    {
        // The locations are kept whole, since later rows take both the id and the name from them.
        for (const QJsonValue& v : array("locations")) locations_ << v.toObject();
        for (const QJsonValue& v : array("categories")) {
            const QJsonObject c = v.toObject();
            // Only top-level categories take new products. The test is for the key itself, so a
            // category whose parentId is null is left out too. Just id and name are kept, because
            // this object is written as it is into each product's "category".
            if (!c.contains(QLatin1String("parentId")))
                categories_ << QJsonObject{{QStringLiteral("id"), c.value(QLatin1String("id"))},
                                           {QStringLiteral("name"), c.value(QLatin1String("name"))}};
        }
        // Each kind of goods is sold by the unit its seeded products have.
        for (const QJsonValue& v : array("products")) {
            const QJsonObject p = v.toObject();
            const QString category = p.value(QLatin1String("category")).toObject().value(QLatin1String("id")).toString();
            // The first seeded product of a category that has a unit object decides the unit;
            // later ones do not change it.
            if (p.value(QLatin1String("unit")).isObject() && !unitOf_.contains(category))
                unitOf_.insert(category, p.value(QLatin1String("unit")).toObject());
        }
        // The fallback for categories in which no seeded product has a unit. It stays empty when
        // the shop lists no units.
        if (!array("units").isEmpty()) anyUnit_ = array("units").first().toObject();
        // A method without "isActive" counts as active, through the default given to toBool().
        for (const QJsonValue& v : array("paymentMethods"))
            if (v.toObject().value(QLatin1String("isActive")).toBool(true)) payments_ << v.toObject();
        // The steps below index these three lists without a check, so each must hold at least one
        // entry. The fallback entries live only in the maker's lists; the shop's own arrays are
        // not changed by them.
        if (locations_.isEmpty())
            locations_ << QJsonObject{{QStringLiteral("id"), QStringLiteral("loc-main")}, {QStringLiteral("name"), QStringLiteral("Main")}};
        if (categories_.isEmpty())
            categories_ << QJsonObject{{QStringLiteral("id"), QStringLiteral("cat-flowers")}, {QStringLiteral("name"), QStringLiteral("Flowers")}};
        if (payments_.isEmpty())
            payments_ << QJsonObject{{QStringLiteral("id"), QStringLiteral("pm-cash")}, {QStringLiteral("name"), QStringLiteral("Cash")}};
    }

    // Draws a place for one row. Each call draws anew, so a row that needs both the id and the
    // name must keep the result, as the counts and the movements do.
    QJsonObject location() { return locations_.at(dice_.below(int(locations_.size()))); }

    void addProducts()
    {
        // The seeded products stay at the front of the array and the new ones follow them.
        QJsonArray products = array("products");
        int variantsThere = 0;
        for (const QJsonValue& p : products) {
            const QJsonObject product = p.toObject();
            for (const QJsonValue& v : product.value(QLatin1String("variants")).toArray()) {
                const QJsonObject variant = v.toObject();
                // Variants of composite products count towards the size asked for but are not put
                // in variants_, so no generated sale, order, count or movement refers to them.
                variantsThere += 1;
                if (product.value(QLatin1String("productType")).toString() == QLatin1String("composite")) continue;
                variants_ << BigVariantRef{bigId(product.value(QLatin1String("id"))), product.value(QLatin1String("name")).toString(),
                                           bigId(variant.value(QLatin1String("id"))), variant.value(QLatin1String("name")).toString(),
                                           variant.value(QLatin1String("sku")).toString(),
                                           variant.value(QLatin1String("barcode")).toString(),
                                           variant.value(QLatin1String("price")).toDouble()};
            }
        }
        // The size is a total that includes the seeded products. A shop that already has as many
        // gets no new ones, as the difference is cut off at 0.
        const int newProducts = std::max(0, size_.products - int(products.size()));
        // At least one variant per new product, even when the size asks for fewer. With 80 new
        // products and 200 new variants the division gives 2 with 40 left over, so the first 40
        // products get 3 and the other 40 get 2: 120 + 80 = 200.
        const int newVariants = std::max(newProducts, size_.variants - variantsThere);
        for (int n = 0; n < newProducts; ++n) {
            // Spread the variants evenly: the first products take one more.
            const int count = newVariants / std::max(1, newProducts) + (n < newVariants % std::max(1, newProducts) ? 1 : 0);
            // The number is padded to five digits (prd-b00001), so ids sort as text in the order
            // they were made. The variant ids and the SKUs below are built from the same number.
            const QString id = QStringLiteral("prd-b%1").arg(n + 1, 5, 10, QLatin1Char('0'));
            // The flower changes with each product and the kind after every 28. For n = 30 the
            // flower is entry 2 and the kind entry 1, which gives "Tulip Freedom 31".
            const QString name = QStringLiteral("%1 %2 %3")
                                     .arg(kBigFlowers.at(n % kBigFlowers.size()), kBigKinds.at((n / kBigFlowers.size()) % kBigKinds.size()))
                                     .arg(n + 1);
            // Categories are dealt out in turn without a draw, so they get nearly equal shares.
            // The flower in the name has no part in the choice.
            const QJsonObject category = categories_.at(n % categories_.size());
            QJsonArray variants;
            for (int v = 0; v < count; ++v) {
                // The serial runs over the whole list of variants and not per product, which keeps
                // the new barcodes apart from each other. It relies on each variant being appended
                // to variants_ before the next one is numbered.
                const int serial = int(variants_.size()) + 1;
                BigVariantRef ref;
                ref.productId = id;
                ref.productName = name;
                ref.variantId = QStringLiteral("var-b%1-%2").arg(n + 1, 5, 10, QLatin1Char('0')).arg(v + 1);
                // For n = 0 the first two variants are "Red, 40 cm" and "White, 50 cm". The factor
                // 7 moves the size on by one from product to product, as 7 % 6 is 1.
                ref.variantName = QStringLiteral("%1, %2").arg(kBigColours.at((n + v) % kBigColours.size()),
                                                              kBigSizes.at((n * 7 + v) % kBigSizes.size()));
                ref.sku = QStringLiteral("BG-%1-%2").arg(n + 1, 5, 10, QLatin1Char('0')).arg(v + 1);
                ref.barcode = bigEan13(QStringLiteral("479%1").arg(serial, 9, 10, QLatin1Char('0')));
                // Whole thousands from 3000 to 400000.
                ref.price = double(dice_.between(3, 400) * 1000);
                QJsonArray inventory;
                // Each variant gets a row for each location, also when it has none there: about 8
                // in 100 rows have quantity 0, which gives the lists some goods that are out of
                // stock.
                for (const QJsonObject& l : locations_)
                    inventory << QJsonObject{{QStringLiteral("locationId"), l.value(QLatin1String("id"))},
                                             {QStringLiteral("quantity"), dice_.chance(8) ? 0 : dice_.between(1, 250)}};
                // The cost is 45 percent of the price, 1350 for a price of 3000.
                // addPurchaseOrders() works out its line costs with the same factor, so the two
                // must be changed together to stay equal.
                variants << QJsonObject{{QStringLiteral("id"), ref.variantId},
                                        {QStringLiteral("name"), ref.variantName},
                                        {QStringLiteral("sku"), ref.sku},
                                        {QStringLiteral("barcode"), ref.barcode},
                                        {QStringLiteral("price"), ref.price},
                                        {QStringLiteral("costPrice"), std::round(ref.price * 0.45)},
                                        {QStringLiteral("isActive"), true},
                                        {QStringLiteral("inventory"), inventory}};
                // Appended whether or not the product turns out active below, so later rows may
                // refer to a variant of an inactive product.
                variants_ << ref;
            }
            // About 3 in 100 products are inactive. "hasVariants" is true only from two variants
            // on; a product with one still carries it in "variants".
            QJsonObject product{{QStringLiteral("id"), id},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("isActive"), !dice_.chance(3)},
                                {QStringLiteral("hasVariants"), count > 1},
                                {QStringLiteral("productType"), QStringLiteral("product")},
                                {QStringLiteral("isService"), false},
                                {QStringLiteral("imageUrl"), QJsonValue::Null},
                                {QStringLiteral("category"), category},
                                {QStringLiteral("variants"), variants}};
            // The category's own unit comes first and the shop's first unit second. When there is
            // neither, the product gets no unit keys at all instead of empty ones.
            const QJsonObject unit = unitOf_.value(category.value(QLatin1String("id")).toString(), anyUnit_);
            if (!unit.isEmpty()) {
                product.insert(QStringLiteral("unitId"), unit.value(QLatin1String("id")));
                // Only id and name are copied, so other keys of a seeded unit do not appear in the
                // new products.
                product.insert(QStringLiteral("unit"), QJsonObject{{QStringLiteral("id"), unit.value(QLatin1String("id"))},
                                                                   {QStringLiteral("name"), unit.value(QLatin1String("name"))}});
            }
            products << product;
        }
        org_.insert(QStringLiteral("products"), products);
    }

    void addCustomers()
    {
        QJsonArray customers = array("customers");
        // Seeded customers go into the list as well, so generated sales and orders are spread over
        // old and new ones alike.
        for (const QJsonValue& c : customers) customers_ << c.toObject();
        const int add = std::max(0, size_.customers - int(customers.size()));
        for (int n = 0; n < add; ++n) {
            const QString name = kBigFirstNames.at(dice_.below(int(kBigFirstNames.size()))) + QLatin1Char(' ') +
                                 kBigLastNames.at(dice_.below(int(kBigLastNames.size())));
            // Times are given as days before today rather than as dates, so the rows do not age
            // with the fixture. The phone is made from the running number (n = 0 gives
            // +998930000001), which makes it different for each new customer, while names are
            // drawn and may repeat.
            QJsonObject c{{QStringLiteral("id"), QStringLiteral("cus-b%1").arg(n + 1, 5, 10, QLatin1Char('0'))},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("phone"), QStringLiteral("+99893%1").arg(n + 1, 7, 10, QLatin1Char('0'))},
                          {QStringLiteral("createdDaysAgo"), dice_.between(1, 900)},
                          {QStringLiteral("lastVisitDaysAgo"), dice_.between(0, 365)},
                          {QStringLiteral("visitsBefore"), dice_.between(0, 30)},
                          {QStringLiteral("spentBefore"), dice_.between(0, 400) * 10000}};
            // These four details are left out of the row when not drawn, so that readers also meet
            // customers without them.
            if (dice_.chance(30)) c.insert(QStringLiteral("email"), QStringLiteral("customer%1@example.com").arg(n + 1));
            // Two draws in a row: 70 percent of the 40 percent are female, so about 28 in 100
            // customers are female, 12 male and 60 have no "gender".
            if (dice_.chance(40)) c.insert(QStringLiteral("gender"), dice_.chance(70) ? QStringLiteral("female") : QStringLiteral("male"));
            if (dice_.chance(25)) c.insert(QStringLiteral("birthdayInDays"), dice_.between(0, 364));
            if (dice_.chance(10)) c.insert(QStringLiteral("personalDiscount"), dice_.pick(QList<int>{3, 5, 10}));
            customers << c;
            customers_ << c;
        }
        org_.insert(QStringLiteral("customers"), customers);
    }

    void addSuppliers()
    {
        QJsonArray suppliers = array("suppliers");
        // A total with the seeded ones included, as for products and customers.
        const int add = std::max(0, size_.suppliers - int(suppliers.size()));
        for (int n = 0; n < add; ++n)
            suppliers << QJsonObject{{QStringLiteral("id"), QStringLiteral("sup-b%1").arg(n + 1, 3, 10, QLatin1Char('0'))},
                                     {QStringLiteral("name"), QStringLiteral("%1 Growers %2").arg(kBigFlowers.at(n % kBigFlowers.size())).arg(n + 1)},
                                     {QStringLiteral("phone"), QStringLiteral("+99871%1").arg(n + 1, 7, 10, QLatin1Char('0'))},
                                     {QStringLiteral("address"), QStringLiteral("%1 %2").arg(kBigStreets.at(n % kBigStreets.size())).arg(n + 3)},
                                     {QStringLiteral("isActive"), !dice_.chance(10)},
                                     {QStringLiteral("createdDaysAgo"), dice_.between(30, 900)}};
        // Filled after the loop, so that it holds seeded and new suppliers. Inactive ones are in
        // it too, and purchase orders may name them.
        for (const QJsonValue& s : suppliers) suppliers_ << s.toObject();
        org_.insert(QStringLiteral("suppliers"), suppliers);
    }

    // Lines of a sale or an order: one to five variants of the catalog.
    struct BigLine {
        // Points into variants_, so it holds only while that list does not grow. addProducts() is
        // the only step that appends to it, and it is done before the first line is drawn.
        const BigVariantRef* variant;
        int quantity;
    };
    // Gives 1 to `most` lines; the callers ask for up to 4, 3 and 8. Each line is drawn on its
    // own, so a variant may come twice in one document. variants_ must not be empty.
    QList<BigLine> lines(int most)
    {
        QList<BigLine> out;
        const int count = dice_.between(1, most);
        for (int i = 0; i < count; ++i)
            out << BigLine{&variants_.at(dice_.below(int(variants_.size()))), dice_.between(1, 15)};
        return out;
    }

    // A time of day from 08:00 to 20:59, padded to two digits on both sides.
    QString clock() { return QStringLiteral("%1:%2").arg(dice_.between(8, 20), 2, 10, QLatin1Char('0')).arg(dice_.below(60), 2, 10, QLatin1Char('0')); }

    void addSales()
    {
        QJsonArray sales = array("salesHistory");
        int number = 0;
        // The new numbers start above the highest seeded one, so they do not collide with it. A
        // missing number reads as 0.
        for (const QJsonValue& s : sales) number = std::max(number, s.toObject().value(QLatin1String("number")).toInt());
        const int add = std::max(0, size_.sales - int(sales.size()));
        const QStringList cashiers = {QStringLiteral("Rustam Saidov"), QStringLiteral("Dilnoza Karimova")};
        for (int n = 0; n < add; ++n) {
            QJsonArray items;
            double total = 0;
            // The lines do not touch the stock figures of the products; sales and inventory are
            // made independently.
            for (const BigLine& line : lines(4)) {
                items << QJsonObject{{QStringLiteral("variantId"), line.variant->variantId},
                                     {QStringLiteral("quantity"), line.quantity},
                                     {QStringLiteral("unitPrice"), line.variant->price},
                                     {QStringLiteral("discount"), 0}};
                // Lines have no discount, so this sum is the exact sum due, and the single payment
                // below covers it in full.
                total += line.variant->price * line.quantity;
            }
            // Newest first, spread over the year (a few more on recent days).
            const int daysAgo = std::min(364, int(double(n) * 365.0 / double(std::max(1, add))));
            // Numbers fall as the days go back. With a highest seeded number of 20 and 730 sales
            // to add, n = 0 gets number 750 and 0 days ago, and n = 729 gets number 21 and 364
            // days ago (729 * 365 / 730 = 364.5, cut to 364).
            QJsonObject sale{{QStringLiteral("id"), QStringLiteral("sale-b%1").arg(n + 1, 5, 10, QLatin1Char('0'))},
                             {QStringLiteral("number"), number + add - n},
                             {QStringLiteral("seeded"), true},
                             {QStringLiteral("status"), QStringLiteral("completed")},
                             {QStringLiteral("locationId"), location().value(QLatin1String("id"))},
                             {QStringLiteral("daysAgo"), daysAgo},
                             {QStringLiteral("at"), clock()},
                             {QStringLiteral("cashier"), QJsonObject{{QStringLiteral("name"), cashiers.at(dice_.below(2))}}},
                             {QStringLiteral("items"), items},
                             {QStringLiteral("payments"),
                              QJsonArray{QJsonObject{{QStringLiteral("paymentMethodId"), dice_.pick(payments_).value(QLatin1String("id"))},
                                                     {QStringLiteral("amount"), total}}}}};
            // About a third of the sales name a customer; the others have no "customerId" key. The
            // check for an empty list comes first because pick() needs at least one entry.
            if (!customers_.isEmpty() && dice_.chance(35)) sale.insert(QStringLiteral("customerId"), dice_.pick(customers_).value(QLatin1String("id")));
            sales << sale;
        }
        org_.insert(QStringLiteral("salesHistory"), sales);
    }

    void addOrders()
    {
        QJsonArray orders = array("orders");
        // Each order copies its name and phone from a customer, so a shop without customers gets
        // no new orders.
        const int add = customers_.isEmpty() ? 0 : std::max(0, size_.orders - int(orders.size()));
        const QStringList open = {QStringLiteral("pending"), QStringLiteral("confirmed"), QStringLiteral("in_delivery")};
        for (int n = 0; n < add; ++n) {
            // Most orders are delivered ones of the past year; a few are open
            // around today.
            const bool past = dice_.chance(85);
            // Past orders are at least 3 days old because delivery follows within 2 days: one made
            // 3 days ago is due 3, 2 or 1 days ago, never today or later.
            const int createdDaysAgo = past ? dice_.between(3, 364) : dice_.between(0, 6);
            // Negative values lie before today. Open orders run from yesterday, so some are
            // overdue, to ten days ahead.
            const int deliveryInDays = past ? -createdDaysAgo + dice_.between(0, 2) : dice_.between(-1, 10);
            // Of 100 orders about 78 are delivered (85 * 0.92), 7 cancelled and 15 open in one of
            // the three states.
            QString status = past ? (dice_.chance(92) ? QStringLiteral("delivered") : QStringLiteral("cancelled")) : dice_.pick(open);
            const QJsonObject customer = dice_.pick(customers_);
            QJsonArray items;
            double total = 0;
            for (const BigLine& line : lines(3)) {
                // Names and price are copied into the line beside the ids, and the product again
                // as an object of its own, so a line can be shown without looking the product up.
                items << QJsonObject{{QStringLiteral("productId"), line.variant->productId},
                                     {QStringLiteral("variantId"), line.variant->variantId},
                                     {QStringLiteral("productName"), line.variant->productName},
                                     {QStringLiteral("variantName"), line.variant->variantName},
                                     {QStringLiteral("unitPrice"), line.variant->price},
                                     {QStringLiteral("quantity"), line.quantity},
                                     {QStringLiteral("product"), QJsonObject{{QStringLiteral("id"), line.variant->productId},
                                                                             {QStringLiteral("name"), line.variant->productName}}}};
                total += line.variant->price * line.quantity;
            }
            QJsonArray payments;
            // A delivered order is always paid in full. Any other, cancelled ones included, has a
            // payment in 40 of 100 cases, again for the whole total and with the first payment
            // method.
            if (status == QLatin1String("delivered") || dice_.chance(40))
                payments << QJsonObject{{QStringLiteral("amount"), total},
                                        {QStringLiteral("status"), QStringLiteral("completed")},
                                        {QStringLiteral("paymentMethod"), QJsonObject{{QStringLiteral("name"), payments_.first().value(QLatin1String("name"))}}},
                                        {QStringLiteral("paymentMethodId"), payments_.first().value(QLatin1String("id"))}};
            // Drawn once and used for both the time and the slot, so they agree: 20 gives "20:00"
            // and "20:00-21:00".
            const int hour = dice_.between(9, 20);
            // The number is a text such as ORD-B00001, unlike the integer numbers of sales, so it
            // needs no look at the seeded orders' highest number.
            orders << QJsonObject{
                {QStringLiteral("id"), QStringLiteral("ord-b%1").arg(n + 1, 5, 10, QLatin1Char('0'))},
                {QStringLiteral("number"), QStringLiteral("ORD-B%1").arg(n + 1, 5, 10, QLatin1Char('0'))},
                {QStringLiteral("status"), status},
                {QStringLiteral("customerId"), customer.value(QLatin1String("id"))},
                {QStringLiteral("customerName"), customer.value(QLatin1String("name"))},
                {QStringLiteral("customerPhone"), customer.value(QLatin1String("phone"))},
                {QStringLiteral("recipientName"), customer.value(QLatin1String("name"))},
                {QStringLiteral("recipientPhone"), customer.value(QLatin1String("phone"))},
                {QStringLiteral("deliveryInDays"), deliveryInDays},
                {QStringLiteral("deliveryTime"), QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'))},
                {QStringLiteral("deliveryTimeSlot"),
                 QStringLiteral("%1:00-%2:00").arg(hour, 2, 10, QLatin1Char('0')).arg(hour + 1, 2, 10, QLatin1Char('0'))},
                {QStringLiteral("deliveryAddress"),
                 QStringLiteral("Tashkent, %1 %2").arg(kBigStreets.at(dice_.below(int(kBigStreets.size())))).arg(dice_.between(1, 120))},
                {QStringLiteral("createdDaysAgo"), createdDaysAgo},
                {QStringLiteral("items"), items},
                {QStringLiteral("payments"), payments}};
        }
        org_.insert(QStringLiteral("orders"), orders);
    }

    void addPurchaseOrders()
    {
        QJsonArray orders = array("purchaseOrders");
        const int add = std::max(0, size_.purchaseOrders - int(orders.size()));
        // Each purchase order needs a supplier to pick, so without one the shop's array is left as
        // it was.
        if (suppliers_.isEmpty()) return;
        for (int n = 0; n < add; ++n) {
            // The same even spread over the year as for sales, the newest first.
            const int createdDaysAgo = std::min(364, int(double(n) * 365.0 / double(std::max(1, add))));
            // The age decides the state, so recent papers are still under way: up to 2 days old
            // draft or sent, 3 to 9 days partial, older ones received, or canceled in about 5 of
            // 100 cases.
            const QString status = createdDaysAgo < 3   ? (dice_.chance(50) ? QStringLiteral("draft") : QStringLiteral("sent"))
                                   : createdDaysAgo < 10 ? QStringLiteral("partial")
                                   : dice_.chance(95)    ? QStringLiteral("received")
                                                         : QStringLiteral("canceled");
            QJsonArray items;
            for (const BigLine& line : lines(8)) {
                // Goods are ordered in tens, from 10 to 150. Half of that is always a whole
                // number, so a partial line of 150 has exactly 75 received. Drafts, sent and
                // canceled papers have 0.
                const int ordered = line.quantity * 10;
                const int received = status == QLatin1String("received") ? ordered
                                     : status == QLatin1String("partial") ? ordered / 2
                                                                          : 0;
                items << QJsonObject{{QStringLiteral("variantId"), line.variant->variantId},
                                     {QStringLiteral("quantityOrdered"), ordered},
                                     {QStringLiteral("costPrice"), std::round(line.variant->price * 0.45)},
                                     {QStringLiteral("quantityReceived"), received}};
            }
            // The currency is the shop's own, or UZS when the record names none, and the exchange
            // rate of 1 goes with that.
            orders << QJsonObject{{QStringLiteral("id"), QStringLiteral("po-b%1").arg(n + 1, 4, 10, QLatin1Char('0'))},
                                  {QStringLiteral("number"), QStringLiteral("PO-B%1").arg(n + 1, 4, 10, QLatin1Char('0'))},
                                  {QStringLiteral("status"), status},
                                  {QStringLiteral("supplierId"), dice_.pick(suppliers_).value(QLatin1String("id"))},
                                  {QStringLiteral("locationId"), location().value(QLatin1String("id"))},
                                  {QStringLiteral("currency"), org_.value(QLatin1String("currency")).toString(QStringLiteral("UZS"))},
                                  {QStringLiteral("exchangeRate"), 1},
                                  {QStringLiteral("createdDaysAgo"), createdDaysAgo},
                                  {QStringLiteral("items"), items},
                                  {QStringLiteral("extraCosts"), QJsonArray()}};
        }
        org_.insert(QStringLiteral("purchaseOrders"), orders);
    }

    void addStocktakes()
    {
        QJsonArray docs = array("stocktakes");
        int number = 0;
        // As with sales, numbering goes on from the highest seeded count.
        for (const QJsonValue& d : docs) number = std::max(number, d.toObject().value(QLatin1String("number")).toInt());
        // Seven in the morning of the current day in local time, turned into UTC when written. The
        // counts are dated with real timestamps, so these move with the day the program runs
        // although the draws stay the same.
        const QDateTime today(QDate::currentDate(), QTime(7, 0));
        // Here the size is how many to add on top of the seeded counts, not a total. Expenses and
        // movements work the same way.
        for (int n = 0; n < size_.stocktakes; ++n) {
            // The newest is a draft still being counted; the others are posted.
            const bool draft = n == 0;
            const QJsonObject where = location();
            QJsonArray items;
            int counted = 0;
            double surplus = 0, shortage = 0;
            // A count covers neighbouring variants from a random start that leaves room for all
            // its lines: with 1000 variants and 200 lines the start is 0 to 799. A catalog smaller
            // than the line count starts at 0, and the loop ends with the last variant.
            const int first = dice_.below(std::max(1, int(variants_.size()) - size_.stocktakeLines));
            for (int i = 0; i < size_.stocktakeLines && first + i < variants_.size(); ++i) {
                const BigVariantRef& v = variants_.at(first + i);
                // The expected quantity is drawn and not read from the variant's inventory.
                const int expected = dice_.between(0, 200);
                // Null marks a line not counted yet, which differs from a count of 0. Only the
                // draft keeps such lines, about half of them.
                QJsonValue countedQty = QJsonValue::Null;
                QJsonValue difference = QJsonValue::Null;
                double value = 0;
                QJsonValue reason = QJsonValue::Null;
                if (!draft || dice_.chance(50)) {
                    // About 15 in 100 counted lines may differ, by -5 to 3 pieces. The lower bound
                    // keeps the count from going negative: expected 2 with -5 gives 0, and the
                    // difference is then -2.
                    const int c = std::max(0, expected + (dice_.chance(15) ? dice_.between(-5, 3) : 0));
                    countedQty = c;
                    difference = c - expected;
                    // Valued at the selling price, and negative for a shortage.
                    value = double(c - expected) * v.price;
                    // Surplus and shortage are summed apart, both as positive numbers, so they do
                    // not cancel out: lines of +3 and -5 give 3 and 5.
                    if (c > expected) surplus += c - expected;
                    if (c < expected) {
                        shortage += expected - c;
                        reason = QStringLiteral("spoilage");
                    }
                    counted += 1;
                }
                items << QJsonObject{{QStringLiteral("id"), QStringLiteral("stl-b%1-%2").arg(n + 1).arg(i + 1)},
                                     {QStringLiteral("variantId"), v.variantId},
                                     {QStringLiteral("name"), v.productName + QStringLiteral(", ") + v.variantName},
                                     {QStringLiteral("sku"), v.sku},
                                     {QStringLiteral("barcode"), v.barcode},
                                     {QStringLiteral("imageUrl"), QJsonValue::Null},
                                     {QStringLiteral("price"), v.price},
                                     {QStringLiteral("expectedQty"), expected},
                                     {QStringLiteral("countedQty"), countedQty},
                                     {QStringLiteral("difference"), difference},
                                     {QStringLiteral("differenceValue"), value},
                                     {QStringLiteral("reason"), reason}};
            }
            // The newest count has the highest number and is dated yesterday; each further one
            // lies a week earlier, so n = 1 is 8 days ago. "countedCount" equals "itemsCount" in
            // posted counts and may be lower in the draft.
            docs << QJsonObject{{QStringLiteral("id"), QStringLiteral("stk-b%1").arg(n + 1, 3, 10, QLatin1Char('0'))},
                                {QStringLiteral("number"), number + size_.stocktakes - n},
                                {QStringLiteral("status"), draft ? QStringLiteral("draft") : QStringLiteral("posted")},
                                {QStringLiteral("blind"), false},
                                {QStringLiteral("note"), QStringLiteral("Count of aisle %1").arg(n + 1)},
                                {QStringLiteral("createdAt"), today.addDays(-7 * n - 1).toUTC().toString(Qt::ISODateWithMs)},
                                {QStringLiteral("createdBy"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Aziza Karimova")}}},
                                {QStringLiteral("locationId"), where.value(QLatin1String("id"))},
                                {QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), where.value(QLatin1String("id"))},
                                                                          {QStringLiteral("name"), where.value(QLatin1String("name"))}}},
                                {QStringLiteral("surplusQty"), surplus},
                                {QStringLiteral("shortageQty"), shortage},
                                {QStringLiteral("items"), items},
                                {QStringLiteral("itemsCount"), items.size()},
                                {QStringLiteral("countedCount"), counted}};
        }
        org_.insert(QStringLiteral("stocktakes"), docs);
    }

    void addExpenses()
    {
        QJsonArray expenses = array("expenses");
        QStringList categories;
        // Only categories of type "expense" are taken, and by name, since the rows below store the
        // category's name and not its id.
        for (const QJsonValue& c : array("expenseCategories"))
            if (c.toObject().value(QLatin1String("type")).toString() == QLatin1String("expense"))
                categories << c.toObject().value(QLatin1String("name")).toString();
        // pick() needs at least one name.
        if (categories.isEmpty()) categories << QStringLiteral("Other");
        // Amounts are multiples of 5000 up to 1500000. The days go back evenly in whole numbers:
        // with 73 expenses n = 1 is 5 days ago and n = 72 is 360.
        for (int n = 0; n < size_.expenses; ++n)
            expenses << QJsonObject{{QStringLiteral("id"), QStringLiteral("exp-b%1").arg(n + 1, 4, 10, QLatin1Char('0'))},
                                    {QStringLiteral("type"), QStringLiteral("expense")},
                                    {QStringLiteral("category"), dice_.pick(categories)},
                                    {QStringLiteral("amount"), dice_.between(1, 300) * 5000},
                                    {QStringLiteral("daysAgo"), std::min(364, n * 365 / std::max(1, size_.expenses))},
                                    {QStringLiteral("locationId"), location().value(QLatin1String("id"))}};
        org_.insert(QStringLiteral("expenses"), expenses);
    }

    void addMovements()
    {
        QJsonArray movements = array("inventoryMovements");
        // Movements are counted back from nine o'clock today, local time, one every three hours,
        // so eight of them make up a day.
        const QDateTime now(QDate::currentDate(), QTime(9, 0));
        const QStringList types = {QStringLiteral("sale"), QStringLiteral("purchase"), QStringLiteral("adjustment")};
        for (int n = 0; n < size_.movements; ++n) {
            const BigVariantRef& v = variants_.at(dice_.below(int(variants_.size())));
            const QString type = dice_.pick(types);
            // The stock before is drawn for each row by itself, so the movements of one variant do
            // not continue from one another, nor do they lead to its inventory figures.
            const int before = dice_.between(0, 200);
            // The sign gives the direction: sales take stock out, and purchases and adjustments
            // here only add to it.
            const int quantity = type == QLatin1String("sale") ? -dice_.between(1, 10) : dice_.between(1, 50);
            const QJsonObject where = location();
            // The quantity after stops at 0: 3 before and -8 give 0. The age in seconds is worked
            // out in 64 bits, because n * 10800 would leave the range of an int from n = 198842
            // on.
            movements << QJsonObject{
                {QStringLiteral("id"), QStringLiteral("mov-b%1").arg(n + 1, 5, 10, QLatin1Char('0'))},
                {QStringLiteral("type"), type},
                {QStringLiteral("variantId"), v.variantId},
                {QStringLiteral("locationId"), where.value(QLatin1String("id"))},
                {QStringLiteral("quantity"), quantity},
                {QStringLiteral("quantityBefore"), before},
                {QStringLiteral("quantityAfter"), std::max(0, before + quantity)},
                {QStringLiteral("createdAt"), now.addSecs(-qint64(n) * 3 * 3600).toUTC().toString(Qt::ISODateWithMs)},
                {QStringLiteral("user"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Aziza Karimova")}}},
                {QStringLiteral("location"), QJsonObject{{QStringLiteral("id"), where.value(QLatin1String("id"))},
                                                          {QStringLiteral("name"), where.value(QLatin1String("name"))}}},
                {QStringLiteral("variant"),
                 QJsonObject{{QStringLiteral("id"), v.variantId},
                             {QStringLiteral("name"), v.variantName},
                             {QStringLiteral("sku"), v.sku},
                             {QStringLiteral("barcode"), v.barcode},
                             {QStringLiteral("product"), QJsonObject{{QStringLiteral("id"), v.productId},
                                                                     {QStringLiteral("name"), v.productName},
                                                                     {QStringLiteral("imageUrl"), QJsonValue::Null}}}}}};
        }
        org_.insert(QStringLiteral("inventoryMovements"), movements);
    }

    // The caller's record, which the steps both read from and write to.
    QJsonObject& org_;
    BigShopSize size_;
    BigShopDice dice_;
    // payments_ holds the active methods only; customers_ and suppliers_ hold seeded and new rows
    // together once their steps have run.
    QList<QJsonObject> locations_, categories_, payments_, customers_, suppliers_;
    // The seeded variants of products that are not composite, followed by the new ones. It is
    // complete after addProducts() and must not change after that, as lines() hands out pointers
    // into it.
    QList<BigVariantRef> variants_;
    QHash<QString, QJsonObject> unitOf_;  // category id -> unit
    QJsonObject anyUnit_;
};

}  // namespace

// Gives a larger copy of the fixture and leaves the one passed in as it was. Only the first shop
// grows; other shops and the other keys are carried over unchanged.
QJsonObject bigShopFixture(const QJsonObject& fixture, const BigShopSize& size)
{
    QJsonObject out = fixture;
    QJsonArray orgs = out.value(QLatin1String("orgs")).toArray();
    // Without a shop there is nothing to add to, and the copy goes back as it is.
    if (orgs.isEmpty()) return out;
    QJsonObject org = orgs.at(0).toObject();
    // The maker lives for this one statement and works on the local `org` through its reference.
    BigShopMaker(org, size).make();
    // `org` and `orgs` are copies of what the JSON values hold, so the grown shop must be put back
    // into the array and the array into the document. Without either step the result would be the
    // plain fixture.
    orgs.replace(0, org);
    out.insert(QStringLiteral("orgs"), orgs);
    return out;
}

}  // namespace testsupport
