#include "core/offline.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/disk.h"
#include "core/open_writes.h"
#include "core/whole_numbers.h"
#include "core/session.h"
#include "core/signal_wait.h"
#include "core/store_worker.h"
#include "core/write_sequence.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>


#include <algorithm>
#include <exception>

namespace core {

namespace {

const QString kMutations = QStringLiteral("mutations");
const QString kMutationsRejected = QStringLiteral("mutations_rejected");
const QString kIndex = QStringLiteral("api_cache_index");
const QString kAdopted = QStringLiteral("mutations_adopted");
const QString kAnswered = QStringLiteral("mutations_answered");
const QString kUploadPrefix = QStringLiteral("upl_");
const QString kOrgField = QStringLiteral("orgId");
const QString kUserField = QStringLiteral("userId");

constexpr int kIndexLimit = 800;
constexpr int kIndexKeep = 750;
constexpr qint64 kIndexWriteGapMs = 3000;
// The newest ids adopted that are kept: a screen names a record by its local
// id for a while after its creation was sent, not for ever.
constexpr qsizetype kAdoptedKeep = 500;
// The newest answered writes that are kept: a copy stays older than a write
// for a while after it, until a screen reads its record again.
constexpr qsizetype kAnsweredKeep = 200;

QList<QJsonObject> objectsOf(const std::optional<QJsonValue>& value)
{
    QList<QJsonObject> out;
    if (!value || !value->isArray()) return out;
    for (const QJsonValue& item : value->toArray())
        if (item.isObject()) out << item.toObject();
    return out;
}

QJsonArray arrayOf(const QList<QJsonObject>& list)
{
    QJsonArray out;
    for (const QJsonObject& item : list) out.append(item);
    return out;
}

Offline::Owner sessionOwner()
{
    const Session& session = Session::instance();
    Offline::Owner who;
    who.org = session.orgId();
    if (const auto& user = session.user()) {
        const QJsonValue id = user->value(QLatin1String("id"));
        if (!id.isNull() && !id.isUndefined()) who.user = offline::idText(id);
    }
    return who;
}

qint64 savedAtOf(const QJsonArray& entry)
{
    const QJsonValue v = entry.at(0);
    return v.isDouble() ? wholeNumber(v.toDouble()) : 0;
}

QString localStamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Built outside the coroutines: braced lists inside them trip some compilers.
QJsonObject queueEntry(const QString& id, const QString& method, const QString& path, const QJsonValue& body,
                       const std::optional<QJsonValue>& localId, qint64 nowMs, const Offline::Owner& who, qint64 seq)
{
    QJsonObject entry{
        {QStringLiteral("id"), id},
        {QStringLiteral("method"), method},
        {QStringLiteral("path"), path},
        {QStringLiteral("body"), body.isUndefined() ? QJsonValue(QJsonValue::Null) : body},
        {QStringLiteral("at"), localStamp(nowMs)},
        {kOrgField, who.org},
        {kUserField, who.user},
    };
    if (localId) entry.insert(QStringLiteral("localId"), *localId);
    if (seq > 0) entry.insert(QStringLiteral("_seq"), double(seq));
    return entry;
}

// The list without the first entry equal to entry (one added before an
// await, taken out again after it from the list as it is then).
QList<QJsonObject> withoutEntry(QList<QJsonObject> list, const QJsonObject& entry)
{
    const qsizetype at = list.indexOf(entry);
    if (at >= 0) list.removeAt(at);
    return list;
}

QJsonObject uploadDocument(const QByteArray& bytes, const QString& fileName)
{
    return QJsonObject{{QStringLiteral("b64"), QString::fromLatin1(bytes.toBase64())},
                       {QStringLiteral("filename"), fileName}};
}

QJsonObject uploadBody(const QString& file, const QString& fileName)
{
    return QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("filename"), fileName}};
}

QJsonObject queuedMark() { return QJsonObject{{QStringLiteral("_queued"), true}}; }

QJsonObject indexDocument(const QHash<QString, QJsonArray>& index)
{
    QJsonObject object;
    for (auto it = index.constBegin(); it != index.constEnd(); ++it) object.insert(it.key(), it.value());
    return object;
}

QJsonArray indexEntry(qint64 savedAt, const QString& address, const Offline::Owner& who)
{
    return QJsonArray{savedAt, address, who.org, who.user};
}

// Whether an index entry is a copy stored for who.
bool storedFor(const QJsonArray& entry, const Offline::Owner& who)
{
    return entry.size() >= 4 && entry.at(2).toString() == who.org && entry.at(3).toString() == who.user;
}

QString idOf(const QJsonObject& entry) { return entry.value(QStringLiteral("id")).toString(); }

// The local id of the record a queued write creates; empty for any other.
QString localIdOf(const QJsonObject& entry)
{
    const QJsonValue localId = entry.value(QStringLiteral("localId"));
    return localId.isString() ? localId.toString() : QString();
}

std::optional<QJsonObject> firstWithId(const QList<QJsonObject>& list, const QString& id)
{
    for (const QJsonObject& entry : list)
        if (idOf(entry) == id) return entry;
    return std::nullopt;
}

QList<QJsonObject> withoutId(const QList<QJsonObject>& list, const QString& id)
{
    QList<QJsonObject> left;
    for (const QJsonObject& entry : list)
        if (idOf(entry) != id) left << entry;
    return left;
}

bool isUploadDocument(const QString& name)
{
    return name.startsWith(kUploadPrefix) && name.size() > kUploadPrefix.size();
}

// A path without its query and without a closing "/": the list or record
// it names.
QString barePath(const QString& path)
{
    QString bare = path.left(path.indexOf(QLatin1Char('?')));
    while (bare.endsWith(QLatin1Char('/'))) bare.chop(1);
    return bare;
}

// The search text of a list's query ("search", else "q").
QString searchOf(const offline::QueryItems& q)
{
    bool hasSearch = false;
    const QString search = offline::queryValue(q, QStringLiteral("search"), &hasSearch);
    return hasSearch ? search : offline::queryValue(q, QStringLiteral("q"));
}

// Whether the query asks for a page after the first.
bool laterPage(const offline::QueryItems& q)
{
    bool numeric = false;
    const int page = offline::queryValue(q, QStringLiteral("page")).toInt(&numeric);
    return numeric && page > 1;
}

// The entries in the order of their numbers, those stored without one first
// (an older version appended them as they came); equal ones keep their order.
QList<QJsonObject> bySequence(const QList<QJsonObject>& entries)
{
    QList<QJsonObject> out;
    out.reserve(entries.size());
    for (const QJsonObject& entry : entries) offline::insertBySequence(out, entry);
    return out;
}

// Writes a document that only spares a later read: a failure is not the
// caller's.
QCoro::Task<> writeQuietly(QString name, QJsonValue value)
{
    try {
        co_await Disk::write(name, value);
    } catch (...) {
    }
}

// Whether a write of entry's record made earlier than it (of the same part
// of the record, or of the whole) still waits for the answer to its request.
bool followsOpenWrite(const QJsonObject& entry)
{
    const QList<QJsonObject> open = OpenWrites::instance().entries();
    return std::any_of(open.cbegin(), open.cend(),
                       [&](const QJsonObject& write) { return offline::waitsForOpenWrite(write, entry); });
}

}  // namespace

Offline& Offline::instance()
{
    // Lives until the process ends, like the API client that calls it.
    static Offline* service = [] {
        auto* created = new Offline;
        installOfflineHooks(created);
        return created;
    }();
    return *service;
}

Offline::Offline(QObject* parent)
    : QObject(parent),
      now_([] { return QDateTime::currentMSecsSinceEpoch(); }),
      ownerSource_(sessionOwner)
{
    // Later writes of a record wait in the queue while an earlier one of it
    // is open: once it is answered, refused or queued, they go.
    connect(&OpenWrites::instance(), &OpenWrites::left, this, &Offline::openWriteLeft, Qt::QueuedConnection);
}

Offline::~Offline()
{
    if (&offlineHooks() == static_cast<OfflineHooks*>(this)) installOfflineHooks(nullptr);
}

void Offline::setRetryInterval(int ms)
{
    retryIntervalMs_ = ms;
    if (retryTimer_) retryTimer_->setInterval(ms);
}

bool Offline::retryTimerActive() const { return retryTimer_ && retryTimer_->isActive(); }

bool Offline::ownedBy(const QJsonObject& entry, const Owner& who) const
{
    const QJsonValue org = entry.value(kOrgField);
    const QJsonValue user = entry.value(kUserField);
    // An entry without its owner (never written by this program) belongs to
    // no session and is never sent on anyone's behalf.
    if (!org.isString() || !user.isString()) return false;
    return org.toString() == who.org && user.toString() == who.user;
}

QList<QJsonObject> Offline::ownQueue() const
{
    const Owner who = owner();
    QList<QJsonObject> out;
    for (const QJsonObject& entry : queue_)
        if (ownedBy(entry, who)) out << entry;
    return out;
}

QList<QJsonObject> Offline::ownRejected() const
{
    const Owner who = owner();
    QList<QJsonObject> out;
    for (const QJsonObject& entry : rejected_)
        if (ownedBy(entry, who)) out << entry;
    return out;
}

// ---------------------------------------------------------------- loading

QCoro::Task<> Offline::load()
{
    if (loadState_ == LoadState::Loaded) co_return;
    if (loadState_ == LoadState::Loading) {
        NextEmission ended(this, &Offline::loadEnded);
        co_await ended;
        co_return;
    }
    loadState_ = LoadState::Loading;
    co_await doLoad();
    loadState_ = LoadState::Loaded;
    Q_EMIT loadEnded();
}

QCoro::Task<> Offline::doLoad()
{
    // Disk::read never fails: a missing or damaged document reads as none.
    queue_ = bySequence(objectsOf(co_await Disk::read(kMutations)));
    rejected_ = objectsOf(co_await Disk::read(kMutationsRejected));
    adopted_ = objectsOf(co_await Disk::read(kAdopted));
    answered_ = objectsOf(co_await Disk::read(kAnswered));
    answeredBeforeStart_ = 0;
    for (const QJsonObject& entry : std::as_const(answered_))
        answeredBeforeStart_ = std::max(answeredBeforeStart_, wholeNumber(entry.value(QStringLiteral("at")).toDouble()));
    QHash<QString, QJsonArray> index;
    const std::optional<QJsonValue> stored = co_await Disk::read(kIndex);
    if (stored && stored->isObject()) {
        const QJsonObject object = stored->toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QJsonValue v = it.value();
            QJsonArray entry;
            if (v.isArray()) {
                const QJsonArray a = v.toArray();
                entry.append(a.at(0).isUndefined() ? QJsonValue() : a.at(0));
                entry.append(a.size() >= 2 ? a.at(1) : QJsonValue());
                // The organisation and user of the session that stored it.
                if (a.size() >= 4) {
                    entry.append(a.at(2));
                    entry.append(a.at(3));
                }
            } else {
                entry.append(v);
                entry.append(QJsonValue());
            }
            index.insert(it.key(), entry);
        }
    }
    index_ = index;
    WriteSequence::atLeastOf(queue_);
    WriteSequence::atLeastOf(rejected_);
    if (!queue_.isEmpty()) startRetryTimer();
    Q_EMIT changed();
}

// ------------------------------------------------------------------ cache

QCoro::Task<std::optional<CachedAnswer>> Offline::peek(QString address)
{
    co_await load();
    const Owner who = owner();
    const QString name = offline::keyOf(address, who);
    const auto it = index_.constFind(name);
    if (it == index_.constEnd()) co_return std::nullopt;
    const QJsonArray entry = *it;
    if (!entry.at(0).isDouble()) co_return std::nullopt;
    if (!storedFor(entry, who)) co_return std::nullopt;
    const qint64 savedAt = savedAtOf(entry);
    const QString folder = Disk::folder();
    const qint64 at = now_();
    dropIdleCopies(at);
    if (const auto kept = readCopies_.find(name); kept != readCopies_.end()) {
        if (kept->folder == folder && kept->savedAt == savedAt) {
            kept->used = ++readUse_;
            kept->usedAt = at;
            co_return CachedAnswer{kept->body, savedAt};
        }
        dropReadCopy(name);
    }
    const quint64 writes = cacheWrites_;
    const std::optional<QJsonValue> body = co_await Disk::read(name);
    if (!body) co_return std::nullopt;
    // Kept only if nothing was stored or dropped while it was read: a newer
    // answer may have been written under the same time.
    if (writes == cacheWrites_) keepReadCopy(name, folder, savedAt, *body, Disk::size(name));
    co_return CachedAnswer{*body, savedAt};
}

void Offline::keepReadCopy(const QString& name, const QString& folder, qint64 savedAt, const QJsonValue& body, qint64 bytes)
{
    dropReadCopy(name);
    if (bytes < 0 || bytes > kReadCopyBytes / 2) return;
    while (!readCopies_.isEmpty() && (readCopies_.size() >= kReadCopies || readCopyBytes_ + bytes > kReadCopyBytes)) {
        auto oldest = readCopies_.begin();
        for (auto it = readCopies_.begin(); it != readCopies_.end(); ++it)
            if (it->used < oldest->used) oldest = it;
        readCopyBytes_ -= oldest->bytes;
        readCopies_.erase(oldest);
    }
    readCopies_.insert(name, ReadCopy{folder, savedAt, body, ++readUse_, now_(), bytes});
    readCopyBytes_ += bytes;
}

void Offline::dropReadCopy(const QString& name)
{
    const auto it = readCopies_.find(name);
    if (it == readCopies_.end()) return;
    readCopyBytes_ -= it->bytes;
    readCopies_.erase(it);
}

void Offline::dropReadCopies()
{
    readCopies_.clear();
    readCopyBytes_ = 0;
}

void Offline::dropIdleCopies(qint64 now)
{
    for (auto it = readCopies_.begin(); it != readCopies_.end();) {
        if (now - it->usedAt > kReadCopyIdleMs) {
            readCopyBytes_ -= it->bytes;
            it = readCopies_.erase(it);
        } else {
            ++it;
        }
    }
}

QCoro::Task<void> Offline::remember(QString address, QJsonValue answer, qint64 sentAt)
{
    co_return co_await rememberFor(std::move(address), std::move(answer), sentAt, owner());
}

QCoro::Task<void> Offline::rememberFor(QString address, QJsonValue answer, qint64 sentAt, Owner who)
{
    co_await load();
    const QString name = offline::keyOf(address, who);
    if (answer.isNull() || answer.isUndefined()) {
        // An answer of nothing (no shift open, say) is not stored, and a
        // copy kept from before it would answer for it ever after: the copy
        // goes, with any store of an earlier answer still on its way.
        latestRemember_.remove(name);
        if (!index_.contains(name)) co_return;
        index_.remove(name);
        ++cacheWrites_;
        dropReadCopy(name);
        co_await Disk::remove(name);
        co_return;
    }
    const quint64 ticket = ++remembered_;
    const quint64 epoch = cacheEpoch_;
    latestRemember_.insert(name, ticket);
    ++cacheWrites_;
    dropReadCopy(name);
    QPointer<Offline> self(this);
    // A large answer takes a noticeable while to write out as text; the
    // window goes on meanwhile.
    auto encoding = onWorker([address, answer] { return Disk::encode(offline::withoutSecrets(address, answer)); });
    const QByteArray text = co_await std::move(encoding);
    if (!self) co_return;
    if (latestRemember_.value(name) != ticket || cacheEpoch_ != epoch) co_return;
    latestRemember_.remove(name);
    co_await Disk::writeText(name, text);
    const qint64 now = now_();
    ++cacheWrites_;
    dropReadCopy(name);
    const bool newerThanAnswers = replacesTimeBeforeAnswer(name);
    index_.insert(name, indexEntry(sentAt, address, who));

    if (index_.size() > kIndexLimit) {
        QList<QPair<qint64, QString>> byAge;
        byAge.reserve(index_.size());
        for (auto it = index_.constBegin(); it != index_.constEnd(); ++it) byAge.append({savedAtOf(*it), it.key()});
        std::sort(byAge.begin(), byAge.end());
        const qsizetype drop = index_.size() - kIndexKeep;
        QStringList victims;
        for (qsizetype i = 0; i < drop; ++i) victims << byAge.at(i).second;
        for (const QString& victim : victims) {
            index_.remove(victim);
            ++cacheWrites_;
            dropReadCopy(victim);
            co_await Disk::remove(victim);
        }
    }

    if (newerThanAnswers || now - lastIndexWrite_ > kIndexWriteGapMs) {
        lastIndexWrite_ = now;
        co_await writeIndex();
    }
}

QCoro::Task<void> Offline::confirm(QString address, qint64 sentAt)
{
    co_await load();
    const Owner who = owner();
    const QString name = offline::keyOf(address, who);
    // Only a copy still stored, with no newer answer on its way to the disk.
    const auto it = index_.constFind(name);
    if (it == index_.constEnd() || latestRemember_.contains(name)) co_return;
    if (!storedFor(*it, who)) co_return;
    const qint64 now = now_();
    // The copy read under the old time is the stored one, found the same.
    if (const auto kept = readCopies_.find(name); kept != readCopies_.end() && kept->savedAt == savedAtOf(*it))
        kept->savedAt = sentAt;
    const bool newerThanAnswers = replacesTimeBeforeAnswer(name);
    index_.insert(name, indexEntry(sentAt, address, who));
    if (newerThanAnswers || now - lastIndexWrite_ > kIndexWriteGapMs) {
        lastIndexWrite_ = now;
        co_await writeIndex();
    }
}

QCoro::Task<> Offline::writeIndex() { co_await Disk::write(kIndex, indexDocument(index_)); }

QJsonValue Offline::overlay(const QString& path, const QJsonValue& data) const
{
    if (queue_.isEmpty()) return data;
    return offline::overlay(ownQueue(), path, data);
}

bool Offline::mayOverlay(const QString& path) const
{
    if (queue_.isEmpty()) return false;
    // Writes to the path itself or to one of its records.
    const QString base = barePath(path);
    for (const QJsonObject& entry : ownQueue()) {
        const QString entryPath = entry.value(QLatin1String("path")).toString();
        const QString bare = entryPath.left(entryPath.indexOf(QLatin1Char('?')));
        if (bare == base || bare.startsWith(base + QLatin1Char('/'))) return true;
    }
    return false;
}

QCoro::Task<> Offline::clearCache()
{
    ++cacheEpoch_;
    ++cacheWrites_;
    latestRemember_.clear();
    dropReadCopies();
    co_await load();
    const QStringList names = index_.keys();
    index_ = {};
    ++cacheWrites_;
    dropReadCopies();
    lastWarmUp_.reset();
    std::exception_ptr failure;
    for (const QString& name : names) {
        try {
            co_await Disk::remove(name);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    co_await writeIndex();
    if (failure) std::rethrow_exception(failure);
}

// ------------------------------------------------------------------ queue

QCoro::Task<> Offline::writeQueue() { co_await writeList(kMutations, queue_); }

QCoro::Task<> Offline::writeRejected() { co_await writeList(kMutationsRejected, rejected_); }

QCoro::Task<> Offline::writeList(QString name, QList<QJsonObject> list)
{
    if (!writeDocument_) {
        co_await Disk::write(name, arrayOf(list));
        co_return;
    }
    auto writing = writeDocument_(name, arrayOf(list));
    co_await std::move(writing);
}

QCoro::Task<QJsonValue> Offline::enqueue(QString method, QString path, QJsonValue body, QString key)
{
    co_return co_await enqueueNumbered(std::move(method), std::move(path), std::move(body), std::move(key),
                                       WriteSequence::take());
}

QCoro::Task<QJsonValue> Offline::enqueueNumbered(QString method, QString path, QJsonValue body, QString key, qint64 seq)
{
    co_await load();
    path = underServerIds(path, &body);
    const Owner who = owner();
    const QJsonValue localId = method == QLatin1String("POST")
        ? QJsonValue(QString(offline::kLocalIdPrefix) + newClientId())
        : QJsonValue(QJsonValue::Null);
    const QJsonObject entry = queueEntry(key, method, path, body, localId, now_(), who, seq);
    const QList<QJsonObject> before = queue_;
    // Where its number puts it, not where it arrived: a write whose answer
    // came late goes before the writes made after it.
    QList<QJsonObject> queued = before;
    offline::insertBySequence(queued, entry);
    queue_ = queued;
    if (followsOpenWrite(entry)) waitsOnOpen_ = true;
    std::exception_ptr failure;
    try {
        co_await writeQueue();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Not stored, so not queued: the caller learns that the write failed.
        // What was queued or sent meanwhile stays as it is now, and a write
        // of it made meanwhile no longer holds this one.
        queue_ = withoutEntry(queue_, entry);
        if (queue_ != before) {
            try {
                co_await writeQueue();
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
    if (seq > 0) WriteSequence::keep(seq);
    startRetryTimer();
    Q_EMIT changed();

    QJsonObject answer = body.isObject() ? body.toObject() : QJsonObject{};
    if (localId.isString()) answer.insert(QStringLiteral("id"), localId);
    answer.insert(QStringLiteral("_queued"), true);
    co_return answer;
}

QCoro::Task<QJsonValue> Offline::enqueueUpload(QString path, QByteArray bytes, QString fileName, QString key)
{
    co_return co_await enqueueUploadNumbered(std::move(path), std::move(bytes), std::move(fileName), std::move(key),
                                             WriteSequence::take());
}

QCoro::Task<QJsonValue> Offline::enqueueUploadNumbered(QString path, QByteArray bytes, QString fileName, QString key,
                                                       qint64 seq)
{
    const QString file = kUploadPrefix + key;
    co_await Disk::write(file, uploadDocument(bytes, fileName));
    co_await load();
    path = underServerIds(path);
    const Owner who = owner();
    const QJsonObject entry =
        queueEntry(key, QStringLiteral("UPLOAD"), path, uploadBody(file, fileName), std::nullopt, now_(), who, seq);
    QList<QJsonObject> queued = queue_;
    offline::insertBySequence(queued, entry);
    queue_ = queued;
    if (followsOpenWrite(entry)) waitsOnOpen_ = true;
    std::exception_ptr failure;
    try {
        co_await writeQueue();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        queue_ = withoutEntry(queue_, entry);
        try {
            co_await Disk::remove(file);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    if (seq > 0) WriteSequence::keep(seq);
    startRetryTimer();
    Q_EMIT changed();
    co_return queuedMark();
}

bool Offline::queuesFirst(const QString& method, const QString& path, const QJsonValue& body, qint64 seq) const
{
    const Owner who = owner();
    const QJsonObject entry = queueEntry(QString(), method, path, body, std::nullopt, now_(), who, seq);
    // A later write of a record waits, in the queue, for the write of it
    // made earlier whose request is still open.
    if (followsOpenWrite(entry)) return true;
    if (queue_.isEmpty() && rejected_.isEmpty() && !holdContext_) return false;
    const QList<QJsonObject> own = ownQueue();
    // A change of a record that a queued write creates goes after it.
    for (const QJsonObject& queued : own) {
        const QJsonValue localId = queued.value(QStringLiteral("localId"));
        if (localId.isString() && offline::namesLocalId(entry, localId.toString())) return true;
        // A later write of a record goes after the write of it that waits.
        if (offline::followsOnRecord(queued, entry)) return true;
    }
    // A change of a record whose creation the server refused goes with it.
    for (const QJsonObject& refused : ownRejected()) {
        const QString localId = localIdOf(refused);
        if (!localId.isEmpty() && offline::namesLocalId(entry, localId)) return true;
    }
    // The drawer's cash moves in the order it happened: behind a shift
    // change that waits, and behind the drawer's writes that wait.
    if (!offline::bookedOnArrival(entry) && !offline::drawerShiftOf(entry)) return false;
    if (held(entry)) return true;
    return std::any_of(own.cbegin(), own.cend(), [](const QJsonObject& queued) {
        return offline::bookedOnArrival(queued) || offline::drawerShiftOf(queued).has_value();
    });
}

QString Offline::underServerIds(const QString& path, QJsonValue* body) const
{
    if (adopted_.isEmpty()) return path;
    QJsonObject named{{QStringLiteral("path"), path}};
    if (body) named.insert(QStringLiteral("body"), *body);
    if (!offline::namesLocalId(named, offline::kLocalIdPrefix)) return path;
    const Owner who = owner();
    offline::AdoptedIds ids;
    for (const QJsonObject& kept : adopted_)
        if (ownedBy(kept, who)) ids.insert(localIdOf(kept), kept.value(QStringLiteral("serverId")).toString());
    named = offline::underServerIds(named, ids);
    if (body) *body = named.value(QStringLiteral("body"));
    return named.value(QStringLiteral("path")).toString();
}

bool Offline::awaitsCreation(const QString& path) const
{
    if (queue_.isEmpty() || !path.contains(offline::kLocalIdPrefix)) return false;
    const QJsonObject named{{QStringLiteral("path"), path}};
    const QList<QJsonObject> own = ownQueue();
    return std::any_of(own.cbegin(), own.cend(), [&](const QJsonObject& entry) {
        const QString made = localIdOf(entry);
        return !made.isEmpty() && offline::namesLocalId(named, made);
    });
}

QString Offline::recordAddress(const QString& listPath, const QString& id) const
{
    QString base = Api::instance().baseUrl();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + barePath(listPath) + QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(id)))
        .toString(QUrl::FullyEncoded);
}

QCoro::Task<> Offline::keepCreated(QString path, QString serverId, QJsonValue answer, Owner who)
{
    if (!answer.isObject() || !offline::cacheable(path)) co_return;
    // Stored as of the creation's answer: online it is never served in
    // place of asking the server, which may have changed the record since;
    // while the server is away a screen that shows the record reads it.
    const qint64 savedAt = std::min(Api::instance().lastWriteMs(), now_());
    try {
        co_await rememberFor(recordAddress(path, serverId), answer, savedAt, who);
        // An order made here has no history on the server but its creation:
        // while the server is away it opens with none, as it did under its
        // temporary id.
        if (QUrl(path).path() == QLatin1String("/orders"))
            co_await rememberFor(recordAddress(path, serverId) + QStringLiteral("/events"), QJsonArray(), savedAt, who);
    } catch (...) {
        // A copy that could not be kept only leaves the record unread
        // offline; the queue goes on.
    }
}

QCoro::Task<> Offline::keepAdopted(QString localId, QString serverId, Owner who, QString path)
{
    if (localId.isEmpty() || serverId.isEmpty() || localId == serverId) co_return;
    QJsonObject kept{{QStringLiteral("localId"), localId},
                     {QStringLiteral("serverId"), serverId},
                     {kOrgField, who.org},
                     {kUserField, who.user}};
    if (!path.isEmpty()) {
        kept.insert(QStringLiteral("path"), path);
        kept.insert(QStringLiteral("at"), double(now_()));
    }
    if (adopted_.contains(kept)) co_return;
    // In memory at once: a write made while the document is written goes
    // under the server's id already.
    adopted_.removeIf([&](const QJsonObject& e) { return localIdOf(e) == localId && ownedBy(e, who); });
    adopted_.append(kept);
    if (adopted_.size() > kAdoptedKeep) adopted_.remove(0, adopted_.size() - kAdoptedKeep);
    co_await writeList(kAdopted, adopted_);
}

void Offline::startRetryTimer()
{
    if (retryTimer_) return;
    retryTimer_ = new QTimer(this);
    retryTimer_->setInterval(retryIntervalMs_);
    connect(retryTimer_, &QTimer::timeout, this, &Offline::flushDetached);
    retryTimer_->start();
}

void Offline::stopRetryTimer()
{
    if (!retryTimer_) return;
    retryTimer_->stop();
    retryTimer_->deleteLater();
    retryTimer_ = nullptr;
}

namespace {
QCoro::Task<> flushQuietly(QPointer<Offline> self)
{
    if (!self) co_return;
    try {
        co_await self->flush();
    } catch (...) {
        // Background flushes report nothing; the next trigger tries again.
    }
}
}  // namespace

void Offline::flushDetached() { flushQuietly(this); }

QCoro::Task<> Offline::flush()
{
    if (flushing_) {
        NextEmission ended(this, &Offline::flushEnded);
        co_await ended;
        co_return;
    }
    flushing_ = true;
    std::exception_ptr failure;
    try {
        co_await run();
    } catch (...) {
        failure = std::current_exception();
    }
    flushing_ = false;
    Q_EMIT flushEnded();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> Offline::run()
{
    co_await load();
    Api& api = Api::instance();
    if (queue_.isEmpty() || !api.hasToken() || ownQueue().isEmpty()) co_return;

    try {
        for (;;) {
            if (!api.hasToken()) break;
            // The oldest entry of the session that is signed in now; entries
            // of other sessions keep their places and wait.
            const Owner who = owner();
            const QList<QJsonObject> own = ownQueue();
            // Of each record only its earliest write may go (by number,
            // wherever it stands in the queue): a later one never reaches
            // the server before it.
            QHash<QString, qsizetype> firstOfRecord;
            QList<std::optional<QString>> records;
            records.reserve(own.size());
            for (qsizetype i = 0; i < own.size(); ++i) {
                records << offline::recordOf(own.at(i).value(QStringLiteral("path")).toString());
                if (!records.last()) continue;
                const auto first = firstOfRecord.constFind(*records.last());
                if (first == firstOfRecord.constEnd()
                    || (offline::followsOnRecord(own.at(i), own.at(*first))
                        && !offline::followsOnRecord(own.at(*first), own.at(i))))
                    firstOfRecord.insert(*records.last(), i);
            }
            // A write kept back keeps back the writes that name the record
            // it creates: they never reach the server before it. The
            // earliest write of a record waits while one made before it is
            // still open; it goes once that one was answered or queued.
            QStringList keptBack;
            const auto blocked = [&](qsizetype i) {
                const QJsonObject& e = own.at(i);
                bool blocks = held(e) || (records.at(i) && firstOfRecord.value(*records.at(i)) != i)
                    || std::any_of(keptBack.cbegin(), keptBack.cend(),
                                   [&](const QString& localId) { return offline::namesLocalId(e, localId); });
                if (!blocks && records.at(i) && followsOpenWrite(e)) {
                    waitsOnOpen_ = true;
                    blocks = true;
                }
                if (!blocks) return false;
                if (const QString localId = localIdOf(e); !localId.isEmpty()) keptBack << localId;
                return true;
            };
            qsizetype at = 0;
            while (at < own.size() && blocked(at)) ++at;
            if (at == own.size()) break;
            const QJsonObject entry = own.at(at);
            const QString id = entry.value(QStringLiteral("id")).toString();
            const QString method = entry.value(QStringLiteral("method")).toString();
            const QString path = entry.value(QStringLiteral("path")).toString();
            const QJsonValue body = entry.value(QStringLiteral("body"));
            const auto withoutHead = [&](QList<QJsonObject> list) {
                for (qsizetype i = 0; i < list.size(); ++i) {
                    if (list.at(i).value(QStringLiteral("id")).toString() == id) {
                        list.removeAt(i);
                        break;
                    }
                }
                return list;
            };

            QJsonValue answer;
            // A write (not an upload) the server applied and answered.
            bool applied = false;
            QString uploadFile;
            std::optional<QString> refusal;
            // A write naming a record whose creation the server refused goes
            // with it, unsent, for the user to retry or dismiss with it.
            for (const QJsonObject& creation : std::as_const(rejected_)) {
                const QString made = localIdOf(creation);
                if (made.isEmpty() || !ownedBy(creation, who) || !offline::namesLocalId(entry, made)) continue;
                if (firstWithId(queue_, idOf(creation))) continue;  // sent again, ahead of it
                refusal = creation.value(QStringLiteral("_error")).toString();
                break;
            }
            try {
                if (refusal) {
                    // Not sent: refused with the creation of its record.
                } else if (method == QLatin1String("UPLOAD")) {
                    const QJsonObject spec = body.toObject();
                    uploadFile = spec.value(QStringLiteral("file")).toString();
                    std::optional<QJsonValue> stored;
                    if (isUploadDocument(uploadFile)) stored = co_await Disk::read(uploadFile);
                    if (!stored || !stored->isObject()) throw ApiException(400, QStringLiteral("photo file lost"));
                    const QByteArray bytes = QByteArray::fromBase64(
                        stored->toObject().value(QStringLiteral("b64")).toString().toLatin1());
                    answer = co_await api.replayUpload(path, bytes, spec.value(QStringLiteral("filename")).toString(), id);
                } else {
                    answer = co_await api.replay(method, path, body, id, Api::kDefaultTimeout);
                    applied = true;
                }
            } catch (const ApiException& e) {
                // A deletion of what the server no longer has did its work.
                const bool gone = method == QLatin1String("DELETE") && e.status() == 404;
                if (!gone && (e.status() == 401 || !e.rejected())) break;
                if (!gone) refusal = e.message();
            }
            if (refusal) {
                // Refused for good: kept for the user to retry or dismiss.
                // A creation takes along the session's writes queued behind
                // it that name the record it would have made: unsent,
                // refused with it, and back with it on Retry.
                QList<QJsonObject> refused{entry};
                if (const QString made = localIdOf(entry); !made.isEmpty()) {
                    for (const QJsonObject& e : std::as_const(queue_))
                        if (idOf(e) != id && ownedBy(e, who) && offline::namesLocalId(e, made)) refused << e;
                }
                QSet<QString> ids;
                for (QJsonObject& e : refused) {
                    e.insert(QStringLiteral("_error"), *refusal);
                    ids.insert(idOf(e));
                }
                // A copy left by an interrupted earlier run is replaced.
                rejected_.removeIf([&](const QJsonObject& e) { return ids.contains(idOf(e)); });
                rejected_ += refused;
                co_await writeRejected();
                // The queue as it is now: what was queued meanwhile stays.
                queue_.removeIf([&](const QJsonObject& e) { return ids.contains(idOf(e)) && ownedBy(e, who); });
                co_await writeQueue();
                Q_EMIT changed();
                continue;
            }

            // The session that queued it, whoever is signed in now: what the
            // answer leaves on the disk is filed under it.
            const Owner made{entry.value(kOrgField).toString(), entry.value(kUserField).toString()};
            // In memory before anything waits: a screen that reads the
            // record again once the write left the queue, and gets no
            // answer, shows it.
            if (applied) keepAnswered(method, path, body, answer, std::min(api.lastWriteMs(), now_()), made);
            const QString localId = localIdOf(entry);
            std::optional<QString> serverId;
            if (!localId.isEmpty() && answer.isObject()) {
                const QJsonValue given = answer.toObject().value(QStringLiteral("id"));
                if (!given.isNull() && !given.isUndefined()) serverId = offline::idText(given);
            }
            if (serverId) {
                // Kept before the queue goes on without the creation: a
                // screen that still shows the local id reaches the record.
                co_await keepAdopted(localId, *serverId, made, path);
                co_await keepCreated(path, *serverId, answer, made);
                // A refused change of the record goes under the server's
                // id too, so that a retry finds the record.
                const QList<QJsonObject> refused = offline::remapLocalId(rejected_, localId, *serverId);
                if (refused != rejected_) {
                    rejected_ = refused;
                    co_await writeRejected();
                }
            }
            // The queue as it is now.
            QList<QJsonObject> next = withoutHead(queue_);
            if (serverId) next = offline::remapLocalId(next, localId, *serverId);
            queue_ = next;
            // The entry leaves the stored queue before its upload document
            // goes: a crash in between leaves a stray document, never an
            // entry whose photo is gone.
            co_await writeQueue();
            Q_EMIT changed();
            if (isUploadDocument(uploadFile)) {
                try {
                    co_await Disk::remove(uploadFile);
                } catch (...) {
                }
            }
        }
    } catch (...) {
        if (queue_.isEmpty()) stopRetryTimer();
        Q_EMIT changed();
        throw;
    }
    if (queue_.isEmpty()) stopRetryTimer();
    Q_EMIT changed();
}

void Offline::openWriteLeft()
{
    // Only when a queued write waited for an open one: an answer to every
    // other write does not send the queue again.
    if (!waitsOnOpen_) return;
    waitsOnOpen_ = false;
    if (!queue_.isEmpty()) flushDetached();
}

void Offline::markReachable(bool reached)
{
    if (reachable_ == reached) return;
    reachable_ = reached;
    if (reached) lastWarmUp_.reset();
    Q_EMIT changed();
    if (reached && !queue_.isEmpty()) flushDetached();
    if (reached) Q_EMIT regained();
}

bool Offline::held(const QJsonObject& entry) const { return holdContext_ && holds_ && holds_(entry); }

void Offline::holdWrites(QObject* context, std::function<bool(const QJsonObject&)> holds)
{
    holdContext_ = context;
    holds_ = std::move(holds);
}

QCoro::Task<> Offline::adoptServerId(QString localId, QString serverId)
{
    co_await load();
    co_await keepAdopted(localId, serverId, owner());
    const QList<QJsonObject> queued = offline::remapLocalId(queue_, localId, serverId);
    const QList<QJsonObject> refused = offline::remapLocalId(rejected_, localId, serverId);
    if (queued == queue_ && refused == rejected_) co_return;
    queue_ = queued;
    rejected_ = refused;
    co_await writeQueue();
    co_await writeRejected();
    Q_EMIT changed();
}

QCoro::Task<> Offline::refuseUnder(QString localId, QString reason)
{
    co_await load();
    if (localId.isEmpty()) co_return;
    const Owner who = owner();
    // Under the id as adoptServerId would find it: in the path or the body.
    const auto under = [&](const QJsonObject& entry) {
        return ownedBy(entry, who) && offline::namesLocalId(entry, localId);
    };
    QList<QJsonObject> kept;
    for (const QJsonObject& entry : std::as_const(queue_)) {
        if (!under(entry)) continue;
        QJsonObject refused = entry;
        refused.insert(QStringLiteral("_error"), reason);
        kept << refused;
    }
    if (kept.isEmpty()) co_return;
    // Kept among the refused before it leaves the queue: a crash in between
    // leaves it in both, never in neither.
    for (const QJsonObject& refused : std::as_const(kept))
        rejected_ = withoutId(rejected_, idOf(refused)) + QList<QJsonObject>{refused};
    co_await writeRejected();
    // The queue as it is now: what was queued meanwhile stays, and what was
    // sent meanwhile is no longer among the refused.
    QList<QJsonObject> left;
    QSet<QString> gone;
    for (const QJsonObject& refused : std::as_const(kept)) gone.insert(idOf(refused));
    QSet<QString> stillQueued;
    for (const QJsonObject& entry : std::as_const(queue_)) {
        if (gone.contains(idOf(entry)) && ownedBy(entry, who)) stillQueued.insert(idOf(entry));
        else left << entry;
    }
    bool sentMeanwhile = false;
    for (const QJsonObject& refused : std::as_const(kept)) {
        if (stillQueued.contains(idOf(refused))) continue;
        const qsizetype at = rejected_.indexOf(refused);
        if (at < 0) continue;
        rejected_.removeAt(at);
        sentMeanwhile = true;
    }
    if (sentMeanwhile) co_await writeRejected();
    queue_ = left;
    co_await writeQueue();
    Q_EMIT changed();
}

QCoro::Task<> Offline::retryUnder(QString localId)
{
    co_await load();
    if (localId.isEmpty()) co_return;
    const Owner who = owner();
    QList<QJsonObject> again;
    for (const QJsonObject& entry : std::as_const(rejected_)) {
        if (!ownedBy(entry, who) || !offline::namesLocalId(entry, localId)) continue;
        QJsonObject retried = entry;
        retried.remove(QStringLiteral("_error"));
        again << retried;
    }
    if (again.isEmpty()) co_return;
    // Into the queue before they leave the refused: a crash in between
    // leaves them in both, never in neither.
    QList<QJsonObject> queued = queue_;
    for (const QJsonObject& entry : std::as_const(again)) {
        queued = withoutId(queued, idOf(entry));
        offline::insertBySequence(queued, entry);
    }
    queue_ = queued;
    co_await writeQueue();
    for (const QJsonObject& entry : std::as_const(again)) rejected_ = withoutId(rejected_, idOf(entry));
    co_await writeRejected();
    startRetryTimer();
    Q_EMIT changed();
}

QCoro::Task<> Offline::retryRejected(QString id)
{
    const std::optional<QJsonObject> found = firstWithId(rejected_, id);
    const Owner who = owner();
    if (!found || !ownedBy(*found, who)) co_return;
    QJsonObject again = *found;
    again.remove(QStringLiteral("_error"));
    // A creation brings back the session's refused writes that name the
    // record it makes, behind it in the order of their numbers. Each goes
    // where its number puts it: a write of a record counts from when it was
    // made, so a later change of the record still leaves after it.
    QList<QJsonObject> along;
    if (const QString made = localIdOf(*found); !made.isEmpty()) {
        for (const QJsonObject& entry : std::as_const(rejected_)) {
            if (idOf(entry) == id || !ownedBy(entry, who) || !offline::namesLocalId(entry, made)) continue;
            QJsonObject retried = entry;
            retried.remove(QStringLiteral("_error"));
            offline::insertBySequence(along, retried);
        }
    }
    QSet<QString> ids{id};
    for (const QJsonObject& entry : std::as_const(along)) ids.insert(idOf(entry));
    QList<QJsonObject> queued = queue_;
    queued.removeIf([&](const QJsonObject& e) { return ids.contains(idOf(e)); });
    for (const QJsonObject& entry : QList<QJsonObject>{again} + along) offline::insertBySequence(queued, entry);
    queue_ = queued;
    rejected_.removeIf([&](const QJsonObject& e) { return ids.contains(idOf(e)); });
    co_await writeQueue();
    co_await writeRejected();
    Q_EMIT changed();
    flushDetached();
}

QCoro::Task<> Offline::dismissRejected(QString id)
{
    const std::optional<QJsonObject> found = firstWithId(rejected_, id);
    if (!found || !ownedBy(*found, owner())) co_return;
    if (found->value(QStringLiteral("method")).toString() == QLatin1String("UPLOAD")) {
        const QString file = found->value(QStringLiteral("body")).toObject().value(QStringLiteral("file")).toString();
        // Only an upload document, whatever the stored entry names.
        if (isUploadDocument(file)) co_await Disk::remove(file);
    }
    rejected_ = withoutId(rejected_, id);
    co_await writeRejected();
    Q_EMIT changed();
}

// ------------------------------------------------------- answered writes

void Offline::keepAnswered(const QString& method, const QString& path, const QJsonValue& body,
                           const QJsonValue& answer, qint64 at, const Owner& who)
{
    // Of a record whose copies are stored; a creation's answer is kept as
    // its record's copy (keepCreated), and secrets are never stored.
    if (!offline::cacheable(path) || !offline::recordOf(path)) return;
    QJsonObject kept{{QStringLiteral("method"), method},
                     {QStringLiteral("path"), path},
                     {QStringLiteral("body"), offline::withoutSecrets(path, body.isUndefined() ? QJsonValue() : body)},
                     {QStringLiteral("answer"), offline::withoutSecrets(path, answer.isUndefined() ? QJsonValue() : answer)},
                     {QStringLiteral("at"), double(at)},
                     {kOrgField, who.org},
                     {kUserField, who.user}};
    answered_.append(kept);
    if (answered_.size() > kAnsweredKeep) answered_.remove(0, answered_.size() - kAnsweredKeep);
    // The copies' times reach the disk before the answer does: after a
    // restart, a copy whose time is not there was stored after every
    // answer kept there (savedAtOfCopy).
    lastIndexWrite_ = now_();
    writeQuietly(kIndex, indexDocument(index_));
    // Written as the list is now: a later write of it writes it whole again.
    writeQuietly(kAnswered, arrayOf(answered_));
}

QCoro::Task<void> Offline::answered(QString method, QString path, QJsonValue body, QJsonValue answer, qint64 answeredAt)
{
    const Owner who = owner();
    co_await load();
    // The session that made it, as it was when the answer came.
    keepAnswered(method, path, body, answer, std::min(answeredAt, now_()), who);
}

QJsonValue Offline::withAnswered(const QString& address, const QJsonValue& copy, qint64 savedAt) const
{
    if (answered_.isEmpty()) return copy;
    const Owner who = owner();
    QList<QJsonObject> newer;
    for (const QJsonObject& entry : answered_) {
        const QJsonValue at = entry.value(QStringLiteral("at"));
        if (!at.isDouble() || qint64(at.toDouble()) <= savedAt || !ownedBy(entry, who)) continue;
        newer << entry;
    }
    if (newer.isEmpty()) return copy;
    return offline::overlayAnswered(newer, offline::apiPath(QUrl(address).path(QUrl::FullyEncoded), basePath()), copy);
}

bool Offline::replacesTimeBeforeAnswer(const QString& name) const
{
    const auto entry = index_.constFind(name);
    if (entry == index_.constEnd() || answered_.isEmpty()) return false;
    const qint64 savedAt = savedAtOf(*entry);
    return std::any_of(answered_.cbegin(), answered_.cend(), [savedAt](const QJsonObject& kept) {
        return wholeNumber(kept.value(QStringLiteral("at")).toDouble()) > savedAt;
    });
}

qint64 Offline::savedAtOfCopy(const QString& name) const
{
    const auto entry = index_.constFind(name);
    if (entry != index_.constEnd() && storedFor(*entry, owner())) return savedAtOf(*entry);
    // Stored by an earlier run whose index entry was not written before it
    // ended: after every answer that run kept.
    return answeredBeforeStart_;
}

// -------------------------------------------------------- offline answers

QString Offline::basePath() const
{
    QString base = QUrl(Api::instance().baseUrl()).path();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QList<QPair<QString, qint64>> Offline::cachedFor(const QString& fullPath) const
{
    const Owner who = owner();
    QList<QPair<QString, qint64>> out;
    for (auto it = index_.constBegin(); it != index_.constEnd(); ++it) {
        const QJsonArray& entry = it.value();
        const QJsonValue address = entry.at(1);
        if (!address.isString() || !storedFor(entry, who)) continue;
        if (QUrl(address.toString()).path() != fullPath) continue;
        out.append({address.toString(), savedAtOf(entry)});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::optional<QJsonValue> Offline::localRow(const QString& path) const
{
    if (!path.contains(offline::kLocalIdPrefix)) return std::nullopt;
    for (const QJsonObject& entry : ownQueue()) {
        const QJsonValue localId = entry.value(QStringLiteral("localId"));
        if (entry.value(QStringLiteral("method")).toString() != QLatin1String("POST") || !localId.isString()) continue;
        if (entry.value(QStringLiteral("path")).toString() + QLatin1Char('/') + localId.toString() != path) continue;
        const QJsonValue body = entry.value(QStringLiteral("body"));
        QJsonObject row = body.isObject() ? body.toObject() : QJsonObject{};
        row.insert(QStringLiteral("id"), localId);
        row.insert(QStringLiteral("_queued"), true);
        return row;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QJsonValue>> Offline::recall(QString address)
{
    co_await load();
    // The exact answer of this session, also one whose index entry was not
    // written before the last run ended.
    const QString key = offline::keyOf(address, owner());
    if (auto exact = co_await Disk::read(key)) {
        const auto entry = index_.constFind(key);
        const qint64 savedAt = entry != index_.constEnd() && storedFor(*entry, owner()) ? savedAtOf(*entry) : 0;
        co_return co_await withCreatedHere(address, withAnswered(address, *exact, savedAtOfCopy(key)), savedAt);
    }
    if (auto row = localRow(offline::apiPath(QUrl(address).path(), basePath()))) co_return row;
    if (auto siblings = co_await fromSiblings(address)) co_return siblings;
    co_return co_await fromParentList(address);
}

QCoro::Task<std::optional<QJsonValue>> Offline::fromSiblings(QString address)
{
    const offline::QueryItems q = offline::queryItemsOf(address);
    QList<QPair<QString, qint64>> candidates;
    for (const auto& candidate : cachedFor(QUrl(address).path()))
        if (offline::sameFilters(q, offline::queryItemsOf(candidate.first))) candidates << candidate;
    if (candidates.isEmpty()) co_return std::nullopt;

    const bool ranged = std::any_of(q.cbegin(), q.cend(), [](const auto& item) { return offline::isRange(item.first); });
    const Owner who = owner();
    std::optional<QJsonValue> templ;
    for (const auto& candidate : candidates) {
        templ = co_await Disk::read(offline::keyOf(candidate.first, who));
        if (templ) {
            templ = withAnswered(candidate.first, *templ, candidate.second);
            break;
        }
    }
    if (!templ) co_return std::nullopt;
    if (!offline::rowsOf(*templ)) {
        if (ranged) co_return std::nullopt;
        co_return templ;
    }

    if (laterPage(q)) co_return offline::withRows(*templ, QJsonArray());

    QJsonArray rows;
    QSet<QString> seen;
    for (const auto& candidate : candidates) {
        const std::optional<QJsonValue> doc = co_await Disk::read(offline::keyOf(candidate.first, who));
        if (!doc) continue;
        // Each copy as this till's answered writes left it since it was saved.
        if (const auto more = offline::rowsOf(withAnswered(candidate.first, *doc, candidate.second)))
            offline::appendUnseen(rows, seen, *more);
        if (!ranged) break;
    }
    rows = offline::filterBySearch(offline::filterByRanges(rows, q), searchOf(q));
    co_return co_await withCreatedHere(address, offline::withRows(*templ, rows), candidates.first().second);
}

QCoro::Task<QJsonValue> Offline::withCreatedHere(QString address, QJsonValue answer, qint64 savedAt)
{
    const std::optional<QJsonArray> rows = offline::rowsOf(answer);
    if (!rows || adopted_.isEmpty()) co_return answer;
    const offline::QueryItems q = offline::queryItemsOf(address);
    if (laterPage(q)) co_return answer;
    const QString path = barePath(offline::apiPath(QUrl(address).path(), basePath()));
    const Owner who = owner();
    QSet<QString> shown;
    for (const QJsonValue& row : *rows)
        if (row.isObject()) shown.insert(offline::idText(row.toObject().value(QStringLiteral("id"))));
    // The latest creation first, as the queue showed them.
    QJsonArray created;
    const QList<QJsonObject> adopted = adopted_;
    for (auto it = adopted.crbegin(); it != adopted.crend(); ++it) {
        const QJsonObject& kept = *it;
        const QString madeUnder = barePath(kept.value(QStringLiteral("path")).toString());
        const QJsonValue at = kept.value(QStringLiteral("at"));
        const QString serverId = kept.value(QStringLiteral("serverId")).toString();
        // A copy saved after the record was made is the server's own word.
        if (madeUnder != path || !at.isDouble() || qint64(at.toDouble()) <= savedAt) continue;
        if (!ownedBy(kept, who) || serverId.isEmpty() || shown.contains(serverId)) continue;
        const QString recordAt = recordAddress(path, serverId);
        const QString name = offline::keyOf(recordAt, who);
        const std::optional<QJsonValue> record = co_await Disk::read(name);
        if (!record || !record->isObject()) continue;
        shown.insert(serverId);
        // As the writes answered since its copy was saved left it.
        created.append(withAnswered(recordAt, *record, savedAtOfCopy(name)));
    }
    created = offline::filterByFields(offline::filterBySearch(offline::filterByRanges(created, q), searchOf(q)), q);
    if (created.isEmpty()) co_return answer;
    QJsonArray all = created;
    for (const QJsonValue& row : *rows) all.append(row);
    if (answer.isArray()) co_return all;
    QJsonObject list = answer.toObject();
    list.insert(QStringLiteral("data"), all);
    const QJsonValue total = list.value(QStringLiteral("total"));
    if (total.isDouble()) list.insert(QStringLiteral("total"), total.toDouble() + created.size());
    co_return list;
}

QCoro::Task<std::optional<QJsonValue>> Offline::fromParentList(QString address)
{
    const QStringList segments = QUrl(address).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2) co_return std::nullopt;
    const QString parent = QLatin1Char('/') + segments.mid(0, segments.size() - 1).join(QLatin1Char('/'));
    const QString id = segments.last();
    const Owner who = owner();
    for (const auto& candidate : cachedFor(parent)) {
        const std::optional<QJsonValue> doc = co_await Disk::read(offline::keyOf(candidate.first, who));
        if (!doc) continue;
        const std::optional<QJsonArray> rows = offline::rowsOf(withAnswered(candidate.first, *doc, candidate.second));
        if (!rows) continue;
        for (const QJsonValue& row : *rows) {
            if (!row.isObject()) continue;
            QJsonObject object = row.toObject();
            if (offline::idText(object.value(QStringLiteral("id"))) != id) continue;
            object.insert(QStringLiteral("_offline"), true);
            co_return QJsonValue(object);
        }
    }
    co_return std::nullopt;
}

}  // namespace core
