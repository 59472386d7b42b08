/*
 * Turns receipt lines into ESC/POS bytes and sends them to a network printer, and keeps that
 * printer's settings in the preferences store. A print runs through printLines(): it checks host
 * and port, has encode() build the whole job, then connects, writes, waits until the socket has
 * handed the bytes over, and closes. encode() runs a line through printableText() before cp866(),
 * and that order matters because cp866() lets control characters through. Prints share no state: a
 * print has its own socket and bytes.
 */
#include "till/receipt_printer.h"

#include "core/signal_wait.h"

#include "platform/platform_services.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace till {

namespace {

const QString kHostKey = QStringLiteral("printer.host");
const QString kPortKey = QStringLiteral("printer.port");
const QString kWidthKey = QStringLiteral("printer.width");
const QString kAutoPrintKey = QStringLiteral("printer.autoPrint");

const QString kBoldMarker = QStringLiteral("\u0001B:");

// A missing or non-numeric value gives the fallback. A stored number comes back as it is, even 0
// or 70000, so printLines() checks the port's range itself.
int intPreference(const QString& key, int fallback)
{
    const QVariant value = platform::Platform::preferences().value(key);
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : fallback;
}

// Code page 866 holds these letters in two blocks, hence two offsets: U+0410 to U+043F become 0x80
// to 0xAF, and U+0440 to U+044F become 0xE0 to 0xEF.
char cp866Byte(char32_t c)
{
    if (c < 0x80) return char(c);
    if (c >= 0x0410 && c <= 0x043F) return char(c - 0x390);
    if (c >= 0x0440 && c <= 0x044F) return char(c - 0x360);
    switch (c) {
    case 0x0401: return char(0xF0);  // Ё
    case 0x0451: return char(0xF1);  // ё
    case 0x040E: return char(0xF6);  // Ў
    case 0x045E: return char(0xF7);  // ў
    case 0x2116: return char(0xFC);  // №
    case 0x0492: return char(0x83);  // Ғ as Г
    case 0x0493: return char(0xA3);  // ғ as г
    case 0x049A: return char(0x8A);  // Қ as К
    case 0x049B: return char(0xAA);  // қ as к
    case 0x04B2: return char(0x95);  // Ҳ as Х
    case 0x04B3: return char(0xE5);  // ҳ as х
    case 0x02BB:                     // ʻ
    case 0x02BC:                     // ʼ
    case 0x2018:                     // ‘
    case 0x2019: return '\'';        // ’
    default: return '?';
    }
}

QString endpoint(const QString& host, int port) { return host + QLatin1Char(':') + QString::number(port); }

}  // namespace

// ---- Settings --------------------------------------------------------------

PrinterSettings PrinterSettings::load()
{
    platform::Preferences& prefs = platform::Platform::preferences();
    PrinterSettings s;
    s.host = prefs.value(kHostKey).toString();
    s.port = intPreference(kPortKey, kDefaultPort);
    s.width = intPreference(kWidthKey, kDefaultWidth);
    s.autoPrint = prefs.value(kAutoPrintKey, false).toBool();
    return s;
}

void PrinterSettings::save() const
{
    platform::Preferences& prefs = platform::Platform::preferences();
    prefs.setValue(kHostKey, host.trimmed());
    prefs.setValue(kPortKey, port);
    prefs.setValue(kWidthKey, width);
    prefs.setValue(kAutoPrintKey, autoPrint);
}

// message_ is declared before what_ and so is set first; what_ converts the member because the
// parameter has been moved from. The stored bytes keep the pointer from what() valid while the
// exception lives.
PrinterException::PrinterException(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}

// ---- Bytes -------------------------------------------------------------------

QByteArray cp866(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        char32_t code = ch.unicode();
        // A surrogate pair is one code point, so an emoji prints as one "?" and not two. A lone
        // half gives "?" as well.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(ch, text.at(i + 1));
            ++i;
        }
        out.append(cp866Byte(code));
    }
    return out;
}

QString printableText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) continue;
        // Control characters in a name (C0, DEL, C1) would reach the printer
        // as commands (open the drawer, cut, reset) or fake the bold marker:
        // each prints as a space.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out.append(QLatin1Char(' '));
        else if (c == 0x00D7)
            out.append(QLatin1Char('x'));
        else if (c == 0x2212)
            out.append(QLatin1Char('-'));
        else if (c == 0x00A0)
            out.append(QLatin1Char(' '));
        else
            out.append(ch);
    }
    return out;
}

QString ReceiptPrinter::bold(const QString& line) { return kBoldMarker + line; }

bool ReceiptPrinter::isBold(const QString& line) { return line.startsWith(kBoldMarker); }

QByteArray ReceiptPrinter::encode(const QStringList& lines)
{
    // ESC @ resets the printer, FS . leaves the multi-byte mode that would read high bytes in
    // pairs, and ESC t selects table 17. They must come before the text.
    QByteArray out("\x1B\x40\x1C\x2E\x1B\x74\x11", 7);
    for (const QString& line : lines) {
        // Lines laid out for the screen still print without "?" for the
        // marks and signs the code page lacks.
        if (isBold(line)) {
            out.append("\x1B\x45\x01", 3);
            // Only the marker in front is ours; the rest is text.
            out.append(cp866(printableText(line.mid(kBoldMarker.size()))));
            out.append('\n');
            // The length is given because the last byte is zero: appended as a plain C string, the
            // command would lose its argument.
            out.append("\x1B\x45\x00", 3);
        } else {
            out.append(cp866(printableText(line)));
            out.append('\n');
        }
    }
    out.append("\n\n\n", 3);
    out.append("\x1D\x56\x42\x00", 4);
    return out;
}

// ---- Printing ----------------------------------------------------------------

QCoro::Task<> ReceiptPrinter::printLines(PrinterSettings settings, QStringList lines, PrinterTimeouts limits)
{
    const QString host = settings.host.trimmed();
    if (host.isEmpty()) throw PrinterException(QStringLiteral("no_printer"));
    const QString where = endpoint(host, settings.port);
    // Checked before the cast to quint16 below, which would wrap: 74636 would quietly become port
    // 9100.
    if (settings.port < 1 || settings.port > 65535)
        throw PrinterException(where + QStringLiteral(" (invalid port)"));

    const QByteArray bytes = encode(lines);
    QTcpSocket socket;
    // Takes the reason before abort(), while the socket still holds it. UnknownSocketError is also
    // the value before an error is reported, so it selects the fallback.
    auto failure = [&](const QString& fallbackReason) {
        const QString reason =
            socket.error() != QAbstractSocket::UnknownSocketError ? socket.errorString() : fallbackReason;
        socket.abort();
        return PrinterException(where + QStringLiteral(" (") + reason + QLatin1Char(')'));
    };

    socket.connectToHost(host, quint16(settings.port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // If the socket is connected already, the signal has gone by and waiting for it would run into
    // the time limit.
    bool connected = socket.state() == QAbstractSocket::ConnectedState;
    if (!connected) {
        auto connecting = core::waitForSignal(&socket, &QTcpSocket::connected, limits.connect, &QTcpSocket::errorOccurred);
        connected = co_await connecting;
    }
    if (!connected || socket.state() != QAbstractSocket::ConnectedState) throw failure(QStringLiteral("connection timed out"));

    // One deadline covers both writing and closing. With 10000 ms allowed and 4000 used, the next
    // wait gets at most 6000.
    const QDeadlineTimer deadline(limits.write);
    if (socket.write(bytes) != bytes.size()) throw failure(QStringLiteral("write failed"));
    while (socket.bytesToWrite() > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState) throw failure(QStringLiteral("connection closed"));
        const auto remaining = std::chrono::milliseconds(deadline.remainingTime());
        if (deadline.hasExpired() || remaining.count() <= 0) throw failure(QStringLiteral("write timed out"));
        auto writing = core::waitForSignal(&socket, &QTcpSocket::bytesWritten, remaining, &QTcpSocket::errorOccurred);
        // The result is not needed: the loop checks the bytes left, the state and the deadline
        // again.
        co_await writing;
    }

    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        // At least 1 ms is left for closing, even when writing has used up the deadline.
        const auto remaining = std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
        auto closing = core::waitForSignal(&socket, &QTcpSocket::disconnected, remaining);
        const bool closed = co_await closing;
        if (!closed && socket.state() != QAbstractSocket::UnconnectedState)
            throw failure(QStringLiteral("close timed out"));
    }
}

}  // namespace till
