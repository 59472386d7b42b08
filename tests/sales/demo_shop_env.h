#pragma once

// The demo flower shop on the development server over real HTTP, signed in
// as its owner at the main shop, with a catalog store of its own: the ground
// of the sales screens' tests. Screens are shown in a window holding a page
// navigator, as the home shell holds them.

#include "screen_host.h"
#include "../core/store_env.h"
#include "shell_fixture.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "demo_env.h"
#include "dev_server.h"
#include "screens.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "kit/navigator.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace salestest {

using testsupport::runTask;

// The first visible widget of a type (and object name) below a root.
template <typename T>
T* visible(QWidget* root, const QString& name = {})
{
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

class DemoShopEnv {
public:
    explicit DemoShopEnv(const QString& email = QStringLiteral("owner@demo.kestrova.test"))
        : server(testsupport::DevApi::readFixture(testsupport::DevApi::demoFixturePath()))
    {
        server.api().writeHistory = false;  // the screens count the seeded sales
        QVERIFY(server.start());
        core::Api::instance().setBaseUrl(server.baseUrl());
        testsupport::signInAsDemo(server.api(), email);
        store = new core::Store();
        store->setTicker(std::make_unique<storetest::ManualTicker>());
        store->setOfflineLink(storetest::quietOfflineLink());
        runTask(store->start());
        runTask(store->sync());
        window.resize(1280, 800);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kit::Navigator(&window);
        layout->addWidget(navigator);
    }

    ~DemoShopEnv()
    {
        window.close();
        QTest::qWaitFor([this] { return !store->busy(); }, 10000);
        QTest::qWait(20);
        delete navigator;
        delete store;
        runTask(core::Session::instance().signOut());
        setLanguage("ru");
    }

    // Shows the page as the first page of the window's navigator.
    void show(QWidget* page, int width, int height = 800)
    {
        (void)navigator->push(page);
        window.resize(width, height);
        window.show();
        QCoreApplication::processEvents();
    }

    // Shows the window, 1280 x 800, as the active one: keys typed go to its
    // focus widget as on a display. False when it did not become active.
    bool showActive()
    {
        window.resize(1280, 800);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    static void setLanguage(const QString& lang) { testsupport::setScreenLanguage(lang); }

    // The open dialog of the given class on top of the navigator, when there is one.
    template <typename T>
    T* dialog() const
    {
        const QList<T*> found = window.findChildren<T*>();
        for (T* d : found)
            if (d->isVisible()) return d;
        return nullptr;
    }

    // The texts of the visible labels, kit text lines, buttons and pills.
    QStringList texts() const { return textsIn(&window); }
    static QStringList textsIn(const QWidget* root)
    {
        QStringList out;
        for (const QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(root)) continue;
            if (auto* label = qobject_cast<const QLabel*>(w)) out << label->text();
            else if (auto* line = qobject_cast<const kit::TextLine*>(w)) out << line->text();
            else if (auto* button = qobject_cast<const QAbstractButton*>(w)) out << button->text();
            else if (auto* pill = qobject_cast<const kit::Pill*>(w)) out << pill->text();
        }
        return out;
    }
    bool showsText(const QString& text) const { return texts().contains(text); }
    // Visible texts that look like raw translation keys.
    QStringList rawKeys() const
    {
        static const QRegularExpression key(QStringLiteral("^[a-z]+(_[a-z0-9]+)+$"));
        QStringList out;
        for (const QString& t : texts())
            if (key.match(t).hasMatch()) out << t;
        return out;
    }

    testsupport::FakePlatform platform;
    testsupport::DevServer server;
    core::Store* store = nullptr;
    QWidget window;
    kit::Navigator* navigator = nullptr;
};

}  // namespace salestest
