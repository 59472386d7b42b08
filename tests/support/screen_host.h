#pragma once

#include "core/ui_language.h"
#include "kit/navigator.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace testsupport {

// The interface's language and its reading direction.
inline void setScreenLanguage(const QString& lang)
{
    core::setUiLanguage(lang);
    QGuiApplication::setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

// The "lang" column of a test drawn once left to right and once right to left.
inline void languageRows()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("ru") << "ru";
    QTest::newRow("ar") << "ar";
}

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

// The same beside the shell's open menu column (240 wide): the room a page
// has in a window of `width` with the menu open.
struct BesideMenuHost {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    kit::Navigator* navigator = nullptr;
    BesideMenuHost(QWidget* page, int width, int height, int settleMs = 30)
    {
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* menu = new QWidget;
        menu->setFixedWidth(240);
        row->addWidget(menu);
        navigator = new kit::Navigator;
        row->addWidget(navigator, 1);
        navigator->pushRouteNow(new kit::Route(page));
        window->resize(width, height);
        window->show();
        if (settleMs > 0) QTest::qWait(settleMs);
    }
};

}  // namespace testsupport
