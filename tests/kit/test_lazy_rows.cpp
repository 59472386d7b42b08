// Rows made as the list scrolls: at first only what fills the view and a
// screenful more, then the rest in order as the reader scrolls or the view
// grows, always before what follows the rows (a stretch, a footer).

#include "test_registry.h"

#include "kit/lazy_rows.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

// Each test builds a Host, lets LazyRows fill its column and compares the labels found there with
// expected(), so a missing, doubled or misplaced row shows up as a wrong list.
class LazyRowsTest : public QObject {
    Q_OBJECT

    struct Host {
        QWidget window;
        QScrollArea* scroll;
        QWidget* body;
        QVBoxLayout* column;
        kit::LazyRows* rows = nullptr;
        explicit Host(int count, int height = 300)
        {
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            layout->addWidget(scroll);
            body = new QWidget;
            column = new QVBoxLayout(body);
            // With no spacing, rows of 50 px follow each other exactly, so a view 300 high has
            // room for six at most.
            column->setSpacing(0);
            auto* head = new QLabel(QStringLiteral("head"));
            head->setObjectName(QStringLiteral("head"));
            column->addWidget(head);
            column->addStretch(1);
            auto* foot = new QLabel(QStringLiteral("foot"));
            foot->setObjectName(QStringLiteral("foot"));
            column->addWidget(foot);
            // The 1 is the layout index just after the head. Rows go in from there and push the
            // stretch and the foot down.
            rows = new kit::LazyRows(scroll, column, 1, count, [](int i) -> QWidget* {
                auto* row = new QLabel(QString::number(i));
                row->setObjectName(QStringLiteral("row"));
                row->setFixedHeight(50);
                return row;
            });
            scroll->setWidget(body);
            window.resize(400, height);
            window.show();
        }
        // The texts of the column's widgets in their order.
        QStringList order() const
        {
            QStringList out;
            // The stretch is an item without a widget: the cast gets null and leaves it out.
            for (int i = 0; i < column->count(); ++i)
                if (auto* label = qobject_cast<QLabel*>(column->itemAt(i)->widget())) out << label->text();
            return out;
        }
        // For example, expected(2) is head, 0, 1, foot.
        static QStringList expected(int made)
        {
            QStringList out{QStringLiteral("head")};
            for (int i = 0; i < made; ++i) out << QString::number(i);
            out << QStringLiteral("foot");
            return out;
        }
    };

private Q_SLOTS:
    void makesWhatFillsTheViewThenTheRestAsItScrolls()
    {
        Host host(200);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QCoreApplication::processEvents();
        const int first = host.rows->made();
        // The exact number depends on the view's real height, so only the bounds are checked.
        QVERIFY2(first > 0 && first < 200, qPrintable(QString::number(first)));
        QCOMPARE(host.order(), Host::expected(first));
        // Scrolling to the end, again and again, reaches every row, in order.
        for (int step = 0; step < 400 && host.rows->made() < 200; ++step) {
            QScrollBar* bar = host.scroll->verticalScrollBar();
            // The maximum is read anew in each step because it grows with the rows added.
            bar->setValue(bar->maximum());
            // The second pass runs what the first one posted, such as a layout request.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        QCOMPARE(host.rows->made(), 200);
        QCOMPARE(host.order(), Host::expected(200));
    }

    void aShortListIsMadeWholeAndATallerViewMakesMore()
    {
        // Five rows take 250 px of the 300, so all exist right after construction, before any
        // event runs.
        Host few(5);
        QCOMPARE(few.rows->made(), 5);
        QCOMPARE(few.order(), Host::expected(5));

        Host many(400, 300);
        QVERIFY(QTest::qWaitForWindowExposed(&many.window));
        QCoreApplication::processEvents();
        const int before = many.rows->made();
        QVERIFY(before < 400);
        // Room for 60 rows instead of six.
        many.window.resize(400, 3000);
        QTRY_VERIFY(many.rows->made() > before);
        QCOMPARE(many.order(), Host::expected(many.rows->made()));
        // Takes a row's index, not a count: row 250 exists once 251 rows are made.
        many.rows->makeUpTo(250);
        QVERIFY(many.rows->made() >= 251);
        many.rows->makeAll();
        QCOMPARE(many.order(), Host::expected(400));
    }
};

KESTROVA_TEST(LazyRowsTest)
#include "test_lazy_rows.moc"
