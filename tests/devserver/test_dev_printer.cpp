/*
 * Checks that the development printer turns a receipt's bytes back into readable lines and makes
 * other commands visible. Receipts go through till::ReceiptPrinter to a DevPrinter on a local
 * port, whose printed callback hands the decoded lines to printOn; the stray command rows skip the
 * network and call decodeReceiptBytes directly. The last test follows a product name from the
 * in-memory DevApi through a sale into the receipt and the printer's log. A printer has to be
 * started before printOn reads its port.
 */
#include "test_registry.h"
#include "dev_api.h"
#include "dev_printer.h"
#include "run_task.h"
#include "till/receipt.h"
#include "till/receipt_printer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

using testsupport::DevApi;
using testsupport::DevPrinter;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

namespace {

// The receipt's start and end as the application writes them.
const QByteArray kStart("\x1B\x40\x1C\x2E\x1B\x74\x11", 7);
// The length is given because the last byte is zero: without it QByteArray would stop there and
// hold six bytes instead of seven.
const QByteArray kEnd("\n\n\n\x1D\x56\x42\x00", 7);

// Prints the lines on the printer and answers what its log shows.
QStringList printOn(DevPrinter& printer, const QStringList& lines)
{
    QList<QStringList> receipts;
    printer.printed = [&](const QStringList& printed) { receipts << printed; };
    till::PrinterSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = printer.port();
    if (!testsupport::outcomeOf(till::ReceiptPrinter::printLines(settings, lines)).ok()) return {};
    // The log can arrive after the print call has ended, so events are run until it does. On a
    // timeout value(0) gives an empty list, the same answer as for a failed print.
    QTest::qWaitFor([&] { return !receipts.isEmpty(); }, KESTROVA_TRY_TIMEOUT);
    printer.printed = nullptr;
    return receipts.value(0);
}

}  // namespace

// The development server's printer shows a printed receipt as text, and
// any command that is not part of a receipt's make-up as its byte.
class DevPrinterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printsAsText()
    {
        DevPrinter printer;
        QVERIFY(printer.start());
        const QStringList lines{till::ReceiptPrinter::bold(QStringLiteral("  Гулзор")), QStringLiteral("№ 5  Ёлка soʻm")};
        // The bold commands leave no trace and the letter ʻ comes back as a plain apostrophe. The
        // three empty lines are the three line feeds that open kEnd.
        QCOMPARE(printOn(printer, lines), (QStringList{"  Гулзор", "№ 5  Ёлка so'm", "", "", "", "--- cut ---"}));
    }

    void strayCommandsShow_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QByteArray("ab") << "ab";
        // The literal is split after \x01 because a and b are hex digits and would otherwise be
        // read as part of that escape.
        QTest::newRow("bold on and off") << QByteArray("\x1B\x45\x01" "ab\n\x1B\x45\x00", 8) << "ab";
        QTest::newRow("drawer kick") << QByteArray("a\x1Bp0") << "a<1B>p0";
        QTest::newRow("cut inside a line") << QByteArray("a\x1DVA\x03") << "a<1D>VA<03>";
        // These are the first two bytes of kStart. Inside a line they no longer count as the
        // receipt's start, so they are shown.
        QTest::newRow("reset") << QByteArray("\x1B@b") << "<1B>@b";
        QTest::newRow("DEL") << QByteArray("a\x7F") << "a<7F>";
    }
    void strayCommandsShow()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, shown);
        const QByteArray body = line.endsWith('\n') ? line : line + '\n';
        QCOMPARE(testsupport::decodeReceiptBytes(kStart + body + kEnd).first(), shown);
    }

    // A product renamed to hold printer commands, sold, and its sale's
    // receipt printed: the printer's log shows the name as text and no
    // control byte.
    void renamedProductPrintsClean()
    {
        DevApi api(DevApi::readFixture(DevApi::demoFixturePath()));
        QString token;
        // Hands the request to the API object without a socket. The token is captured by
        // reference: the login goes out without a header and the calls after it carry one.
        const auto call = [&](const QByteArray& method, const QString& target, const QJsonObject& body = {}) {
            RecordedRequest r;
            r.method = method;
            r.path = QStringLiteral("/api/v1") + target;
            if (!body.isEmpty()) r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
            if (!token.isEmpty()) r.headers.insert("authorization", "Bearer " + token.toUtf8());
            const FakeReply reply = api.handle(r);
            return QJsonDocument::fromJson("[" + reply.body + "]").array().at(0);
        };
        for (const auto& login : api.demoLogins())
            if (login.role == QLatin1String("owner") && login.orgName == QLatin1String("Lilac Petal Flowers"))
                token = call("POST", "/auth/login", QJsonObject{{"email", login.email}, {"password", login.password}})
                            .toObject().value("token").toString();
        QVERIFY(!token.isEmpty());
        QString productId;
        const QJsonValue products = call("GET", "/products");
        const QJsonArray list = products.isArray() ? products.toArray() : products.toObject().value("data").toArray();
        // The sale names a variant but the rename needs its product, so the product is looked up
        // by the variant it holds.
        for (const QJsonValue& p : list)
            for (const QJsonValue& v : p.toObject().value("variants").toArray())
                if (v.toObject().value("id").toString() == "var-001-2") productId = p.toObject().value("id").toString();
        QVERIFY(!productId.isEmpty());
        const QString name = QStringLiteral("Rose\u001bp\u0000\u0019\u00fa \u001dVA\u0003 \u001b@\u0001B:");
        QCOMPARE(call("PATCH", "/products/" + productId, QJsonObject{{"name", name}}).toObject().value("name").toString(), name);
        const QJsonObject sale =
            call("POST", "/sales",
                 QJsonObject{{"clientId", "print-1"}, {"locationId", "loc-main"}, {"total", 25000},
                             {"items", QJsonArray{QJsonObject{{"variantId", "var-001-2"}, {"quantity", 1}, {"unitPrice", 25000}}}},
                             {"payments", QJsonArray{QJsonObject{{"paymentMethodId", "pm-cash"}, {"amount", 25000}}}}})
                .toObject();
        const QJsonObject detail = call("GET", "/sales/" + sale.value("id").toString()).toObject();
        const till::ReceiptData receipt = till::ReceiptData::fromSale(detail, name);
        // The title still holds the escape character here, which proves that the clean log below
        // is not due to an earlier step having dropped it.
        QVERIFY(receipt.lines.size() == 1 && receipt.lines.first().title.contains(QChar(0x1B)));

        DevPrinter printer;
        QVERIFY(printer.start());
        const QStringList log = printOn(printer, receipt.toLines(32, QStringLiteral("UZS"), till::ReceiptTarget::Printer));
        QVERIFY(!log.isEmpty());
        static const QRegularExpression control(QStringLiteral("<[0-9A-F]{2}>|[\\x00-\\x1F\\x7F]"));
        for (const QString& line : log) QVERIFY2(!control.match(line).hasMatch(), qPrintable(line));
        // The escape character between "Rose" and "p" comes out as a space.
        QVERIFY(log.join('\n').contains(QStringLiteral("Rose p")));
        // The name contains a cut command of its own, so a second cut in the log would mean that
        // it got through.
        QCOMPARE(log.count(QStringLiteral("--- cut ---")), 1);
    }
};

KESTROVA_TEST_GUILESS(DevPrinterTest)
#include "test_dev_printer.moc"
