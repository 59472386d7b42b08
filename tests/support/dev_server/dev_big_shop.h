#pragma once

#include <QJsonObject>

namespace testsupport {

// How big the big shop grows: totals of the first shop of the fixture,
// its own rows counted in.
struct BigShopSize {
    int products = 20000;
    int variants = 50000;
    int customers = 5000;
    int sales = 20000;        // over the last year
    int orders = 2000;
    int purchaseOrders = 500;
    int stocktakes = 12;      // documents added, each with stocktakeLines lines
    int stocktakeLines = 200;
    int suppliers = 40;
    int expenses = 730;       // over the last year
    int movements = 3000;
};

// The fixture with its first shop grown to a big one: generated rows of the
// same shapes as the shop's own ("products" with "variants", "customers",
// "salesHistory", "orders", "purchaseOrders", "stocktakes", "suppliers",
// "expenses", "inventoryMovements") added after them. The same fixture and
// size give the same rows on every run.
QJsonObject bigShopFixture(const QJsonObject& fixture, const BigShopSize& size = {});

}  // namespace testsupport
