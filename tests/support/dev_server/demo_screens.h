#pragma once

// What the screen tests that drive a feature against the development server
// share: the demo shop served and signed in, the language with its reading
// direction, the two languages every screen is drawn in, and a window
// holding the screen under test.

#include "demo_env.h"
#include "dev_server.h"

#include "auth_fixture.h"
#include "screen_host.h"
#include "shell_fixture.h"

#include <QtTest>

#include <memory>

namespace testsupport {

// The theme, the platform fakes and a development server on the demo shop,
// with the API client signed in as its owner; start() is false when any of
// it failed.
struct DemoScreensEnv {
    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<DevServer> server;

    bool start()
    {
        shelltest::setUpTheme();
        platform = std::make_unique<FakePlatform>();
        server = std::make_unique<DevServer>(DevApi::readFixture(DevApi::demoFixturePath()));
        server->api().writeHistory = false;  // the screens show the seeded rows
        if (!server->start()) return false;
        core::Api::instance().setBaseUrl(server->baseUrl());
        return signInAsDemo(server->api()) && core::Api::instance().hasToken();
    }
    void stop()
    {
        setScreenLanguage(QStringLiteral("ru"));
        runTask(core::Session::instance().signOut());
    }
};

// A screen held as in ScreenHost, its first signals still to come.
struct DemoScreenHost : ScreenHost {
    DemoScreenHost(QWidget* page, int width, int height) : ScreenHost(page, width, height, 0) {}
};

}  // namespace testsupport
