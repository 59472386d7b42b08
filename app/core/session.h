#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

namespace core {

// The signed-in state: who the user is, which shop (organisation) and which
// point of sale (location) the till works for, and the interface language.
// The bearer token itself is held by the API client; the session sets,
// clears and saves it with the rest.
//
// Kept in the local document "session" ({"token", "user", "org",
// "locationId"}); the token is stored sealed (see platform::SecretBox). The
// language is the preference "lang", so signing out keeps it.
class Session : public QObject {
    Q_OBJECT

public:
    static Session& instance();

    // The ten interface languages; "ru" is the default.
    static const QStringList& languages();

    // The user as the server sent it; none while signed out.
    const std::optional<QJsonObject>& user() const { return user_; }
    // The current organisation; none while signed out.
    const std::optional<QJsonObject>& org() const { return org_; }
    // Id of the current point of sale; empty for none.
    QString locationId() const { return locationId_; }
    QString lang() const { return lang_; }

    // The API client has a token and there is an organisation.
    bool signedIn() const;
    // The organisation's "id" as text; empty without one.
    QString orgId() const;
    // The user's "role" as text; empty without a user or a role.
    QString role() const;
    // The user's "roleName" when set, else the translated name of the role.
    QString roleLabel() const;
    // The user's "permissions" as texts when it is a list; none otherwise
    // (the role's rules apply then).
    std::optional<QStringList> permissions() const;
    // The organisation's "currency" as text; "UZS" without one.
    QString currency() const;
    // The organisation's "storeType" is "flowers".
    bool isFlowerShop() const;
    // The role (never the permission list) is owner, admin or manager.
    bool isManager() const;

    // Whether the permission is granted: by the permission list when there
    // is one, else by the role.
    bool can(const QString& permission) const;
    // The tab keys the user may open, in a fixed order; "more" is always
    // last.
    QStringList tabs() const;

    // At start: the stored language (else "ru") and the stored session.
    // Every field is taken from the document (none where it has no value of
    // the right type). Does not notify.
    QCoro::Task<> load();
    // Takes a sign-in answer {"token", "user", "org", "location"?}; a missing
    // "location" keeps the current location. Saves, then notifies; when the
    // save fails nothing changes (the token neither) and the error is thrown.
    QCoro::Task<> signIn(QJsonObject answer);
    // Forgets the user, the organisation, the location and the token and
    // deletes the document; the language stays. Notifies. A document that
    // cannot be deleted is written over without the token, and the failure
    // to delete it is thrown.
    QCoro::Task<> signOut();
    // Re-reads the user's role, permissions and role name from "/auth/me";
    // saves and notifies only when one of them changed. Never fails.
    QCoro::Task<> refreshMe();

    // The session a request is made for: its token, shop and user. Taken
    // before the request, it tells whether the answer still belongs to the
    // session current when it comes back.
    struct Ticket {
        QString token;
        QString orgId;
        QJsonValue userId;
        bool operator==(const Ticket&) const = default;
    };
    Ticket ticket() const;
    // A sign-in answer that the session `asked` names asked for (a switch of
    // shop): taken as signIn takes it only while that session is still the
    // current one; after a sign-out or another switch meanwhile it changes
    // nothing, stores nothing, and false is the result.
    QCoro::Task<bool> signIn(QJsonObject answer, Ticket asked);
    // Applies the shop's edited "name", "defaultCurrency" (as "currency"),
    // "storeType", "settings" and "logoUrl", each only when given and not
    // null, to the session `asked` names; an answer that comes back after a
    // sign-out or a switch of shop or user changes nothing.
    QCoro::Task<> mergeOrg(QJsonObject patch, Ticket asked);
    // Applies the profile's "name", "email", "phone", "language" and
    // "avatarUrl" that the patch holds, null values included; only to the
    // session `asked` names, as mergeOrg.
    QCoro::Task<> mergeUser(QJsonObject patch, Ticket asked);
    QCoro::Task<> setLocation(QString id);
    // Changes the language and stores the preference (the document is not
    // rewritten). Notifies.
    void setLang(const QString& code);

    // Work that has to end in the session that started it (a paid sale still
    // being completed on the server): while a hold is kept, a sign-out or a
    // switch of shop by the user waits for it (settled()). Released when the
    // hold is destroyed.
    class Hold {
    public:
        Hold(Hold&& other) noexcept : session_(std::exchange(other.session_, nullptr)) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold() { release(); }
        void release();

    private:
        friend class Session;
        explicit Hold(Session* session) : session_(session) {}
        Session* session_;
    };
    [[nodiscard]] Hold hold();
    // A hold, unless the session is being left (see leave()): none then, and
    // the work must not start.
    [[nodiscard]] std::optional<Hold> tryHold();
    bool held() const { return holds_ > 0; }
    // Completes once no hold is kept (at once when none is).
    QCoro::Task<> settled();

    // A sign-out or a switch of shop by the user, from the moment it starts
    // until it ends (done, declined or failed): meanwhile no new hold is
    // given in the session it leaves (tryHold), so the work that settled()
    // waited for is all the work of that session. Ends when destroyed, and
    // counts only while the session it was taken in is the current one (the
    // next session is not being left).
    class Leave {
    public:
        Leave(Leave&& other) noexcept : session_(std::exchange(other.session_, nullptr)), id_(other.id_) {}
        Leave(const Leave&) = delete;
        Leave& operator=(const Leave&) = delete;
        Leave& operator=(Leave&&) = delete;
        ~Leave();

    private:
        friend class Session;
        Leave(Session* session, quint64 id) : session_(session), id_(id) {}
        Session* session_;
        quint64 id_;
    };
    [[nodiscard]] Leave leave();
    bool leaving() const;

Q_SIGNALS:
    void changed();
    // The last hold was released.
    void released();

private:
    Session() = default;
    QCoro::Task<> save();
    void applyLang(const QString& code);

    std::optional<QJsonObject> user_;
    std::optional<QJsonObject> org_;
    QString locationId_;
    QString lang_ = QStringLiteral("ru");
    int holds_ = 0;
    // The leaves under way, each with the session it was taken in.
    QList<std::pair<quint64, Ticket>> leaves_;
    quint64 lastLeave_ = 0;
};

// Whether the home dashboard tab is shown: without a permission list, for
// managers; with one, when it holds "analytics" or "sales".
bool homeAllowed();

}  // namespace core
