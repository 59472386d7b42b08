#pragma once

// The till screen in a window with a page navigator, over a signed-in shop
// whose catalog comes from the fake API server (store_env.h), with till data
// and a saved cart of its own.

#include "../core/store_env.h"
#include "cart_fixture.h"

#include "core/ui_language.h"
#include "core/till_data.h"
#include "kit/navigator.h"
#include "kit/toast.h"
#include "till/cart.h"
#include "till/cart_keeper.h"
#include "till/till_screen.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace tilltest {

using storetest::arr;
using testsupport::FakeReply;
using testsupport::runTask;

// A product with one variant at L1 with a price, a barcode and a category.
inline QJsonObject product(const QString& id, const QString& name, double price, double stock,
                           const QString& barcode = {}, const QString& category = {})
{
    QJsonObject variant{{"id", "v" + id}, {"price", price}, {"sku", "SKU-" + id},
                        {"inventory", QJsonArray{QJsonObject{{"locationId", "L1"}, {"quantity", stock}}}}};
    if (!barcode.isEmpty()) variant.insert("barcode", barcode);
    QJsonObject p{{"id", id}, {"name", name}, {"variants", QJsonArray{variant}}};
    if (!category.isEmpty()) p.insert("category", QJsonObject{{"id", "c-" + category}, {"name", category}});
    return p;
}

class TillEnv : public storetest::StoreEnv {
public:
    TillEnv()
    {
        till::tillCart().clear();
        signIn();
        server->on("GET", "/api/v1/categories", FakeReply::json(QJsonArray()));
        server->on("GET", "/api/v1/inventory/reserved", FakeReply::json(QJsonObject()));
        server->on("GET", "/api/v1/loyalty/program", FakeReply::json(QJsonObject()));
        server->on("POST", "/api/v1/products/validate-variants", FakeReply::json(QJsonObject{{"dead", QJsonArray()}}));
        tillData = std::make_unique<core::TillData>(store);
    }

    ~TillEnv()
    {
        closeScreen();
        // Clearing the catalog runs the saved cart's reset: an empty cart,
        // no document, nothing restored, for the next test.
        runTask(store->clearCatalog());
        // The till data's refreshes and checks end before it goes.
        QTest::qWaitFor([this] { return !tillData->refreshing(); }, KESTROVA_TRY_TIMEOUT);
        QTest::qWait(100);
        tillData.reset();
        setLanguage(QStringLiteral("ru"));
    }

    void serve(const QJsonArray& products, const QJsonObject& settings = {}) { serveCatalog(products, settings); }

    // The till screen in a window of the size, shown.
    till::TillScreen* open(int width = 1280, int height = 800)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kit::Navigator;
        layout->addWidget(navigator);
        screen = new till::TillScreen(store, tillData.get());
        navigator->pushRouteNow(new kit::Route(screen));
        window->resize(width, height);
        window->show();
        QCoreApplication::processEvents();
        return screen;
    }

    void resize(int width, int height)
    {
        window->resize(width, height);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void closeScreen()
    {
        window.reset();
        screen = nullptr;
        navigator = nullptr;
        QCoreApplication::processEvents();
    }

    // Types the text into the search field and presses Enter, as a scanner does.
    void scan(const QString& code)
    {
        QLineEdit* field = screen->catalog()->searchField();
        field->setFocus();
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }

    QString toastText() const
    {
        kit::ToastBar* bar = kit::currentToast(window.get());
        return bar ? bar->text() : QString();
    }

    static void setLanguage(const QString& lang)
    {
        core::setUiLanguage(lang);
        QGuiApplication::setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    }

    till::Cart& cart() const { return till::tillCart(); }

    std::unique_ptr<core::TillData> tillData;
    std::unique_ptr<QWidget> window;
    kit::Navigator* navigator = nullptr;
    till::TillScreen* screen = nullptr;
};

}  // namespace tilltest
