// The fake API server is what every network test stands on: check that it
// speaks real HTTP the way the application's client sees it.
#include "test_registry.h"
#include "fake_api_server.h"

#include <QtTest>

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

using testsupport::FakeApiServer;
using testsupport::FakeReply;

namespace {

// What is left of an exchange once its reply object has been given up. With finished false, the
// other fields keep their defaults.
struct Result {
    // Stays 0 when no HTTP status arrived, for a timeout as well as for a dropped connection.
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
};

// Makes one request and waits for it in a local event loop, which lets the network code run while
// the test stands still. It returns when the reply finishes or after waitMs, whichever comes
// first.
Result send(QNetworkAccessManager& nam, const QByteArray& method, const QUrl& url, const QByteArray& body = {},
            const QList<QPair<QByteArray, QByteArray>>& headers = {}, int waitMs = 5000)
{
    QNetworkRequest request(url);
    for (const auto& h : headers) request.setRawHeader(h.first, h.second);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's receiver, so a shot still pending when this function returns is
    // dropped together with the loop.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    Result r;
    // Read before abort, because aborting finishes the reply too and a timeout would then look
    // like an answer.
    r.finished = reply->isFinished();
    if (r.finished) {
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        r.error = reply->error();
    } else {
        reply->abort();
    }
    // The result holds its own copies, so the reply can go as soon as the event loop gets to it.
    reply->deleteLater();
    return r;
}

}  // namespace

// One server and one network manager serve all the tests. The server is started once, and init
// empties its routes and log before each test, so the request counts below start from zero.
class FakeApiServerTest : public QObject {
    Q_OBJECT
    FakeApiServer server;
    QNetworkAccessManager nam;

    // The base address already ends in /api/v1, so tests pass "/things" here but register the
    // route as "/api/v1/things".
    QUrl url(const QString& pathAndQuery) const { return QUrl(server.baseUrl() + pathAndQuery); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        QVERIFY(server.port() > 0);
        QVERIFY(server.baseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
        QVERIFY(server.baseUrl().endsWith(QStringLiteral("/api/v1")));
    }
    void init()
    {
        server.clearRoutes();
        server.clearLog();
    }

    // Rows cover a JSON success, a JSON error, an error page that is not JSON, and an answer with
    // neither body nor type.
    void scriptedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("json") << 200 << QByteArray(R"({"a":1})") << QByteArray("application/json");
        QTest::newRow("error json") << 422 << QByteArray(R"({"message":["x","y"]})") << QByteArray("application/json");
        QTest::newRow("non-json") << 502 << QByteArray("<html>bad gateway</html>") << QByteArray("text/html");
        QTest::newRow("empty 204") << 204 << QByteArray() << QByteArray();
    }
    void scriptedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        // The 204 row goes through empty, since that status carries no body; the other rows are
        // sent exactly as given.
        FakeReply reply = status == 204 ? FakeReply::empty() : FakeReply::text(body, status, contentType);
        server.on("GET", QStringLiteral("/api/v1/things"), reply);
        const Result r = send(nam, "GET", url(QStringLiteral("/things")));
        QVERIFY(r.finished);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
        // An empty type in the row means there is nothing to compare. Otherwise the header must
        // match in full, with no charset added.
        if (!contentType.isEmpty()) QCOMPARE(r.contentType, contentType);
    }

    void logsEveryRequest()
    {
        server.on("POST", QStringLiteral("/api/v1/sales"), FakeReply::json(QJsonObject{{"id", "s1"}}, 201));
        const QByteArray body = R"({"total":1500,"items":[1,2]})";
        // The plus sign travels as %2B and the space as %20, to show that the log offers both the
        // decoded values and the target as sent.
        const Result r = send(nam, "POST", QUrl(server.baseUrl() + "/sales?x=1%2B2&q=a%20b"), body,
                              {{"Idempotency-Key", "key-1"}, {"x-lang", "ru"}});
        QCOMPARE(r.status, 201);
        // Checked before last is dereferenced below.
        QCOMPARE(server.requests().size(), 1);
        const auto req = *server.last();
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, QStringLiteral("/api/v1/sales"));
        QCOMPARE(req.query.queryItemValue("x", QUrl::FullyDecoded), QStringLiteral("1+2"));
        QCOMPARE(req.query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("a b"));
        // rawTarget keeps the percent encoding, while the query items above decode to "1+2" and "a
        // b".
        QVERIFY(req.rawTarget.contains("1%2B2"));
        // Header names are matched without regard to case: one was sent capitalised and asked for
        // in lower case, the other the opposite way.
        QCOMPARE(req.header("idempotency-key"), QByteArray("key-1"));
        QCOMPARE(req.header("X-Lang"), QByteArray("ru"));
        QCOMPARE(req.json().toObject().value("total").toInt(), 1500);
        QCOMPARE(server.count("POST", QStringLiteral("/api/v1/sales")), 1);
    }

    void unknownRouteIs404()
    {
        // No routes exist after init, so any path will do. The 404 still has a JSON object with a
        // message, as an API error would.
        const Result r = send(nam, "GET", url(QStringLiteral("/nothing")));
        QCOMPARE(r.status, 404);
        QVERIFY(QJsonDocument::fromJson(r.body).object().contains("message"));
    }

    void sequenceRepeatsLast()
    {
        // Two answers for three requests: 503, then 200, and the third request gets the last
        // answer again.
        server.onSequence("GET", QStringLiteral("/api/v1/seq"),
                          {FakeReply::error(503, "busy"), FakeReply::json(QJsonObject{{"ok", true}})});
        QCOMPARE(send(nam, "GET", url(QStringLiteral("/seq"))).status, 503);
        QCOMPARE(send(nam, "GET", url(QStringLiteral("/seq"))).status, 200);
        QCOMPARE(send(nam, "GET", url(QStringLiteral("/seq"))).status, 200);
    }

    void handlerAndPrefixRoutes()
    {
        // The star at the end matches any rest of the path, and the handler builds its answer from
        // the recorded request.
        server.on("GET", QStringLiteral("/api/v1/products/*"), [](const testsupport::RecordedRequest& req) {
            return FakeReply::json(QJsonObject{{"path", req.path}});
        });
        const Result r = send(nam, "GET", url(QStringLiteral("/products/a%2Fb")));
        QCOMPARE(r.status, 200);
        // The path is given decoded, so a%2Fb reads as a/b and looks like two segments; rawTarget
        // is where the difference can still be seen.
        QCOMPARE(QJsonDocument::fromJson(r.body).object().value("path").toString(), QStringLiteral("/api/v1/products/a/b"));
        QVERIFY(server.last()->rawTarget.contains("a%2Fb"));
    }

    void delayedAnswerArrivesLate()
    {
        server.on("GET", QStringLiteral("/api/v1/slow"), FakeReply::json(QJsonObject{}).after(300));
        QElapsedTimer t;
        t.start();
        const Result r = send(nam, "GET", url(QStringLiteral("/slow")));
        QCOMPARE(r.status, 200);
        // The limit is 50 ms below the delay of 300, as timers may fire slightly early.
        QVERIFY(t.elapsed() >= 250);
    }

    void neverAnswering()
    {
        server.on("GET", QStringLiteral("/api/v1/hang"), FakeReply::never());
        // The short wait of 400 ms replaces the default five seconds, because this request is
        // expected to run out of time.
        const Result r = send(nam, "GET", url(QStringLiteral("/hang")), {}, {}, 400);
        QVERIFY(!r.finished);
        // A request is logged even when it is never answered.
        QCOMPARE(server.count("GET", QStringLiteral("/api/v1/hang")), 1);
    }

    void closingTheConnection()
    {
        server.on("GET", QStringLiteral("/api/v1/drop"), FakeReply::close());
        const Result r = send(nam, "GET", url(QStringLiteral("/drop")));
        QVERIFY(r.finished);
        // A dropped connection finishes the reply with an error but without a status. This differs
        // from the hanging route, where the reply does not finish at all.
        QCOMPARE(r.status, 0);
        QVERIFY(r.error != QNetworkReply::NoError);
    }

    void multipartBodyIsRecorded()
    {
        server.on("POST", QStringLiteral("/api/v1/upload"), FakeReply::json(QJsonObject{{"url", "/f.jpg"}}));
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="file"; filename="a.jpg")");
        // A body of 70000 bytes cannot be counted on to arrive in one read, so the server has to
        // gather it before recording the request.
        part.setBody(QByteArray(70000, 'z'));
        multi->append(part);
        QNetworkReply* reply = nam.post(QNetworkRequest(url(QStringLiteral("/upload"))), multi);
        // The parts must live as long as the upload needs them; as a child of the reply they are
        // deleted with it.
        multi->setParent(reply);
        // The event loop does not run between the post and this line, so the finished signal
        // cannot be missed.
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(KESTROVA_TRY_TIMEOUT));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const auto req = *server.last();
        // Just the start is compared, because the boundary follows the type.
        QVERIFY(req.header("content-type").startsWith("multipart/form-data"));
        // The recorded body also holds the boundaries and the part's headers, so it contains the
        // data and does not equal it.
        QVERIFY(req.body.contains(QByteArray(70000, 'z')));
        reply->deleteLater();
    }

    void chunkedRequestBody()
    {
        server.on("POST", QStringLiteral("/api/v1/chunked"), FakeReply::empty());
        // A plain socket gives exact control of the bytes, so the chunks are written by hand.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(2000));
        // Each chunk is its length in hexadecimal and then its data: 5 for "hello", 6 for " world"
        // with its leading space, and 0 to end the body.
        socket.write("POST /api/v1/chunked HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
        // The socket does not read the answer; the test waits up to three seconds for the request
        // to reach the log.
        QVERIFY(server.waitForRequests(1, 3000));
        // The chunk lengths and line ends must be gone from the recorded body.
        QCOMPARE(server.last()->body, QByteArray("hello world"));
    }
};

KESTROVA_TEST_GUILESS(FakeApiServerTest)
#include "test_fake_api_server.moc"
