// The API client against the fake server over real HTTP: headers, error
// mapping, time limits, broken connections, TLS, addresses and queries,
// uploads and downloads.
#include "test_registry.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "kestrova_build_config.h"
#include "api_test_fixture.h"
#include "run_task.h"

#include <QRegularExpression>
#include <QSslServer>
#include <QTcpSocket>
#include <QSslSocket>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QtTest>

using core::Api;
using core::ApiException;
using core::ApiQuery;
using testsupport::FakeReply;
using testsupport::outcomeOf;

namespace {

// Recording hooks whose cache keeps what the client stores, as the offline
// service does: an answer, or the copy found the same, as of the moment it
// was asked for.
struct StoringOfflineHooks : RecordingOfflineHooks {
    // Both overrides finish without suspending, so the cache and the log are already up to date
    // once the call returns. The arguments come by value because a coroutine's frame must own what
    // it uses.
    QCoro::Task<void> remember(QString address, QJsonValue answer, qint64 sentAt) override
    {
        // The copy is dated with the moment of asking, not of arrival, so a change made while the
        // answer was on its way counts as newer than the copy.
        cache.insert(address, {answer, sentAt});
        remembered << qMakePair(address, answer);
        co_return;
    }
    // Moves only the date of a copy and leaves its value alone. The address is logged even when no
    // copy is held.
    QCoro::Task<void> confirm(QString address, qint64 sentAt) override
    {
        // The check comes first because operator[] on a Qt container would create an empty entry
        // for an unknown address, and that would then look like a stored answer.
        if (cache.contains(address)) cache[address].savedAt = sentAt;
        confirmed << address;
        co_return;
    }
};

// Matches a random UUID in lower case: the third group must begin with the version digit 4 and the
// fourth with a variant digit 8, 9, a or b. The anchors refuse text around it.
const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

}  // namespace

// Each test sets the answers of the fake server, runs one client call to its end through
// outcomeOf, then compares the outcome with what the server recorded and what the offline hooks
// were told. Qt Test runs the private slots in order of declaration, with init and cleanup around
// each data row, so a test may change the base address, token, hooks or time scale for itself.
class ApiClientTest : public QObject {
    Q_OBJECT

    ApiTestFixture fx_;
    // Bound to a member of fx_, so it has to stay declared after it: members are initialised in
    // the order of their declaration.
    testsupport::FakeApiServer& server_ = fx_.server;
    Api& api() { return fx_.api(); }
    // A borrowed pointer, asked for anew each time. One test puts other hooks into the fixture,
    // and a pointer kept from before that would dangle.
    RecordingOfflineHooks* hooks() { return fx_.hooks.get(); }

private Q_SLOTS:
    // Runs once, before the first init, and so sees the client's state before the fixture's reset.
    // A failure here stops the whole class, since no test could work without the server.
    void initTestCase()
    {
        QCOMPARE(api().baseUrl(), QStringLiteral(KESTROVA_API_BASE));
        QCOMPARE(api().lang(), QStringLiteral("ru"));
        QVERIFY(!api().hasToken());
        QCOMPARE(api().revision(), 0);
        QCOMPARE(api().lastWriteMs(), 0);
        // "No change yet" is the epoch, a valid date, so callers can compare it with other dates
        // without a special case for an invalid one.
        QCOMPARE(api().lastChangeAt(), QDateTime::fromMSecsSinceEpoch(0));
        QVERIFY(server_.start());
    }

    void init() { fx_.reset(QString()); }
    // Qt Test calls this after a failed or skipped test too, so the checks can return early from
    // the middle of a test without tidying up.
    void cleanup() { fx_.tearDown(); }

    // ---- headers -----------------------------------------------------------

    void readHeaders_data()
    {
        // The first two columns are what the client is given and the third is what the server must
        // see. The last two rows use languages for which the header falls back to en.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("xLang");
        QTest::newRow("ru, signed out") << "ru" << "" << QByteArray("ru");
        QTest::newRow("uz, signed in") << "uz" << "tok-1" << QByteArray("uz");
        QTest::newRow("en") << "en" << "tok-2" << QByteArray("en");
        QTest::newRow("ar falls back to en") << "ar" << "" << QByteArray("en");
        QTest::newRow("fr falls back to en") << "fr" << "tok-3" << QByteArray("en");
    }
    void readHeaders()
    {
        QFETCH(QString, lang);
        QFETCH(QString, token);
        QFETCH(QByteArray, xLang);
        api().setLang(lang);
        api().setToken(token);
        server_.on("GET", "/api/v1/me", FakeReply::json(QJsonObject{{"ok", true}}));

        const auto out = outcomeOf(api().get(QStringLiteral("/me"), {}, false));
        QVERIFY(out.ok());
        const auto request = server_.last();
        QVERIFY(request);
        QCOMPARE(request->header("x-lang"), xLang);
        QCOMPARE(request->header("content-type"), QByteArray("application/json"));
        // Signed out means no authorization header at all, not one with an empty token after
        // "Bearer".
        QCOMPARE(request->headers.contains("authorization"), !token.isEmpty());
        if (!token.isEmpty()) QCOMPARE(request->header("authorization"), "Bearer " + token.toUtf8());
        // A read may be repeated freely, so it needs no key to be recognised by.
        QVERIFY(!request->headers.contains("idempotency-key"));
        QCOMPARE(api().token(), token);
        // The fallback touches the header alone: after setLang("ar") the server sees en while
        // lang() still says ar.
        QCOMPARE(api().lang(), lang);
    }

    void writesCarryAFreshIdempotencyKeyAndUtf8Json()
    {
        api().setToken(QStringLiteral("tok"));
        // The five routes match the five calls below one to one, and the log keeps their order,
        // which the indexes further down rely on.
        server_.on("POST", "/api/v1/customers", FakeReply::json(QJsonObject{{"id", "c1"}}, 201));
        server_.on("PATCH", "/api/v1/customers/c1", FakeReply::json(QJsonObject{{"id", "c1"}}));
        server_.on("PUT", "/api/v1/loyalty/program", FakeReply::json(QJsonObject{}));
        server_.on("DELETE", "/api/v1/customers/c1", FakeReply::empty());
        server_.on("DELETE", "/api/v1/tags", FakeReply::empty());

        const QJsonObject body{{"name", QStringLiteral("Зарина 🌷")}, {"note", "a+b"}};
        QVERIFY(outcomeOf(api().post(QStringLiteral("/customers"), body)).ok());
        QVERIFY(outcomeOf(api().patch(QStringLiteral("/customers/c1"), body)).ok());
        QVERIFY(outcomeOf(api().put(QStringLiteral("/loyalty/program"), body)).ok());
        QVERIFY(outcomeOf(api().del(QStringLiteral("/customers/c1"))).ok());
        QVERIFY(outcomeOf(api().deleteWithBody(QStringLiteral("/tags"), QJsonObject{{"ids", QJsonArray{"t1"}}})).ok());

        const auto& log = server_.requests();
        // Guards the indexing below: with fewer requests, log[3] and log[4] would read past the
        // end of the list.
        QCOMPARE(log.size(), 5);
        QSet<QByteArray> keys;
        for (const auto& r : log) {
            QVERIFY2(kUuid.match(QString::fromLatin1(r.header("idempotency-key"))).hasMatch(), r.header("idempotency-key"));
            keys.insert(r.header("idempotency-key"));
            QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
        }
        // The set drops duplicates, so five entries from five requests prove that no key was used
        // twice.
        QCOMPARE(keys.size(), 5);
        // The first three requests are the POST, PATCH and PUT with the same body. Comparing the
        // parsed JSON shows that the Cyrillic letters, the emoji and the plus sign come through
        // unchanged, whatever the order or spacing of the text.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(log[i].header("content-type"), QByteArray("application/json; charset=utf-8"));
            QCOMPARE(log[i].json(), QJsonValue(body));
        }
        QCOMPARE(log[3].method, QByteArray("DELETE"));
        QVERIFY(log[3].body.isEmpty());
        // A delete without a body still names a content type, but without the charset that goes
        // with a JSON body.
        QCOMPARE(log[3].header("content-type"), QByteArray("application/json"));
        QCOMPARE(log[4].method, QByteArray("DELETE"));
        QCOMPARE(log[4].json(), QJsonValue(QJsonObject{{"ids", QJsonArray{"t1"}}}));
    }

    void replayUsesTheGivenKey()
    {
        server_.on("POST", "/api/v1/shifts/open", FakeReply::json(QJsonObject{{"id", "s1"}}));
        const QString key = QStringLiteral("3b0c4c44-2f43-4a4e-9d1c-8f1f0e6e2a10");
        for (int i = 0; i < 2; ++i) {
            // The method is given in lower case on purpose: the request must still be found under
            // POST in the log below.
            const auto out = outcomeOf(api().replay(QStringLiteral("post"), QStringLiteral("/shifts/open"),
                                                  QJsonObject{{"cash", 100}}, key));
            QVERIFY(out.ok());
            QCOMPARE(out.value->toObject().value("id").toString(), QStringLiteral("s1"));
        }
        const auto log = server_.requests("POST", "/api/v1/shifts/open");
        // Both runs must reach the server. The client does not hold back the second because it has
        // seen the key before; telling repeats apart is the server's work.
        QCOMPARE(log.size(), 2);
        for (const auto& r : log) QCOMPARE(r.header("idempotency-key"), key.toUtf8());
    }

    // A caller's key goes on every write method, also on the try after an
    // error answer that the server may in fact have applied.
    void writesTakeTheCallersKey()
    {
        server_.on("PATCH", "/api/v1/expenses/e1", FakeReply::error(502, QStringLiteral("Bad gateway")));
        server_.on("DELETE", "/api/v1/expenses/e2", FakeReply::error(502, QStringLiteral("Bad gateway")));
        server_.on("POST", "/api/v1/expenses", FakeReply::error(502, QStringLiteral("Bad gateway")));
        const QString key = QStringLiteral("5d1c2b9e-0f6a-4c1e-8a47-2b9c6e1f3a77");
        // post takes its key inside the options, while patch and del take it as their last
        // argument, so both ways of passing it are covered.
        core::PostOptions options;
        options.idempotencyKey = key;
        // Gives -1 when the call succeeded or failed with some other exception, which can't be
        // mistaken for 502. The word template is needed because out has a deduced type.
        const auto statusOf = [](const auto& out) {
            const auto e = out.template errorAs<core::ApiException>();
            return e ? e->status() : -1;
        };
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(statusOf(outcomeOf(api().patch(QStringLiteral("/expenses/e1"), QJsonObject{{"amount", 5}}, true, key))), 502);
            QCOMPARE(statusOf(outcomeOf(api().del(QStringLiteral("/expenses/e2"), true, key))), 502);
            QCOMPARE(statusOf(outcomeOf(api().post(QStringLiteral("/expenses"), QJsonObject{{"amount", 5}}, options))), 502);
        }
        // Two rounds of three writes make six requests. More would mean that the client repeats a
        // write on its own after a 502.
        QCOMPARE(server_.requests().size(), 6);
        for (const auto& r : server_.requests()) QCOMPARE(r.header("idempotency-key"), key.toUtf8());
    }

    // ---- error mapping -------------------------------------------------------

    void errorAnswers_data()
    {
        // The message comes from the body's "message" field when that holds text, a list (joined
        // with a comma and a space) or a number; otherwise it is "HTTP" and the status. A refusal
        // counts as final (rejected) for the 4xx rows except 408, 429 and a 409 still in progress,
        // and not for the 5xx rows. bodyKind travels as an int to keep the column a plain type.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("bodyKind");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<bool>("inProgress");
        using K = ApiException::BodyKind;
        QTest::newRow("message text") << FakeReply::error(422, "Name taken") << 422 << "Name taken" << int(K::Json) << true << false;
        QTest::newRow("message list") << FakeReply::json(QJsonObject{{"message", QJsonArray{"a", "b"}}}, 400) << 400 << "a, b"
                                      << int(K::Json) << true << false;
        QTest::newRow("message number") << FakeReply::json(QJsonObject{{"message", 5}}, 400) << 400 << "5" << int(K::Json) << true << false;
        QTest::newRow("message null") << FakeReply::json(QJsonObject{{"message", QJsonValue::Null}}, 404) << 404 << "HTTP 404"
                                      << int(K::Json) << true << false;
        QTest::newRow("no message") << FakeReply::json(QJsonObject{{"error", "x"}}, 500) << 500 << "HTTP 500" << int(K::Json) << false << false;
        QTest::newRow("list body") << FakeReply::json(QJsonArray{1, 2}, 400) << 400 << "HTTP 400" << int(K::Json) << true << false;
        QTest::newRow("html body") << FakeReply::text("<html>oops</html>", 500, "text/html") << 500 << "HTTP 500" << int(K::Text)
                                   << false << false;
        // A body that starts like JSON but does not parse is kept as text, and no half-read
        // message is taken from it.
        QTest::newRow("truncated json") << FakeReply::text("{\"message\": \"half", 502) << 502 << "HTTP 502" << int(K::Text) << false << false;
        QTest::newRow("empty 503") << FakeReply::empty(503) << 503 << "HTTP 503" << int(K::None) << false << false;
        // The code field decides here, not the status: this 409 says that the first try with the
        // same key is still being worked on, so it is no refusal. The next row has the same status
        // with another code and is one.
        QTest::newRow("in progress") << FakeReply::json(QJsonObject{{"code", "IDEMPOTENCY_IN_PROGRESS"}}, 409) << 409 << "HTTP 409"
                                     << int(K::Json) << false << true;
        QTest::newRow("other conflict") << FakeReply::json(QJsonObject{{"code", "DUPLICATE"}, {"message", "dup"}}, 409) << 409 << "dup"
                                        << int(K::Json) << true << false;
        // These two are 4xx but speak of the moment and not of the request, so the same write may
        // succeed later and must not be marked as refused.
        QTest::newRow("408") << FakeReply::error(408, "slow") << 408 << "slow" << int(K::Json) << false << false;
        QTest::newRow("429") << FakeReply::error(429, "busy") << 429 << "busy" << int(K::Json) << false << false;
        QTest::newRow("401") << FakeReply::error(401, "expired") << 401 << "expired" << int(K::Json) << true << false;
    }
    void errorAnswers()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(int, bodyKind);
        QFETCH(bool, rejected);
        QFETCH(bool, inProgress);
        // A write is used because only a write could end up in the queue, which the last check
        // rules out.
        server_.on("POST", "/api/v1/things", reply);

        const auto out = outcomeOf(api().post(QStringLiteral("/things"), QJsonObject{}));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), status);
        QCOMPARE(e->message(), message);
        QCOMPARE(int(e->bodyKind()), bodyKind);
        QCOMPARE(e->rejected(), rejected);
        QCOMPARE(e->inProgress(), inProgress);
        // Text bodies are handed over as they came, so that a proxy's page can still be looked at
        // by the caller.
        if (e->bodyKind() == ApiException::BodyKind::Text) QCOMPARE(e->body().toString(), QString::fromUtf8(reply.body));
        // One report for one request, and it says reachable even for a 500: a server that answers
        // with an error is still there.
        QCOMPARE(hooks()->reachability, QList<bool>{true});
        QVERIFY(hooks()->enqueued.isEmpty());  // an answer is never queued
    }

    void successBodies_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("object") << FakeReply::json(QJsonObject{{"a", 1}}) << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("list") << FakeReply::json(QJsonArray{1, "x"}) << QJsonValue(QJsonArray{1, "x"});
        // A success without a body is a JSON null and not an error, for 204 and 200 alike, so
        // callers of a delete need no special case.
        QTest::newRow("empty 204") << FakeReply::empty(204) << QJsonValue(QJsonValue::Null);
        QTest::newRow("empty 200") << FakeReply::text("", 200) << QJsonValue(QJsonValue::Null);
        // JSON allows a lone number, text or null at the top level. These must come out as values
        // although they are neither a map nor a list.
        QTest::newRow("bare number") << FakeReply::text("42", 200, "application/json") << QJsonValue(42);
        QTest::newRow("bare text") << FakeReply::text("\"ok\"", 200, "application/json") << QJsonValue("ok");
        QTest::newRow("null") << FakeReply::text("null", 200, "application/json") << QJsonValue(QJsonValue::Null);
        QTest::newRow("unicode") << FakeReply::json(QJsonObject{{"n", QStringLiteral("Гүл")}}) << QJsonValue(QJsonObject{{"n", QStringLiteral("Гүл")}});
        // Long answers are parsed aside; they come out the same.
        QJsonArray rows;
        for (int i = 0; i < 20000; ++i) rows << QJsonObject{{"id", i}, {"name", QStringLiteral("Роза %1").arg(i)}};
        QTest::newRow("long list") << FakeReply::json(rows) << QJsonValue(rows);
        // Longer ones are read as they come into room made aside, and read
        // in runs on several threads.
        QJsonArray more = rows;
        // The names hold escaped quotes, commas and square brackets. A parser that cuts the text
        // into runs must not take such a comma or bracket inside a string for the end of a row.
        for (int i = 20000; i < 80000; ++i) more << QJsonObject{{"id", i}, {"name", QStringLiteral("Роза \"%1\", [x]").arg(i)}};
        QTest::newRow("longer list") << FakeReply::json(more) << QJsonValue(more);
        // Here the long list is not the top level: it sits inside a map and another member
        // follows, so the reader has to find the list's true end.
        QTest::newRow("longer map") << FakeReply::json(QJsonObject{{"items", more}, {"total", 80000}})
                                    << QJsonValue(QJsonObject{{"items", more}, {"total", 80000}});
        // 409600 spaces are long enough to leave the short path, yet hold no value. They must
        // count as an empty body, like the empty 200 above.
        QTest::newRow("long blank") << FakeReply::text(QByteArray(400 * 1024, ' '), 200) << QJsonValue(QJsonValue::Null);
    }
    void successBodies()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QJsonValue, expected);
        server_.on("GET", "/api/v1/x", reply);
        const auto out = outcomeOf(api().get(QStringLiteral("/x")));
        QVERIFY(out.ok());
        QCOMPARE(*out.value, expected);
    }

    // A 2xx answer whose body is not JSON: a read cannot use it, but a write
    // was applied by the server and must not be sent again (a queue would
    // otherwise re-post it for ever), so its text is the answer.
    void successWithBrokenBody_data()
    {
        // Each body is sent once as the answer to a read and then as the answer to three kinds of
        // write, so each row shows both sides of the rule.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("html") << QByteArray("<html>proxy page</html>") << 200;
        QTest::newRow("truncated") << QByteArray("{\"data\": [{\"id\": 1}, {\"id\"") << 200;
        // Each value is valid JSON by itself, but an answer is exactly one value, so text left
        // over after the first makes the whole body unusable.
        QTest::newRow("two values") << QByteArray("1, 2") << 200;
        QTest::newRow("not utf-8") << QByteArray("\xff\xfe{") << 200;
        QTest::newRow("created, plain OK") << QByteArray("OK") << 201;
        // A number of 409600 digits inside a list that is not closed: the fault shows only at the
        // very end of a long body.
        QTest::newRow("long, cut short") << QByteArray("[") + QByteArray(400 * 1024, '1') << 200;
        QByteArray runs("[");
        // About one million bytes that are valid but for one spot: element 100000 is written as
        // "1,,", which leaves a value out between two commas. The start and the end look right, so
        // the fault is found only if the middle is checked as well.
        for (int i = 0; i < 200000; ++i) runs += i == 100000 ? "1,," : "1234,";
        QTest::newRow("longer, a value left out") << runs + "5]" << 200;
    }
    void successWithBrokenBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        server_.on("GET", "/api/v1/x", FakeReply::text(body, status, "application/json"));
        const auto e = outcomeOf(api().get(QStringLiteral("/x"))).errorAs<ApiException>();
        QVERIFY(e);
        // The error keeps the real 2xx status. Together with the text body it tells this case from
        // a lost connection, which has status 0.
        QCOMPARE(e->status(), status);
        QCOMPARE(e->bodyKind(), ApiException::BodyKind::Text);
        QVERIFY(!e->message().isEmpty());
        QVERIFY(!e->rejected());

        server_.on("POST", "/api/v1/x", FakeReply::text(body, status, "text/plain"));
        server_.on("POST", "/api/v1/up", FakeReply::text(body, status, "text/plain"));
        // Taken before the write and compared with >= below, because both may fall within the same
        // millisecond.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const auto posted = outcomeOf(api().post(QStringLiteral("/x"), QJsonObject{{"a", 1}}));
        QVERIFY(posted.ok());
        // For the bytes that are not UTF-8 both sides go through the same lossy conversion, so the
        // comparison still holds for that row.
        QCOMPARE(posted.value->toString(), QString::fromUtf8(body));
        QVERIFY(api().lastWriteMs() >= before);
        // Writes sent from the queue follow the same rule for JSON and for files. An error here
        // would keep the entry in the queue although the server has already applied it.
        const auto replayed = outcomeOf(api().replay("POST", QStringLiteral("/x"), QJsonObject{}, "k1"));
        QVERIFY(replayed.ok());
        const auto uploaded = outcomeOf(api().replayUpload(QStringLiteral("/up"), "bytes", "a.jpg", "k2"));
        QVERIFY(uploaded.ok());
        QVERIFY(hooks()->enqueued.isEmpty());
    }

    // ---- time limits and broken connections --------------------------------

    void readTimesOutWithStatusZero()
    {
        api().setTimeLimitScale(0.005);  // 20 s → 100 ms
        server_.on("GET", "/api/v1/slow", FakeReply::never());
        QElapsedTimer clock;
        clock.start();
        const auto out = outcomeOf(api().get(QStringLiteral("/slow"), {}, false));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), 0);
        QCOMPARE(e->message(), QStringLiteral("timeout"));
        QVERIFY(!e->hasBody());
        QVERIFY(!e->rejected());
        // A wide bound for slow machines, yet well under the unscaled 20 s, so it also proves that
        // the scale was applied.
        QVERIFY(clock.elapsed() < 5000);
        // One request only: the client does not repeat a read by itself after its time has run
        // out.
        QCOMPARE(server_.count("GET", "/api/v1/slow"), 1);
        QCOMPARE(hooks()->reachability, QList<bool>{false});
    }

    void timedOutWriteRunsOnAndItsLateAnswerCounts()
    {
        api().setTimeLimitScale(0.005);  // 20 s → 100 ms; given up after 700 ms of silence
        // 350 ms lies between the two limits: late enough that the caller's 100 ms have run out,
        // early enough that the request has not been given up at 700 ms.
        server_.on("POST", "/api/v1/sales", FakeReply::json(QJsonObject{{"id", "s1"}}, 201).after(350));
        const qint64 before = api().lastWriteMs();

        // With queueing off the timeout comes out as an error. Otherwise the write could be handed
        // to the queue, and the caller would see a queued answer instead.
        const auto e = outcomeOf(api().post(QStringLiteral("/sales"), QJsonObject{{"total", 5}}, {.queue = false}))
                           .errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), 0);
        QCOMPARE(e->message(), QStringLiteral("timeout"));
        QCOMPARE(api().lastWriteMs(), before);
        QVERIFY(hooks()->enqueued.isEmpty());

        // The request was not cancelled: the server answers later, and that
        // 2xx still marks the latest write.
        QTRY_VERIFY_WITH_TIMEOUT(api().lastWriteMs() > before, 5000);
        QCOMPARE(server_.count("POST", "/api/v1/sales"), 1);
        QCOMPARE(hooks()->reachability, QList<bool>{false});  // the late answer is dropped
    }

    void longLimitsScaleToo()
    {
        // A 45 s limit outlasts an answer that the 20 s default would miss.
        api().setTimeLimitScale(0.01);  // 20 s → 200 ms, 45 s → 450 ms
        // 300 ms falls between the scaled default of 200 ms and the long limit of 450 ms, so the
        // call succeeds only if the option is used and is scaled as well.
        server_.on("POST", "/api/v1/orders", FakeReply::json(QJsonObject{{"id", "o1"}}).after(300));
        const auto out = outcomeOf(api().post(QStringLiteral("/orders"), QJsonObject{}, {.queue = false, .timeout = Api::kLongTimeout}));
        QVERIFY(out.ok());
        QCOMPARE(out.value->toObject().value("id").toString(), QStringLiteral("o1"));
    }

    void requestsThatNeverEndDoNotStarveLaterOnes()
    {
        // Timed-out requests run on, but not for ever: once given up they
        // free their connections for the requests that follow.
        api().setTimeLimitScale(0.0025);  // 20 s → 50 ms
        server_.on("GET", "/api/v1/hang", FakeReply::never());
        // Qt's network manager opens at most six connections to one host over HTTP/1.1. Eight
        // hanging requests are more than that, so if they held on to their connections the read
        // below would wait in line behind them.
        for (int i = 0; i < 8; ++i) {
            const auto e = outcomeOf(api().get(QStringLiteral("/hang"), {}, false)).errorAs<ApiException>();
            QVERIFY(e && e->status() == 0);
        }
        // Back to the full limits, so the last read has 20 s to wait for a free connection and
        // cannot itself fail by the short limit.
        api().setTimeLimitScale(1.0);
        server_.on("GET", "/api/v1/me", FakeReply::json(QJsonObject{{"id", "u1"}}));
        const auto out = outcomeOf(api().get(QStringLiteral("/me")));
        QVERIFY(out.ok());
        QCOMPARE(out.value->toObject().value("id").toString(), QStringLiteral("u1"));
    }

    void droppedConnectionIsStatusZero()
    {
        server_.on("GET", "/api/v1/drop", FakeReply::close());
        const auto e = outcomeOf(api().get(QStringLiteral("/drop"), {}, false)).errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), 0);
        // The text comes from the network layer and may differ between platforms and Qt releases,
        // so it only has to be there and to differ from the timeout's.
        QVERIFY(!e->message().isEmpty());
        QVERIFY(e->message() != QStringLiteral("timeout"));
        QCOMPARE(hooks()->reachability, QList<bool>{false});
    }

    void refusedConnectionIsStatusZero()
    {
        // Listening without a port number lets the system choose a free one. After close() nobody
        // listens there, so a connection to it is refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        api().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
        // Queueing is left at its default here. The error must come out because of the path: a
        // login kept for later would be of no use to the user waiting for it.
        const auto e = outcomeOf(api().post(QStringLiteral("/auth/login"), QJsonObject{})).errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), 0);
        QVERIFY(!e->message().isEmpty());
        QVERIFY(hooks()->enqueued.isEmpty());  // never-queued path
    }

    void untrustedCertificateIsRefused()
    {
        if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
        QTemporaryDir dir;
        QProcess openssl;
        // Makes a self-signed certificate, valid for a day, in a folder that is removed at the end
        // of the test. No authority that the system knows has signed it, which is the reason for
        // the client to refuse it.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                       "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        // A missing openssl program ends up here too, since waiting for a process that did not
        // start returns false. The test is then skipped, because nothing was learned about the
        // client.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) QSKIP("openssl could not make a test certificate");
        QFile certFile(dir.filePath("cert.pem")), keyFile(dir.filePath("key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));

        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(certFile.readAll()));
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        QSslServer tls;
        tls.setSslConfiguration(config);
        int decrypted = 0;
        // The server would answer properly if a request came through. A client that accepted the
        // certificate would therefore get a 200 and fail the test, and could not pass by some
        // other network error.
        connect(&tls, &QSslServer::pendingConnectionAvailable, this, [&] {
            while (QTcpSocket* s = tls.nextPendingConnection()) {
                // An SSL socket signals readyRead for decrypted data, so the handshake does not
                // raise the counter, but the first bytes of a request would.
                connect(s, &QIODevice::readyRead, s, [&decrypted, s] {
                    ++decrypted;
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
                });
            }
        });
        QVERIFY(tls.listen(QHostAddress::LocalHost));
        api().setBaseUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(tls.serverPort()));
        api().setToken(QStringLiteral("secret-token"));

        const auto e = outcomeOf(api().get(QStringLiteral("/me"), {}, false)).errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), 0);
        QCOMPARE(decrypted, 0);  // no request (and no token) went over the untrusted channel
    }

    // ---- addresses and queries -------------------------------------------

    void queryEncoding_data()
    {
        // The second column is the query exactly as sent. It is compared undecoded because a
        // server may read a bare plus as a space: "a+b" has to travel as a%2Bb to arrive as
        // written.
        QTest::addColumn<ApiQuery>("query");
        QTest::addColumn<QByteArray>("rawQuery");
        QTest::newRow("plus stays plus") << ApiQuery{{"search", "a+b"}} << QByteArray("search=a%2Bb");
        QTest::newRow("space") << ApiQuery{{"search", "red rose"}} << QByteArray("search=red%20rose");
        QTest::newRow("reserved characters") << ApiQuery{{"q", "a&b=c#d/e?%"}} << QByteArray("q=a%26b%3Dc%23d%2Fe%3F%25");
        QTest::newRow("unicode") << ApiQuery{{"search", QStringLiteral("роза")}} << QByteArray("search=%D1%80%D0%BE%D0%B7%D0%B0");
        // An invalid QVariant and a JSON null both mean "not given" and leave no name behind, so
        // of a, b and c only c=1 is sent. An empty text is a value and stays, as the row "empty
        // text kept" shows.
        QTest::newRow("absent values dropped")
            << ApiQuery{{"a", QVariant()}, {"b", QVariant::fromValue(QJsonValue(QJsonValue::Null))}, {"c", 1}} << QByteArray("c=1");
        QTest::newRow("numbers and flags") << ApiQuery{{"limit", 50}, {"min", 1.5}, {"open", true}} << QByteArray("limit=50&min=1.5&open=true");
        QTest::newRow("json text value") << ApiQuery{{"status", QVariant::fromValue(QJsonValue("new"))}} << QByteArray("status=new");
        QTest::newRow("empty text kept") << ApiQuery{{"q", ""}} << QByteArray("q=");
        QTest::newRow("encoded name") << ApiQuery{{"a b", "1"}} << QByteArray("a%20b=1");
    }
    void queryEncoding()
    {
        QFETCH(ApiQuery, query);
        QFETCH(QByteArray, rawQuery);
        server_.on("GET", "/api/v1/products", FakeReply::json(QJsonArray{}));
        QVERIFY(outcomeOf(api().get(QStringLiteral("/products?page=9"), query)).ok());
        const auto request = server_.last();
        QVERIFY(request);
        // The map replaces the query written into the path.
        const QByteArray target = request->rawTarget;
        // Without a question mark indexOf gives -1, so mid(0) is the whole target and the
        // comparison fails as it should.
        QCOMPARE(target.mid(target.indexOf('?') + 1), rawQuery);
        // Every value reaches the server exactly as given.
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            // Skips the names that were dropped for having no value: for the query c=1 neither
            // "a=" nor "b=" is found. The name is encoded first, so "a b" is looked for as
            // "a%20b=".
            if (!rawQuery.contains(QUrl::toPercentEncoding(it.key()) + '=')) continue;
            // A JSON value is unwrapped first, so that plain text is compared with plain text.
            QCOMPARE(request->query.queryItemValue(it.key(), QUrl::FullyDecoded),
                     it.value().metaType() == QMetaType::fromType<QJsonValue>() ? it.value().value<QJsonValue>().toString()
                                                                              : it.value().toString());
        }
    }

    void noQueryLeavesNoQuestionMark()
    {
        server_.on("GET", "/api/v1/products", FakeReply::json(QJsonArray{}));
        // The query written into the path goes even when no map is given, so a caller cannot pass
        // parameters that way.
        QVERIFY(outcomeOf(api().get(QStringLiteral("/products?stale=1"))).ok());
        QCOMPARE(server_.last()->rawTarget, QByteArray("/api/v1/products"));
    }

    void dataInPathSegmentsStaysInTheSegment()
    {
        const QString id = QStringLiteral("a/b?c#d+e%f g");
        server_.on("PATCH", "/api/v1/items/*", FakeReply::json(QJsonObject{}));
        // The data is encoded before it is joined to the path. After joining, nobody could tell a
        // slash in the id from one that separates segments.
        QVERIFY(outcomeOf(api().patch(QStringLiteral("/items/") + core::pathSegment(id), QJsonObject{})).ok());
        const auto request = server_.last();
        // The percent sign of the id is encoded itself: "%f" becomes "%25f", which a server
        // decodes back to "%f".
        QCOMPARE(request->rawTarget, QByteArray("/api/v1/items/a%2Fb%3Fc%23d%2Be%25f%20g"));
        QVERIFY(request->query.isEmpty());
    }

    void trailingSlashOfTheBaseIsNotDoubled()
    {
        // Simply joined, this base and "/me" would give "/api/v1//me", which is another address.
        api().setBaseUrl(server_.baseUrl() + QStringLiteral("/"));
        server_.on("GET", "/api/v1/me", FakeReply::json(QJsonObject{}));
        QVERIFY(outcomeOf(api().get(QStringLiteral("/me"))).ok());
        QCOMPARE(server_.last()->rawTarget, QByteArray("/api/v1/me"));
    }

    void origin_data()
    {
        // The origin is the base without its "/api/v1" ending and the slash that may follow. A
        // port and a path prefix stay, so the last row keeps "/shop".
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("origin");
        QTest::newRow("plain") << "https://api.example.test/api/v1" << "https://api.example.test";
        QTest::newRow("trailing slash") << "https://api.example.test/api/v1/" << "https://api.example.test";
        QTest::newRow("with port and prefix") << "http://127.0.0.1:8080/shop/api/v1" << "http://127.0.0.1:8080/shop";
    }
    void origin()
    {
        QFETCH(QString, base);
        QFETCH(QString, origin);
        api().setBaseUrl(base);
        // The base is given back as it was set, trailing slash included. Only what is derived from
        // it is tidied.
        QCOMPARE(api().baseUrl(), base);
        QCOMPARE(api().origin(), origin);
    }

    // ---- uploads and downloads ---------------------------------------------

    void uploadSendsOneMultipartFile()
    {
        api().setToken(QStringLiteral("tok"));
        server_.on("POST", "/api/v1/products/p1/photos", FakeReply::json(QJsonObject{{"url", "/img/1.jpg"}}, 201));
        static const char signature[] = "\x89PNG\r\n\x1a\n\0\0binary";  // holds NULs: sized by hand
        // The size leaves out the NUL that ends the literal but keeps the two inside it. The line
        // break in the signature also shows that the file's bytes are not changed on the way.
        const QByteArray bytes = QByteArray(signature, sizeof signature - 1) + QByteArray(5000, 'z');
        const qint64 lastWrite = api().lastWriteMs();

        // A quote in the name would end the filename value and a line break would end the header
        // line. Both must be percent-encoded, while the Cyrillic letters go out as plain UTF-8.
        const auto out = outcomeOf(api().upload(QStringLiteral("/products/p1/photos"), bytes, QStringLiteral("роза \"1\"\r\n.png")));
        QVERIFY(out.ok());
        QCOMPARE(out.value->toObject().value("url").toString(), QStringLiteral("/img/1.jpg"));
        QCOMPARE(api().lastWriteMs(), lastWrite);  // uploads do not count as JSON writes

        const auto r = server_.last();
        const QByteArray type = r->header("content-type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type);
        QVERIFY(kUuid.match(QString::fromLatin1(r->header("idempotency-key"))).hasMatch());
        QCOMPARE(r->header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(r->header("x-lang"), QByteArray("ru"));

        // The 9 is the length of "boundary=". The value may stand in quotes, which belong to the
        // header's syntax and not to the boundary, so one character is cut from each end.
        QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
        if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
        // The first blank line ends the headers of the part. Later ones could belong to the file,
        // so the search must not start from the back.
        const qsizetype headEnd = r->body.indexOf("\r\n\r\n");
        QVERIFY(headEnd > 0);
        const QByteArray head = r->body.left(headEnd);
        QVERIFY2(head.contains("Content-Disposition: form-data; name=\"file\"; filename=\"" + QStringLiteral("роза %221%22%0D%0A.png").toUtf8() + "\""), head);
        QVERIFY2(head.contains("Content-Type: application/octet-stream"), head);
        QCOMPARE(r->body.count("--" + boundary), 2);  // one part, then the closing boundary
        // The content is cut by its known length and not by looking for the next boundary, so
        // bytes added or lost at the end show up here or in the next check.
        const QByteArray content = r->body.mid(headEnd + 4, bytes.size());
        QCOMPARE(content, bytes);
        // The 4 counts the line break and the two dashes before the boundary. The line break
        // belongs to the closing line and not to the file.
        QCOMPARE(r->body.mid(headEnd + 4 + bytes.size(), 4 + boundary.size()), "\r\n--" + boundary);
    }

    void uploadWithoutAnswerIsQueuedWithItsKey()
    {
        api().setTimeLimitScale(0.001);  // 120 s → 120 ms
        server_.on("POST", "/api/v1/products/p1/photos", FakeReply::never());
        const auto out = outcomeOf(api().upload(QStringLiteral("/products/p1/photos"), "img", QStringLiteral("a.jpg")));
        QVERIFY(out.ok());
        // The caller gets a success with a marker instead of an error: the file is kept and will
        // be sent later, so the user need not choose it again.
        QCOMPARE(*out.value, QJsonValue(QJsonObject{{"_queued", true}}));
        QCOMPARE(hooks()->uploads.size(), 1);
        const auto& queued = hooks()->uploads.first();
        QCOMPARE(queued.path, QStringLiteral("/products/p1/photos"));
        QCOMPARE(queued.bytes, QByteArray("img"));
        QCOMPARE(queued.fileName, QStringLiteral("a.jpg"));
        // The queue takes over the key that was already sent. Should the server have taken the
        // first try after all, the later one comes with the same key and can be known as a repeat.
        QCOMPARE(queued.key.toUtf8(), server_.last()->header("idempotency-key"));
    }

    void uploadToANeverQueuedPathFails()
    {
        // The connection is dropped as for any lost upload, but this path is one that must not be
        // queued, so the caller gets the error.
        server_.on("POST", "/api/v1/ai/photo", FakeReply::close());
        const auto e = outcomeOf(api().upload(QStringLiteral("/ai/photo"), "img", QStringLiteral("a.jpg"))).errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), 0);
        QVERIFY(hooks()->uploads.isEmpty());
    }

    void replayUploadNeverQueues()
    {
        server_.on("POST", "/api/v1/photos", FakeReply::close());
        // This call sends what the queue holds. If it queued again after a failure, one file would
        // be in the queue twice, so the error goes back to the caller.
        const auto e = outcomeOf(api().replayUpload(QStringLiteral("/photos"), "img", QStringLiteral("a.jpg"), QStringLiteral("k1")))
                           .errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), 0);
        QVERIFY(hooks()->uploads.isEmpty());
        QCOMPARE(server_.last()->header("idempotency-key"), QByteArray("k1"));
    }

    void downloadGivesRawBytes()
    {
        api().setToken(QStringLiteral("tok"));
        // The 20 bytes are 6 of signature, 13 of JSON-like text and the NUL that ends the literal.
        // The inner NUL would cut the content short without a size, and the text must not be read
        // as a message.
        const QByteArray sheet = QByteArray("PK\x03\x04\0\x01{\"message\":1}", 20);
        server_.on("GET", "/api/v1/export/products.xlsx", FakeReply::text(sheet, 200, "application/octet-stream"));
        // As with reads, the map replaces the query in the path and the value not given is
        // dropped, which leaves lang=ru.
        const auto out = outcomeOf(api().download(QStringLiteral("/export/products.xlsx?x=1"), ApiQuery{{"lang", "ru"}, {"from", QVariant()}}));
        QVERIFY(out.ok());
        QCOMPARE(*out.value, sheet);
        const auto r = server_.last();
        QCOMPARE(r->rawTarget, QByteArray("/api/v1/export/products.xlsx?lang=ru"));
        QCOMPARE(r->header("authorization"), QByteArray("Bearer tok"));
        // A finished download does not report the server as reachable, and its bytes are not kept
        // as an offline copy.
        QVERIFY(hooks()->reachability.isEmpty());
        QVERIFY(hooks()->remembered.isEmpty());
    }

    void downloadErrors_data()
    {
        // Downloads have a simpler error rule than JSON calls: the message is made from the status
        // even if the body holds one, and the 201 is an error because it does not bring a file. An
        // empty message column means that the text is left open.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("404 with a message") << FakeReply::error(404, "No such export") << 404 << "HTTP 404";
        QTest::newRow("201 is not a file") << FakeReply::json(QJsonObject{}, 201) << 201 << "HTTP 201";
        QTest::newRow("no answer") << FakeReply::never() << 0 << "timeout";
        QTest::newRow("dropped") << FakeReply::close() << 0 << "";
    }
    void downloadErrors()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, status);
        QFETCH(QString, message);
        api().setTimeLimitScale(0.001);  // 120 s → 120 ms
        server_.on("GET", "/api/v1/export/x", reply);
        const auto e = outcomeOf(api().download(QStringLiteral("/export/x"))).errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->status(), status);
        if (!message.isEmpty()) QCOMPARE(e->message(), message);
        else QVERIFY(!e->message().isEmpty());
        // Unlike the JSON calls, the body of an error answer is not handed on, not even for the
        // 404 that has one.
        QVERIFY(!e->hasBody());
        QVERIFY(hooks()->reachability.isEmpty());
    }

    // An answer that announces a great length and brings little takes
    // little memory: only a first block is made ready for it, and what
    // comes past it grows it.
    void announcedLengthIsNotTakenUpFront()
    {
#ifndef Q_OS_LINUX
        QSKIP("reads the resident memory from /proc");
#endif
        // Finds the line "VmRSS:   1234 kB", cuts off the 6 characters of its name and takes the
        // first word, here 1234. It gives -1 when the file or the line is missing, which the check
        // on before turns into a failure.
        const auto residentKiB = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly)) return qint64(-1);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
            return qint64(-1);
        };
        // A bare TCP server is needed because the answer is deliberately false: its header
        // announces 400000000 bytes and 3 follow.
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> sockets;
        connect(&raw, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = raw.nextPendingConnection()) {
                sockets << s;
                connect(s, &QIODevice::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400000000\r\n\r\n[1,");
                });
            }
        });
        api().setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(raw.serverPort()));
        // 600 ms outlast the 400 ms of measuring below, so the request is still waiting for the
        // rest of its body while the samples are taken.
        api().setTimeLimitScale(0.03);  // 20 s → 600 ms
        const qint64 before = residentKiB();
        QVERIFY(before > 0);
        qint64 most = before;
        // The task starts running when it is made and is awaited only further down. In between,
        // qWait turns the event loop so that the answer's head can arrive and the memory be read.
        auto asking = api().get(QStringLiteral("/big"), {}, false);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 400) {
            QTest::qWait(20);
            most = std::max(most, residentKiB());
        }
        const auto out = outcomeOf(std::move(asking));
        QVERIFY(out.finished && out.error);
        // A timed-out request may run on for a while, so its connections are cut here before the
        // local server goes away.
        for (QTcpSocket* s : std::as_const(sockets)) s->abort();
        // The announced length would be 390625 KiB and the bound is 65536 KiB. That leaves room
        // for what the process takes for other reasons, but not for the whole body.
        QVERIFY2(most - before < 64 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(most - before)));
    }

    // ---- redirects ---------------------------------------------------------

    void redirectsStayWithinTheOrigin_data()
    {
        // "POST" carries a body, "EMPTY POST" none. A write is sent again
        // only on a 307 or 308 within the origin: a 301, 302 or 303 asks for
        // a GET, whose answer is not the write's.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        // The other origin is a second fake server on the same host. It differs by its port alone,
        // which is enough to make it another origin.
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<bool>("followed");
        QTest::newRow("read to another port") << QByteArray("GET") << 302 << false << false;
        QTest::newRow("write to another port") << QByteArray("POST") << 307 << false << false;
        QTest::newRow("download to another port") << QByteArray("FILE") << 302 << false << false;
        QTest::newRow("read within the origin") << QByteArray("GET") << 302 << true << true;
        QTest::newRow("write within the origin") << QByteArray("POST") << 307 << true << true;
        QTest::newRow("lasting move of a write") << QByteArray("POST") << 308 << true << true;
        QTest::newRow("write found elsewhere") << QByteArray("POST") << 302 << true << false;
        QTest::newRow("upload within the origin") << QByteArray("UPLOAD") << 307 << true << true;
        QTest::newRow("upload to another port") << QByteArray("UPLOAD") << 307 << false << false;
        QTest::newRow("delete within the origin") << QByteArray("DELETE") << 307 << true << true;
        QTest::newRow("lasting move of a delete") << QByteArray("DELETE") << 308 << true << true;
        QTest::newRow("delete to another port") << QByteArray("DELETE") << 307 << false << false;
        QTest::newRow("delete moved for good") << QByteArray("DELETE") << 301 << true << false;
        QTest::newRow("delete found elsewhere") << QByteArray("DELETE") << 302 << true << false;
        QTest::newRow("delete seen elsewhere") << QByteArray("DELETE") << 303 << true << false;
        QTest::newRow("empty write within the origin") << QByteArray("EMPTY POST") << 307 << true << true;
        QTest::newRow("empty write found elsewhere") << QByteArray("EMPTY POST") << 302 << true << false;
        QTest::newRow("empty write seen elsewhere") << QByteArray("EMPTY POST") << 303 << true << false;
    }
    void redirectsStayWithinTheOrigin()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        QFETCH(bool, followed);
        testsupport::FakeApiServer other;
        QVERIFY(other.start());
        // FILE, UPLOAD and EMPTY POST are names of this table that choose the client call. The
        // servers need the real HTTP method.
        const QByteArray verb = method == "FILE"                               ? QByteArray("GET")
                                : method == "UPLOAD" || method == "EMPTY POST" ? QByteArray("POST")
                                                                               : method;
        // Each place answers with its own id, "here", "elsewhere" or "read", so the value tells
        // which server was reached and whether a write was turned into a GET.
        for (testsupport::FakeApiServer* at : {&other, &server_}) {
            const QString id = at == &server_ ? QStringLiteral("here") : QStringLiteral("elsewhere");
            at->on(verb, "/api/v1/moved", FakeReply::json(QJsonObject{{"id", id}}));
            // What a write turned into a read would find.
            if (verb != "GET") at->on("GET", "/api/v1/moved", FakeReply::json(QJsonObject{{"id", "read"}}));
        }
        const QString target = (sameOrigin ? server_.baseUrl() : other.baseUrl()) + QStringLiteral("/moved");
        FakeReply moved = FakeReply::empty(status);
        moved.headers << qMakePair(QByteArray("Location"), target.toUtf8());
        server_.on(verb, "/api/v1/start", moved);
        api().setToken(QStringLiteral("secret-token"));
        const qint64 lastWrite = api().lastWriteMs();

        // The calls give different outcome types, JSON or raw bytes, so each branch copies its
        // result into these two and the checks below can be shared.
        std::optional<QJsonValue> value;
        std::exception_ptr error;
        if (method == "GET") {
            const auto out = outcomeOf(api().get(QStringLiteral("/start"), {}, false));
            QVERIFY(out.finished);
            value = out.value;
            error = out.error;
        } else if (method == "POST") {
            const auto out = outcomeOf(api().post(QStringLiteral("/start"), QJsonObject{{"a", 1}}));
            QVERIFY(out.finished);
            value = out.value;
            error = out.error;
        } else if (method == "EMPTY POST") {
            // A JSON null stands for "no body" here, which makes a POST that differs from one with
            // an empty map.
            const auto out = outcomeOf(api().post(QStringLiteral("/start"), QJsonValue(QJsonValue::Null)));
            QVERIFY(out.finished);
            value = out.value;
            error = out.error;
        } else if (method == "DELETE") {
            const auto out = outcomeOf(api().del(QStringLiteral("/start")));
            QVERIFY(out.finished);
            value = out.value;
            error = out.error;
        } else if (method == "UPLOAD") {
            const auto out = outcomeOf(api().upload(QStringLiteral("/start"), "img", QStringLiteral("a.jpg")));
            QVERIFY(out.finished);
            value = out.value;
            error = out.error;
        } else {
            const auto out = outcomeOf(api().download(QStringLiteral("/start")));
            QVERIFY(out.finished);
            if (out.value) value = QJsonDocument::fromJson(*out.value).object();
            error = out.error;
        }
        if (followed) {
            QVERIFY(!error);
            QCOMPARE(value->toObject().value("id").toString(), QStringLiteral("here"));
            QCOMPARE(server_.last()->header("authorization"), QByteArray("Bearer secret-token"));
            // A write moved is the same write: its body and its key go along.
            const testsupport::RecordedRequest first = server_.requests().first();
            // The first request went to the start address and the last to the moved one. The same
            // key on both lets a server see them as one write; a read has no key on either side.
            QCOMPARE(server_.last()->header("idempotency-key"), first.header("idempotency-key"));
            QCOMPARE(server_.last()->method, verb);
            // The empty POST and the delete have no body that could get lost, so only these two
            // are looked into.
            if (method == "POST" || method == "UPLOAD")
                QVERIFY(server_.last()->body.contains(method == "UPLOAD" ? "img" : "{\"a\":1}"));
            QVERIFY(hooks()->enqueued.isEmpty());
            return;
        }
        // Nothing reaches the other origin, nor the moved address (the answer
        // has come, so nothing more is sent), and the refused redirect is the
        // server's answer: no queued write, no unreachable server, no write
        // counted as done.
        QVERIFY(other.requests().isEmpty());
        QCOMPARE(server_.requests().size(), 1);
        QCOMPARE(server_.last()->method, verb);
        QCOMPARE(api().lastWriteMs(), lastWrite);
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const ApiException& e) {
            // The status is the redirect's own, such as 302, and not 0: the caller can tell a
            // refused redirect from a server that did not answer.
            QCOMPARE(e.status(), status);
        } catch (...) {
            QFAIL("not an ApiException");
        }
        QVERIFY(hooks()->enqueued.isEmpty());
        QVERIFY(!hooks()->reachability.contains(false));
    }

    // ---- reads the server answered in this run ---------------------------

    // A stored copy kept from before the start is served ahead of its check
    // and is not the server's answer; once the check got the server's
    // answer (the copy confirmed or replaced) for the session that asked,
    // the copy served next is. A direct answer is at once.
    void readTellsWhatTheServerAnsweredThisRun_data()
    {
        QTest::addColumn<FakeReply>("check");   // the server's answer to the check
        QTest::addColumn<bool>("signedOut");    // the user signs out while the check waits
        QTest::addColumn<bool>("answered");     // the check, and the copy read next
        QTest::addColumn<QJsonValue>("next");   // the copy read next
        // Must be the same value as the copy put into the cache by the test, since the "confirmed"
        // row works by the check finding no difference.
        const QJsonValue kept(QJsonArray{"kept"});
        const QJsonValue fresh(QJsonArray{"fresh"});
        QTest::newRow("confirmed") << FakeReply::json(kept) << false << true << kept;
        QTest::newRow("replaced") << FakeReply::json(fresh) << false << true << fresh;
        QTest::newRow("an error answer") << FakeReply::error(500, "down") << false << false << kept;
        QTest::newRow("no answer") << FakeReply::close() << false << false << kept;
        // The server's answer is fresh, but the session that asked has ended by then. The answer
        // must not be stored for the next one, so the kept copy is served again.
        QTest::newRow("for the session before") << FakeReply::json(fresh) << true << false << kept;
    }
    void readTellsWhatTheServerAnsweredThisRun()
    {
        QFETCH(FakeReply, check);
        QFETCH(bool, signedOut);
        QFETCH(bool, answered);
        QFETCH(QJsonValue, next);
        // The assignment lets go of the fixture's former hooks, to which the client may still
        // point, so the new ones have to be installed before any call is made.
        fx_.hooks = std::make_unique<StoringOfflineHooks>();
        core::installOfflineHooks(fx_.hooks.get());
        api().setToken(QStringLiteral("tok"));
        // A write newer than the copy would send the read straight to the server, and the kept
        // copy would not be served ahead.
        api().forgetLastWrite();  // as the program starts
        const QString addr = fx_.address(QStringLiteral("/held-sales"));
        hooks()->cache.insert(addr, {QJsonArray{"kept"}, QDateTime::currentMSecsSinceEpoch() - 60000});
        // Shared and not a plain local, because the server's reply keeps the lambda and may still
        // ask it after this test has returned early.
        auto let = std::make_shared<bool>(false);
        server_.on("GET", "/api/v1/held-sales", check.until([let] { return *let; }));

        const auto first = outcomeOf(api().read(QStringLiteral("/held-sales")));
        QVERIFY(first.ok());
        // The check is held back at this point, so getting a value at all proves that the read did
        // not wait for it.
        QCOMPARE(first.value->value, QJsonValue(QJsonArray{"kept"}));
        QVERIFY(!first.value->sentNow);
        QVERIFY(!first.value->answered);
        const QFuture<void> checked = first.value->checked;
        // The check must have reached the server before the user signs out below. Otherwise it
        // might go out for the new session, and the row would test something else.
        QTRY_COMPARE(server_.count("GET", "/api/v1/held-sales"), 1);
        QVERIFY(!checked.isFinished());
        if (signedOut) {
            // Signing in again with another token gives the client a new session, so the answer
            // still on its way belongs to the one before.
            api().setToken(QString());
            api().setToken(QStringLiteral("tok2"));
        }
        *let = true;
        QTRY_VERIFY(checked.isFinished());
        // The future finishes in either case. It is cancelled when the check brought no answer
        // that counts: an error, a lost connection or an ended session.
        QCOMPARE(!checked.isCanceled(), answered);

        // The copy now stored, served ahead again.
        server_.on("GET", "/api/v1/held-sales", FakeReply::json(next));
        const auto second = outcomeOf(api().read(QStringLiteral("/held-sales")));
        QVERIFY(second.ok());
        QCOMPARE(second.value->value, next);
        QVERIFY(!second.value->sentNow);
        // This read is again served before its own check, so the flag can only come from what the
        // first check found out.
        QCOMPARE(second.value->answered, answered);
        // The second check has to end before the cache is cleared. Coming later, it could store a
        // copy again and the third read would be served from that.
        QTRY_VERIFY(second.value->checked.isFinished());

        // Straight from the server: after a write, or without a copy.
        hooks()->cache.clear();
        const auto third = outcomeOf(api().read(QStringLiteral("/held-sales")));
        QVERIFY(third.ok());
        QVERIFY(third.value->sentNow);
        QVERIFY(third.value->answered);
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the moc output has
// to be included below, after the class is complete.
KESTROVA_TEST(ApiClientTest)
#include "test_api_client.moc"
