/*
 * Checks the way from receipt lines to the bytes a network printer gets. The first half covers
 * pure steps: the encoder's framing, the cp866 mapping, the clean-up of text, the settings, the
 * port field and the test print. The last three tests call printLines over real loopback sockets,
 * with a QTcpServer that reads what arrives or a listener that stalls. outcomeOf runs the task and
 * hands back how it ended, so a test can tell a success, a PrinterException and a print that did
 * not end in time apart.
 */
#include "test_registry.h"
#include "fake_platform.h"
#include "run_task.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "till/printer_form.h"
#include "till/receipt.h"
#include "till/receipt_printer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace till;
using testsupport::outcomeOf;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the literals only group the
// bytes.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A listener made with the system's calls, to hold connections the way a
// stuck printer does: it never accepts and never reads.
class SilentListener {
public:
    // The system completes connections up to the backlog without an accept, so a client can
    // connect although nobody serves it. A small backlog makes further connections wait; a small
    // receive buffer makes writes stall early. Zero for the buffer keeps the system's default.
    explicit SilentListener(int backlog, int receiveBuffer = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before listen, so that the queued connections take over the small buffer.
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // The zeroed address leaves the port at 0, which asks the system for a free one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, backlog);
        // The port chosen by the system is known only after bind, so it is read back here.
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    // Owned by this object and closed in the destructor, so the listener has to outlive the print
    // that is tested against it.
    int fd_ = -1;
    int port_ = 0;
};

PrinterSettings local(int port)
{
    PrinterSettings s;
    // The blanks are deliberate: printing must trim the host to connect, and the error text is
    // expected without them.
    s.host = QStringLiteral(" 127.0.0.1 ");
    s.port = port;
    return s;
}

}  // namespace

class ReceiptPrinterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encode_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one line") << QStringList{"ab"} << hex("1B401C2E1B7411 61620A 0A0A0A 1D564200");
        // Bold is switched off after the line feed, not before it.
        QTest::newRow("bold line") << QStringList{ReceiptPrinter::bold("ab")} << hex("1B401C2E1B7411 1B4501 61620A 1B4500 0A0A0A 1D564200");
        QTest::newRow("no lines") << QStringList{} << hex("1B401C2E1B7411 0A0A0A 1D564200");
        // An empty line still feeds the paper, and an empty bold line still carries its on and off
        // sequences.
        QTest::newRow("empty and bold empty") << QStringList{"", ReceiptPrinter::bold("")}
                                              << hex("1B401C2E1B7411 0A 1B4501 0A 1B4500 0A0A0A 1D564200");
        // The encoder cleans the text itself: the multiplication sign becomes x (78), the no-break
        // space a plain one (20), the minus a hyphen (2D), and the direction marks vanish.
        QTest::newRow("screen amount prints without marks")
            << QStringList{QString::fromUtf8("2 \u00D7 5\u00A0\u202A1 000 \u2212\u202C")} << hex("1B401C2E1B7411 322078203520312030303020 2D 0A 0A0A0A 1D564200");
    }
    void encode()
    {
        QFETCH(QStringList, lines);
        QTEST(ReceiptPrinter::encode(lines), "bytes");
    }

    void codePage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The explicit length keeps the leading NUL. cp866 passes control characters through
        // unchanged; turning them into spaces is the work of printableText.
        QTest::newRow("ascii ends") << QString::fromUtf8("\x00\x7F", 2) << hex("007F");
        QTest::newRow("А to п") << QString::fromUtf8("АЯап") << hex("809FA0AF");
        // The lower-case letters are not one run: п is AF, but р starts again at E0. A single
        // offset for the whole alphabet would garble half of it.
        QTest::newRow("р to я") << QString::fromUtf8("ря") << hex("E0EF");
        QTest::newRow("Ё ё Ў ў №") << QString::fromUtf8("ЁёЎў№") << hex("F0F1F6F7FC");
        // Letters the page lacks fall back to the nearest Russian one, keeping their case: Қ
        // prints as К (8A) and қ as к (AA).
        QTest::newRow("Uzbek letters fold") << QString::fromUtf8("ҒғҚқҲҳ") << hex("83A38AAA95E5");
        QTest::newRow("apostrophes") << QString::fromUtf8("ʻʼ‘’") << hex("27272727");
        QTest::newRow("spec sample") << QString::fromUtf8("Ёлка №5") << hex("F0ABAAA020FC35");
        QTest::newRow("soʻm") << QString::fromUtf8("soʻm") << hex("736F276D");
        // The emoji is two UTF-16 units but one character, so it gives one '?' and not two.
        QTest::newRow("emoji is one ?") << QString::fromUtf8("a\U0001F339b") << hex("613F62");
        // Half a surrogate pair also gives one '?', and the character after it must not be
        // swallowed.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "x" << hex("3F78");
        // Nine characters give nine '?'. The multiplication sign and the no-break space are among
        // them, so text has to go through printableText before this mapping.
        QTest::newRow("refused") << QString::fromUtf8("é×\u202A\u00A0ЄїعЀѐ") << hex("3F3F3F3F3F3F3F3F3F");
    }
    void codePage()
    {
        QFETCH(QString, text);
        QTEST(cp866(text), "bytes");
    }

    void printable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printed");
        QTest::newRow("marks dropped") << QString::fromUtf8("\u202A1 000 сум\u202C \u202B\u202D\u202E\u2066\u2067\u2068\u2069x")
                                       << QString::fromUtf8("1 000 сум x");
        QTest::newRow("signs") << QString::fromUtf8("2 × 3 − 1\u00A0") << "2 x 3 - 1 ";
        QTest::newRow("other text kept") << QString::fromUtf8("ʻ№ B:") << QString::fromUtf8("ʻ№ B:");
        // Each control character becomes exactly one space, so the length stays the same and
        // columns do not shift. The bold marker loses its first character this way, and the "B:"
        // left over is plain text.
        QTest::newRow("controls are spaces") << QString::fromUtf8("a\u001bp\u001dV\u007f\u0085\u009b\u0001B:\n\tz")
                                             << QStringLiteral("a p V    B:  z");
    }
    void printable()
    {
        QFETCH(QString, text);
        QTEST(printableText(text), "printed");
    }

    void settings()
    {
        // The fake preferences start empty, so the first load shows the defaults.
        testsupport::FakePlatform platform;
        const PrinterSettings fresh = PrinterSettings::load();
        QCOMPARE(fresh.host, QString());
        QCOMPARE(fresh.port, 9100);
        QCOMPARE(fresh.width, 32);
        QVERIFY(!fresh.autoPrint);
        QVERIFY(!fresh.configured());

        PrinterSettings s{"  192.168.1.100 ", 9101, 48, true};
        QVERIFY(s.configured());
        s.save();
        // Saving trims the host: the blanks in s do not reach the store.
        QCOMPARE(platform.preferences->values.value("printer.host").toString(), QString("192.168.1.100"));
        const PrinterSettings back = PrinterSettings::load();
        QCOMPARE(back.host, QString("192.168.1.100"));
        QCOMPARE(back.port, 9101);
        QCOMPARE(back.width, 48);
        QVERIFY(back.autoPrint);

        // A stored port that is not a number falls back to the default instead of becoming 0.
        platform.preferences->values.insert("printer.port", "junk");
        QCOMPARE(PrinterSettings::load().port, 9100);
        QVERIFY(!PrinterSettings{"   "}.configured());
    }

    // What the settings screen reads of its port field.
    void portText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("default") << "9100" << 9100;
        QTest::newRow("blanks around") << " 9101 " << 9101;
        QTest::newRow("not a number") << "abc" << 9100;
        QTest::newRow("empty") << "" << 9100;
        // A fraction is refused as a whole, not cut to 91.
        QTest::newRow("fraction") << "91.5" << 9100;
        QTest::newRow("too many digits") << "99999999999999999999999" << 9100;
        // Ports run from 1 to 65535, and a number outside that range gives the default, not the
        // nearest valid port.
        QTest::newRow("above the last port") << "70000" << 9100;
        QTest::newRow("zero") << "0" << 9100;
        QTest::newRow("negative") << "-5" << 9100;
        QTest::newRow("last port") << "65535" << 65535;
    }
    void portText()
    {
        QFETCH(QString, text);
        QTEST(printerPortFromText(text), "port");
    }

    void testReceipt_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("last");
        QTest::newRow("58 mm") << 32 << "32 / 58 mm";
        QTest::newRow("80 mm") << 48 << "48 / 80 mm";
    }
    void testReceipt()
    {
        QFETCH(int, width);
        QFETCH(QString, last);
        testsupport::FakePlatform platform;
        core::setUiLanguage("ru");
        const QStringList lines = testPrintLines(width);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], ReceiptPrinter::bold(ReceiptData::center("Kestrova", width)));
        QCOMPARE(lines[1], QString(width, '-'));
        QCOMPARE(lines[2], ReceiptData::center(core::tr("test_print_text"), width));
        QCOMPARE(lines[3], ReceiptData::center(last, width));
        // Only the left is padded. At width 32 the 10 characters get (32 - 10) / 2 = 11 spaces, so
        // the line is 21 long; at 48 it is 19 + 10 = 29.
        QCOMPARE(lines[3].size(), (width - last.size()) / 2 + last.size());
    }

    void failureText()
    {
        // Set here because testReceipt leaves the language at Russian.
        core::setUiLanguage("en");
        // This message is a translation key and is shown translated. The other one is shown as it
        // is, after the general printer error.
        QCOMPARE(printFailureText(PrinterException("no_printer")), core::tr("no_printer"));
        QCOMPARE(printFailureText(PrinterException("10.0.0.5:9100 (Connection refused)")),
                 core::tr("printer_error") + ": 10.0.0.5:9100 (Connection refused)");
    }

    // A receipt reaches the printer byte for byte.
    void prints()
    {
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        QByteArray received;
        bool closed = false;
        connect(&printer, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* peer = printer.nextPendingConnection();
            // TCP may deliver the bytes in several pieces, so they are appended. The peer is
            // captured by value because the variable ends with the outer handler.
            connect(peer, &QTcpSocket::readyRead, this, [&, peer] { received += peer->readAll(); });
            connect(peer, &QTcpSocket::disconnected, this, [&] { closed = true; });
        });
        const QStringList lines{ReceiptPrinter::bold(QString::fromUtf8("   Гулзор")), QString::fromUtf8("№ 15   Qoʻqon gullari"),
                                QString::fromUtf8("  2 x 1 500      3 000 soʻm"), QString::fromUtf8("Ёқилғи ҳа")};
        const auto outcome = outcomeOf(ReceiptPrinter::printLines(local(printer.serverPort()), lines));
        QVERIFY(outcome.ok());
        // The print can end before this side has read everything. Waiting for the disconnect keeps
        // the comparison from running on half a receipt.
        QTRY_VERIFY(closed);
        QCOMPARE(received, ReceiptPrinter::encode(lines));
        // A check against fixed bytes, since the comparison above would still hold if encode
        // itself were wrong.
        QVERIFY(received.contains(hex("FC203135202020516F27716F6E")));  // "№ 15   Qoʻqon"
    }

    void noHost()
    {
        QTcpServer printer;
        // The port is open on purpose: a connection made in spite of the blank host would show up
        // here.
        QVERIFY(printer.listen(QHostAddress::LocalHost));
        PrinterSettings s = local(printer.serverPort());
        s.host = "   ";
        const auto outcome = outcomeOf(ReceiptPrinter::printLines(s, {"x"}));
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.errorAs<PrinterException>(), "the step did not fail as expected (or did not end in time)");
        QCOMPARE(outcome.errorAs<PrinterException>()->message(), QString("no_printer"));
        // Runs the event loop for a moment, so that a stray connection has time to arrive before
        // the check.
        QTest::qWait(50);
        QVERIFY(!printer.hasPendingConnections());
    }

    // Refused, never accepted, never read, or an impossible port: an error
    // naming the printer, within the limits given.
    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing listens") << "refused" << "Connection refused";
        QTest::newRow("listener never accepts") << "full" << "connection timed out";
        QTest::newRow("listener never reads") << "silent" << "write timed out";
        QTest::newRow("port out of range") << "port" << "invalid port";
    }
    void failures()
    {
        QFETCH(QString, kind);
        const PrinterTimeouts limits{std::chrono::milliseconds(400), std::chrono::milliseconds(600)};
        // Declared outside the branches, so that the listener and the fillers stay alive until the
        // print has ended.
        std::unique_ptr<SilentListener> listener;
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        int port = 0;
        QStringList lines{"hello"};
        if (kind == "refused") {
            // The probe finds a free port and closes at the end of this branch, so the print meets
            // a port where nothing listens.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        } else if (kind == "full") {
            listener = std::make_unique<SilentListener>(0);
            port = listener->port();
            // Fill the queue of connections the listener never takes.
            for (int i = 0; i < 4; ++i) {
                fillers.push_back(std::make_unique<QTcpSocket>());
                fillers.back()->connectToHost(QHostAddress::LocalHost, quint16(port));
            }
            // connectToHost only starts connecting. The wait lets the fillers take up the queue
            // before the print tries to.
            QTest::qWait(200);
        } else if (kind == "silent") {
            // The backlog has room, so the connection itself succeeds and the failure has to come
            // from the write.
            listener = std::make_unique<SilentListener>(8, 4096);
            port = listener->port();
            // More than every buffer between the two ends can hold.
            const QString row(79, QLatin1Char('#'));
            // 400000 lines of 79 characters and a line feed make 32,000,000 bytes.
            lines = QStringList(400000, row);
        } else {
            // Cut to 16 bits this would be 70000 - 65536 = 4464, a valid port of something else.
            // The error must name 70000 instead.
            port = 70000;
        }

        // Without the limits a stuck printer would hold the print for minutes.
        const auto outcome = outcomeOf(ReceiptPrinter::printLines(local(port), lines, limits), 20000);
        QVERIFY(outcome.finished);
        const auto error = outcome.errorAs<PrinterException>();
        QVERIFY(error);
        QFETCH(QString, reason);
        QCOMPARE(error->message(), QStringLiteral("127.0.0.1:%1 (%2)").arg(port).arg(reason));
    }
};

KESTROVA_TEST_GUILESS(ReceiptPrinterTest)
#include "test_receipt_printer.moc"
