// The order forms' controls: rows that stack below 560, line rows that
// follow the window's width from 900, fields, the day button, the pickup or
// delivery choice, and the order card.

#include "test_registry.h"

#include "auth_fixture.h"
#include "screens.h"
#include "shell_fixture.h"

#include "orders/order_form_ui.h"
#include "orders/order_rules.h"
#include "orders/orders_widgets.h"

#include "core/formatting.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "kit/style.h"
#include "kit/text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace orders;

namespace {

// Text that is not valid JSON gives an empty object, so a slip in a literal shows up as missing
// fields and not as an error here.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Returned without a parent; the tests hand it to a FormRow, whose gaps and shares are then
// measured on these boxes.
QWidget* box(int height = 40)
{
    auto* w = new QWidget;
    w->setMinimumHeight(height);
    return w;
}

}  // namespace

// The tests share no widgets, just the interface language, which is global: initTestCase sets
// English and the one test that changes it sets English again at its end.
class OrderFormUiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        shelltest::setUpTheme();
        core::setUiLanguage(QStringLiteral("en"));
    }

    void formRowStacksBelow560_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("side");
        // The two widths stand on either side of the limit, so a comparison off by one fails one
        // of the rows.
        QTest::newRow("559") << 559 << false;
        QTest::newRow("560") << 560 << true;
    }
    void formRowStacksBelow560()
    {
        QFETCH(int, width);
        QFETCH(bool, side);
        QWidget* a = box();
        QWidget* b = box();
        QWidget* c = box();
        FormRow row({a, b, c});
        row.show();
        // A stacked row is taller than one side by side: three boxes of at least 40 with two gaps
        // of 12 need 144 or more, hence the height is asked for the width.
        row.resize(width, row.heightForWidth(width));
        QCoreApplication::processEvents();
        QCOMPARE(row.sideBySide(), side);
        if (side) {
            QCOMPARE(a->y(), b->y());
            // Measured from edge to edge: 16 between neighbours side by side, 12 between stacked
            // ones.
            QCOMPARE(b->x() - (a->x() + a->width()), 16);
        } else {
            QCOMPARE(a->width(), width);
            QCOMPARE(b->y() - (a->y() + a->height()), 12);
        }
    }

    void formRowSharesByFlex()
    {
        QWidget* a = box();
        QWidget* b = box();
        FormRow row({a, b}, {2, 1});
        row.show();
        row.resize(616, 40);
        QCoreApplication::processEvents();
        // 616 is over the stacking limit. Less one gap of 16 it leaves 600, shared 2 to 1 as 400
        // and 200.
        QCOMPARE(a->width(), 400);  // two thirds of 616 less the gap
        QCOMPARE(b->width(), 200);
    }

    void inputsAndButtons()
    {
        // The last argument is the number of lines: 2 gives a multi-line editor and its keyboard
        // hint, while the input below with 1 is reached through lineEdit().
        FormInput two(QString(), std::nullopt, {}, 2);
        QVERIFY(two.textEdit());
        QVERIFY(two.keyboard().testFlag(Qt::ImhMultiLine));
        QString typed;
        // The callback writes to typed by reference, so typed is declared first and outlives the
        // input.
        FormInput one("a", icon::user, "hint", 1, std::nullopt, [&typed](const QString& s) { typed = s; });
        one.lineEdit()->setText("abc");
        QCOMPARE(typed, QStringLiteral("abc"));

        FormButton placeholder("Delivery date", {}, icon::calendar, true);
        FormButton chosen("5 May", {}, icon::calendar, false);
        // The last argument of the button marks its text as a placeholder, which is drawn in a
        // grey of its own so that it does not read as a chosen day.
        QCOMPARE(placeholder.labelColor(), QColor::fromRgba(0xFF667085));
        QVERIFY(placeholder.labelColor() != chosen.labelColor());
        QCOMPARE(placeholder.sizeHint().height(), 46);
    }

    // A field button's label starts beside its icon in either reading
    // direction (in Arabic it once stood at the far end, by the chevron).
    void formButtonLabelBesideItsIcon_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void formButtonLabelBesideItsIcon()
    {
        QFETCH(Qt::LayoutDirection, direction);
        FormButton button("5 May", {}, icon::calendar, false);
        button.setLayoutDirection(direction);
        button.resize(300, 46);
        const QList<testsupport::PaintedRun> runs = testsupport::paintedRuns(&button);
        // The label may be painted in several runs, so their boxes are united; a rectangle still
        // invalid afterwards means that no run carried it.
        QRectF label;
        for (const testsupport::PaintedRun& run : runs)
            if (run.text.contains("May") || run.text.contains("5")) label |= run.box;
        QVERIFY(label.isValid());
        // The icon takes 12 to 40 from the starting edge, the label starts at 44.
        if (direction == Qt::LeftToRight) QVERIFY2(label.left() < 50, qPrintable(QString::number(label.left())));
        else QVERIFY2(label.right() > 300 - 50, qPrintable(QString::number(label.right())));
    }

    // Tapping the chosen segment again still reports it.
    void pickupDeliveryToggle()
    {
        QList<bool> reported;
        PickupDeliveryToggle toggle(true, [&reported](bool d) { reported << d; });
        toggle.resize(300, 46);
        toggle.show();
        // The toggle starts on delivery, so the first click lands on the segment already chosen
        // and the second on the other one.
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.segmentRect(true).center());
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.segmentRect(false).center());
        QCOMPARE(reported, QList<bool>({true, false}));
    }

    // A segment short of room (the form beside the menu of a 1280 window,
    // in Russian) shows its whole label: without the icon first, then in a
    // smaller size; only a far narrower box cuts it.
    void pickupDeliveryLabelsStayWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("icons");
        QTest::addColumn<bool>("whole");
        QTest::newRow("en, roomy") << "en" << 300 << true << true;
        QTest::newRow("ru, roomy") << "ru" << 300 << true << true;
        QTest::newRow("ru, beside the menu") << "ru" << 197 << false << true;
        QTest::newRow("ru, form's least") << "ru" << 160 << false << true;
        QTest::newRow("ru, far too narrow") << "ru" << 90 << false << false;
    }
    void pickupDeliveryLabelsStayWhole()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(bool, icons);
        QFETCH(bool, whole);
        core::setUiLanguage(language);
        PickupDeliveryToggle toggle(false, {});
        toggle.resize(width, 46);
        for (bool delivery : {false, true}) {
            const PickupDeliveryToggle::Look shown = toggle.segmentLook(delivery);
            const QString label = core::tr(delivery ? "v3_delivery" : "pickup");
            QCOMPARE(shown.icon, icons);
            // A cut label differs from the full translation, which is what the narrowest row
            // expects.
            QCOMPARE(shown.text == label, whole);
            // Shrinking has a floor: no row goes under 11 pixels, the far too narrow one included.
            QVERIFY(shown.px >= 11);
            // Measures the text in the font it is shown with, adds 24 for an icon if there is one,
            // and wants it within the segment less 12.
            QVERIFY(QFontMetrics(kit::textFont(shown.px, 600)).horizontalAdvance(shown.text) + (shown.icon ? 24 : 0)
                    <= toggle.segmentRect(delivery).width() - 12);
        }
        // The language is global and would carry over into the tests that follow.
        core::setUiLanguage(QStringLiteral("en"));
    }

    // The line row follows the window's width, not the space given to it.
    void lineRowFollowsTheWindow_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("wide");
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
    }
    void lineRowFollowsTheWindow()
    {
        QFETCH(int, window);
        QFETCH(bool, wide);
        OrderLineRow::Line lineData;
        lineData.title = "Greens";
        lineData.unitPrice = 1000;
        lineData.quantity = 2.5;
        // An empty callback is enough to enable its button. No minus is given, so that button has
        // to stay disabled.
        lineData.plus = [] {};
        lineData.remove = [] {};
        auto* row = new OrderLineRow(lineData);
        // The row's own space stays 300 in both cases, so a row that measured itself instead of
        // the window could not turn wide.
        auto* narrowParent = new QWidget;
        narrowParent->setFixedWidth(300);
        auto* column = new QVBoxLayout(narrowParent);
        column->addWidget(row);
        auto host = shelltest::windowWith(narrowParent, window, 400);
        QTRY_COMPARE(row->isWide(), wide);
        QVERIFY(!row->minusButton()->isEnabled());
        QVERIFY(row->plusButton()->isEnabled());
        QCOMPARE(row->quantityLabel()->text(), core::formatQty(2.5));
        // 2.5 at 1000 each makes 2500.
        QCOMPARE(row->amountText(), money(2500));
        // Crossing the limit in a live window must switch the same row; the two data rows cover
        // both directions.
        host->resize(wide ? 899 : 900, 400);
        QTRY_COMPARE(row->isWide(), !wide);
        QCOMPARE(OrderLineRow::heads().size(), 6);
    }

    void orderTile_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QString>("address");
        // 100000 less 60000 leaves 40000, as the refunded 20000 does not count. An address of
        // blanks reads as none, hence pickup, and of the slot just its start is shown.
        QTest::newRow("slot, refunded payment")
            << R"({"number":"7","total":100000,"deliveryTimeSlot":"16:00-17:00","payments":[{"amount":60000},{"amount":20000,"status":"refunded"}],"deliveryAddress":"  "})"
            << "16:00" << true << "pickup";
        // The payment status alone settles this one: there are no payments in the record, yet
        // nothing is shown as left.
        QTest::newRow("paid") << R"({"number":"7","total":100000,"paymentStatus":"paid","deliveryTimeSlot":" morning "})" << "morning" << false << "pickup";
        // 200 paid on 100 must not show a negative rest.
        QTest::newRow("overpaid, address") << R"({"number":"7","total":100,"payments":[{"amount":200}],"deliveryAddress":" Main 1 "})" << "" << false
                                           << "delivery";
    }
    void orderTile()
    {
        QFETCH(QString, json);
        QFETCH(QString, time);
        QFETCH(bool, left);
        QFETCH(QString, address);
        int taps = 0;
        OrderTile tile(QJsonDocument::fromJson(json.toUtf8()).object(), [&taps] { ++taps; });
        QCOMPARE(tile.timeText(), time);
        QCOMPARE(tile.showsLeftToPay(), left);
        if (left) QCOMPARE(tile.findChild<QLabel*>("tileLeft")->text(), money(40000));
        const QString shown = tile.findChild<kit::TextLine*>("tileAddress")->text();
        QCOMPARE(shown.startsWith(core::tr(QString::fromLatin1(address == "pickup" ? "pickup" : "v3_delivery"))), true);
        tile.tap();
        QCOMPARE(taps, 1);
    }

    void tileDayOnlyWhenNotToday()
    {
        // The moment is built in local time and sent as UTC, so the tile has to convert back
        // before it compares days or shows 15:00.
        const QDateTime today(QDate::currentDate(), QTime(15, 0));
        const QDateTime other = today.addDays(2);
        OrderTile due(QJsonObject{{"number", "N1"}, {"deliveryDate", today.toUTC().toString(Qt::ISODate)}}, {});
        OrderTile later(QJsonObject{{"number", "N1"}, {"deliveryDate", other.toUTC().toString(Qt::ISODate)}}, {});
        OrderTile undated(QJsonObject{{"number", "N1"}}, {});
        QCOMPARE(due.topText(), QStringLiteral("N1"));
        QCOMPARE(later.topText(), other.toString("dd.MM") + QStringLiteral(" · N1"));
        QCOMPARE(undated.topText(), QStringLiteral("N1"));
        QCOMPARE(due.timeText(), QStringLiteral("15:00"));
    }
};

KESTROVA_TEST(OrderFormUiTest)

#include "test_order_form_ui.moc"
