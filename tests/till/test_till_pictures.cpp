// The till of the demo flower shop on the development server, with a full
// cart, drawn wide and narrow in Russian, Uzbek, Arabic, Spanish and French.

#include "test_registry.h"
#include "shell_fixture.h"
#include "../sales/demo_shop_env.h"

#include "core/till_data.h"
#include "kit/navigator.h"
#include "till/cart.h"
#include "till/cart_keeper.h"
#include "till/receipt_panel.h"
#include "till/till_screen.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

// A cart of eight lines: two groups, an edited price and a discount.
void fillCart(core::Store& store)
{
    till::Cart& cart = till::tillCart();
    cart.clear();
    int n = 0;
    for (const core::ItemPtr& item : store.items()) {
        if (item->isService) continue;
        if (n == 4) cart.addGroup(text("fl_group"));
        cart.add(item, n % 3 == 0 ? 2 : 1);
        if (++n == 8) break;
    }
    cart.setUnitPrice(cart.lines().at(1), cart.lines().at(1)->unitPrice + 5000);
    cart.setDiscount(5, true);
}

}  // namespace

class TillPicturesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    void cleanup()
    {
        till::tillCart().clear();
        salestest::DemoShopEnv::setLanguage("ru");
    }

    // The category tiles share the width the catalog has, whichever width
    // the till was first laid out at.
    void categoryTilesUseTheWidth_data()
    {
        QTest::addColumn<int>("firstWidth");
        QTest::newRow("built wide") << 1280;
        QTest::newRow("built narrow") << 420;
    }
    void categoryTilesUseTheWidth()
    {
        QFETCH(int, firstWidth);
        salestest::DemoShopEnv env;
        core::TillData tillData(env.store);
        testsupport::runTask(tillData.refresh());
        // The catalog goes and the till data's refreshes end before the
        // data does, whether the checks pass or not.
        const auto done = qScopeGuard([&] {
            testsupport::runTask(env.store->clearCatalog());
            QTest::qWaitFor([&] { return !tillData.refreshing(); }, KESTROVA_TRY_TIMEOUT);
            QTest::qWait(100);
        });
        auto* screen = new till::TillScreen(env.store, &tillData);
        env.show(screen, firstWidth, 800);
        QTRY_COMPARE(screen->catalog()->body(), till::TillCatalog::Body::tiles);
        // Where the visible tiles start and end, and the width of their box.
        const auto span = [screen] {
            QWidget* box = nullptr;
            int left = INT_MAX;
            int right = 0;
            for (QWidget* tile : screen->catalog()->findChildren<QWidget*>("categoryTile")) {
                if (!tile->isVisible()) continue;
                box = tile->parentWidget();
                left = std::min(left, tile->geometry().left());
                right = std::max(right, tile->geometry().right() + 1);
            }
            return std::tuple{left, right, box ? box->width() : -1};
        };
        for (const int width : {420, 1280, 420}) {
            env.window.resize(width, 800);
            // New tiles show on the next turn of the event loop.
            QTest::qWaitFor([&] {
                const auto [left, right, boxWidth] = span();
                return boxWidth > 0 && left <= 1 && right >= boxWidth - 1;
            }, 2000);
            const auto [left, right, boxWidth] = span();
            QVERIFY2(boxWidth > 0 && left <= 1 && right >= boxWidth - 1,
                     qPrintable(QStringLiteral("%1 wide: tiles span %2..%3 of %4").arg(width).arg(left).arg(right).arg(boxWidth)));
        }
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("till_narrow_category_tiles")).isEmpty());
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << "ru";
        QTest::newRow("uz") << "uz";
        QTest::newRow("ar") << "ar";
        QTest::newRow("es") << "es";
        QTest::newRow("fr") << "fr";
    }
    void pictures()
    {
        QFETCH(QString, lang);
        salestest::DemoShopEnv env;
        salestest::DemoShopEnv::setLanguage(lang);
        core::TillData tillData(env.store);
        testsupport::runTask(tillData.refresh());
        fillCart(*env.store);
        auto* screen = new till::TillScreen(env.store, &tillData);
        env.show(screen, 1280, 800);
        QTRY_VERIFY(till::CartKeeper::instance().restored());
        QCOMPARE(till::tillCart().lines().size(), 8);

        for (const QSize size : {QSize(1280, 800), QSize(1400, 900), QSize(1920, 1080)}) {
            env.window.resize(size);
            QCoreApplication::processEvents();
            QVERIFY(screen->panel()->isVisible());
            QCOMPARE(screen->panel()->lineRows().size(), 8);
            QCOMPARE(screen->panel()->groupHeaders().size(), 2);
            QVERIFY(env.showsText(text("receipt_title")));
            QVERIFY(env.rawKeys().isEmpty());
            QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("till_%1_%2x%3").arg(lang).arg(size.width()).arg(size.height()))
                         .isEmpty());
        }

        // A category chosen: the grid of its items.
        screen->catalog()->tapTile(0);
        QCoreApplication::processEvents();
        QCOMPARE(screen->catalog()->body(), till::TillCatalog::Body::grid);
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("till_%1_grid_1280x800").arg(lang), 1280, 800).isEmpty());

        // Narrow: the catalog with the bottom bar, then the receipt page.
        env.window.resize(420, 800);
        QCoreApplication::processEvents();
        QVERIFY(!screen->panel()->isVisible());
        QVERIFY(screen->bottomBar()->isVisible());
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("till_%1_narrow_catalog").arg(lang)).isEmpty());
        screen->openPanelPage();
        QCoreApplication::processEvents();
        QTRY_VERIFY(env.navigator->depth() == 2);
        QCoreApplication::processEvents();
        QVERIFY(env.rawKeys().isEmpty());
        QVERIFY(!testsupport::grabToPng(&env.window, QStringLiteral("till_%1_narrow_receipt").arg(lang)).isEmpty());
        env.navigator->pop();
        QCoreApplication::processEvents();
        testsupport::runTask(env.store->clearCatalog());
        QTest::qWaitFor([&] { return !tillData.refreshing(); }, KESTROVA_TRY_TIMEOUT);
        QTest::qWait(100);
    }
};

KESTROVA_TEST(TillPicturesTest)
#include "test_till_pictures.moc"
