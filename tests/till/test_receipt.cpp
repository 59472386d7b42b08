/*
 * Checks how a sale becomes the text lines of a receipt. The first tests cover the layout helpers
 * and the item title alone; the later ones fill a ReceiptData, from sale JSON or by hand, and look
 * at what toLines makes of it for the screen or the printer. Most expected rows are built with the
 * same pair, center and translation calls, so they follow the wording of the current UI language.
 * That language is shared state: initTestCase sets English, and printerLines switches it for each
 * row and sets it back at its end.
 */
#include "test_registry.h"
#include "core/formatting.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "till/receipt.h"
#include "till/receipt_printer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace till;

namespace {

// Text that does not parse gives an empty object, so a slip in a literal shows up as missing
// fields and not as a parse error.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

QString stripBold(QString line)
{
    // The bold marker is three characters in front of the text. It has to go before a prefix or a
    // width is compared, because it takes no column on paper.
    if (ReceiptPrinter::isBold(line)) line.remove(0, 3);
    return line;
}

bool hasLineStarting(const QStringList& lines, const QString& start)
{
    // The match is by prefix and case-sensitive, so the upper-case total label is not found by its
    // lower-case form. An empty start would match any line.
    for (const QString& l : lines)
        if (stripBold(l).startsWith(start)) return true;
    return false;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and calls a slot once for each row that
// the slot of the same name ending in _data has added.
class ReceiptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { core::setUiLanguage(QStringLiteral("en")); }

    void wrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        // Words are packed greedily: "Red roses" takes 9 of 10 columns, "premium long" would need
        // 12, so "long" moves down to join "stem".
        QTest::newRow("words") << "Red roses premium long stem" << 10 << QStringList{"Red roses", "premium", "long stem"};
        // A word wider than the line is cut hard: 25 letters at width 10 give pieces of 10, 10 and
        // 5.
        QTest::newRow("long word") << "abcdefghijklmnopqrstuvwxy" << 10 << QStringList{"abcdefghij", "klmnopqrst", "uvwxy"};
        QTest::newRow("blanks around and between") << "  a \t\n b  " << 10 << QStringList{"a b"};
        // Blank text gives no lines at all, not one empty line.
        QTest::newRow("only blanks") << "   " << 10 << QStringList{};
        QTest::newRow("exactly the width") << "abcde fghi" << 10 << QStringList{"abcde fghi"};
        // The long word does not fill up the line of "ab": it starts on a line of its own and is
        // cut there, 10 + 2.
        QTest::newRow("long word after short") << "ab abcdefghijkl" << 10 << QStringList{"ab", "abcdefghij", "kl"};
    }
    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QTEST(ReceiptData::wrap(text, width), "lines");
    }

    void pair_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("line");
        QTest::newRow("fits") << "abcde" << "xyz" << "abcde  xyz";
        // The right side is kept whole and one space is held as a gap, which leaves 10 - 3 - 1 = 6
        // columns for the left.
        QTest::newRow("left cut") << "abcdefghijklm" << "xyz" << "abcdef xyz";
        // Nine columns on the right leave one, which the gap would take. The left is dropped, and
        // the result is 9 characters long, not padded to 10.
        QTest::newRow("no room for left") << "abc" << "123456789" << "123456789";
        // An overlong right side is not cut, so the line may exceed the width: 12 characters here
        // against 10. An amount must not lose digits.
        QTest::newRow("right longer than the line") << "abc" << "123456789012" << "123456789012";
        QTest::newRow("empty left") << "" << "1" << "         1";
    }
    void pair()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QTEST(ReceiptData::pair(left, right, 10), "line");
    }

    void center_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // The free room is 8 - 3 = 5, and half of it rounded down gives 2 leading spaces. Nothing
        // is padded on the right, so a centred line may be shorter than the width.
        QTest::newRow("short") << "abc" << "  abc";
        QTest::newRow("odd room rounds down") << "abcd" << "  abcd";
        // Text wider than the line loses its end: the first 8 characters stay.
        QTest::newRow("longer") << "abcdefghijkl" << "abcdefgh";
        QTest::newRow("exact") << "abcdefgh" << "abcdefgh";
    }
    void center()
    {
        QFETCH(QString, text);
        QTEST(ReceiptData::center(text, 8), "line");
    }

    void itemTitle_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("title");
        QTest::newRow("variant equal to name") << obj(R"({"productName":"Rose","variantName":"Rose"})") << "Rose";
        QTest::newRow("variant map") << obj(R"({"productName":"Rose","variant":{"name":"Red"}})") << "Rose, Red";
        // An empty variant name counts as none, so no comma follows the product name.
        QTest::newRow("product map") << obj(R"({"product":{"name":"Tulip"},"variantName":""})") << "Tulip";
        QTest::newRow("nothing") << QJsonObject{} << "";
        QTest::newRow("variant name wins over the map") << obj(R"({"productName":"Rose","variantName":"White","variant":{"name":"Red"}})")
                                                        << "Rose, White";
    }
    void itemTitle()
    {
        QFETCH(QJsonObject, item);
        QTEST(saleItemTitle(item), "title");
    }

    void fromSale()
    {
        // The sale mixes numbers with numeric strings ("2", "100", "2000") on purpose of coverage:
        // both forms have to come out as the same amounts.
        const QJsonObject sale = obj(R"({
            "number": 1045, "closedAt": "2024-05-01T10:30:00Z", "createdAt": "2024-05-01T10:00:00Z",
            "cashier": {"name": "Kate"}, "customerName": "Walk-in",
            "items": [{"productName":"Rose","variantName":"Red","quantity":"2","unitPrice":1500,"total":3000}],
            "payments": [{"paymentMethod":{"name":"Cash"},"amount":37500,"tenderedAmount":40000},
                         {"amount":"100","tenderedAmount":null}],
            "returns": [{"total":5000},{"total":"2000"}],
            "subtotal": 3000, "discount": "0", "total": 3000})");
        const ReceiptData r = ReceiptData::fromSale(sale, "Flora");
        QCOMPARE(r.number, std::optional<QString>("1045"));
        // The closing time wins over the creation time when both are given.
        QCOMPARE(r.date, QDateTime::fromString("2024-05-01T10:30:00Z", Qt::ISODate));
        QCOMPARE(r.cashier, std::optional<QString>("Kate"));
        QCOMPARE(r.customer, std::optional<QString>("Walk-in"));
        QCOMPARE(r.lines.size(), 1);
        QCOMPARE(r.lines[0].title, QString("Rose, Red"));
        QCOMPARE(r.lines[0].quantity, 2.0);
        // The second payment has no method, so it takes the translated general word as its name.
        QCOMPARE(r.payments[1].name, core::tr("payment"));
        QCOMPARE(r.payments[1].amount, 100.0);
        QVERIFY(!r.payments[1].tenderedAmount);
        // Both returns are summed: 5000 + 2000.
        QCOMPARE(r.returned, 7000.0);

        const QStringList lines = r.toLines(32, "USD");
        const QString money40000 = core::formatMoney(40000, "USD");
        // A payment row shows the money handed over, 40000, not the 37500 paid. The change row
        // then explains the difference of 2500.
        QVERIFY(lines.contains(ReceiptData::pair("Cash", money40000, 32)));
        QVERIFY(lines.contains(ReceiptData::pair(core::tr("change"), core::formatMoney(2500, "USD"), 32)));
        QVERIFY(lines.contains(ReceiptData::pair(core::tr("returned"), "-" + core::formatMoney(7000, "USD"), 32)));
        QVERIFY(lines.contains(ReceiptData::pair("№", "1045", 32)));
        QVERIFY(lines.contains(ReceiptData::pair("  2 × 1 500", core::formatMoney(3000, "USD"), 32)));
        QVERIFY(lines.contains(ReceiptPrinter::bold(ReceiptData::pair(core::tr("total").toUpper(), core::formatMoney(3000, "USD"), 32))));
        // With a discount of zero, neither the subtotal nor the discount row appears.
        QVERIFY(!hasLineStarting(lines, core::tr("subtotal")));
        QVERIFY(!hasLineStarting(lines, core::tr("discount")));
        QCOMPARE(lines.first(), ReceiptPrinter::bold(ReceiptData::center("Flora", 32)));
        QCOMPARE(lines.last(), ReceiptData::center(core::tr("non_fiscal"), 32));
    }

    // The printed lines add up: line totals rounded one by one that differ
    // from the figure under them get a rounding row; a total set above the
    // lines is no rounding.
    void roundingRow_data()
    {
        QTest::addColumn<int>("lines");       // of 1.5 × 333
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("rounding");
        // Each line is 499.5 and prints as 500, so three add up to 1500, while the exact sum
        // 1498.5 is given as 1499. The row has to show -1.
        QTest::newRow("3 × (1.5 × 333)") << 3 << 1499.0 << 0.0 << 1499.0 << -1.0;
        QTest::newRow("one line") << 1 << 500.0 << 0.0 << 500.0 << 0.0;
        // Under a discount the lines are compared with the subtotal: 1498.5 prints as 1499 against
        // 1500. The total of 1400 plays no part in the rounding.
        QTest::newRow("under a discount") << 3 << 1498.5 << 98.5 << 1400.0 << -1.0;
        // The exact sum is 1498.5, so a gap of about 500 cannot come from rounding and gets no
        // row.
        QTest::newRow("total set above the lines") << 3 << 2000.0 << 0.0 << 2000.0 << 0.0;
    }
    void roundingRow()
    {
        QFETCH(int, lines);
        QFETCH(double, subtotal);
        QFETCH(double, discount);
        QFETCH(double, total);
        QFETCH(double, rounding);
        ReceiptData r;
        r.shopName = "Deli";
        r.date = QDateTime::currentDateTime();
        // 499.5 is exact in binary, so rounding it to 500 gives the same result everywhere.
        for (int i = 0; i < lines; ++i) r.lines << till::ReceiptLine{"Cheese", 1.5, 333, 1.5 * 333};
        r.subtotal = subtotal;
        r.discount = discount;
        r.total = total;
        QCOMPARE(r.roundingOf(), rounding);
        const QStringList printed = r.toLines(32, "USD");
        const QString row = core::tr("till_rounding");
        QCOMPARE(hasLineStarting(printed, row), rounding != 0);
        if (rounding == 0) return;
        QVERIFY(printed.contains(ReceiptData::pair(row, "-" + core::formatMoney(1, "USD"), 32)));
        // What is printed adds up to the figure under the lines.
        double sum = rounding;
        for (const till::ReceiptLine& line : r.lines) sum += std::round(line.lineTotal);
        // The figure printed right under the lines is the subtotal when there is a discount,
        // otherwise the total.
        QCOMPARE(sum, std::round(discount > 0 ? subtotal : total));
    }

    void fromSaleGaps()
    {
        // The unreadable creation time falls back to the current time, which can only be checked
        // against a window. One second of slack on each side keeps the comparison steady.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const ReceiptData r = ReceiptData::fromSale(obj(R"({"customer":{"name":""},"customerName":"Other","createdAt":"garbage",
            "payments":[{"paymentMethod":{"name":"Card"},"amount":500,"tenderedAmount":500}],"discount":100,"subtotal":600,"total":500})"),
                                                    "Flora");
        QVERIFY(r.date >= before && r.date <= QDateTime::currentDateTime().addSecs(1));
        QVERIFY(!r.number);
        // The customer map wins over customerName even when its name is empty. The value is then
        // set but empty, and toLines prints no customer row for it.
        QCOMPARE(r.customer, std::optional<QString>(""));
        const QStringList lines = r.toLines(32, "USD");
        QVERIFY(!hasLineStarting(lines, "№"));
        QVERIFY(!hasLineStarting(lines, core::tr("customer")));
        QVERIFY(!hasLineStarting(lines, core::tr("cashier")));
        // 500 was tendered for 500, so there is no change to show.
        QVERIFY(!hasLineStarting(lines, core::tr("change")));
        QVERIFY(lines.contains(ReceiptData::pair(core::tr("subtotal"), core::formatMoney(600, "USD"), 32)));
        QVERIFY(lines.contains(ReceiptData::pair(core::tr("discount"), "-" + core::formatMoney(100, "USD"), 32)));
    }

    // Names from data (shop, product and variant, cashier, customer, payment
    // method, sale number) carry text to the printer, never commands: in the
    // bytes of a printed receipt the only bytes below 0x20 (and no DEL) are
    // the encoder's own sequences and line feeds, and only the shop and the
    // total are bold.
    void printedNamesAreText_data()
    {
        QTest::addColumn<QString>("name");
        // The text holds a NUL. QStringLiteral takes its length from the array and keeps it, where
        // a conversion from a plain C string would stop there.
        QTest::newRow("drawer kick") << QStringLiteral("Rose\u001bp\u0000\u0019\u00fa");
        QTest::newRow("paper cut") << QStringLiteral("Rose\u001dVA\u0003");
        QTest::newRow("printer reset") << QStringLiteral("\u001b@Rose");
        QTest::newRow("fake bold marker") << QStringLiteral("\u0001B:Rose");
        QTest::newRow("line feed and tab") << QStringLiteral("Ro\nse\t\r");
        QTest::newRow("DEL and C1") << QStringLiteral("Rose\u007f\u0085\u009b1m");
        QTest::newRow("plain") << QStringLiteral("Роза");
    }
    void printedNamesAreText()
    {
        QFETCH(QString, name);
        ReceiptData r;
        r.shopName = name;
        r.number = name;
        r.date = QDateTime::currentDateTime();
        r.cashier = name;
        r.customer = name;
        r.lines = {ReceiptLine{name + ", " + name, 2, 100, 200}};
        r.subtotal = 200;
        r.discount = 10;
        r.total = 190;
        r.payments = {ReceiptPayment{name, 190, 200}};
        const QByteArray header("\x1B\x40\x1C\x2E\x1B\x74\x11", 7);
        // The length is passed because the last byte is NUL, and without it the array would end
        // before that byte. The same holds for boldOff.
        const QByteArray trailer("\n\n\n\x1D\x56\x42\x00", 7);
        const QByteArray boldOn("\x1B\x45\x01", 3);
        const QByteArray boldOff("\x1B\x45\x00", 3);
        for (const int width : {32, 48}) {
            const QByteArray bytes = ReceiptPrinter::encode(r.toLines(width, "UZS", ReceiptTarget::Printer));
            QVERIFY(bytes.startsWith(header));
            QVERIFY(bytes.endsWith(trailer));
            // The header and trailer hold control bytes of their own, so they are cut off before
            // the scan.
            QByteArray body = bytes.mid(header.size(), bytes.size() - header.size() - trailer.size());
            QCOMPARE(body.count(boldOn), 2);
            // Once the two known bold sequences are out, a control byte left in the body other
            // than a line feed must have come from a name.
            body.replace(boldOn, "").replace(boldOff, "");
            for (const char c : std::as_const(body)) {
                // Plain char may be signed, and Cyrillic bytes from 0x80 up would then be negative
                // and fail the lower bound.
                const auto b = uchar(c);
                QVERIFY2(b == '\n' || (b >= 0x20 && b != 0x7F), qPrintable(QString::number(b, 16)));
            }
        }
    }

    // Printed lines carry no mark or sign the printer lacks, and every column
    // is exact after the change; the screen keeps them.
    void printerLines_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        QTest::newRow("ru 32") << "ru" << 32;
        QTest::newRow("uz 48") << "uz" << 48;
        QTest::newRow("en 40") << "en" << 40;
    }
    void printerLines()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        core::setUiLanguage(lang);
        ReceiptData r;
        r.shopName = "Flora";
        r.number = "7";
        r.date = QDateTime::currentDateTime();
        r.lines = {ReceiptLine{"Роза красная", 3, 12000, 36000}};
        r.subtotal = 36000;
        r.discount = 1000;
        r.total = 35000;
        r.payments = {ReceiptPayment{"Naqd", 35000, 50000}};

        const QStringList screen = r.toLines(width, "UZS");
        // The screen lines must hold the direction mark and the multiplication sign, or the
        // printer checks below would prove nothing.
        QVERIFY(screen.join("").contains(QChar(0x202A)));
        QVERIFY(screen.join("").contains(QChar(0x00D7)));

        const QStringList printed = r.toLines(width, "UZS", ReceiptTarget::Printer);
        // The printer target changes characters only; it neither adds nor drops rows.
        QCOMPARE(printed.size(), screen.size());
        for (const QString& line : printed) {
            const QString shown = stripBold(line);
            // cp866 writes '?' for a character it cannot map, and no text in this receipt has a
            // question mark of its own.
            QVERIFY2(!cp866(shown).contains('?'), qPrintable(shown));
            QVERIFY2(shown.size() <= width, qPrintable(shown));
        }
        QVERIFY(printed.contains(ReceiptData::pair("  3 x 12 000", "36 000 " + core::currencyUnit("UZS"), width)));
        QVERIFY(printed.contains(ReceiptData::pair("Naqd", "50 000 " + core::currencyUnit("UZS"), width)));
        QString total;
        for (const QString& line : printed)
            if (ReceiptPrinter::isBold(line) && stripBold(line).startsWith(core::tr("total").toUpper())) total = stripBold(line);
        // A direction mark takes no column but counts as a character. If the row were padded first
        // and the marks dropped afterwards, it would end short of the width.
        QCOMPARE(total.size(), width);
        QVERIFY(total.endsWith("35 000 " + core::currencyUnit("UZS")));
        core::setUiLanguage("en");
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below, after the class.
KESTROVA_TEST_GUILESS(ReceiptTest)
#include "test_receipt.moc"
