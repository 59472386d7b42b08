#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace core {

// Query parameters of a read: names to values. An invalid QVariant (or a
// null JSON value) drops the entry; every other value is sent as its text.
using ApiQuery = QVariantMap;

// A path segment built from data (an id, a token, a slug), percent-encoded
// completely so that "/", "?", "#", "%" and "+" in it stay inside the segment.
QString pathSegment(const QString& value);

// Options of Api::post.
struct PostOptions {
    bool queue = true;  // queue the write when it gets no answer
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
    // The write's Idempotency-Key; empty gives a fresh one. A screen that
    // may send one write again (after an error, or through the queue) passes
    // the same key every time, so that the server applies it once.
    QString idempotencyKey;
};

// The one client of the service's JSON API. Every call runs on the UI
// thread's event loop. Failures are ApiException; a status of 0 means that no
// answer came from the server. An empty answer comes back as a null value. A
// 2xx answer whose body is not JSON is, for a read, an ApiException with that
// status; for a write it is success and its text is the answer.
//
//   co_await Api::instance().post("/sales", sale, {.queue = false, .timeout = Api::kLongTimeout});
class Api : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{20000};
    // Posting a sale from the outbox or an order from the order form.
    static constexpr std::chrono::milliseconds kLongTimeout{45000};
    // Uploads, downloads and AI chat messages.
    static constexpr std::chrono::milliseconds kTransferTimeout{120000};

    static Api& instance();

    // Prefix of every request address; ends in "/api/v1".
    QString baseUrl() const { return baseUrl_; }
    void setBaseUrl(const QString& url);
    // Bearer token of the signed-in user; empty while nobody is signed in.
    QString token() const { return token_; }
    bool hasToken() const { return !token_.isEmpty(); }
    void setToken(const QString& token);  // an empty token clears it
    // Interface language code ("ru" at start).
    QString lang() const { return lang_; }
    void setLang(const QString& lang);

    // Staleness signal: grows by one each time a background revalidation
    // finds that a cached answer changed.
    int revision() const { return revision_; }
    // When the revalidation that last raised `revision` started.
    QDateTime lastChangeAt() const { return lastChangeAt_; }
    // When the latest 2xx answer to a JSON write arrived (ms since the epoch).
    qint64 lastWriteMs() const { return lastWriteMs_; }

    // The base address without its trailing "/api/v1" (or "/api/v1/").
    QString origin() const;

    // A read: the decoded answer with the queued writes laid over it.
    // `query` replaces any query written into `path`.
    QCoro::Task<QJsonValue> get(QString path, ApiQuery query = {}, bool cache = true);
    // get() that also tells whether the server sent the answer just now:
    // false for a stored copy, whether served ahead of its check in the
    // background or recalled because no answer came.
    struct Read {
        QJsonValue value;
        bool sentNow = false;
        // The server's answer in this run, for the session signed in: sent
        // just now, or a stored copy served ahead that the server sent or
        // confirmed since the program started. A copy kept from before, or
        // recalled because no answer came, is not.
        bool answered = false;
        // A stored copy served ahead: finishes once its check in the
        // background got the server's answer (the copy confirmed or
        // replaced); canceled when it got none. Otherwise empty (canceled).
        QFuture<void> checked;
    };
    QCoro::Task<Read> read(QString path, ApiQuery query = {}, bool cache = true);
    // Every row of a paged list endpoint ("page", "limit" 200).
    QCoro::Task<QList<QJsonObject>> all(QString path, bool cache = true);
    // The same rows as all() with `cache` false, as the text of one JSON
    // list: each page's rows are copied from its text as the server wrote
    // them, without decoding them (the pages are read on a worker thread).
    QCoro::Task<QByteArray> allText(QString path);
    // The same, with `seen` called with the rows of each page as they are
    // added to the text (one page at a time, in order, on a worker thread
    // unless the page had to be decoded on this one), so
    // that a caller can read them while the next pages come. `asSeen` is
    // false when the text is not those rows joined (queued writes were laid
    // over the list).
    struct ListText {
        QByteArray text;
        bool asSeen = true;
    };
    QCoro::Task<ListText> allText(QString path, std::function<void(QByteArrayView rows)> seen);

    // Writes, each with a fresh idempotency key unless the caller gives one. A write that gets no answer
    // on a queueable path is queued (unless `queue` is false) and returns the
    // queued answer, marked "_queued".
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body, PostOptions options = {});
    // `idempotencyKey` as in PostOptions: empty gives a fresh one.
    QCoro::Task<QJsonValue> patch(QString path, QJsonValue body, bool queue = true, QString idempotencyKey = {});
    QCoro::Task<QJsonValue> put(QString path, QJsonValue body);
    // DELETE ("delete" is a keyword); `queue` false: fails instead of
    // waiting in the offline queue when no answer comes.
    QCoro::Task<QJsonValue> del(QString path, bool queue = true, QString idempotencyKey = {});
    QCoro::Task<QJsonValue> deleteWithBody(QString path, QJsonValue body);

    // Multipart upload of one file (field "file"); {"_queued": true} when queued.
    QCoro::Task<QJsonValue> upload(QString path, QByteArray bytes, QString fileName);
    // The raw bytes of a 200 answer; never cached, queued or decoded.
    QCoro::Task<QByteArray> download(QString path, ApiQuery query = {});
    // Asks the server and stores the answer in the cache; true when there
    // was no cached copy or the answer differs from it.
    QCoro::Task<bool> fetchFresh(QString path, ApiQuery query = {});

    // A write or upload with the caller's idempotency key; never queued.
    // A null/undefined body sends no body.
    QCoro::Task<QJsonValue> replay(QString method, QString path, QJsonValue body, QString key,
                                   std::chrono::milliseconds timeout = kDefaultTimeout);
    QCoro::Task<QJsonValue> replayUpload(QString path, QByteArray bytes, QString fileName, QString key);

    // Tests: every time limit is multiplied by this factor (1 by default).
    void setTimeLimitScale(double scale) { timeScale_ = scale; }
    double timeLimitScale() const { return timeScale_; }
    // Tests: the client as a start finds it, with no write answered yet
    // (and no read answered either).
    void forgetLastWrite()
    {
        lastWriteMs_ = 0;
        answeredAt_.clear();
    }

Q_SIGNALS:
    void revisionChanged(int revision);
    // A write that changes a shift's figures (a sale, a refund, an order
    // paid, cash taken out) was applied by the server.
    void shiftFiguresWritten();

private:
    Api();

    struct Outcome;
    enum class BodyType { Json, JsonUtf8, None };
    // An answer as the reply handed it over, piece by piece (taken without
    // a copy), and joined into one text on a worker.
    struct AnswerPieces {
        QList<QByteArray> pieces;
        QByteArray text;  // keeps its room from one answer to the next
        // The pieces as one text; they are let go.
        void join();
    };

    // base + path as given (writes) ...
    QString writeAddress(const QString& path) const;
    // ... or base + path without its query, with `query` as the query (reads).
    QString readAddress(const QString& path, const ApiQuery& query) const;
    QNetworkRequest request(const QString& address, std::chrono::milliseconds limit, BodyType type,
                            const QString& key = {}) const;
    QNetworkReply* startGet(const QString& address, std::chrono::milliseconds limit);
    std::chrono::milliseconds scaled(std::chrono::milliseconds limit) const;
    // Waits at most `limit` for the reply without cancelling it; `onAnswer`
    // sees the status of every HTTP answer, also one that comes too late.
    // `into`: the body is gathered there in its pieces (not joined) instead
    // of the outcome. `turn`: the time limit starts once it has finished
    // (a page asked for ahead waits for its turn first); the body is
    // gathered meanwhile.
    QCoro::Task<Outcome> await(QNetworkReply* reply, std::chrono::milliseconds limit,
                               std::function<void(int status)> onAnswer = {},
                               std::shared_ptr<AnswerPieces> into = {}, std::optional<QFuture<void>> turn = {});
    // The common sender's first part: reachability and the error mapping;
    // gives a 2xx answer as it came.
    QCoro::Task<Outcome> answered(QNetworkReply* reply, std::chrono::milliseconds limit,
                                  std::function<void(int status)> onAnswer = {},
                                  std::shared_ptr<AnswerPieces> into = {}, std::optional<QFuture<void>> turn = {});
    // answered() into pieces that the read holds until it ends (a page
    // asked for ahead may outlive the list that asked for it).
    QCoro::Task<Outcome> answeredInto(QNetworkReply* reply, std::shared_ptr<AnswerPieces> into,
                                      std::optional<QFuture<void>> turn = {});
    // The common sender: reachability, decoding and the error mapping.
    // `write`: a 2xx answer is success whatever its body.
    QCoro::Task<QJsonValue> send(QNetworkReply* reply, std::chrono::milliseconds limit,
                                 std::function<void(int status)> onAnswer = {}, bool write = false);
    // send() of a write, started by `start` for each address: a 307 or 308
    // to the same scheme, host and port is followed here with the same
    // method, body and headers (Qt is never asked to send a body again, nor
    // to turn a write into a GET); any other redirect comes back as the
    // server's answer.
    QCoro::Task<QJsonValue> sendWrite(QString address, std::chrono::milliseconds limit, BodyType type, QString key,
                                      std::function<QNetworkReply*(const QNetworkRequest&)> start,
                                      std::function<void(int status)> onAnswer = {});
    // `read`, when given, learns whether the server answered (its flags
    // and the check of a copy served ahead); its value is not set.
    QCoro::Task<QJsonValue> getRaw(QString path, ApiQuery query, bool cache, Read* read = nullptr);
    // `checked`, when given, is finished once the server answered.
    QCoro::Task<void> revalidate(QString address, QJsonValue copy, std::shared_ptr<QPromise<void>> checked = {});
    QCoro::Task<QJsonValue> write(QString method, QString path, QJsonValue body,
                                  std::chrono::milliseconds timeout, bool queue, QString key = {});

    QNetworkAccessManager* network_ = nullptr;
    QString baseUrl_;
    QString token_;
    QString lang_ = QStringLiteral("ru");
    int revision_ = 0;
    QDateTime lastChangeAt_;
    qint64 lastWriteMs_ = 0;
    // The reads the server answered in this run: under the token and
    // address, the savedAt of the copy its answer was stored (or confirmed) as.
    QHash<QString, qint64> answeredAt_;
    double timeScale_ = 1.0;
};

}  // namespace core
