#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

#include <functional>

namespace testsupport {

// The text of the bytes a receipt printer got: the commands a receipt is
// made of left out (the start, bold on and off; a paper cut as a line of its
// own, "--- cut ---"), code page 866 decoded, one entry per printed line.
// Any other control byte shows as "<1B>" (its hexadecimal value), so a
// command smuggled in with a name is seen in the log.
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
