// Benchmark of the till's money core on a big sale: a cart of 300 lines in
// 20 groups with pins, a discount and a customer. Adding a line and reading
// every total, the sale body, and the printed text of a 300-line receipt.
//
// Run by hand (a release build gives the figures that count):
//   build/bench/bench_till

#include "core/item.h"
#include "core/ui_language.h"
#include "till/cart.h"
#include "till/receipt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 300;
constexpr int kGroups = 20;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* what, double value, const char* unit, double limit)
{
    std::printf("%-52s %10.3f %-3s (target < %g %s) %s\n", what, value, unit, limit, unit, value < limit ? "ok" : "OVER");
}

core::ItemPtr makeItem(int n)
{
    auto item = std::make_shared<core::Item>();
    item->variantId = QStringLiteral("variant-%1").arg(n);
    item->productId = QStringLiteral("product-%1").arg(n);
    item->name = QStringLiteral("Роза premium long stem %1").arg(n);
    item->price = 1000 + (n % 97) * 150;
    return item;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    core::setUiLanguage(QStringLiteral("ru"));

    till::Cart cart;
    cart.setCustomer(QJsonObject{{"id", "c1"}, {"name", "Ann"}, {"personalDiscount", 5}});
    for (int g = 0; g < kGroups; ++g) {
        const QString group = QStringLiteral("Group %1").arg(g + 1);
        cart.setActiveGroup(group);
        for (int i = 0; i < kLines / kGroups; ++i) cart.add(makeItem(g * 100 + i), 1 + i % 3);
        if (g % 4 == 0) cart.setGroupPrice(group, 10000 + g);
    }
    cart.setDiscount(7, true);
    std::printf("cart: %d lines in %d groups, total %.0f\n\n", int(cart.lines().size()), int(cart.groups().size()),
                cart.total());

    // Adding a line (a new variant in the active group) and reading every
    // total; the line is taken out again outside the measured time.
    std::vector<double> adds;
    double sink = 0;
    const core::ItemPtr extra = makeItem(99999);
    for (int run = 0; run < 2001; ++run) {
        QElapsedTimer clock;
        clock.start();
        cart.add(extra);
        const till::CartTotals t = cart.totals();
        sink += t.subtotal + t.base + t.discount + t.computedTotal + t.total + t.submittedCustomTotal.value_or(0);
        adds.push_back(double(clock.nsecsElapsed()) / 1000.0);
        cart.setQty(cart.lines().last(), 0);
    }
    report("add a line and read every total (median of 2001)", median(adds), "us", 50);

    std::vector<double> payloads;
    const QJsonArray payments{QJsonObject{{"paymentMethodId", "cash"}, {"amount", cart.total()}}};
    for (int run = 0; run < 201; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QJsonObject body = cart.toPayload(QStringLiteral("loc"), payments, std::nullopt, {});
        sink += body.size();
        payloads.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    report("toPayload (median of 201)", median(payloads), "ms", 1);

    till::ReceiptData receipt;
    receipt.shopName = QStringLiteral("Гулзор");
    receipt.number = QStringLiteral("1045");
    receipt.date = QDateTime::currentDateTime();
    receipt.cashier = QStringLiteral("Kate");
    for (const till::CartLinePtr& line : cart.lines())
        receipt.lines.append(till::ReceiptLine{line->item->title(), line->quantity, line->unitPrice, line->amount()});
    receipt.subtotal = cart.subtotal();
    receipt.discount = cart.discount();
    receipt.total = cart.total();
    receipt.payments = {till::ReceiptPayment{QStringLiteral("Cash"), cart.total(), cart.total() + 5000}};
    std::vector<double> layouts;
    for (int run = 0; run < 201; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = receipt.toLines(48, QStringLiteral("UZS"), till::ReceiptTarget::Printer);
        sink += lines.size();
        layouts.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    report("toLines(48) of a 300-line receipt (median of 201)", median(layouts), "ms", 2);
    std::printf("\n(checksum %.0f)\n", sink);
    return 0;
}
