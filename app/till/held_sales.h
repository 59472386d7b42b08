#pragma once

#include "core/single_flight.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace core {
class Offline;
class Store;
}

namespace till {

class Cart;

// The parked carts (held sales): the entries parked on this device (the
// document "held"), uploaded to the server by one flush at a time, and the
// server's list for the current location (the document "held_server").
// Screens read the merged list, park the till's cart, delete entries and
// ask for a fresh server list; every change is followed by changed().
//
// An upload carries the entry's id as its Idempotency-Key on every attempt,
// so an answer lost after the server stored it never makes a second record.
// An entry removed while a flush is busy is not uploaded afterwards; the one
// whose upload is under way is deleted on the server once its answer comes.
// An upload that gets no answer marks its entry (on disk): the server may
// have stored it. Removing a marked entry, or the one under way whose upload
// then gets no answer, keeps it on this device, hidden from the list; the
// next flush asks again with its key (the server gives back what it stored,
// or stores it now) and deletes that record. Until then a refresh adds no
// entry to the server list, so the server's copy of it (whose id is not
// known here) is never listed.
//
// A server's held sale deleted or resumed here is remembered (the document
// "held_deleted"), for the shop and the till (location) where it was
// deleted, whoever signs in there next, until a list of its location that
// the server sent comes without it while its deletion (by any user of the
// shop) no longer waits in the offline queue: a copy of the server's list
// kept from before, which the API client gives while the server is away,
// never brings it back to be resumed a second time. A deletion that fails,
// other than for a sale the server no longer has, forgets it again: the
// server still keeps it. So does a deletion the server refused from the
// offline queue once the user dismisses it; until then it may be sent again.
//
// A held sale the server took from here stays in the server list while the
// server is away, although the copy of the list kept from before lacks it,
// until a list the server sent after it took it is read. After a start the
// list kept from before is served first; once its check in the background
// got the server's answer, the list is read again and counts as sent.
class HeldSales : public QObject {
    Q_OBJECT

public:
    static const QString kLocalDocument;    // "held"
    static const QString kServerDocument;   // "held_server"
    static const QString kDeletedDocument;  // "held_deleted"

    // The process's held sales over the process's store.
    static HeldSales& instance();
    // Tests make their own, with their own store; by default the process's.
    explicit HeldSales(core::Store* store = nullptr, QObject* parent = nullptr);

    // Reads both documents; the first call does, every later one waits for it.
    QCoro::Task<> load();
    bool loaded() const { return loaded_; }
    // Parks the cart as a new local entry (label and notes trimmed; a blank
    // label is null, blank notes keep the cart's own), writes "held", then
    // starts a flush without waiting for it. The cart itself is untouched.
    // Fails, keeping nothing, when the entry cannot be written.
    QCoro::Task<> hold(Cart& cart, std::optional<QString> label = std::nullopt,
                       std::optional<QString> notes = std::nullopt);
    // Uploads the pending local entries in order; joins the flush under way.
    QCoro::Task<> flush();
    // Flushes, then reads the server's list for the current location. Never
    // fails: the server list stays as it was when the server cannot answer.
    QCoro::Task<> refresh();
    // Deletes a list entry of all(): a server entry from the server list and
    // (in the background) from the server, a local one from this device.
    QCoro::Task<> remove(QJsonObject entry);
    // Forgets the server list (the store's reset: sign-out, another shop).
    QCoro::Task<> clearServer();

    // The local and server entries of this organisation and location, each
    // with "source" ("local" or "server"), newest first.
    QList<QJsonObject> all() const;
    int count() const { return int(all().size()); }

    const QList<QJsonObject>& local() const { return local_; }
    const QList<QJsonObject>& server() const { return server_; }
    bool flushing() const { return flushFlight_.running(); }
    // The ids of the server's held sales deleted at this till (the signed-in
    // shop and location) that a list may still hold.
    QSet<QString> deleted() const;
    // The id whose upload is under way; empty when none.
    const QString& inFlight() const { return inFlight_; }

Q_SIGNALS:
    void changed();
    // A local entry is now the server's record with this id (before changed()).
    void uploaded(const QString& localId, const QString& serverId);

private:
    QCoro::Task<> runLoad();
    // `afterCheck`: the read that follows the background check of a list
    // kept from before; it waits for no further check.
    QCoro::Task<> runRefresh(bool afterCheck);
    // Reads the list again once `checked` finished (the server answered).
    QCoro::Task<> refreshOnceChecked(QFuture<void> checked);
    QCoro::Task<> runFlush();
    core::Store& store() const;
    std::optional<QString> serverCustomerId(const QJsonValue& customer) const;
    bool ours(const QJsonObject& entry) const;
    bool isLocal(const QString& id) const;
    QCoro::Task<> saveLocal();
    QCoro::Task<> saveServer();
    QCoro::Task<> saveDeleted();
    // Remembers the server's held sale as deleted here, then deletes it on
    // the server. Never fails.
    QCoro::Task<> deleteServerCopy(QString id, QString locationId);

    // A server's held sale deleted here.
    struct Gone {
        QString id;
        // The shop and the till where it was deleted; it holds for every
        // user of them. An empty location holds at every location of the
        // shop, an empty shop (documents written before it was kept) for
        // every session.
        QString location;
        QString org;
        // Who deleted it; kept in the document, not part of the key.
        QString user;
        // Its deletion was refused by the server and waits among the
        // refused writes, to be sent again or dismissed.
        bool refused = false;
    };
    bool mine(const Gone& gone) const;
    bool isDeleted(const QString& id) const;
    // Follows the offline service in use: its queue and refused writes tell
    // which deletions still wait.
    void watchOffline();
    QCoro::Task<> offlineLoaded(QPointer<core::Offline> offline);
    // Marks the deletions the server refused; forgets those dismissed since
    // (the server keeps the sale) and reads the list again.
    void settleRefused();
    void notify() { Q_EMIT changed(); }

    QPointer<core::Store> store_;
    bool ownStore_ = false;  // no store given: the process's, looked up when used
    QList<QJsonObject> local_;
    QList<QJsonObject> server_;
    bool loaded_ = false;
    bool hooked_ = false;
    core::SingleFlight loadFlight_;
    core::SingleFlight flushFlight_;
    QString inFlight_;
    QSet<QString> removedInFlight_;
    QList<Gone> deleted_;
    QPointer<core::Offline> watched_;
    bool watchedLoaded_ = false;
    quint64 serverEpoch_ = 0;  // grows when the server list is forgotten
    // The held sales the server took from here in this run, by id: the
    // serial of their upload, to tell them from a list asked for before.
    QHash<QString, quint64> takenAt_;
    quint64 takenSerial_ = 0;
};

// ---- What the held-sale screens show of an entry ----------------------------

// The list row's title: the label, else the customer's name, else
// "fl_no_label"; withCustomer adds " · " and the customer's name after a label.
QString heldRowTitle(const QJsonObject& entry, bool withCustomer);
// The entry's "total", or heldTotal of it when it has none.
double heldEntryTotal(const QJsonObject& entry);
// The moment of "savedAt" in local time; none when it does not parse.
std::optional<QDateTime> heldSavedAt(const QJsonObject& entry);
// The card title: the trimmed label, else "v3h_receipt_no" and the number of
// the entry (count - index, at least three digits) in the whole list.
QString heldCardTitle(const QJsonObject& entry, int index, int count);
// Whether the search text (trimmed, any case) is in the title, the
// customer's name or phone or a line's name; an empty search matches all.
bool heldMatches(const QJsonObject& entry, const QString& title, const QString& search);

// The "held" and "held_server" documents' content as a list of objects: a
// missing document or one that is not a list gives none.
QList<QJsonObject> heldMaps(const QJsonValue& value);

}  // namespace till
