#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <optional>

class QTcpSocket;

namespace testsupport {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QString path;         // decoded path without the query
    QByteArray rawTarget; // the request target exactly as sent
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QJsonValue json() const;
};

// What the server does with a request.
struct FakeReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;          // answer after this long
    bool neverAnswer = false; // keep the connection open and say nothing
    bool closeConnection = false; // drop the connection without an answer
    std::function<bool()> heldUntil;  // answer once this says so (asked every 20 ms)
    std::function<FakeReply()> madeLater;  // the answer, made as it is sent
    bool chunked = false;     // the body in chunks, its length never announced

    static FakeReply json(const QJsonValue& value, int status = 200);
    static FakeReply text(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/plain");
    static FakeReply empty(int status = 204);
    static FakeReply error(int status, const QString& message);
    static FakeReply never();
    static FakeReply close();
    FakeReply& after(int ms) { delayMs = ms; return *this; }
    // Answers when the test lets it, not after a time a busy machine may pass
    // (with close(): drops the connection then).
    FakeReply& until(std::function<bool()> ready) { heldUntil = std::move(ready); return *this; }
    // With until(): the answer is what this gives once it is let go (a
    // server that applies the request only then).
    FakeReply& answeredBy(std::function<FakeReply()> make) { madeLater = std::move(make); return *this; }
};

using FakeHandler = std::function<FakeReply(const RecordedRequest&)>;

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, scripted per route.
// Routes match the method and the path (without the query). A route may hold
// a queue of replies, answered in turn, the last one repeating; unmatched
// requests get 404 with a JSON message.
class FakeApiServer : public QObject {
    Q_OBJECT
public:
    explicit FakeApiServer(QObject* parent = nullptr);
    ~FakeApiServer() override;

    // Listens on 127.0.0.1, on the port given or an ephemeral one.
    bool start(quint16 port = 0);
    // Whether requests are kept in the log (on by default).
    void setRecording(bool on) { recording_ = on; }
    quint16 port() const;
    QString origin() const;   // http://127.0.0.1:<port>
    QString baseUrl() const;  // origin + "/api/v1"

    // Replies to method+path; path is matched exactly, or as a prefix when it ends in "*".
    void on(const QByteArray& method, const QString& path, const FakeReply& reply);
    void on(const QByteArray& method, const QString& path, FakeHandler handler);
    // Replies in turn; the last one repeats.
    void onSequence(const QByteArray& method, const QString& path, const QList<FakeReply>& replies);
    void clearRoutes();

    const QList<RecordedRequest>& requests() const { return log_; }
    QList<RecordedRequest> requests(const QByteArray& method, const QString& path) const;
    int count(const QByteArray& method, const QString& path) const { return int(requests(method, path).size()); }
    std::optional<RecordedRequest> last() const;
    void clearLog() { log_.clear(); }

    // Waits (running the event loop) until n requests have arrived in all.
    bool waitForRequests(int n, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived(const RecordedRequest& request);

private:
    struct Route {
        QByteArray method;
        QString path;
        FakeHandler handler;
        std::deque<FakeReply> sequence;
    };
    struct Connection;

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    bool tryParse(Connection& c, RecordedRequest& out);
    void handle(QTcpSocket* socket, const RecordedRequest& request);
    FakeReply replyFor(const RecordedRequest& request);
    static void write(QTcpSocket* socket, const FakeReply& reply, bool keepAlive);

    QTcpServer server_;
    QList<Route> routes_;
    QList<RecordedRequest> log_;
    QHash<QTcpSocket*, Connection*> connections_;
    bool recording_ = true;
};

}  // namespace testsupport
