#include "dev_printer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace testsupport {

namespace {

QChar fromCp866(uchar b)
{
    if (b < 0x80) return QChar(b);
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
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (b == 0x1B && i + 1 < bytes.size()) {
            const char command = bytes.at(i + 1);
            i += (command == 't' || command == 'E') ? 2 : 1;  // ESC t n, ESC E n; ESC @
        } else if (b == 0x1C) {
            i += 1;  // FS .
        } else if (b == 0x1D && i + 1 < bytes.size() && bytes.at(i + 1) == 'V') {
            i += 3;  // GS V m n
            if (!current.isEmpty()) lines << current;
            current.clear();
            lines << QStringLiteral("--- cut ---");
        } else if (b == '\n') {
            lines << current;
            current.clear();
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
