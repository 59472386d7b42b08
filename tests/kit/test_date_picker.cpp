// The date picker dialog: its days are bounded, it opens at the initial day
// held within them, and it gives the chosen day or nothing.

#include "test_registry.h"

#include "kit/date_picker.h"
#include "kit/navigator.h"
#include "run_task.h"
#include "screens.h"
#include "shell_fixture.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// Checks the bounding rule alone first, then the whole dialog through its OK and Cancel buttons.
class DatePickerTest : public QObject {
    Q_OBJECT

    struct Host {
        QWidget window;
        // A child of the window, which deletes it.
        kit::Navigator* navigator;
        Host()
        {
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            navigator = new kit::Navigator(&window);
            layout->addWidget(navigator);
            (void)navigator->push(new QWidget);
            window.resize(800, 700);
            window.show();
        }
        // Hidden pickers are passed over, so a closed one that is still a child of the window is
        // not taken for the one opened next. Null while none is visible.
        kit::DatePicker* picker() const
        {
            for (auto* p : window.findChildren<kit::DatePicker*>())
                if (p->isVisible()) return p;
            return nullptr;
        }
    };

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    void bounds_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("bounded");
        QTest::newRow("inside") << QDate(2021, 5, 1) << QDate(2021, 5, 1);
        QTest::newRow("before") << QDate(2019, 12, 31) << QDate(2020, 1, 1);
        QTest::newRow("after") << QDate(2030, 1, 1) << QDate(2025, 1, 1);
        // An invalid date counts as before the range and gives its first day.
        QTest::newRow("none") << QDate() << QDate(2020, 1, 1);
    }
    void bounds()
    {
        QFETCH(QDate, day);
        QFETCH(QDate, bounded);
        QCOMPARE(kit::boundDay(day, QDate(2020, 1, 1), QDate(2025, 1, 1)), bounded);
    }

    void choosesADay()
    {
        Host host;
        std::optional<QDate> result;
        // Needed beside result, because a cancelled dialog and one still open both leave result
        // without a value.
        bool done = false;
        // Used for both rounds. It captures by reference, so it must outlive the tasks it starts.
        auto run = [&]() -> QCoro::Task<> {
            // The initial day, 1 June 2019, lies before the first allowed day, so the calendar
            // must open at 1 January 2020.
            result = co_await kit::DatePicker::pick(host.navigator, QDate(2019, 6, 1), QDate(2020, 1, 1), QDate(2024, 3, 1));
            done = true;
        };
        auto task = run();
        QTRY_VERIFY(host.picker());
        QCalendarWidget* calendar = host.picker()->calendar();
        QCOMPARE(calendar->selectedDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2024, 3, 1));
        calendar->setSelectedDate(QDate(2024, 4, 1));  // past the last day: held to it
        QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 1));
        calendar->setSelectedDate(QDate(2023, 2, 14));
        testsupport::grabToPng(&host.window, "kit_date_picker");
        host.picker()->okButton()->click();
        QTRY_VERIFY(done);
        QCOMPARE(result, std::optional<QDate>(QDate(2023, 2, 14)));

        // Without this reset the wait below would pass at once on the first round's flag. The
        // result still holds 14 February 2023 here, so finding it empty afterwards proves that
        // Cancel cleared it.
        done = false;
        auto again = run();
        QTRY_VERIFY(host.picker());
        host.picker()->cancelButton()->click();
        QTRY_VERIFY(done);
        QCOMPARE(result, std::nullopt);
    }
};

KESTROVA_TEST(DatePickerTest)
#include "test_date_picker.moc"
