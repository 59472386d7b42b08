#include "api_client.h"

#include "api_exception.h"
#include "api_lang.h"
#include "client_id.h"
#include "signal_wait.h"
#include "kestrova_build_config.h"
#include "offline_rules.h"
#include "offline_seam.h"
#include "open_writes.h"
#include "json_scan.h"
#include "store_worker.h"
#include "write_sequence.h"
#include "platform/memory_release.h"

#include <QDateTime>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

namespace core {

namespace {

constexpr int kPageSize = 200;
// Pages of one list asked for ahead of the one being read, once the
// list's length is known.
constexpr int kPagesAhead = 3;
// An answer at least this long is parsed on a worker thread: the window
// goes on meanwhile instead of stopping for the whole parse.
constexpr qsizetype kParseAsideBytes = 32 * 1024;
// An answer announced at least this long is read into a block made present
// on a worker while it comes (see Api::await); up to the second figure.
// The block is at most the third figure long: an announced length is only
// a claim, and what comes past the block grows it as it arrives.
constexpr qint64 kRoomAheadBytes = 1024 * 1024;
constexpr qint64 kRoomAheadLimit = 512 * 1024 * 1024;
constexpr qint64 kFirstRoomBytes = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kGiveUpAfter{120000};
// Redirects of one write followed at most (as many as Qt follows).
constexpr int kMaxRedirects = 50;

const QString kInvalidAnswer = QStringLiteral("Invalid answer from the server");

// Compact JSON text of any value (scalars too).
QByteArray jsonBytes(const QJsonValue& value)
{
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

struct Decoded {
    QJsonValue value{QJsonValue::Undefined};
    ApiException::BodyKind kind = ApiException::BodyKind::None;
};

// The body as UTF-8 text: empty gives nothing, JSON gives its value (also a
// bare scalar), anything else the text itself.
Decoded decode(const QByteArray& bytes)
{
    // Only a body of blanks is no body; the first other byte ends the look,
    // so a large answer is not copied into text just to learn that.
    const bool blank = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
    if (blank) return {};
    if (std::optional<QJsonValue> read = json::readInParts(bytes)) return {*read, ApiException::BodyKind::Json};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject()) return {doc.object(), ApiException::BodyKind::Json};
        return {doc.array(), ApiException::BodyKind::Json};
    }
    // The document parser takes only objects and lists; a scalar parses as
    // the single element of a list around it.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return {wrapped.array().first(), ApiException::BodyKind::Json};
    return {QString::fromUtf8(bytes), ApiException::BodyKind::Text};
}

QString textOf(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    return QString::fromUtf8(jsonBytes(value));
}

// What the user may be shown of an error answer.
QString errorMessage(int status, const Decoded& body)
{
    const QString fallback = QStringLiteral("HTTP %1").arg(status);
    if (!body.value.isObject()) return fallback;
    const QJsonValue message = body.value.toObject().value(QLatin1String("message"));
    if (message.isUndefined() || message.isNull()) return fallback;
    if (message.isArray()) {
        QStringList parts;
        for (const QJsonValue& part : message.toArray()) parts << textOf(part);
        return parts.join(QStringLiteral(", "));
    }
    return textOf(message);
}

// Errors below the HTTP layer: nothing (or nothing whole) came back. A
// redirect that is not followed is the server's answer (its 3xx status),
// not a missing one: the server was reached and a write is not queued.
bool isTransportError(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError) return false;
    const int code = int(error);
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host()
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
               == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// A query value as text; nothing for an absent value.
std::optional<QString> queryText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.metaType() == QMetaType::fromType<QJsonValue>()) {
        const QJsonValue json = value.value<QJsonValue>();
        if (json.isNull() || json.isUndefined()) return std::nullopt;
        return textOf(json);
    }
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// Query text with names and values percent-encoded completely.
QString encodeQuery(const ApiQuery& query)
{
    QStringList pairs;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        const std::optional<QString> text = queryText(it.value());
        if (!text) continue;
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(*text));
    }
    return pairs.join(QLatin1Char('&'));
}

// File name inside the quoted multipart parameter: quotes and line breaks
// would end the parameter or the header, so they travel percent-encoded.
QByteArray quotedFileName(const QString& name)
{
    QByteArray out = name.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

ApiQuery pageQuery(int page)
{
    return ApiQuery{{QStringLiteral("page"), page}, {QStringLiteral("limit"), kPageSize}};
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

ApiException invalidAnswer(int status, const QJsonValue& body)
{
    return ApiException(status, kInvalidAnswer, body, ApiException::BodyKind::Json);
}

// Where the rows of a page of a paged list stand in its text.
struct ListPageText {
    enum Kind {
        Wrapped,  // an object whose "data" is a list (or missing, or null)
        Bare,     // a list: the endpoint is not paged
        Unusual,  // anything else: decoded and judged by all()'s rules
    } kind = Unusual;
    qsizetype from = 0;  // the rows' text inside the list's brackets
    qsizetype to = 0;
    qsizetype count = 0;
    qsizetype total = -1;  // the rows of the whole list, when the page says (a whole number)
};

// The rows' place in a page, when the page is a valid JSON object with one
// "data" list of objects (or without rows) or a list of objects.
ListPageText scanListPage(const QByteArray& bytes)
{
    ListPageText out;
    const char* base = bytes.constData();
    json::Scanner s(base, base + bytes.size());
    const json::Span::Kind top = s.next();
    auto rowsOf = [&]() -> bool {
        // At a list: every element an object.
        const char* open = s.here();
        bool objects = true;
        const char* first = nullptr;
        const char* last = nullptr;
        qsizetype count = 0;
        s.elements([&] {
            const json::Span row = s.value();
            if (row.kind != json::Span::Object) objects = false;
            if (!first) first = row.begin;
            last = row.end;
            ++count;
        });
        if (s.failed() || !objects) return false;
        out.from = first ? first - base : open + 1 - base;
        out.to = first ? last - base : out.from;
        out.count = count;
        return true;
    };
    if (top == json::Span::List) {
        if (!rowsOf() || !s.finish()) return {};
        out.kind = ListPageText::Bare;
        return out;
    }
    if (top != json::Span::Object) return {};
    int seen = 0;
    bool usual = true;
    s.members([&](std::string_view key) {
        if (key == "total") {
            const json::Span value = s.value();
            const double total = value.kind == json::Span::Number ? json::number(value) : -1;
            if (total >= 0 && total <= 1e9 && total == std::floor(total)) out.total = qsizetype(total);
            return;
        }
        if (key != "data") return;
        ++seen;
        const json::Span::Kind kind = s.next();
        if (kind == json::Span::List) usual = rowsOf() && usual;
        else if (kind != json::Span::Null) usual = false;
    });
    if (!usual || seen > 1 || s.failed() || !s.finish()) return {};
    out.kind = ListPageText::Wrapped;
    return out;
}

// The key of a read the server answered: one session's, one address.
QString answeredKey(const QString& token, const QString& address) { return token + QLatin1Char('\n') + address; }

// Notes that the server's answer to a read was stored as of `savedAt`. A run
// that read very many addresses starts over: its copies then count as kept
// from before until the server answers them again.
void noteAnswered(QHash<QString, qint64>& answered, const QString& token, const QString& address, qint64 savedAt)
{
    constexpr qsizetype kAnsweredLimit = 4096;
    if (answered.size() >= kAnsweredLimit) answered.clear();
    answered.insert(answeredKey(token, address), savedAt);
}

}  // namespace

struct Api::Outcome {
    enum Kind { Answer, Timeout, Transport } kind = Answer;
    int status = 0;
    QByteArray bytes;
    QString error;
};

QString pathSegment(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

Api& Api::instance()
{
    // Lives until the process ends; never destroyed, so that late replies
    // and detached revalidations never meet a dead client.
    static Api* api = new Api;
    return *api;
}

Api::Api()
    : network_(new QNetworkAccessManager(this)),
      baseUrl_(QStringLiteral(KESTROVA_API_BASE)),
      lastChangeAt_(QDateTime::fromMSecsSinceEpoch(0))
{
    // The token goes to the API's own origin only: a redirect elsewhere is
    // not followed (see request()).
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

void Api::setBaseUrl(const QString& url) { baseUrl_ = url; }

void Api::setToken(const QString& token) { token_ = token; }

void Api::setLang(const QString& lang) { lang_ = lang; }

QString Api::origin() const
{
    QString out = baseUrl_;
    if (out.endsWith(QLatin1String("/api/v1/"))) out.chop(8);
    else if (out.endsWith(QLatin1String("/api/v1"))) out.chop(7);
    return out;
}

QString Api::writeAddress(const QString& path) const
{
    QString base = baseUrl_;
    while (base.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + path).toString(QUrl::FullyEncoded);
}

QString Api::readAddress(const QString& path, const ApiQuery& query) const
{
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    QUrl url(writeAddress(mark < 0 ? path : path.left(mark)));
    const QString encoded = encodeQuery(query);
    if (!encoded.isEmpty()) url.setQuery(encoded, QUrl::StrictMode);
    else url.setQuery(QString());
    return url.toString(QUrl::FullyEncoded);
}

QNetworkRequest Api::request(const QString& address, std::chrono::milliseconds limit, BodyType type,
                             const QString& key) const
{
    QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
    // The caller stops waiting after `limit`, but the request runs on. It is
    // given up for good only when nothing has moved on it for a long while
    // after that; requests that never end would otherwise hold every
    // connection to the server and starve all later requests.
    request.setTransferTimeout(int(scaled(limit + kGiveUpAfter).count()));
    // The bearer token is a header of the request, which a followed redirect
    // carries along: only redirects to the same scheme, host and port are
    // followed; any other comes back as the server's 3xx answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (type == BodyType::Json) request.setRawHeader("Content-Type", "application/json");
    else if (type == BodyType::JsonUtf8) request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    request.setRawHeader("x-lang", apiLang(lang_).toUtf8());
    if (hasToken()) request.setRawHeader("Authorization", "Bearer " + token_.toUtf8());
    if (!key.isEmpty()) request.setRawHeader("Idempotency-Key", key.toUtf8());
    return request;
}

QNetworkReply* Api::startGet(const QString& address, std::chrono::milliseconds limit)
{
    return network_->get(request(address, limit, BodyType::Json));
}

std::chrono::milliseconds Api::scaled(std::chrono::milliseconds limit) const
{
    const double ms = std::ceil(double(limit.count()) * timeScale_);
    return std::chrono::milliseconds(std::max<qint64>(1, qint64(ms)));
}

namespace {

// A large answer read as it comes (see Api::await).
struct LargeAnswer {
    // Held by a pointer: the future keeps a copy of what the worker gives,
    // and a block shared with it would be copied on the first write.
    using Room = QFuture<WorkOutcome<std::shared_ptr<QByteArray>>>;
    std::optional<Room> room;
    QByteArray bytes;  // read so far: nothing is read before the room is there
    bool inRoom = false;

    // Takes what the reply holds now; the room first, once.
    void readFrom(QNetworkReply* reply)
    {
        if (!inRoom && room && room->isFinished()) {
            inRoom = true;
            WorkOutcome<std::shared_ptr<QByteArray>> made = room->result();
            if (!made.error) {
                bytes = std::move(**made.value);
                bytes.resize(0);  // keeps its room
            }
        }
        const qint64 available = reply->bytesAvailable();
        if (available <= 0) return;
        // An answer longer than its first block (or than announced, when
        // unpacked on the way) grows as it comes, by doubling.
        const qsizetype at = bytes.size();
        const qsizetype need = at + qsizetype(available);
        if (bytes.capacity() < need) bytes.reserve(std::max(need, bytes.capacity() * 2));
        bytes.resize(need);
        const qint64 got = reply->read(bytes.data() + at, available);
        bytes.resize(at + qsizetype(std::max<qint64>(got, 0)));
    }
};

}  // namespace

void Api::AnswerPieces::join()
{
    qsizetype size = 0;
    for (const QByteArray& piece : std::as_const(pieces)) size += piece.size();
    if (pieces.size() == 1 && text.capacity() < size) {
        text = std::move(pieces.front());
    } else {
        text.resize(size);
        char* at = text.data();
        for (const QByteArray& piece : std::as_const(pieces)) {
            std::memcpy(at, piece.constData(), size_t(piece.size()));
            at += piece.size();
        }
    }
    pieces.clear();
}

QCoro::Task<Api::Outcome> Api::await(QNetworkReply* reply, std::chrono::milliseconds limit,
                                      std::function<void(int)> onAnswer, std::shared_ptr<AnswerPieces> into,
                                      std::optional<QFuture<void>> turn)
{
    // The reply belongs to this wait until the time runs out; after that it
    // runs on and removes itself when it ends.
    auto waiting = std::make_shared<bool>(true);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, waiting, onAnswer] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (onAnswer && status.isValid() && !isTransportError(reply->error())) onAnswer(status.toInt());
        if (!*waiting) reply->deleteLater();
    });
    // A large answer is read as it comes, into room made for it on a
    // worker: the pages of a fresh block cost the window's thread more than
    // copying the answer into them, and one copy of a whole large answer at
    // its end held the window for a noticeable moment.
    auto large = std::make_shared<LargeAnswer>();
    if (into) {
        // Each piece is taken as the reply hands it over: a read of what
        // the reply holds shares its block when that is one piece (the
        // usual case, read as it comes) instead of copying it, and the
        // pieces are joined (and freed) on a worker.
        into->pieces.clear();
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, into, waiting] {
            if (*waiting) into->pieces.append(reply->read(reply->bytesAvailable()));
        });
    } else {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, large] {
            const qint64 size = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (large->room || size < kRoomAheadBytes || size > kRoomAheadLimit) return;
            const qint64 first = std::min(size, kFirstRoomBytes);
            large->room = startOnWorker([first] {
                auto block = std::make_shared<QByteArray>(qsizetype(first), Qt::Uninitialized);
                platform::prefault(block->data(), size_t(first));
                return block;
            });
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, large, waiting] {
            // Until the room is there the answer waits in the reply.
            if (*waiting && large->room && large->room->isFinished()) large->readFrom(reply);
        });
    }
    QPointer<QNetworkReply> alive(reply);
    // The answer comes in meanwhile; only the time limit waits for the turn.
    if (turn && !turn->isFinished()) {
        const QFuture<void> waitingForTurn = *turn;
        co_await waitingForTurn;
        if (!alive) co_return Outcome{Outcome::Transport, 0, {}, QStringLiteral("closed")};
    }
    auto waited = waitForReply(reply, scaled(limit));
    const bool finished = co_await waited;
    *waiting = false;
    if (!finished) co_return Outcome{Outcome::Timeout, 0, {}, QStringLiteral("timeout")};
    if (large->room && !large->room->isFinished()) {
        const LargeAnswer::Room making = *large->room;
        co_await making;
        if (!alive) co_return Outcome{Outcome::Transport, 0, {}, QStringLiteral("closed")};
    }

    Outcome outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error())) {
        outcome.kind = Outcome::Transport;
        outcome.error = reply->errorString();
    } else {
        outcome.status = status.toInt();
        if (into) {
            if (reply->bytesAvailable() > 0) into->pieces.append(reply->read(reply->bytesAvailable()));
        } else if (large->room) {
            large->readFrom(reply);
            outcome.bytes = std::move(large->bytes);
        } else {
            outcome.bytes = reply->readAll();
        }
    }
    reply->deleteLater();
    co_return outcome;
}

QCoro::Task<Api::Outcome> Api::answered(QNetworkReply* reply, std::chrono::milliseconds limit,
                                         std::function<void(int)> onAnswer, std::shared_ptr<AnswerPieces> into,
                                         std::optional<QFuture<void>> turn)
{
    Outcome outcome = co_await await(reply, limit, std::move(onAnswer), into, std::move(turn));
    OfflineHooks& hooks = offlineHooks();
    if (outcome.kind != Outcome::Answer) {
        hooks.markReachable(false);
        throw ApiException(0, outcome.error);
    }
    hooks.markReachable(true);
    if (!isSuccess(outcome.status)) {
        if (into) into->join();
        const Decoded body = decode(into ? into->text : outcome.bytes);
        throw ApiException(outcome.status, errorMessage(outcome.status, body), body.value, body.kind);
    }
    co_return outcome;
}

QCoro::Task<Api::Outcome> Api::answeredInto(QNetworkReply* reply, std::shared_ptr<AnswerPieces> into,
                                             std::optional<QFuture<void>> turn)
{
    co_return co_await answered(reply, kDefaultTimeout, {}, std::move(into), std::move(turn));
}

QCoro::Task<QJsonValue> Api::send(QNetworkReply* reply, std::chrono::milliseconds limit,
                                  std::function<void(int)> onAnswer, bool write)
{
    const Outcome outcome = co_await answered(reply, limit, std::move(onAnswer));
    Decoded body;
    if (outcome.bytes.size() >= kParseAsideBytes) {
        auto parsing = onWorker([bytes = outcome.bytes] { return decode(bytes); });
        body = co_await std::move(parsing);
    } else {
        body = decode(outcome.bytes);
    }
    // A read whose 2xx body is not JSON (cut short, an error page of a
    // proxy) is no answer the callers can use. A write answered 2xx was
    // applied by the server whatever its body says: its text is the answer.
    if (!write && body.kind == ApiException::BodyKind::Text)
        throw ApiException(outcome.status, kInvalidAnswer, body.value, body.kind);
    co_return body.kind == ApiException::BodyKind::None ? QJsonValue(QJsonValue::Null) : body.value;
}

QCoro::Task<QJsonValue> Api::get(QString path, ApiQuery query, bool cache)
{
    auto reading = read(std::move(path), std::move(query), cache);
    const Read answer = co_await std::move(reading);
    co_return answer.value;
}

QCoro::Task<Api::Read> Api::read(QString path, ApiQuery query, bool cache)
{
    path = offlineHooks().underServerIds(path);
    if (cache && offlineHooks().cacheable(path) && offlineHooks().awaitsCreation(path)) {
        // A record made here whose creation still waits in the queue: the
        // server would not know it, whether it answers or not. It reads as
        // what was queued; what it cannot make up (the record's history)
        // reads as the server being away.
        const std::optional<QJsonValue> queued = co_await offlineHooks().recall(readAddress(path, query));
        if (!queued) throw ApiException(0, QStringLiteral("not sent yet"));
        co_return Read{offlineHooks().overlay(path, *queued), false};
    }
    Read read;
    const QJsonValue answer = co_await getRaw(path, std::move(query), cache, &read);
    read.value = offlineHooks().overlay(path, answer);
    co_return read;
}

QCoro::Task<QJsonValue> Api::getRaw(QString path, ApiQuery query, bool cache, Read* read)
{
    const QString address = readAddress(path, query);
    // The offline hooks are looked up again after every suspension: the ones
    // installed when the request started may be gone when its answer comes.
    const bool cacheable = cache && offlineHooks().cacheable(path);
    // An answer that arrives after the user or the shop changed belongs to
    // the previous session and is not stored for the new one.
    const QString startToken = token_;

    if (cacheable && hasToken()) {
        const std::optional<CachedAnswer> copy = co_await offlineHooks().peek(address);
        // A copy saved at or before the last successful write may miss it.
        if (copy && copy->savedAt > lastWriteMs_) {
            std::shared_ptr<QPromise<void>> checked;
            if (read) {
                const auto answered = answeredAt_.constFind(answeredKey(startToken, address));
                read->answered = answered != answeredAt_.constEnd() && *answered == copy->savedAt;
                checked = std::make_shared<QPromise<void>>();
                checked->start();
                read->checked = checked->future();
            }
            revalidate(address, copy->body, std::move(checked));
            // What the server answered this till after the copy was saved
            // (before a restart) stays in it.
            co_return offlineHooks().withAnswered(address, copy->body, copy->savedAt);
        }
    }

    std::optional<ApiException> failure;
    try {
        // Stored as of this moment: a write answered while the read is on
        // its way may be missing from its answer.
        const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
        const QJsonValue answer = co_await send(startGet(address, kDefaultTimeout), kDefaultTimeout);
        if (cacheable && token_ == startToken) {
            noteAnswered(answeredAt_, startToken, address, sentAt);
            offlineHooks().remember(address, answer, sentAt);  // the caller does not wait for the disk
        }
        if (read) read->sentNow = read->answered = true;
        co_return answer;
    } catch (const ApiException& e) {
        if (e.status() != 0 || !cacheable) throw;
        failure = e;
    }
    const std::optional<QJsonValue> recalled = co_await offlineHooks().recall(address);
    if (!recalled) throw *failure;
    co_return *recalled;
}

QCoro::Task<void> Api::revalidate(QString address, QJsonValue copy, std::shared_ptr<QPromise<void>> checked)
{
    const QDateTime start = QDateTime::currentDateTime();
    const QString startToken = token_;
    try {
        const QJsonValue answer = co_await send(startGet(address, kDefaultTimeout), kDefaultTimeout);
        if (token_ != startToken) co_return;
        // Compared as values, on a worker: writing a big answer out twice to
        // compare the texts, or comparing a big answer's values, held the
        // window for a noticeable moment. The same answer is not written
        // again: its stored copy only counts as just saved. The copy is
        // compared with the answer as it would be stored (the couriers'
        // secrets are never stored): else every check of the couriers
        // found them changed and had the shown page made anew.
        auto comparing = onWorker([address, answer, copy] { return offline::withoutSecrets(address, answer) == copy; });
        const bool same = co_await std::move(comparing);
        if (token_ != startToken) co_return;
        // Stored as of the start, as an ordinary read's answer is: from now
        // on the copy served is the server's answer of this run.
        noteAnswered(answeredAt_, startToken, address, start.toMSecsSinceEpoch());
        if (same) {
            co_await offlineHooks().confirm(address, start.toMSecsSinceEpoch());
            if (checked && token_ == startToken) checked->finish();
            co_return;
        }
        co_await offlineHooks().remember(address, answer, start.toMSecsSinceEpoch());
        if (checked && token_ == startToken) checked->finish();
        lastChangeAt_ = start;
        ++revision_;
        Q_EMIT revisionChanged(revision_);
    } catch (...) {
        // A background check reports nothing; the copy stays as it is (and
        // `checked`, let go unfinished, is canceled).
    }
}

QCoro::Task<bool> Api::fetchFresh(QString path, ApiQuery query)
{
    const QString address = readAddress(path, query);
    const QString startToken = token_;
    const std::optional<CachedAnswer> copy = co_await offlineHooks().peek(address);
    const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
    const QJsonValue answer = co_await send(startGet(address, kDefaultTimeout), kDefaultTimeout);
    if (token_ == startToken) co_await offlineHooks().remember(address, answer, sentAt);
    co_return !copy || copy->body != offline::withoutSecrets(address, answer);
}

QCoro::Task<QList<QJsonObject>> Api::all(QString path, bool cache)
{
    path = offlineHooks().underServerIds(path);
    // The paging decision is taken on the server's own rows: queued writes
    // laid over a page would change its length (and repeat queued rows on
    // every page), so they are laid over the whole list once at the end.
    QJsonArray rows;
    for (int page = 1;; ++page) {
        const QJsonValue answer = co_await getRaw(path, pageQuery(page), cache);
        if (answer.isArray()) {
            for (const QJsonValue& row : answer.toArray()) rows.append(row);
            break;
        }
        QJsonValue data;
        if (answer.isObject()) data = answer.toObject().value(QLatin1String("data"));
        else if (!answer.isNull() && !answer.isUndefined()) throw invalidAnswer(200, answer);
        if (!data.isArray() && !data.isNull() && !data.isUndefined()) throw invalidAnswer(200, answer);
        const QJsonArray pageRows = data.toArray();
        for (const QJsonValue& row : pageRows) rows.append(row);
        if (pageRows.size() < kPageSize) break;
    }

    const QJsonValue shown = offlineHooks().overlay(path, rows);
    QList<QJsonObject> out;
    out.reserve(shown.toArray().size());
    for (const QJsonValue& row : shown.toArray()) {
        if (!row.isObject()) throw invalidAnswer(200, row);
        out << row.toObject();
    }
    co_return out;
}

QCoro::Task<QByteArray> Api::allText(QString path)
{
    ListText list = co_await allText(std::move(path), {});
    co_return std::move(list.text);
}

QCoro::Task<Api::ListText> Api::allText(QString path, std::function<void(QByteArrayView rows)> seen)
{
    // The rows of each page are found in its text on a worker thread and
    // copied out as they are; only a page out of the ordinary (not what
    // the scan expects, or wrong) is decoded here and follows all()'s rules.
    // The pages' rows are gathered on the worker too: the fresh memory of
    // a long list costs its time there. Only one of the two threads uses
    // the buffers at a time (this one waits for the worker).
    QByteArray rows("[");
    const auto appendRows = [&seen](QByteArray& all, QByteArrayView inner) {
        if (inner.isEmpty()) return;
        if (seen) seen(inner);
        // Room doubles: a long list is copied a few times, not once a page.
        const qsizetype need = all.size() + inner.size() + 2;
        if (all.capacity() < need) all.reserve(std::max(need, all.capacity() * 2));
        if (all.size() > 1) all.append(',');
        all.append(inner);
    };
    // Once the first page tells how many rows the list has, the pages after
    // it are asked for a few at a time, so the server always has the next
    // one to answer; they are still taken in order, and the list still ends
    // at the first page shorter than a full one (a count that is wrong only
    // costs a few pages asked for in vain, or pages asked one at a time).
    // Each page is gathered, in the pieces the reply hands over, into one
    // of a few buffers taken in turn, and joined there on the worker that
    // scans it; the buffers keep their room from one page to the next.
    // A page asked for ahead starts its time limit at its turn: on a slow
    // line the pages share it, and one that waits behind the others would
    // run out of time where pages asked one at a time would not.
    struct Asked {
        QCoro::Task<Outcome> answer;
        std::shared_ptr<QPromise<void>> turn;  // none: asked at its turn
    };
    std::deque<Asked> asked;
    std::vector<std::shared_ptr<AnswerPieces>> buffers(kPagesAhead + 1);
    for (auto& buffer : buffers) buffer = std::make_shared<AnswerPieces>();
    const auto bufferOf = [&buffers](int page) { return buffers[size_t(page) % buffers.size()]; };
    int nextToAsk = 1;
    int pagesKnown = 1;
    const auto askUpTo = [&](int last, int current) {
        for (; nextToAsk <= last; ++nextToAsk) {
            const QString address = readAddress(path, pageQuery(nextToAsk));
            std::shared_ptr<QPromise<void>> turn;
            std::optional<QFuture<void>> turnCome;
            if (nextToAsk > current) {
                turn = std::make_shared<QPromise<void>>();
                turn->start();
                turnCome = turn->future();
            }
            asked.push_back({answeredInto(startGet(address, kDefaultTimeout), bufferOf(nextToAsk), std::move(turnCome)),
                             std::move(turn)});
        }
    };
    for (int page = 1;; ++page) {
        askUpTo(std::max(page, std::min(pagesKnown, page + kPagesAhead - 1)), page);
        Asked asking = std::move(asked.front());
        asked.pop_front();
        if (asking.turn) asking.turn->finish();
        const Outcome outcome = co_await std::move(asking.answer);
        // The next ones are asked for before this one is read (the buffer
        // of the page before this one is free again).
        askUpTo(std::min(pagesKnown, page + kPagesAhead), page);
        AnswerPieces& pieces = *bufferOf(page);
        const QByteArray& bytes = pieces.text;
        auto scan = [&pieces, page = &bytes, all = &rows, appendRows] {
            pieces.join();
            const ListPageText found = scanListPage(*page);
            if (found.kind != ListPageText::Unusual) appendRows(*all, QByteArrayView(*page).sliced(found.from, found.to - found.from));
            return found;
        };
        auto scanning = onWorker(std::move(scan));
        const ListPageText found = co_await std::move(scanning);
        if (found.kind != ListPageText::Unusual) {
            if (found.kind == ListPageText::Bare || found.count < kPageSize) break;
            if (page == 1 && found.total > kPageSize) pagesKnown = int((found.total + kPageSize - 1) / kPageSize);
            continue;
        }
        const Decoded body = decode(bytes);
        if (body.kind == ApiException::BodyKind::Text)
            throw ApiException(outcome.status, kInvalidAnswer, body.value, body.kind);
        const QJsonValue answer = body.kind == ApiException::BodyKind::None ? QJsonValue(QJsonValue::Null) : body.value;
        bool last = answer.isArray();
        QJsonArray pageRows;
        if (answer.isArray()) {
            pageRows = answer.toArray();
        } else {
            QJsonValue data;
            if (answer.isObject()) data = answer.toObject().value(QLatin1String("data"));
            else if (!answer.isNull() && !answer.isUndefined()) throw invalidAnswer(200, answer);
            if (!data.isArray() && !data.isNull() && !data.isUndefined()) throw invalidAnswer(200, answer);
            pageRows = data.toArray();
            last = pageRows.size() < kPageSize;
        }
        QByteArray inner;
        for (const QJsonValue& row : std::as_const(pageRows)) {
            if (!row.isObject()) throw invalidAnswer(200, row);
            if (!inner.isEmpty()) inner.append(',');
            inner.append(jsonBytes(row));
        }
        appendRows(rows, inner);
        if (last) break;
    }
    rows.append(']');
    // Queued writes that touch the list are laid over it as all() does.
    if (offlineHooks().mayOverlay(path)) {
        const QJsonValue shown = offlineHooks().overlay(path, QJsonDocument::fromJson(rows).array());
        for (const QJsonValue& row : shown.toArray())
            if (!row.isObject()) throw invalidAnswer(200, row);
        co_return ListText{jsonBytes(shown.toArray()), false};
    }
    co_return ListText{std::move(rows), true};
}

QCoro::Task<QJsonValue> Api::post(QString path, QJsonValue body, PostOptions options)
{
    co_return co_await write(QStringLiteral("POST"), std::move(path), std::move(body), options.timeout, options.queue,
                             std::move(options.idempotencyKey));
}

QCoro::Task<QJsonValue> Api::patch(QString path, QJsonValue body, bool queue, QString idempotencyKey)
{
    co_return co_await write(QStringLiteral("PATCH"), std::move(path), std::move(body), kDefaultTimeout, queue,
                             std::move(idempotencyKey));
}

QCoro::Task<QJsonValue> Api::put(QString path, QJsonValue body)
{
    co_return co_await write(QStringLiteral("PUT"), std::move(path), std::move(body), kDefaultTimeout, true);
}

QCoro::Task<QJsonValue> Api::del(QString path, bool queue, QString idempotencyKey)
{
    co_return co_await write(QStringLiteral("DELETE"), std::move(path), QJsonValue(QJsonValue::Null),
                             kDefaultTimeout, queue, std::move(idempotencyKey));
}

QCoro::Task<QJsonValue> Api::deleteWithBody(QString path, QJsonValue body)
{
    co_return co_await write(QStringLiteral("DELETE"), std::move(path), std::move(body), kDefaultTimeout, true);
}

QCoro::Task<QJsonValue> Api::write(QString method, QString path, QJsonValue body,
                                   std::chrono::milliseconds timeout, bool queue, QString givenKey)
{
    path = offlineHooks().underServerIds(path, &body);
    const QString key = givenKey.isEmpty() ? newClientId() : givenKey;
    // A write is queued only for the session that made it.
    const QString startToken = token_;
    const bool mayQueue = queue && offlineHooks().queueable(path);
    // Its place among the queued writes is taken now, as it is asked for,
    // not once its answer failed to come.
    const qint64 seq = mayQueue ? WriteSequence::take() : 0;
    // It counts from now on: a shift change made while its request is open
    // waits until it was answered, refused or queued.
    const OpenWrites::Entry listed(method, path, body, seq);
    if (mayQueue && offlineHooks().queuesFirst(method, path, body, seq)) {
        co_return co_await offlineHooks().enqueueNumbered(method, path, body, key, seq);
    }
    std::optional<QJsonValue> answer;
    try {
        answer = co_await replay(method, path, body, key, timeout);
    } catch (const ApiException& e) {
        if (e.status() != 0 || !mayQueue || token_ != startToken) throw;
    }
    if (answer) {
        // Stored copies of the record read before the answer show it, also
        // once the link drops again; for the session that made it only. The
        // caller does not wait for the disk.
        if (token_ == startToken) offlineHooks().answered(method, path, body, *answer, lastWriteMs_);
        co_return *answer;
    }
    co_return co_await offlineHooks().enqueueNumbered(method, path, body, key, seq);
}

QCoro::Task<QJsonValue> Api::replay(QString method, QString path, QJsonValue body, QString key,
                                    std::chrono::milliseconds timeout)
{
    const QByteArray verb = method.toUpper().toLatin1();
    const bool hasBody = !body.isNull() && !body.isUndefined();
    // Also an answer that comes after the caller stopped waiting counts as
    // the latest write.
    const bool shiftFigures =
        offline::changesShiftFigures(QJsonObject{{QStringLiteral("method"), method}, {QStringLiteral("path"), path},
                                                 {QStringLiteral("body"), body}});
    auto written = [this, shiftFigures](int status) {
        if (!isSuccess(status)) return;
        lastWriteMs_ = QDateTime::currentMSecsSinceEpoch();
        if (shiftFigures) Q_EMIT shiftFiguresWritten();
    };
    // Also a write without a body follows its redirects here: Qt would
    // follow a 301, 302 or 303 as a GET, whose answer is not the write's.
    const QByteArray bytes = hasBody ? jsonBytes(body) : QByteArray();
    auto start = [this, verb, bytes, hasBody](const QNetworkRequest& req) {
        return hasBody ? network_->sendCustomRequest(req, verb, bytes) : network_->sendCustomRequest(req, verb);
    };
    co_return co_await sendWrite(writeAddress(path), timeout, hasBody ? BodyType::JsonUtf8 : BodyType::Json, key,
                                 std::move(start), std::move(written));
}

QCoro::Task<QJsonValue> Api::sendWrite(QString address, std::chrono::milliseconds limit, BodyType type, QString key,
                                       std::function<QNetworkReply*(const QNetworkRequest&)> start,
                                       std::function<void(int)> onAnswer)
{
    // Qt's own following of a redirect sends the body again from the
    // request's data, and under load the answer to that second request
    // came back as a network error: a write the server had applied was then
    // queued. The redirect is followed here instead, as a new request.
    QUrl at(address, QUrl::StrictMode);
    for (int hop = 0;; ++hop) {
        QNetworkRequest req = request(at.toString(QUrl::FullyEncoded), limit, type, key);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = start(req);
        auto next = std::make_shared<QUrl>();
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, next] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if ((status == 307 || status == 308) && target.isValid()) *next = reply->url().resolved(target);
        });
        try {
            co_return co_await send(reply, limit, onAnswer, true);
        } catch (const ApiException&) {
            if (next->isEmpty() || !sameOrigin(*next, at) || hop + 1 >= kMaxRedirects) throw;
        }
        at = *next;
    }
}

QCoro::Task<QJsonValue> Api::replayUpload(QString path, QByteArray bytes, QString fileName, QString key)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=\"" + quotedFileName(fileName) + "\"");
    part.setRawHeader("Content-Type", "application/octet-stream");
    part.setBody(bytes);
    // A new form for each request: a followed redirect sends it again.
    auto start = [this, part](const QNetworkRequest& req) {
        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        multipart->append(part);
        QNetworkReply* reply = network_->post(req, multipart);
        multipart->setParent(reply);
        return reply;
    };
    co_return co_await sendWrite(writeAddress(path), kTransferTimeout, BodyType::None, key, std::move(start));
}

QCoro::Task<QJsonValue> Api::upload(QString path, QByteArray bytes, QString fileName)
{
    path = offlineHooks().underServerIds(path);
    const QString key = newClientId();
    const QString startToken = token_;
    const bool mayQueue = offlineHooks().queueable(path);
    const qint64 seq = mayQueue ? WriteSequence::take() : 0;
    // A photo of a record that a queued write creates goes after it.
    if (mayQueue && offlineHooks().queuesFirst(QStringLiteral("UPLOAD"), path, QJsonValue(QJsonValue::Null), seq))
        co_return co_await offlineHooks().enqueueUploadNumbered(path, bytes, fileName, key, seq);
    try {
        co_return co_await replayUpload(path, bytes, fileName, key);
    } catch (const ApiException& e) {
        if (e.status() != 0 || !mayQueue || token_ != startToken) throw;
    }
    co_return co_await offlineHooks().enqueueUploadNumbered(path, bytes, fileName, key, seq);
}

QCoro::Task<QByteArray> Api::download(QString path, ApiQuery query)
{
    QNetworkReply* reply = startGet(readAddress(path, query), kTransferTimeout);
    const Outcome outcome = co_await await(reply, kTransferTimeout);
    if (outcome.kind != Outcome::Answer) throw ApiException(0, outcome.error);
    if (outcome.status != 200) throw ApiException(outcome.status, QStringLiteral("HTTP %1").arg(outcome.status));
    co_return outcome.bytes;
}

}  // namespace core
