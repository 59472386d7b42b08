/*
 * Decides how an app works from stored answers and waiting writes, through plain functions over
 * paths, query text and JSON that keep nothing but constants between calls. Path checks say what
 * may be cached or queued, and keyOf turns an address into a cache name. Queued entries are JSON
 * objects read by path, method, body, _seq and time; sequence numbers settle their order first,
 * and times or fixed rules step in where numbers are missing. overlay lays waiting writes over
 * stored data, overlayAnswered does so for writes with an answer, and remapLocalId swaps local ids
 * for server ids. The filter functions narrow rows to a query, and withRows puts rows back into an
 * answer's shape.
 */
#include "core/offline_rules.h"

#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <vector>

namespace core::offline {

namespace {

const QString kId = QStringLiteral("id");
const QString kQueued = QStringLiteral("_queued");
const QString kData = QStringLiteral("data");

// Matched by plain startsWith, so "/auth" also covers "/auth/login". The closing slash in "/ai/"
// matters: without it a path such as "/aisles" would be caught as well.
const QStringList& neverPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("/auth"),     QStringLiteral("/ai/"),  QStringLiteral("/export"),
        QStringLiteral("/web-push"), QStringLiteral("/admin"), QStringLiteral("/devices"),
        QStringLiteral("/generated-bouquets"),
    };
    return prefixes;
}

QString beforeQuery(const QString& path)
{
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    return mark < 0 ? path : path.left(mark);
}

// Reads any JSON value, bare strings and numbers included, by wrapping the text in an array first.
// Empty text gives an array of no elements and "1,2" one of two, so both come back as none, like
// text that does not parse.
std::optional<QJsonValue> parseJson(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return std::nullopt;
    return doc.array().first();
}

// Whether the write is a change of one order: the server adds the payments
// such a change carries to the order's own, it does not replace them.
bool addsOrderPayments(const QString& method, const QString& path)
{
    // The path must come without its query, since a "?" would count as part of the id. "/orders/7"
    // matches; "/orders/" has no id and "/orders/7/items" goes on below the order, so neither
    // does.
    const QString orders = QStringLiteral("/orders/");
    return method == QLatin1String("PATCH") && path.size() > orders.size() && path.startsWith(orders)
        && !path.mid(orders.size()).contains(QLatin1Char('/'));
}

// The row with the body's fields written over its own.
QJsonObject withBody(QJsonObject row, const QJsonObject& body, bool addsPayments)
{
    const QString payments = QStringLiteral("payments");
    for (auto it = body.constBegin(); it != body.constEnd(); ++it) {
        // Payments of [A] in the row and [B] in the body give [A, B]. A row without payments
        // starts from an empty array, and a body whose payments are not an array falls through to
        // the plain overwrite below.
        if (addsPayments && it.key() == payments && it.value().isArray()) {
            QJsonArray all = row.value(payments).toArray();
            for (const QJsonValue& payment : it.value().toArray()) all.append(payment);
            row.insert(payments, all);
            continue;
        }
        row.insert(it.key(), it.value());
    }
    return row;
}

// Marks the row with _queued, which tells a change still waiting apart from server data;
// overlayAnswered calls withBody directly and so leaves the mark off.
QJsonObject merged(QJsonObject row, const QJsonObject& body, bool addsPayments = false)
{
    row = withBody(std::move(row), body, addsPayments);
    row.insert(kQueued, true);
    return row;
}

// An order whose change the server applied with payments added: the
// payment status it derives from them follows (paid once they cover the
// total, partly paid once something counts); refunded and failed payments
// count for nothing. Only raised, never lowered: the server's own word on a
// status stands.
QJsonObject withPaymentStatusOfPayments(QJsonObject order)
{
    const QString field = QStringLiteral("paymentStatus");
    const QJsonValue total = order.value(QStringLiteral("total"));
    // Without a status in text and a numeric total there is nothing to derive from, so the order
    // goes back as it came.
    if (!order.value(field).isString() || !total.isDouble()) return order;
    double paid = 0;
    for (const QJsonValue& v : order.value(QStringLiteral("payments")).toArray()) {
        const QJsonObject payment = v.toObject();
        const QJsonValue status = payment.value(QStringLiteral("status"));
        if (status == QJsonValue(QStringLiteral("refunded")) || status == QJsonValue(QStringLiteral("failed"))) continue;
        const double amount = payment.value(QStringLiteral("amount")).toDouble();
        // Missing, non-numeric, zero and negative amounts add nothing to the sum.
        if (std::isfinite(amount) && amount > 0) paid += amount;
    }
    const QString now = order.value(field).toString();
    // With a total of 100, payments of 60 and 40 give "paid"; if the 40 is refunded, the sum is 60
    // and an "unpaid" order becomes "partial". A total of zero does not lead to "paid", since any
    // sum would cover it.
    if (total.toDouble() > 0 && paid >= total.toDouble()) order.insert(field, QStringLiteral("paid"));
    else if (paid > 0 && now == QLatin1String("unpaid")) order.insert(field, QStringLiteral("partial"));
    return order;
}

// The row's id as text when it is a map with an id; none otherwise.
std::optional<QString> rowId(const QJsonValue& row)
{
    if (!row.isObject()) return std::nullopt;
    const QJsonValue id = row.toObject().value(kId);
    // Tests for a missing id, not a null one: a row whose id is null is still indexed, under the
    // text "null".
    if (id.isUndefined()) return std::nullopt;
    return idText(id);
}

}  // namespace

// Builds one text for addresses that differ just in parameter order or percent-encoding:
// "/orders?b=2&a=1" and "/orders?a=1&b=2" both give "/orders?a=1&b=2". Scheme and host are left
// out, and the "?" is written even when there is no query.
QString keyText(const QString& address)
{
    const QUrl url(address);
    QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // The sort has to be stable: repeated parameters with the same name keep their given order, so
    // the same address yields the same text each time.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString out = url.path(QUrl::FullyDecoded);
    out += QLatin1Char('?');
    bool first = true;
    for (const auto& [name, value] : items) {
        if (!first) out += QLatin1Char('&');
        first = false;
        out += name;
        out += QLatin1Char('=');
        out += value;
    }
    return out;
}

// Folds the text into a 63-bit number, one UTF-16 unit at a time, and writes it in hex after "c_".
// The name depends on every step here, so a change to the arithmetic makes entries stored under
// earlier names unfindable.
QString hashName(const QString& text)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const QChar unit : text) {
        h = (h ^ quint64(unit.unicode())) * 0x100000001b3ULL;
        // Clearing the top bit inside the loop, not once at the end, is part of the result: the
        // cleared value feeds the next multiplication.
        h &= 0x7fffffffffffffffULL;
    }
    return QStringLiteral("c_") + QString::number(h, 16);
}

QString keyOf(const QString& address) { return hashName(keyText(address)); }

QString keyOf(const QString& address, const Owner& owner)
{
    // With neither id set the key equals the one of the plain overload, so both find the same
    // entry. One id is enough to give the owner a separate key.
    if (owner.org.isEmpty() && owner.user.isEmpty()) return keyOf(address);
    // The separators cannot occur in an id written into the key, so no two
    // owners share a key text.
    return hashName(owner.org + QChar(0x1f) + owner.user + QChar(0x1e) + keyText(address));
}

bool neverCachedPrefix(const QString& path)
{
    for (const QString& prefix : neverPrefixes())
        if (path.startsWith(prefix)) return true;
    return false;
}

bool carriesSecrets(const QString& path)
{
    static const QStringList paths{QStringLiteral("/organizations/me/payment-settings"),
                                   QStringLiteral("/users/me/password")};
    // Query and trailing slashes go first because the comparison below is for the whole path:
    // "/users/me/password/?x=1" is still recognised.
    QString bare = beforeQuery(path);
    while (bare.endsWith(QLatin1Char('/'))) bare.chop(1);
    return paths.contains(bare);
}

QJsonValue withoutSecrets(const QString& address, const QJsonValue& answer)
{
    // Taking the path from the parsed URL drops host and query, so the endings tested below are
    // those of the path alone.
    QString path = QUrl(address).path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    static const QStringList courierSecrets{QStringLiteral("token"), QStringLiteral("pin"), QStringLiteral("pinHash")};
    // An invitation's token lets whoever holds it join the shop.
    static const QStringList invitationSecrets{QStringLiteral("token")};
    const QStringList* secrets = nullptr;
    if (path.endsWith(QLatin1String("/couriers")) || path.contains(QLatin1String("/couriers/"))) secrets = &courierSecrets;
    else if (path.endsWith(QLatin1String("/invitations/mine"))) secrets = &invitationSecrets;
    // Answers from other paths are returned untouched.
    if (!secrets) return answer;
    const QStringList& secretFields = *secrets;
    const auto cleanRecord = [&secretFields](QJsonValue value) {
        if (!value.isObject()) return value;
        QJsonObject record = value.toObject();
        for (const QString& field : secretFields) record.remove(field);
        // The explicit QJsonValue is needed because both returns of the lambda must have the same
        // type for it to be deduced.
        return QJsonValue(record);
    };
    const auto cleanList = [&](const QJsonArray& list) {
        QJsonArray out;
        for (const QJsonValue& v : list) out.append(cleanRecord(v));
        return out;
    };
    // Three shapes are handled: a bare array of records, a single record, and an object with its
    // records under "data". In the last case the outer object is cleaned as a record too, before
    // its list.
    if (answer.isArray()) return cleanList(answer.toArray());
    if (!answer.isObject()) return answer;
    QJsonObject object = cleanRecord(answer).toObject();
    if (object.value(kData).isArray()) object.insert(kData, cleanList(object.value(kData).toArray()));
    return object;
}

bool cacheable(const QString& path)
{
    // Spreadsheet downloads are kept out of the cache here, while queueable has no such test.
    return !neverCachedPrefix(path) && !path.contains(QStringLiteral(".xlsx")) && !carriesSecrets(path);
}

bool queueable(const QString& path) { return !neverCachedPrefix(path) && !carriesSecrets(path); }

namespace {

// The decoded segment after the prefix, up to the next "/" (none when the
// path does not go on below it).
std::optional<QString> segmentBelow(const QString& path, const QString& prefix)
{
    // For the prefix "/shifts/", "/shifts/7/close" gives "7". "/shifts/7" gives none because no
    // slash follows the id, and "/shifts//close" gives none because the segment is empty.
    if (!path.startsWith(prefix)) return std::nullopt;
    const qsizetype end = path.indexOf(QLatin1Char('/'), prefix.size());
    if (end <= prefix.size()) return std::nullopt;
    return QUrl::fromPercentEncoding(path.mid(prefix.size(), end - prefix.size()).toUtf8());
}

}  // namespace

// Finds the shift an entry names, looking at the path first and at the body's shiftId second. An
// entry with neither, or with a null shiftId, belongs to no named shift.
std::optional<QString> drawerShiftOf(const QJsonObject& entry)
{
    const QString path = entry.value(QLatin1String("path")).toString();
    // With no "?" indexOf returns -1, and left(-1) yields the whole string, so a path without a
    // query passes through unchanged.
    const QString bare = path.left(path.indexOf(QLatin1Char('?')));
    if (const auto shift = segmentBelow(bare, QStringLiteral("/shifts/"))) return shift;
    const QJsonValue body = entry.value(QLatin1String("body"));
    if (!body.isObject()) return std::nullopt;
    const QJsonValue paidFrom = body.toObject().value(QLatin1String("shiftId"));
    if (paidFrom.isNull() || paidFrom.isUndefined()) return std::nullopt;
    // Going through idText lets a numeric shiftId 7 equal the "7" taken from a path.
    return idText(paidFrom);
}

// Picks out the writes whose place relative to a shift change matters: any method on a path that
// goes on below a sale, and the creation or change of an order that carries at least one payment.
// movesShiftCash, bookedBefore and behindShiftChange build on this test.
bool bookedOnArrival(const QJsonObject& entry)
{
    const QString path = beforeQuery(entry.value(QLatin1String("path")).toString());
    // "/sales/5/refund" passes, but "/sales" itself does not; changesShiftFigures adds the plain
    // sale on its own.
    if (segmentBelow(path, QStringLiteral("/sales/"))) return true;
    const QString method = entry.value(QLatin1String("method")).toString();
    const QString orders = QStringLiteral("/orders");
    const QString id = path.startsWith(orders + QLatin1Char('/')) ? path.mid(orders.size() + 1) : QString();
    const bool order = (method == QLatin1String("POST") && path == orders)
        || (method == QLatin1String("PATCH") && !id.isEmpty() && !id.contains(QLatin1Char('/')));
    if (!order) return false;
    const QJsonValue payments = entry.value(QLatin1String("body")).toObject().value(QLatin1String("payments"));
    // An empty payments array books no money, so such an order write does not count.
    return payments.isArray() && !payments.toArray().isEmpty();
}

// Wider than bookedOnArrival: it also takes in new sales and entries that name a shift in path or
// body.
bool changesShiftFigures(const QJsonObject& entry)
{
    const bool sale = entry.value(QLatin1String("method")).toString() == QLatin1String("POST")
        && beforeQuery(entry.value(QLatin1String("path")).toString()) == QLatin1String("/sales");
    return sale || bookedOnArrival(entry) || drawerShiftOf(entry).has_value();
}

QDateTime queuedAt(const QJsonObject& entry) { return readDateTime(entry.value(QLatin1String("at")).toString()); }

// Accepts whole numbers from 1 to kMaxSequence. 0, 2.5 and the text "3" all give none, and the
// entry is then handled as one stored without a number.
std::optional<qint64> sequenceNumber(const QJsonValue& seq)
{
    if (!seq.isDouble()) return std::nullopt;
    const double n = seq.toDouble();
    // The range is checked on the double before the cast, since converting a double that does not
    // fit into qint64 is undefined in C++.
    if (!std::isfinite(n) || n != std::floor(n) || n < 1 || n > double(kMaxSequence)) return std::nullopt;
    return qint64(n);
}

std::optional<qint64> sequenceOf(const QJsonObject& entry) { return sequenceNumber(entry.value(QLatin1String("_seq"))); }

// Collects what the ordering rules compare: the sequence number, if valid, and a time. The
// presence of occurredAt decides which time is read, so an unreadable occurredAt does not fall
// back to "at" but leaves the time invalid.
Made madeOf(const QJsonObject& entry)
{
    const QLatin1String stamp(entry.contains(QLatin1String("occurredAt")) ? "occurredAt" : "at");
    return Made{sequenceOf(entry), readDateTime(entry.value(stamp).toString())};
}

// Searches the path and the body's JSON text for the id anywhere, not just in id fields.
// underServerIds passes the bare prefix to ask whether an entry could name any local id at all.
bool namesLocalId(const QJsonObject& entry, const QString& localId)
{
    // Every string contains the empty one, so without this check an empty id would match each
    // entry.
    if (localId.isEmpty()) return false;
    if (entry.value(QLatin1String("path")).toString().contains(localId)) return true;
    const QJsonValue body = entry.value(QLatin1String("body"));
    return !body.isNull() && !body.isUndefined() && jsonText(body).contains(localId.toUtf8());
}

namespace {

// The first opening or closing waiting in the outbox.
const QJsonObject* firstShiftChange(const QList<QJsonObject>& outbox)
{
    // The presence of _kind alone marks a shift change. The returned pointer refers into the
    // caller's list and holds while that list is neither changed nor destroyed.
    const auto first = std::find_if(outbox.cbegin(), outbox.cend(),
                                    [](const QJsonObject& e) { return e.contains(QLatin1String("_kind")); });
    return first == outbox.cend() ? nullptr : &*first;
}

bool isOpening(const QJsonObject& change)
{
    return change.value(QLatin1String("_kind")) == QJsonValue(QStringLiteral("shift_open"));
}

}  // namespace

bool movesShiftCash(const QJsonObject& entry, const QString& shiftId, const Made& closing)
{
    if (shiftId.isEmpty()) return false;
    // An entry that names this shift counts whatever its order against the closing.
    if (drawerShiftOf(entry) == shiftId) return true;
    if (!bookedOnArrival(entry)) return false;
    const Made made = madeOf(entry);
    // With a closing numbered 6, an entry numbered 4 counts and one numbered 7 does not.
    if (made.seq && closing.seq) return *made.seq < *closing.seq;
    // Nothing tells when the closing was made: every one counts.
    if (!closing.seq && !closing.at.isValid()) return true;
    // Entries stored without a number (an older version's) come before
    // every numbered one.
    if (made.seq || closing.seq) return !made.seq;
    // Both without one: by time; one that does not read counts as before.
    return !made.at.isValid() || made.at <= closing.at;
}

bool movesShiftCash(const QJsonObject& entry, const QString& shiftId, const QDateTime& closedAt)
{
    // A closing known just by its time has no number, so under the rules above a numbered entry
    // counts as made after it, unless closedAt is invalid; unnumbered entries are compared by
    // time.
    return movesShiftCash(entry, shiftId, Made{std::nullopt, closedAt});
}

bool bookedBefore(const QJsonObject& entry, const Made& opening)
{
    if (!bookedOnArrival(entry)) return false;
    const std::optional<qint64> seq = sequenceOf(entry);
    // With an opening numbered 5, an entry numbered 3 comes before it. If the opening has no
    // number the answer is no, whether or not the entry has one.
    if (seq && opening.seq) return *seq < *opening.seq;
    // Stored without a number, it comes before a numbered opening.
    return !seq && opening.seq;
}

// Tells whether an entry was made after the first waiting shift change. Other entries than those
// bookedOnArrival accepts are never held to be behind one.
bool behindShiftChange(const QJsonObject& entry, const QList<QJsonObject>& outbox)
{
    if (!bookedOnArrival(entry)) return false;
    // Only the first shift entry counts: what was made before it goes
    // before it, whatever waits behind it.
    const QJsonObject* first = firstShiftChange(outbox);
    if (!first) return false;
    const Made changed = madeOf(*first);
    const Made made = madeOf(entry);
    // A first change numbered 4 puts an entry numbered 6 behind it and one numbered 3 ahead of it.
    if (changed.seq && made.seq) return *changed.seq < *made.seq;
    // Entries stored without a number come before every numbered one.
    if (changed.seq || made.seq) return !changed.seq;
    // Here neither has a number. An opening puts the entry behind it without looking at times,
    // whereas a closing does so when both times can be read and the entry's is strictly later.
    if (isOpening(*first)) return true;
    return changed.at.isValid() && made.at.isValid() && changed.at < made.at;
}

// Answers from the first waiting change: with none the shift stands as it is, an opening at the
// front means none is open until it goes out, and a closing at the front leaves the shift open for
// what is not behind it.
bool bookedOnOpenShift(const QJsonObject& entry, const QList<QJsonObject>& outbox)
{
    const QJsonObject* first = firstShiftChange(outbox);
    if (!first) return true;
    if (isOpening(*first)) return false;
    return !behindShiftChange(entry, outbox);
}

void insertBySequence(QList<QJsonObject>& entries, const QJsonObject& entry)
{
    // One stored without a number comes before the first numbered one.
    const std::optional<qint64> seq = sequenceOf(entry);
    // Skips to the first entry with a higher number: 5 put into 3, 5, 8 lands between the 5 and
    // the 8, so equal numbers keep their order of arrival. With no such entry, find_if returns the
    // end and the entry is appended.
    const auto later = std::find_if(entries.begin(), entries.end(), [&](const QJsonObject& e) {
        const std::optional<qint64> other = sequenceOf(e);
        return other && (!seq || *other > *seq);
    });
    entries.insert(later, entry);
}

// Knows the two list shapes, a bare array and an object with an array under "data". None tells
// overlay and overlayAnswered that the value is not a list.
std::optional<QJsonArray> rowsOf(const QJsonValue& data)
{
    if (data.isArray()) return data.toArray();
    if (data.isObject()) {
        const QJsonValue inner = data.toObject().value(kData);
        if (inner.isArray()) return inner.toArray();
    }
    return std::nullopt;
}

QByteArray jsonText(const QJsonValue& value)
{
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isUndefined()) return "null";
    // QJsonDocument takes an object or array at its top, so a scalar is written inside a
    // one-element array and the two brackets are cut off again: [7] becomes 7.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool isLocalId(const QString& id) { return id.startsWith(kLocalIdPrefix); }

// Reads the customer from customerId first and from the nested customer record second. An order
// naming nobody is accepted when its id came from the server and refused when its id is a local
// one, as only then is the missing name known to be the order's own state.
bool isCustomersOrder(const QJsonObject& order, const QString& customerId)
{
    const auto text = [](const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QString() : idText(v); };
    QString named = text(order.value(QLatin1String("customerId")));
    if (named.isEmpty()) named = text(order.value(QLatin1String("customer")).toObject().value(QLatin1String("id")));
    if (named.isEmpty()) return !isLocalId(text(order.value(QLatin1String("id"))));
    return named == customerId;
}

// Gives ids one text form so that ids from JSON compare equal to those in paths: both 7 and "7"
// become "7". Other values, such as true or null, come out as their JSON text.
QString idText(const QJsonValue& value)
{
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below this bound a double holds each whole number exactly, and the cast to qint64 cannot
        // overflow. Larger and fractional numbers take the JSON text instead.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15) return QString::number(qint64(d));
    }
    return QString::fromUtf8(jsonText(value));
}

// Replays the entries in list order over a copy of the data, so a later write sees the result of
// an earlier one: a row created by a POST can be changed or removed by entries after it. For a
// list, writes to the path itself create rows and writes one segment below it change or delete
// them; for a single record, a change to its own path is merged in.
QJsonValue overlay(const QList<QJsonObject>& entries, const QString& path, const QJsonValue& data)
{
    if (entries.isEmpty() || data.isNull() || data.isUndefined()) return data;

    QString base = beforeQuery(path);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString prefix = base + QLatin1Char('/');

    const std::optional<QJsonArray> original = rowsOf(data);
    QJsonValue result = data;
    bool changed = false;

    // Rows as a store of cells: the server's rows first, created rows after
    // them (shown newest first, ahead of the server's rows). Ids map to cells
    // so that a change or a deletion does not scan the whole list.
    struct Cell {
        QJsonValue row;
        bool alive = true;
    };
    // Deletion clears a cell's alive flag and leaves the cell in place, because the positions kept
    // in byId would shift if cells were erased.
    std::vector<Cell> cells;
    qsizetype serverRows = 0;
    QHash<QString, QList<qsizetype>> byId;
    bool indexed = false;
    // Built on the first change or deletion, so a queue of creations alone costs no indexing. Rows
    // created before that are picked up by this scan, and rows created later are added where they
    // are pushed.
    auto buildIndex = [&] {
        if (indexed) return;
        indexed = true;
        byId.reserve(qsizetype(cells.size()));
        for (qsizetype i = 0; i < qsizetype(cells.size()); ++i)
            if (const auto id = rowId(cells[size_t(i)].row)) byId[*id].append(i);
    };
    if (original) {
        cells.reserve(size_t(original->size()));
        for (const QJsonValue& row : *original) cells.push_back({row, true});
        serverRows = qsizetype(cells.size());
    }

    for (const QJsonObject& entry : entries) {
        const QString entryPath = beforeQuery(entry.value(QStringLiteral("path")).toString());
        const QJsonValue rawBody = entry.value(QStringLiteral("body"));
        const QJsonObject body = rawBody.isObject() ? rawBody.toObject() : QJsonObject{};
        const QString method = entry.value(QStringLiteral("method")).toString();
        std::optional<QString> target;
        if (entryPath.startsWith(prefix)) {
            // Just one segment below the list names a row: for "/orders", "/orders/7" has the
            // target "7", while "/orders/7/items" has none and leaves the rows alone.
            const QString rest = entryPath.mid(prefix.size());
            if (!rest.contains(QLatin1Char('/'))) target = rest;
        }
        const bool change = method == QLatin1String("PATCH") || method == QLatin1String("PUT");
        const bool addsPayments = addsOrderPayments(method, entryPath);

        if (method == QLatin1String("POST") && entryPath == base && original) {
            QJsonObject row = body;
            const QJsonValue localId = entry.value(QStringLiteral("localId"));
            // The id is written after the body's fields, so it wins over an id in the body. Later
            // entries in the queue name the row by this id.
            row.insert(kId, localId.isString() ? localId : entry.value(kId));
            row.insert(kQueued, true);
            cells.push_back({row, true});
            if (indexed) byId[idText(row.value(kId))].append(qsizetype(cells.size()) - 1);
            changed = true;
        } else if (change && target && original) {
            buildIndex();
            // A copy of the positions, because the loop edits byId when a row's id changes and
            // must not do so to the list it walks.
            const QList<qsizetype> hits = byId.value(*target);
            for (const qsizetype i : hits) {
                Cell& cell = cells[size_t(i)];
                if (!cell.alive) continue;
                cell.row = merged(cell.row.toObject(), body, addsPayments);
                changed = true;
                // The optional holds a value here: the row was indexed by its id, and merging
                // writes fields without taking any away.
                const QString now = *rowId(cell.row);
                // When the body brings a new id the row moves to it in the index, so that
                // following entries find it under the id it now has.
                if (now != *target) {
                    byId[*target].removeAll(i);
                    byId[now].append(i);
                }
            }
        } else if (method == QLatin1String("DELETE") && target && original) {
            buildIndex();
            for (const qsizetype i : byId.value(*target)) {
                if (cells[size_t(i)].alive) changed = true;
                cells[size_t(i)].alive = false;
            }
            byId.remove(*target);
        } else if (change && entryPath == base && result.isObject()) {
            result = merged(result.toObject(), body, addsPayments);
            changed = true;
        }
    }

    // Entries that touched nothing here hand back the caller's value itself, without building a
    // new array.
    if (!changed) return data;
    if (!original) return result;
    QJsonArray rows;
    // Created rows are read backwards and come first: server rows 1, 2 and creations a, then b,
    // are shown as b, a, 1, 2.
    for (qsizetype i = qsizetype(cells.size()) - 1; i >= serverRows; --i)
        if (cells[size_t(i)].alive) rows.append(cells[size_t(i)].row);
    for (qsizetype i = 0; i < serverRows; ++i)
        if (cells[size_t(i)].alive) rows.append(cells[size_t(i)].row);
    if (data.isArray()) return rows;
    // Starts from result rather than data so that changes merged into the surrounding object are
    // kept; just its rows are replaced.
    QJsonObject wrapped = result.toObject();
    wrapped.insert(kData, rows);
    return wrapped;
}

namespace {

// The decoded segments of a path without its query.
QStringList decodedSegments(const QString& path)
{
    // Splits before decoding, so an encoded slash inside an id stays within its segment:
    // "/orders/a%2Fb" gives "orders" and "a/b".
    QStringList out = beforeQuery(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& segment : out) segment = QUrl::fromPercentEncoding(segment.toUtf8());
    return out;
}

}  // namespace

// Brings data up to date with writes that have been answered. An answer that is itself the record,
// recognised by its id, replaces the row; otherwise a change on the record's own path has its body
// written over the row, and a deletion takes the row out of a list. No rows are added, since a
// write to the bare list path names no record.
QJsonValue overlayAnswered(const QList<QJsonObject>& entries, const QString& path, const QJsonValue& data)
{
    if (entries.isEmpty() || data.isNull() || data.isUndefined()) return data;
    // A list ("/orders") or one record of it ("/orders/7"); nothing below.
    const QStringList copy = decodedSegments(path);
    if (copy.isEmpty() || copy.size() > 2) return data;
    const bool ofRecord = copy.size() == 2;
    const std::optional<QJsonArray> original = ofRecord ? std::nullopt : rowsOf(data);
    if (!ofRecord && !original) return data;

    QJsonValue record = data;
    // A list's rows, with the places of each id found once, when a write
    // names one of them.
    QList<std::optional<QJsonValue>> rows;
    QHash<QString, QList<qsizetype>> byId;
    bool changed = false;
    for (const QJsonObject& entry : entries) {
        const QString entryPath = beforeQuery(entry.value(QStringLiteral("path")).toString());
        const QStringList written = decodedSegments(entryPath);
        // Both must start with the same collection, and the write must name a record in it.
        if (written.size() < 2 || written.first() != copy.first()) continue;
        const QString id = written.at(1);
        if (ofRecord && copy.at(1) != id) continue;
        const QString method = entry.value(QStringLiteral("method")).toString();
        const QJsonValue answer = entry.value(QStringLiteral("answer"));
        const QJsonObject answered = answer.toObject();
        // The id must match the path's, since a write below a record, such as
        // "/orders/7/payments", may answer with some other object that must not take the order's
        // place.
        const bool isRecord = answer.isObject() && answered.contains(kId) && idText(answered.value(kId)) == id;
        const bool ownPath = written.size() == 2;
        const bool change = ownPath && (method == QLatin1String("PATCH") || method == QLatin1String("PUT"));
        const bool deletion = !ofRecord && ownPath && method == QLatin1String("DELETE");
        // Without a usable answer, a write that is neither a change nor a deletion on the record's
        // own path tells nothing about the row.
        if (!isRecord && !change && !deletion) continue;
        const QJsonValue rawBody = entry.value(QStringLiteral("body"));
        const QJsonObject body = rawBody.isObject() ? rawBody.toObject() : QJsonObject{};
        const bool addsPayments = addsOrderPayments(method, entryPath) && body.value(QStringLiteral("payments")).isArray();
        const auto applied = [&](const QJsonObject& row) {
            if (isRecord) return answered;
            const QJsonObject out = withBody(row, body, addsPayments);
            // The status is worked out after the new payments are in the row, so they count
            // towards it.
            return addsPayments ? withPaymentStatusOfPayments(out) : out;
        };
        if (ofRecord) {
            if (!record.isObject()) continue;
            record = applied(record.toObject());
            changed = true;
            continue;
        }
        // The rows are copied on the first write that gets this far. Deleted rows are emptied in
        // place and not removed, so the list does not become empty again and the positions in byId
        // stay right.
        if (rows.isEmpty() && !original->isEmpty()) {
            rows.reserve(original->size());
            for (const QJsonValue& row : *original) {
                if (const auto rowKey = rowId(row)) byId[*rowKey].append(rows.size());
                rows.append(row);
            }
        }
        for (const qsizetype i : byId.value(id)) {
            // A row deleted by an earlier entry is not brought back by a later change.
            if (!rows.at(i)) continue;
            if (deletion) rows[i].reset();
            else rows[i] = applied(rows.at(i)->toObject());
            changed = true;
        }
    }
    if (!changed) return data;
    if (ofRecord) return record;
    QJsonArray kept;
    for (const std::optional<QJsonValue>& row : std::as_const(rows))
        if (row) kept.append(*row);
    if (data.isArray()) return kept;
    QJsonObject list = data.toObject();
    list.insert(kData, kept);
    return list;
}

// Replaces every occurrence of localId in the path and body of each entry and returns changed
// copies in the same order. The id is found as text, so nested fields and longer paths are covered
// too.
QList<QJsonObject> remapLocalId(const QList<QJsonObject>& entries, const QString& localId, const QString& serverId)
{
    if (localId.isEmpty()) return entries;
    // The server's id goes into a path as one encoded segment and into a
    // body as JSON string content, so no id can change the shape of either.
    const QString inPath = QString::fromLatin1(QUrl::toPercentEncoding(serverId));
    QByteArray inJson = jsonText(QJsonValue(serverId));
    // Drops the quotes around the JSON string but keeps its escapes, because the id replaces text
    // that already stands inside a quoted string.
    inJson = inJson.mid(1, inJson.size() - 2);
    const QByteArray local = localId.toUtf8();

    QList<QJsonObject> out;
    out.reserve(entries.size());
    for (QJsonObject entry : entries) {
        const QString path = entry.value(QStringLiteral("path")).toString();
        if (path.contains(localId)) entry.insert(QStringLiteral("path"), QString(path).replace(localId, inPath));
        const QJsonValue body = entry.value(QStringLiteral("body"));
        if (!body.isNull() && !body.isUndefined()) {
            const QByteArray text = jsonText(body);
            if (text.contains(local)) {
                // Should the replaced text not parse, the entry keeps its former body.
                if (const auto parsed = parseJson(QByteArray(text).replace(local, inJson)))
                    entry.insert(QStringLiteral("body"), *parsed);
            }
        }
        out << entry;
    }
    return out;
}

QJsonObject underServerIds(const QJsonObject& entry, const AdoptedIds& adopted)
{
    // The prefix test lets entries without any local id return at once, before the adopted ids are
    // walked.
    if (adopted.isEmpty() || !namesLocalId(entry, kLocalIdPrefix)) return entry;
    // The entry's text is made once, not once for every id kept.
    const QString path = entry.value(QLatin1String("path")).toString();
    const QJsonValue body = entry.value(QLatin1String("body"));
    const QByteArray bodyText = body.isNull() || body.isUndefined() ? QByteArray() : jsonText(body);
    // remapLocalId works on lists, so the entry travels as a list of one. Each id is looked for in
    // the entry's first text, while the replacements build up in this copy.
    QList<QJsonObject> out{entry};
    for (auto it = adopted.constBegin(); it != adopted.constEnd(); ++it)
        if (!it.key().isEmpty() && (path.contains(it.key()) || bodyText.contains(it.key().toUtf8())))
            out = remapLocalId(out, it.key(), it.value());
    return out.first();
}

// Names the record a path belongs to by its first two segments: "/orders/7/payments?x=1" gives
// "/orders/7", and "/orders" gives none. Decoding makes paths that differ in encoding compare
// equal.
std::optional<QString> recordOf(const QString& path)
{
    const QStringList segments = beforeQuery(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2) return std::nullopt;
    return QLatin1Char('/') + QUrl::fromPercentEncoding(segments.at(0).toUtf8()) + QLatin1Char('/')
        + QUrl::fromPercentEncoding(segments.at(1).toUtf8());
}

bool followsOnRecord(const QJsonObject& earlier, const QJsonObject& later)
{
    const std::optional<QString> record = recordOf(earlier.value(QLatin1String("path")).toString());
    // The check of the first record is needed because two paths naming no record would otherwise
    // compare as equal.
    if (!record || record != recordOf(later.value(QLatin1String("path")).toString())) return false;
    const std::optional<qint64> before = sequenceOf(earlier);
    const std::optional<qint64> after = sequenceOf(later);
    // One stored without a number was made before every numbered one; two
    // stored without numbers keep their places in the queue.
    if (!before) return true;
    // Writes numbered 3 and then 5 follow each other; a numbered write is not followed by one
    // without a number.
    return after && *before < *after;
}

// Narrows followsOnRecord to writes where one path contains the other. A write to
// "/orders/7/items/3" waits for an open one on "/orders/7", but not for one on
// "/orders/7/payments".
bool waitsForOpenWrite(const QJsonObject& open, const QJsonObject& later)
{
    if (!followsOnRecord(open, later)) return false;
    // The decoded segments of each path: one is the other, or holds it.
    const auto segments = [](const QJsonObject& write) {
        QStringList out = beforeQuery(write.value(QLatin1String("path")).toString()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (QString& segment : out) segment = QUrl::fromPercentEncoding(segment.toUtf8());
        return out;
    };
    const QStringList a = segments(open);
    const QStringList b = segments(later);
    const qsizetype shared = std::min(a.size(), b.size());
    // Comparing up to the shorter length covers both directions, parent before child and child
    // before parent.
    return a.mid(0, shared) == b.mid(0, shared);
}

QString apiPath(const QString& fullPath, const QString& basePath)
{
    // Trailing slashes go so that the result keeps its leading one: "/api/orders" under "/api/"
    // gives "/orders".
    QString base = basePath;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (!base.isEmpty() && fullPath.startsWith(base)) return fullPath.mid(base.size());
    return fullPath;
}

// Recognises range parameters by name alone, case included; sameFilters leaves them out of its
// comparison and filterByRanges applies them.
bool isRange(const QString& name)
{
    return name == QLatin1String("from") || name == QLatin1String("to") || name.endsWith(QLatin1String("From"))
        || name.endsWith(QLatin1String("To"));
}

namespace {
bool comparedName(const QString& name)
{
    // Paging, search and ranges choose a part of a list, so they do not count when two queries are
    // compared by their filters.
    return name != QLatin1String("page") && name != QLatin1String("limit") && name != QLatin1String("search")
        && name != QLatin1String("q") && !isRange(name);
}
}  // namespace

// Returns the first match. The found flag tells a missing parameter from one with an empty value,
// which both return an empty string; callers that need no such distinction may pass null.
QString queryValue(const QueryItems& items, const QString& name, bool* found)
{
    for (const auto& [key, value] : items) {
        if (key == name) {
            if (found) *found = true;
            return value;
        }
    }
    if (found) *found = false;
    return {};
}

// "status=new&page=1" and "status=new&page=3" have the same filters; dropping status from one
// makes them differ.
bool sameFilters(const QueryItems& a, const QueryItems& b)
{
    auto covered = [](const QueryItems& one, const QueryItems& other) {
        for (const auto& [name, value] : one) {
            if (!comparedName(name)) continue;
            bool found = false;
            const QString theirs = queryValue(other, name, &found);
            if (!found || theirs != queryValue(one, name)) return false;
        }
        return true;
    };
    // Both directions are needed: one pass does not notice a filter that just the other query has.
    return covered(a, b) && covered(b, a);
}

QueryItems queryItemsOf(const QString& address)
{
    return QUrlQuery(QUrl(address)).queryItems(QUrl::FullyDecoded);
}

// Reads a date alone or an ISO date and time, and returns an invalid QDateTime for other text or
// impossible values, so callers must check isValid. A date alone means midnight local time, and a
// time without a zone is local as well.
QDateTime readDateTime(const QString& raw)
{
    const QString text = raw.trimmed();
    static const QRegularExpression dateOnly(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    if (const auto m = dateOnly.match(text); m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid()) return {};
        return QDateTime(date, QTime(0, 0));
    }
    static const QRegularExpression full(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})T(\\d{2}:\\d{2}(?::\\d{2})?)(?:\\.(\\d+))?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = full.match(text);
    if (!m.hasMatch()) return {};
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    QTime time = QTime::fromString(m.captured(2), m.captured(2).size() == 5 ? QStringLiteral("HH:mm")
                                                                            : QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) return {};
    // Brings the fraction to exactly three digits before reading it as milliseconds: ".5" becomes
    // 500 and ".123456" becomes 123.
    if (!m.captured(3).isEmpty()) time = time.addMSecs(m.captured(3).left(3).leftJustified(3, QLatin1Char('0')).toInt());
    const QString zone = m.captured(4);
    if (zone.isEmpty()) return QDateTime(date, time);
    if (zone == QLatin1String("Z")) return QDateTime(date, time, Qt::UTC);
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    // "+05:30" becomes the digits 0530 and then (5 * 60 + 30) * 60 = 19800 seconds; a leading
    // minus negates this below.
    const int seconds = (digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt()) * 60;
    return QDateTime(date, time, Qt::OffsetFromUTC, zone.startsWith(QLatin1Char('-')) ? -seconds : seconds);
}

// Adds rows whose identity is not in seen yet, so the first copy of a row wins. The caller holds
// seen and passes the same set for each batch to keep duplicates out across batches.
void appendUnseen(QJsonArray& rows, QSet<QString>& seen, const QJsonArray& more)
{
    for (const QJsonValue& row : more) {
        const QString identity = row.isObject() ? idText(row.toObject().value(kId)) : QString::fromUtf8(jsonText(row));
        if (seen.contains(identity)) continue;
        seen.insert(identity);
        rows.append(row);
    }
}

// Applies the range parameters one after another, each to what the previous one kept, so a row
// must satisfy them all.
QJsonArray filterByRanges(const QJsonArray& rows, const QueryItems& query)
{
    QJsonArray kept = rows;
    for (const auto& [name, value] : query) {
        if (!isRange(name)) continue;
        QString field;
        // The field comes from the parameter's name: both "dueDateFrom" and "dueDateTo" test
        // "dueDate". Plain "from" and "to" name no field and use the candidates below.
        if (name != QLatin1String("from") && name != QLatin1String("to"))
            field = name.endsWith(QLatin1String("From")) ? name.chopped(4) : name.chopped(2);
        const QDateTime bound = readDateTime(value);
        // A bound that cannot be read is skipped and leaves the rows as they are, whereas a row
        // whose date cannot be read is dropped by a readable bound.
        if (!bound.isValid()) continue;
        const bool upper = name == QLatin1String("to") || name.endsWith(QLatin1String("To"));
        QJsonArray next;
        for (const QJsonValue& row : kept) {
            if (!row.isObject()) continue;
            const QJsonObject object = row.toObject();
            QJsonValue date;
            if (name == QLatin1String("from") || name == QLatin1String("to")) {
                // The order is a preference: the first of these fields that is present and not
                // null is used, even if its value then fails to read as a date.
                for (const char* candidate : {"date", "createdAt", "occurredAt"}) {
                    const QJsonValue v = object.value(QLatin1String(candidate));
                    if (!v.isNull() && !v.isUndefined()) {
                        date = v;
                        break;
                    }
                }
            } else {
                date = object.value(field);
            }
            const QDateTime when = readDateTime(date.isString() ? date.toString() : idText(date));
            if (!when.isValid()) continue;
            // Both bounds are inclusive. QDateTime compares moments, so values with different
            // offsets are ordered correctly.
            if (upper ? when <= bound : when >= bound) next.append(row);
        }
        kept = next;
    }
    return kept;
}

// Looks for the trimmed search text, ignoring case, in each row's JSON text, which takes in nested
// objects and lists. A blank search keeps all rows.
QJsonArray filterBySearch(const QJsonArray& rows, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty()) return rows;
    QJsonArray kept;
    for (const QJsonValue& row : rows)
        if (QString::fromUtf8(jsonText(row)).toLower().contains(needle)) kept.append(row);
    return kept;
}

QJsonArray filterByFields(const QJsonArray& rows, const QueryItems& query)
{
    QJsonArray kept;
    for (const QJsonValue& row : rows) {
        bool keep = true;
        const QJsonObject object = row.toObject();
        for (const auto& [name, value] : query) {
            if (!row.isObject() || !comparedName(name)) continue;
            const QJsonValue field = object.value(name);
            // A row is dropped on a plain value that differs, not on one it lacks: with
            // status=new, a row without a status stays. Parameters that match no field of the rows
            // therefore remove nothing.
            if (field.isUndefined() || field.isNull() || field.isArray() || field.isObject()) continue;
            // Compared as text, so the number 3 matches "3" and true matches "true" from the
            // query.
            if (idText(field) != value) {
                keep = false;
                break;
            }
        }
        if (keep) kept.append(row);
    }
    return kept;
}

// Puts rows into the shape of templ: a bare array stays bare, and an object keeps its other fields
// while its data and total are replaced, so total matches the rows given. The _offline mark can be
// set on the object shape alone.
QJsonValue withRows(const QJsonValue& templ, const QJsonArray& rows)
{
    if (templ.isArray()) return rows;
    QJsonObject out = templ.toObject();
    out.insert(kData, rows);
    out.insert(QStringLiteral("total"), rows.size());
    out.insert(QStringLiteral("_offline"), true);
    return out;
}

}  // namespace core::offline
