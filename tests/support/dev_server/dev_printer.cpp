/*
 * Turns the raw bytes sent to a receipt printer into lines of text and runs a local TCP server
 * that collects them. DevPrinter gathers the bytes of each connection in a buffer of its own and
 * decodes them once, when the peer disconnects, so a command split between two packets is still
 * read whole. The decoder walks the bytes in one pass and takes a command as such only while the
 * current line is still empty.
 */
#include "dev_printer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace testsupport {

namespace {

QChar fromCp866(uchar b)
{
    if (b < 0x80) return QChar(b);
    // 0x80 to 0xAF become U+0410 to U+043F; the next line goes on from there, as 0xE0 + 0x360 =
    // 0x440.
    if (b <= 0xAF) return QChar(char16_t(b + 0x390));
    if (b >= 0xE0 && b <= 0xEF) return QChar(char16_t(b + 0x360));
    switch (b) {
    case 0xF0: return QChar(0x0401);
    case 0xF1: return QChar(0x0451);
    case 0xF6: return QChar(0x040E);
    case 0xF7: return QChar(0x045E);
    case 0xFC: return QChar(0x2116);
    default: return QChar(0xFFFD);  // box drawing and the rest: not printed by the application
    }
}

}  // namespace

QStringList decodeReceiptBytes(const QByteArray& bytes)
{
    QStringList lines;
    QString current;
    const auto next = [&bytes](qsizetype at) { return at < bytes.size() ? bytes.at(at) : '\0'; };
    // The start of a receipt: ESC @, FS ., ESC t n.
    static const QByteArray start("\x1B\x40\x1C\x2E\x1B\x74", 6);
    // Skips seven bytes: the six of the start and the n after them, whose value is not looked at.
    const qsizetype from = bytes.startsWith(start) && bytes.size() > start.size() ? start.size() + 1 : 0;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        // Bold on and off and the cut come only at the start of a line.
        if (b == 0x1B && current.isEmpty() && next(i + 1) == 'E' && (next(i + 2) == 0 || next(i + 2) == 1)) {
            i += 2;  // ESC E 0, ESC E 1
        } else if (b == 0x1D && current.isEmpty() && next(i + 1) == 'V' && i + 3 < bytes.size()) {
            i += 3;  // GS V m n
            lines << QStringLiteral("--- cut ---");
        } else if (b == '\n') {
            lines << current;
            current.clear();
        } else if (b < 0x20 || b == 0x7F) {
            current += QStringLiteral("<%1>").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        } else {
            current += fromCp866(b);
        }
    }
    if (!current.isEmpty()) lines << current;
    return lines;
}

DevPrinter::DevPrinter(QObject* parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* peer = server_.nextPendingConnection()) {
            auto* received = new QByteArray;
            connect(peer, &QTcpSocket::readyRead, peer, [peer, received] { *received += peer->readAll(); });
            // Takes what is still unread at the close, then frees the buffer, which nothing else
            // deletes.
            connect(peer, &QTcpSocket::disconnected, this, [this, peer, received] {
                *received += peer->readAll();
                if (printed) printed(decodeReceiptBytes(*received));
                delete received;
                peer->deleteLater();
            });
        }
    });
}

bool DevPrinter::start(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }

}  // namespace testsupport
