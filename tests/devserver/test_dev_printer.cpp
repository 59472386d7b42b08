#include "dev_printer.h"
#include "run_task.h"
#include "till/receipt_printer.h"

#include <QtTest>

using testsupport::DevPrinter;

// The development server's printer shows a printed receipt as text.
class DevPrinterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printsAsText()
    {
        DevPrinter printer;
        QVERIFY(printer.start());
        QList<QStringList> receipts;
        printer.printed = [&](const QStringList& lines) { receipts << lines; };

        till::PrinterSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = printer.port();
        const QStringList lines{till::ReceiptPrinter::bold(QStringLiteral("  Гулзор")), QStringLiteral("№ 5  Ёлка soʻm")};
        QVERIFY(testsupport::outcomeOf(till::ReceiptPrinter::printLines(settings, lines)).ok());
        QTRY_COMPARE(receipts.size(), 1);
        QCOMPARE(receipts[0], (QStringList{"  Гулзор", "№ 5  Ёлка so'm", "", "", "", "--- cut ---"}));
    }
};

QTEST_GUILESS_MAIN(DevPrinterTest)
#include "test_dev_printer.moc"
