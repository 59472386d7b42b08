#pragma once

#include "dev_api.h"
#include "fake_api_server.h"

#include <QObject>
#include <QString>

#include <functional>

namespace testsupport {

// DevApi on a socket: an HTTP server on 127.0.0.1 that answers every request
// under "/api/v1" from the in-memory API. Requests are not kept in a log
// (bodies may hold passwords); the optional trace sees the method, the path
// and the status only.
class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(const QJsonObject& fixture, QObject* parent = nullptr);

    // Listens on the port given, or on an ephemeral one with 0.
    bool start(quint16 port = 0);
    quint16 port() const { return http_.port(); }
    QString baseUrl() const { return http_.baseUrl(); }

    DevApi& api() { return api_; }
    // While down, every connection is closed unanswered, as a server that
    // cannot be reached (the data stays for when it is up again).
    void setDown(bool down) { down_ = down; }

    std::function<void(const QByteArray& method, const QString& path, int status)> trace;
    // While it says so for a request, its answer waits (asked every 20 ms):
    // a read that a test makes come after the others.
    std::function<bool(const QByteArray& method, const QString& path)> held;

private:
    FakeApiServer http_;
    DevApi api_;
    bool down_ = false;
};

}  // namespace testsupport
