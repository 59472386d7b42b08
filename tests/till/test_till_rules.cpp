#include "test_registry.h"
#include "cart_fixture.h"

#include "till/till_rules.h"

#include <QtTest>

using namespace till;

class TillRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Items read together share their category's text, items made apart
    // hold equal texts of their own: a category is one category either
    // way, counted once per item, and listed once in plain text order.
    void categoryCountsMergeSharedAndSeparateTexts()
    {
        const QString shared = QStringLiteral("Roses");
        QList<core::ItemPtr> items;
        const auto add = [&items](const std::optional<QString>& category) {
            items << tilltest::item(QStringLiteral("v%1").arg(items.size()), 10, QStringLiteral("Item"));
            items.back()->category = category;
        };
        add(shared);
        add(shared);
        add(QString(QStringLiteral("Ros")) + QStringLiteral("es"));  // equal, held apart
        add(QStringLiteral("Lilies"));
        add(std::nullopt);
        add(QStringLiteral("roses"));  // another category: case counts
        add(shared);
        add(QString());  // an empty name is a category too

        const QHash<QString, int> counts = categoryCounts(items);
        const QHash<QString, int> expected{{QStringLiteral("Roses"), 4},
                                           {QStringLiteral("Lilies"), 1},
                                           {QStringLiteral("roses"), 1},
                                           {QString(), 1}};
        QCOMPARE(counts, expected);
        QCOMPARE(categoriesOf(counts), (QStringList{QString(), QStringLiteral("Lilies"), QStringLiteral("Roses"),
                                                    QStringLiteral("roses")}));
        QVERIFY(categoryCounts({}).isEmpty());
    }
};

KESTROVA_TEST_GUILESS(TillRulesTest)
#include "test_till_rules.moc"
