// The main tabs of the demo shop in the whole application, at 1400 and 420
// wide, in English, Russian and Arabic: the texts that used to be cut show
// whole.

#include "test_registry.h"
#include "demo_env.h"
#include "home_shell_fixture.h"
#include "screens.h"
#include "shell_fixture.h"

#include "core/session.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/pills.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "root/features.h"
#include "shell/home_shell.h"

#include <QGuiApplication>
#include <QSet>
#include <QtTest>

namespace {

// The visible widgets of a class (and name, when given) under the root.
template <typename T>
QList<T*> shownIn(QWidget* root, const QString& name = {})
{
    QList<T*> out;
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisible()) out << w;
    return out;
}

// A line that shows its whole text, at a size still read easily when it
// shrinks to fit.
bool whole(const kit::TextLine* line) { return line->shownText() == line->text() && line->scale() > 0.75; }

}  // namespace

class TabTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        root::registerFeatures();
    }

    void cleanup()
    {
        core::Session::instance().setLang(QStringLiteral("ru"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void tabsShowTheirTextsWhole_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* lang : {"en", "ru", "ar"})
            for (const int width : {1400, 420}) QTest::addRow("%s %d", lang, width) << QString::fromLatin1(lang) << width;
    }
    void tabsShowTheirTextsWhole()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        testsupport::DemoApiEnv env;
        QGuiApplication::setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        core::Session::instance().setLang(lang);
        shelltest::RootWindow app(width, 900);
        shell::HomeShell* shell = app.shell();
        QVERIFY(shell);
        // The tabs settle first (the shifts tab comes with the shop's settings).
        QTRY_VERIFY(shell->visibleKeys().contains(QStringLiteral("shifts")));
        QStringList cut;
        const auto check = [&cut](bool ok, const QString& what) {
            if (!ok) cut << what;
        };
        const auto open = [&](const char* tab) {
            shell->selectTab(QString::fromLatin1(tab));
            QTest::qWait(800);
            QCOMPARE(shell->selectedKey(), QString::fromLatin1(tab));
        };
        const QString name = QStringLiteral("%1_%2").arg(lang).arg(width);

        // The overview's deliveries and best sellers (the desktop dashboard).
        open("home");
        for (QWidget* row : shownIn<QWidget>(app.window.get(), QStringLiteral("deliveryRow"))) {
            auto* number = row->findChild<kit::TextLine*>(QStringLiteral("orderNumber"));
            check(number && whole(number), QStringLiteral("order number ") + (number ? number->shownText() : QString()));
        }
        for (kit::TextLine* revenue : shownIn<kit::TextLine>(app.window.get(), QStringLiteral("topRevenue")))
            check(whole(revenue), QStringLiteral("revenue ") + revenue->shownText());
        testsupport::grabToPng(app.window.get(), QStringLiteral("tab_home_") + name);

        // The expenses' add button.
        open("expenses");
        for (kit::KitButton* add : shownIn<kit::KitButton>(app.window.get(), QStringLiteral("add")))
            check(add->shownText() == add->text(), QStringLiteral("add button ") + add->shownText());
        testsupport::grabToPng(app.window.get(), QStringLiteral("tab_expenses_") + name);

        // The shift history's period and cashier.
        open("shifts");
        for (QWidget* row : shownIn<QWidget>(app.window.get(), QStringLiteral("historyRow"))) {
            QWidget* period = row->findChild<QWidget*>(QStringLiteral("period"));
            check(period, QStringLiteral("no period"));
            for (kit::TextLine* part : period ? period->findChildren<kit::TextLine*>() : QList<kit::TextLine*>())
                check(whole(part), QStringLiteral("period ") + part->shownText());
            auto* cashier = row->findChild<kit::TextLine*>(QStringLiteral("cashier"));
            check(cashier && cashier->shownText() == cashier->text(), QStringLiteral("cashier ") + (cashier ? cashier->shownText() : QString()));
        }
        testsupport::grabToPng(app.window.get(), QStringLiteral("tab_shifts_") + name);

        // The customers' names (cut only with an ellipsis and the whole in
        // the tooltip) and phone numbers (whole).
        open("customers");
        for (QWidget* row : shownIn<QWidget>(app.window.get(), QStringLiteral("customerRow"))) {
            auto* customer = row->findChild<kit::TextLine*>(QStringLiteral("customerName"));
            check(customer && (customer->shownText() == customer->text() || customer->toolTip() == customer->text()),
                  QStringLiteral("customer ") + (customer ? customer->shownText() : QString()));
            const QList<kit::TextLine*> lines = row->findChildren<kit::TextLine*>();
            for (kit::TextLine* line : lines)
                if (line->text().contains(QStringLiteral("+998"))) check(whole(line), QStringLiteral("phone ") + line->shownText());
        }
        testsupport::grabToPng(app.window.get(), QStringLiteral("tab_customers_") + name);

        // The orders' status chips stay on one line.
        open("orders");
        for (kit::FilterChips* chips : shownIn<kit::FilterChips>(app.window.get(), QStringLiteral("filters"))) {
            QSet<int> rows;
            for (int i = 0; i < chips->chipCount(); ++i) rows.insert(chips->chip(i)->y());
            check(rows.size() == 1, QStringLiteral("status chips on %1 lines").arg(rows.size()));
        }
        testsupport::grabToPng(app.window.get(), QStringLiteral("tab_orders_") + name);

        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

KESTROVA_TEST(TabTextsTest)

#include "test_tab_texts.moc"
