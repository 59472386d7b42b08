/*
 * Helpers that turn printer settings into values and text. They keep no state, so the settings
 * screen can call them in any order.
 */
#include "till/printer_form.h"

#include "core/translations.h"
#include "platform/platform_services.h"
#include "till/receipt.h"

namespace till {

int printerPortFromText(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    // Empty text or stray letters fail the parse, and "70000" parses but fails the range, so each
    // gives the default.
    return ok && port >= 1 && port <= 65535 ? port : PrinterSettings::kDefaultPort;
}

// Every width other than 32 counts as 80 mm paper.
int paperMillimetres(int width) { return width == 32 ? 58 : 80; }

QStringList testPrintLines(int width)
{
    QString product = platform::Platform::version().productName();
    if (product.isEmpty()) product = QStringLiteral("Kestrova");
    return {
        ReceiptPrinter::bold(ReceiptData::center(product, width)),
        QString(std::max(0, width), QLatin1Char('-')),
        ReceiptData::center(core::tr(QStringLiteral("test_print_text")), width),
        ReceiptData::center(QStringLiteral("%1 / %2 mm").arg(width).arg(paperMillimetres(width)), width),
    };
}

QString printFailureText(const PrinterException& error)
{
    // The message doubles as a code here: this exact value is swapped for a translated text
    // instead of being shown.
    if (error.message() == QLatin1String("no_printer")) return core::tr(QStringLiteral("no_printer"));
    return core::tr(QStringLiteral("printer_error")) + core::colon() + error.message();
}

}  // namespace till
