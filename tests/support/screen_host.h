#pragma once

#include "kit/navigator.h"

#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace testsupport {

// A window with a navigator holding the page (an empty one without), shown
// at the given size, as the shell would hold a screen; then the events of
// `settleMs` run (none for a test that must see the page's first signals).
struct ScreenHost {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    kit::Navigator* navigator = nullptr;
    ScreenHost(QWidget* page, int width, int height, int settleMs = 30)
    {
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        navigator = new kit::Navigator;
        col->addWidget(navigator);
        navigator->pushRouteNow(new kit::Route(page ? page : new QWidget));
        window->resize(width, height);
        window->show();
        if (settleMs > 0) QTest::qWait(settleMs);
    }
};

}  // namespace testsupport
