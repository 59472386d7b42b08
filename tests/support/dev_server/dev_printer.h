#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

#include <functional>

namespace testsupport {

// The text of the bytes a receipt printer got: its commands left out (a
// paper cut as a line of its own, "--- cut ---"), code page 866 decoded,
// one entry per printed line.
QStringList decodeReceiptBytes(const QByteArray& bytes);

// A receipt printer of the development server: listens on 127.0.0.1 and
// hands what each connection sent, decoded, to `printed` when the
// connection closes.
class DevPrinter : public QObject {
public:
    explicit DevPrinter(QObject* parent = nullptr);

    // Listens on the port given, or on an ephemeral one with 0.
    bool start(quint16 port = 0);
    quint16 port() const { return server_.serverPort(); }

    std::function<void(const QStringList& lines)> printed;

private:
    QTcpServer server_;
};

}  // namespace testsupport
