#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

// The pure rules of the offline service: cache keys and document names,
// which paths are cached or queued, the rows of an answer, the overlay of
// queued writes, the local-id remapping of queued entries and the pieces of
// answers put together from cached lists. Nothing here touches the disk,
// the network or a clock.
namespace core::offline {

// Who made a cache entry or a queue entry: the organisation and the user of
// the session. Both empty while nobody is signed in.
struct Owner {
    QString org;
    QString user;
    bool operator==(const Owner&) const = default;
};

// Query parameters in the order of the address, decoded.
using QueryItems = QList<QPair<QString, QString>>;

// The key text of a request address: its whole path, "?", then its query
// parameters sorted by name, each "name=value" without percent-encoding,
// joined by "&". The "?" stands also without parameters.
QString keyText(const QString& address);
// "c_" and the lower-case hex digits (no leading zeros) of the 63-bit FNV-1a
// hash of the text's UTF-16 code units.
QString hashName(const QString& text);
// The document name of an address: hashName(keyText(address)).
QString keyOf(const QString& address);
// The document name of an address for an owner. Answers of different owners
// live in different documents, so one owner's read can never find another
// owner's answer; without an owner it is keyOf(address).
QString keyOf(const QString& address, const Owner& owner);

// False for the paths that are never cached nor queued, tested as the caller
// gave them (relative to the base address).
bool neverCachedPrefix(const QString& path);
// Paths whose answers or bodies hold secrets (merchant keys, a new
// password): never stored on the disk, so never cached nor queued.
bool carriesSecrets(const QString& path);
// An answer as it may be stored on the disk: the couriers' PINs and link
// tokens taken out of the answers of "/couriers" and "/couriers/…", the
// invitations' tokens out of "/invitations/mine" (the full address); any
// other answer as it is.
QJsonValue withoutSecrets(const QString& address, const QJsonValue& answer);
// Not under a never-cached prefix, no ".xlsx" anywhere, no secrets.
bool cacheable(const QString& path);
// Not under a never-queued prefix (the same prefixes), no secrets.
bool queueable(const QString& path);

// The rows of an answer: the list itself, the list under "data", or none.
std::optional<QJsonArray> rowsOf(const QJsonValue& data);

// An id (or any value) as text: a text as it is, a whole number without a
// fraction, anything else its compact JSON text ("null" for null or none).
QString idText(const QJsonValue& value);
// Ids made here for records the server has not numbered yet start so.
inline constexpr QLatin1String kLocalIdPrefix("local-");
bool isLocalId(const QString& id);
// Compact JSON text of any value, scalars included.
QByteArray jsonText(const QJsonValue& value);
// Whether an order row is one of the customer's orders: the customer it
// names ("customerId", else its "customer" object's "id") is that one. A row
// that names none was picked by the server, unless it was taken here and
// not sent yet: that one is no customer's.
bool isCustomersOrder(const QJsonObject& order, const QString& customerId);

// `data` with the queued writes of `entries` (oldest first) laid over it.
// `path` is the path as the caller gave it, relative to the base address,
// possibly with a query. With no entries or no data, `data` comes back as it
// was given.
QJsonValue overlay(const QList<QJsonObject>& entries, const QString& path, const QJsonValue& data);

// `data`, a copy of `path` stored before the server answered the writes of
// `entries` (oldest first: "method", "path", "body" and the server's
// "answer"), as those writes left it. A write names its record by its path
// ("/orders/7" of "/orders/7" or "/orders/7/payments"); what it changes is
// the record's own copy (`path` is the record's, with any query) and its
// rows in a list of the record's parent path ("/orders"). An answer that is
// the record (an object whose "id" is the record's id) takes their place;
// otherwise a change (PATCH, PUT) of the record's own path is merged into
// them (an order's payments added to its own, its payment status following
// them) and a deletion takes the rows out of the list. Nothing is marked
// "_queued" and no row is added. As given when no write touches it.
QJsonValue overlayAnswered(const QList<QJsonObject>& entries, const QString& path, const QJsonValue& data);

// Every entry with each occurrence of localId's text in its "path" and in the
// JSON text of its non-null "body" replaced by serverId.
QList<QJsonObject> remapLocalId(const QList<QJsonObject>& entries, const QString& localId, const QString& serverId);

// Local ids that the queue swapped for the ids the server gave their
// records: local id -> the server's id.
using AdoptedIds = QHash<QString, QString>;
// The entry with every adopted local id that its "path" or "body" names
// under the server's id, as remapLocalId does; as it was when it names none.
QJsonObject underServerIds(const QJsonObject& entry, const AdoptedIds& adopted);

// The record a write names by its path: the path's first two segments,
// decoded ("/orders/o 7" of "/orders/o%207/payments?x=1"); none for a path
// of fewer (a list, where a creation goes).
std::optional<QString> recordOf(const QString& path);
// Whether a write queued behind `earlier` is to leave after it: both name
// the same record by their paths, and `later` was made after it (by the
// numbers they took; one stored without a number was made before every
// numbered one, and two stored without numbers keep their places in the
// queue). Writes of one record reach the server in the order they were made.
bool followsOnRecord(const QJsonObject& earlier, const QJsonObject& later);
// Whether a write waits for `open`, a write whose request is still open
// (no answer yet): it follows it on their record, and one path is the other
// or lies below it ("/orders/7" and "/orders/7/notes"). Writes of two parts
// of a record (two lines of a stocktake) do not wait for each other's answers.
bool waitsForOpenWrite(const QJsonObject& open, const QJsonObject& later);

// The shift whose drawer a queued write takes cash from by its own body:
// cash taken out of it ("/shifts/<id>/..."), or a record paid from it (a
// body whose "shiftId" is the shift); none for any other write.
std::optional<QString> drawerShiftOf(const QJsonObject& entry);
// A queued write whose cash the server books on the shift open when it
// arrives: a return, exchange or undone return of a sale ("/sales/<id>/..."),
// and an order placed or changed with payments (POST "/orders", PATCH
// "/orders/<id>" with a "payments" list that is not empty).
bool bookedOnArrival(const QJsonObject& entry);
// Whether a write, once the server applied it, changes the figures of a
// shift: a sale ("POST /sales"), a write booked on arrival, or cash taken
// out of a shift or paid from it.
bool changesShiftFigures(const QJsonObject& entry);
// When a queued write was made ("at"); invalid when it does not read.
QDateTime queuedAt(const QJsonObject& entry);
// The greatest number a write may take.
inline constexpr qint64 kMaxSequence = 9'000'000'000'000'000;
// A stored number of a write: a whole number from 1 to kMaxSequence; none
// for anything else.
std::optional<qint64> sequenceNumber(const QJsonValue& seq);
// The number a write of either queue (the offline queue, the sales outbox)
// took when the user confirmed it ("_seq"); none for one stored without it.
std::optional<qint64> sequenceOf(const QJsonObject& entry);
// When a write or a shift's opening or closing was made: the number it took
// and its time, which decides only for entries stored without a number.
struct Made {
    std::optional<qint64> seq;
    QDateTime at;
};
// A queue entry's ("at"), or a sales outbox entry's ("occurredAt").
Made madeOf(const QJsonObject& entry);
// Whether a write names the record a queued creation made under localId:
// the id in its path or in its body.
bool namesLocalId(const QJsonObject& entry, const QString& localId);
// Whether a queued write moves the cash of a shift, so that the shift's
// closing, which fixes its figures, must wait until it was sent or refused:
// cash taken out of that shift ("/shifts/<id>/..."), a record paid from it
// (a body whose "shiftId" is the shift) and a write booked on arrival made
// before the closing (by number; an entry stored without one, as an older
// version did, comes before every numbered one; by time, no later than
// `closedAt`, when neither has one; any, when the closing tells neither).
// One made after the closing belongs to the shifts after it.
bool movesShiftCash(const QJsonObject& entry, const QString& shiftId, const Made& closing);
bool movesShiftCash(const QJsonObject& entry, const QString& shiftId, const QDateTime& closedAt = {});
// Whether a write booked on arrival was made before a shift's opening, so
// that the opening waits for it: the cash it moves was taken while no shift
// was open. An entry stored without a number comes before a numbered
// opening; behind one stored without a number, none counts.
bool bookedBefore(const QJsonObject& entry, const Made& opening);
// Whether a write booked on arrival is to reach the server after the first
// opening or closing of a shift that waits in the sales outbox (the
// session's entries, oldest first; a shift entry has "_kind"), so it is held
// back until that entry was sent: it was made after that entry. An entry
// stored without a number comes before every numbered one; when neither has
// a number the older rule holds: everything waits behind an opening, and
// behind a closing what was made after it by time.
bool behindShiftChange(const QJsonObject& entry, const QList<QJsonObject>& outbox);
// Whether a write booked on arrival lands on the shift open on the server
// now: nothing waits in the outbox, or its first shift entry is a closing
// made after the write. Behind an opening it lands on a later shift or none.
bool bookedOnOpenShift(const QJsonObject& entry, const QList<QJsonObject>& outbox);
// Entries with an entry put where its number belongs: before the first one
// with a greater number; one without a number before the first numbered one.
void insertBySequence(QList<QJsonObject>& entries, const QJsonObject& entry);

// The path of an address without the base path (e.g. "/api/v1") in front of
// it, when it begins with it.
QString apiPath(const QString& fullPath, const QString& basePath);

// Query names with a role in offline list answers.
bool isRange(const QString& name);
// Same filters: every name in either query that is neither paging, search
// nor a range has equal values in both.
bool sameFilters(const QueryItems& a, const QueryItems& b);
// The decoded query items of an address, in order.
QueryItems queryItemsOf(const QString& address);
QString queryValue(const QueryItems& items, const QString& name, bool* found = nullptr);

// ISO-8601 date or date-time (fractions, "Z" or an offset optional; local
// time without them). Invalid when it does not read.
QDateTime readDateTime(const QString& text);

// Rows merged from several cached lists without repeats (identity: the "id"
// text of a map, "null" without one; the text of any other row).
void appendUnseen(QJsonArray& rows, QSet<QString>& seen, const QJsonArray& more);
// The rows within every date range named in the query (inclusive bounds).
QJsonArray filterByRanges(const QJsonArray& rows, const QueryItems& query);
// The rows whose lower-case JSON text contains the lower-case search text.
QJsonArray filterBySearch(const QJsonArray& rows, const QString& search);
// The rows that agree with every filter of the query (a name that is not
// paging, search nor a range) on a field of that name they hold as a plain
// value; a row without the field is kept.
QJsonArray filterByFields(const QJsonArray& rows, const QueryItems& query);
// The rows in the answer's shape: a list as is; otherwise the template with
// "data", "total" (the number of rows) and "_offline" true.
QJsonValue withRows(const QJsonValue& templ, const QJsonArray& rows);

}  // namespace core::offline
