#include "fake_api_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace testsupport {

// An empty, malformed or scalar body gives Undefined, which keeps it apart from an empty object or
// array.
QJsonValue RecordedRequest::json() const
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    return QJsonValue(QJsonValue::Undefined);
}

FakeReply FakeReply::json(const QJsonValue& value, int status)
{
    FakeReply r;
    r.status = status;
    if (value.isObject()) r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray()) r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // Scalars: wrap and strip the brackets.
        QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // QJsonDocument holds only an object or array at the top, hence the detour: true becomes
        // "[true]", 6 bytes, and the middle 4 are kept.
        r.body = a.mid(1, a.size() - 2);
    }
    return r;
}

FakeReply FakeReply::text(const QByteArray& body, int status, const QByteArray& contentType)
{
    FakeReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

FakeReply FakeReply::empty(int status)
{
    FakeReply r;
    r.status = status;
    // With no content type, write() leaves out the Content-Type header.
    r.contentType.clear();
    return r;
}

FakeReply FakeReply::error(int status, const QString& message)
{
    return json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

FakeReply FakeReply::never()
{
    FakeReply r;
    r.neverAnswer = true;
    return r;
}

FakeReply FakeReply::close()
{
    FakeReply r;
    r.closeConnection = true;
    return r;
}

// State kept per open socket. It is owned by connections_ and deleted when the socket disconnects
// or the server is destroyed.
struct FakeApiServer::Connection {
    QByteArray buffer;
    bool busy = false;  // a reply is pending (delayed or never)
};

FakeApiServer::FakeApiServer(QObject* parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &FakeApiServer::onNewConnection);
}

FakeApiServer::~FakeApiServer()
{
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        // The sockets outlive this body, so their signals are cut first; otherwise a later
        // disconnect would run a lambda that uses connections_ during teardown.
        it.key()->disconnect(this);
        delete it.value();
    }
    connections_.clear();
}

// Port 0 lets the system pick a free port, which port() and origin() then report. Returns false if
// listening fails.
bool FakeApiServer::start(quint16 port) { return server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), port); }

quint16 FakeApiServer::port() const { return server_.serverPort(); }

QString FakeApiServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QString FakeApiServer::baseUrl() const { return origin() + QStringLiteral("/api/v1"); }

void FakeApiServer::on(const QByteArray& method, const QString& path, const FakeReply& reply)
{
    onSequence(method, path, {reply});
}

void FakeApiServer::on(const QByteArray& method, const QString& path, FakeHandler handler)
{
    // New routes go to the front and the first match wins, so a later registration overrides an
    // earlier one for the same path, and also an earlier wildcard.
    routes_.prepend(Route{method.toUpper(), path, std::move(handler), {}});
}

void FakeApiServer::onSequence(const QByteArray& method, const QString& path, const QList<FakeReply>& replies)
{
    Route r{method.toUpper(), path, nullptr, {}};
    for (const auto& reply : replies) r.sequence.push_back(reply);
    routes_.prepend(std::move(r));
}

void FakeApiServer::clearRoutes() { routes_.clear(); }

// The method may be given in any case, but the path is compared exactly; a trailing * has no
// special meaning here.
QList<RecordedRequest> FakeApiServer::requests(const QByteArray& method, const QString& path) const
{
    QList<RecordedRequest> out;
    for (const auto& r : log_)
        if (r.method == method.toUpper() && r.path == path) out << r;
    return out;
}

std::optional<RecordedRequest> FakeApiServer::last() const
{
    if (log_.isEmpty()) return std::nullopt;
    return log_.last();
}

bool FakeApiServer::waitForRequests(int n, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Sleeping would block the sockets served by this thread, so the wait runs a nested event loop
    // in 10 ms slices. It counts the whole log, not just new requests, and the log grows only
    // while recording_ is set.
    while (log_.size() < n && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return log_.size() >= n;
}

void FakeApiServer::onNewConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connections_.insert(socket, new Connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // take() removes the entry before it is deleted, so later lookups by this socket give
        // null. The socket itself is still emitting the signal and is therefore deleted later.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete connections_.take(socket);
            socket->deleteLater();
        });
    }
}

static bool matches(const QString& pattern, const QString& path)
{
    if (pattern.endsWith(QLatin1Char('*'))) return path.startsWith(pattern.chopped(1));
    return pattern == path;
}

FakeReply FakeApiServer::replyFor(const RecordedRequest& request)
{
    for (Route& route : routes_) {
        if (route.method != request.method || !matches(route.path, request.path)) continue;
        if (route.handler) return route.handler(request);
        // An empty sequence ends the search with the 404 below, even if an older route would
        // match.
        if (route.sequence.empty()) break;
        FakeReply reply = route.sequence.front();
        // The last reply stays in place and repeats: with A and B registered, three requests get
        // A, B, B.
        if (route.sequence.size() > 1) route.sequence.pop_front();
        return reply;
    }
    return FakeReply::error(404, QStringLiteral("Not found: %1 %2").arg(QString::fromLatin1(request.method), request.path));
}

// Parses one complete request from the connection's buffer, if there is one.
bool FakeApiServer::tryParse(Connection& c, RecordedRequest& out)
{
    const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
    // Each false return leaves the buffer untouched, so parsing starts over from the first byte
    // when more data comes in.
    if (headerEnd < 0) return false;
    const QList<QByteArray> lines = c.buffer.left(headerEnd).split('\n');
    if (lines.isEmpty()) return false;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2) return false;
    RecordedRequest r;
    r.method = requestLine.at(0).toUpper();
    r.rawTarget = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        // Splitting at '\n' leaves a '\r' at the end of each line; trimming removes it.
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    qsizetype bodyStart = headerEnd + 4;
    qsizetype consumed = bodyStart;
    if (r.headers.value("transfer-encoding").toLower() == "chunked") {
        qsizetype pos = bodyStart;
        QByteArray body;
        for (;;) {
            const qsizetype lineEnd = c.buffer.indexOf("\r\n", pos);
            if (lineEnd < 0) return false;
            bool ok = false;
            // The size is hexadecimal and may be followed by extensions after a semicolon: "1a;x"
            // means 26 bytes.
            const qsizetype size = c.buffer.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok) return false;
            pos = lineEnd + 2;
            if (size == 0) {
                const qsizetype end = c.buffer.indexOf("\r\n", pos);
                if (end < 0) return false;
                consumed = end + 2;
                break;
            }
            // The chunk's data and its closing CRLF must both have arrived.
            if (c.buffer.size() < pos + size + 2) return false;
            body += c.buffer.mid(pos, size);
            pos += size + 2;
        }
        r.body = body;
    } else {
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        if (c.buffer.size() < bodyStart + length) return false;
        r.body = c.buffer.mid(bodyStart, length);
        consumed = bodyStart + length;
    }
    // Only this request's bytes go; the start of a following one stays for the next pass.
    c.buffer.remove(0, consumed);
    const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(r.rawTarget));
    // Routes are matched against the decoded path, so "/a%20b" is found as "/a b". The query stays
    // encoded while it is split, so that an escaped & inside a value does not separate two items.
    r.path = url.path(QUrl::FullyDecoded);
    r.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    out = r;
    return true;
}

void FakeApiServer::onReadyRead(QTcpSocket* socket)
{
    Connection* c = connections_.value(socket);
    if (!c) return;
    c->buffer += socket->readAll();
    // A reply that drops the connection deletes its state: look it up again.
    while ((c = connections_.value(socket)) && !c->busy) {
        RecordedRequest request;
        if (!tryParse(*c, request)) break;
        // Logged before the reply is chosen, so a handler already finds its own request in the
        // log.
        if (recording_) log_ << request;
        Q_EMIT requestReceived(request);
        handle(socket, request);
        // Answering may have closed the connection and forgotten it.
        c = connections_.value(socket);
        if (!c) return;
    }
}

void FakeApiServer::handle(QTcpSocket* socket, const RecordedRequest& request)
{
    const FakeReply reply = replyFor(request);
    Connection* c = connections_.value(socket);
    if (reply.closeConnection && !reply.heldUntil) {
        // Aborting emits disconnected, which deletes the Connection; c must not be used after
        // this.
        socket->abort();
        return;
    }
    if (reply.neverAnswer) {
        // busy is not reset on this path, so later bytes on the socket are buffered but not
        // parsed.
        if (c) c->busy = true;
        return;
    }
    const bool keepAlive = request.header("connection").toLower() != "close";
    if (reply.heldUntil) {
        if (c) c->busy = true;
        // The socket may be deleted while the reply waits; the guarded pointer then turns null.
        QPointer<QTcpSocket> guard(socket);
        auto* poll = new QTimer(this);
        poll->setInterval(20);
        connect(poll, &QTimer::timeout, this, [this, poll, guard, reply, keepAlive] {
            // A vanished socket falls through here, so that the timer is stopped and freed instead
            // of polling on.
            if (guard && !reply.heldUntil()) return;
            poll->stop();
            poll->deleteLater();
            if (!guard) return;
            // Held, then dropped without an answer.
            if (reply.closeConnection) {
                guard->abort();
                return;
            }
            // madeLater builds the reply at the moment of release, so it can reflect changes made
            // during the hold. A held reply ignores its delayMs.
            write(guard, reply.madeLater ? reply.madeLater() : reply, keepAlive);
            if (Connection* conn = connections_.value(guard)) {
                conn->busy = false;
                // Requests that arrived during the hold are already buffered and may bring no new
                // readyRead, so they are taken up here.
                onReadyRead(guard);
            }
        });
        poll->start();
        return;
    }
    if (reply.delayMs <= 0) {
        write(socket, reply, keepAlive);
        return;
    }
    if (c) c->busy = true;
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guard, reply, keepAlive] {
        if (!guard) return;
        write(guard, reply, keepAlive);
        // Looked up afresh, since writing may have ended the connection.
        if (Connection* conn = connections_.value(guard)) {
            conn->busy = false;
            onReadyRead(guard);
        }
    });
}

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void FakeApiServer::write(QTcpSocket* socket, const FakeReply& reply, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // These statuses carry no body, so the content headers and any body set on the reply are left
    // out.
    const bool noBody = reply.status == 204 || reply.status == 304;
    if (!noBody && !reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& h : reply.headers) out += h.first + ": " + h.second + "\r\n";
    if (!noBody && reply.chunked) out += "Transfer-Encoding: chunked\r\n";
    else if (!noBody) out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (!noBody && reply.chunked) {
        constexpr qsizetype kChunk = 64 * 1024;
        // A body of 100000 bytes goes out as chunks of 65536 and 34464, with sizes written as
        // "10000" and "86a0". An empty body sends just the closing zero chunk.
        for (qsizetype at = 0; at < reply.body.size(); at += kChunk) {
            const QByteArray chunk = reply.body.mid(at, kChunk);
            out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        out += "0\r\n\r\n";
    } else if (!noBody) {
        out += reply.body;
    }
    socket->write(out);
    // Unlike abort(), this lets the bytes already queued go out before the socket closes.
    if (!keepAlive) socket->disconnectFromHost();
}

}  // namespace testsupport
