/*
 * Holds the signed-in user, organization and location, while the token itself lives in the API
 * client. load() restores them from one stored document; sign-in, merges and a change of location
 * alter the memory first, then save, then emit changed(). A ticket identifies the session at one
 * moment, so that work begun under one session is not applied to another. Holds count work that
 * settled() waits for, and leaves mark a session in which tryHold() gives no new holds.
 */
#include "core/session.h"
#include "core/translations.h"

#include "core/api_client.h"
#include "core/disk.h"
#include "core/signal_wait.h"
#include "core/ui_language.h"
#include "platform/platform_services.h"
#include "platform/secret_box.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <exception>
#include <QJsonDocument>
#include <QVariant>

namespace core {

namespace {

const QString kDocument = QStringLiteral("session");
const QString kLangPreference = QStringLiteral("lang");

// The text form of a JSON value: a text as it is, a number without a
// needless ".0", true/false, "null" for null or absent, lists and objects as
// compact JSON.
QString textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // A numeric id of 12 arrives as the double 12.0 and becomes "12".
        return QVariant(value.toDouble()).toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

// False, 0 and an empty text count as values; null and absent do not.
bool hasValue(const QJsonValue& value) { return !value.isNull() && !value.isUndefined(); }

// Makes absent and null equal in comparisons. It also matters for writing, because inserting an
// undefined value into a QJsonObject removes the key.
QJsonValue orNull(const QJsonValue& value) { return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value; }

std::optional<QJsonObject> objectOf(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    return value.toObject();
}

// The token a stored "token" stands for: a sealed one opened, a plain one
// (written before tokens were sealed) as it is; empty when there is none or
// it cannot be opened.
QString tokenOf(const QJsonValue& stored)
{
    if (!stored.isString()) return {};
    const QString text = stored.toString();
    if (!platform::SecretBox::isSealed(text)) return text;
    return platform::SecretBox::open(text).value_or(QString());
}

// The stored form of the token; null when there is none or it cannot be
// sealed here (the session then lasts until the application ends).
QJsonValue storedToken(const QString& token)
{
    if (token.isEmpty()) return QJsonValue::Null;
    try {
        return platform::SecretBox::seal(token);
    } catch (const platform::SecretBoxError& error) {
        qWarning() << "the sign-in is not kept across restarts:" << error.what();
        return QJsonValue::Null;
    }
}

// Writes the four fields that load() reads back. What is missing is stored as null, which load()
// turns into "none" again.
QJsonObject documentOf(const QString& token, const std::optional<QJsonObject>& user,
                       const std::optional<QJsonObject>& org, const QString& locationId)
{
    QJsonObject document;
    document.insert(QStringLiteral("token"), storedToken(token));
    document.insert(QStringLiteral("user"), user ? QJsonValue(*user) : QJsonValue(QJsonValue::Null));
    document.insert(QStringLiteral("org"), org ? QJsonValue(*org) : QJsonValue(QJsonValue::Null));
    document.insert(QStringLiteral("locationId"),
                    locationId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(locationId));
    return document;
}

// The user with the role fields of a "/auth/me" answer; absent ones null.
QJsonObject withRoleOf(const std::optional<QJsonObject>& user, const QJsonObject& me)
{
    QJsonObject copy = user.value_or(QJsonObject());
    for (const char* key : {"role", "permissions", "roleName", "customRoleId"})
        copy.insert(QLatin1String(key), orNull(me.value(QLatin1String(key))));
    return copy;
}

bool sameRole(const std::optional<QJsonObject>& user, const QJsonObject& me)
{
    const QJsonObject current = user.value_or(QJsonObject());
    auto field = [&](const QJsonObject& from, const char* key) { return orNull(from.value(QLatin1String(key))); };
    return field(current, "role") == field(me, "role")
        && textOf(current.value(QLatin1String("permissions"))) == textOf(me.value(QLatin1String("permissions")))
        && field(current, "roleName") == field(me, "roleName");
}

QJsonObject mergedOrg(const std::optional<QJsonObject>& org, const QJsonObject& patch)
{
    QJsonObject copy = org.value_or(QJsonObject());
    // Pairs of stored name and patch name; the currency is the one that differs.
    const std::pair<const char*, const char*> fields[] = {
        {"name", "name"}, {"currency", "defaultCurrency"}, {"storeType", "storeType"}, {"settings", "settings"},
        {"logoUrl", "logoUrl"}};
    for (const auto& [target, source] : fields) {
        const QJsonValue value = patch.value(QLatin1String(source));
        // A null or absent field leaves the stored one as it was:
        // {"defaultCurrency":"USD","name":null} changes the currency and keeps the name.
        if (hasValue(value)) copy.insert(QLatin1String(target), value);
    }
    return copy;
}

QJsonObject mergedUser(const std::optional<QJsonObject>& user, const QJsonObject& patch)
{
    QJsonObject copy = user.value_or(QJsonObject());
    for (const char* key : {"name", "email", "phone", "language", "avatarUrl"}) {
        const QLatin1String name(key);
        // Unlike in mergedOrg(), a null that is present is copied, so {"phone":null} clears the
        // phone.
        if (patch.contains(name)) copy.insert(name, patch.value(name));
    }
    return copy;
}

}  // namespace

Session& Session::instance()
{
    static Session* session = new Session;
    return *session;
}

// load() falls back to "ru" when the stored code is not in this list.
const QStringList& Session::languages()
{
    static const QStringList codes = {QStringLiteral("ru"), QStringLiteral("uz"), QStringLiteral("en"),
                                      QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("tr"),
                                      QStringLiteral("ar"), QStringLiteral("id"), QStringLiteral("vi"),
                                      QStringLiteral("fr")};
    return codes;
}

// A token without an organization does not count as signed in.
bool Session::signedIn() const { return Api::instance().hasToken() && org_.has_value(); }

QString Session::orgId() const
{
    if (!org_) return {};
    const QJsonValue id = org_->value(QLatin1String("id"));
    return hasValue(id) ? textOf(id) : QString();
}

QString Session::role() const
{
    if (!user_) return {};
    const QJsonValue value = user_->value(QLatin1String("role"));
    return hasValue(value) ? textOf(value) : QString();
}

QString Session::roleLabel() const
{
    if (user_) {
        const QJsonValue name = user_->value(QLatin1String("roleName"));
        if (hasValue(name)) return textOf(name);
    }
    // Without a role name the label comes from the translations, under a key such as
    // "role_manager".
    return core::tr(QStringLiteral("role_") + role());
}

// None and an empty list mean different things. None leaves the decision to the role rules in
// can() and tabs(); an empty list grants nothing in can() and leaves just "more" in tabs().
std::optional<QStringList> Session::permissions() const
{
    if (!user_) return std::nullopt;
    const QJsonValue value = user_->value(QLatin1String("permissions"));
    if (!value.isArray()) return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) list << textOf(item);
    return list;
}

QString Session::currency() const
{
    const QJsonValue value = org_ ? org_->value(QLatin1String("currency")) : QJsonValue();
    return hasValue(value) ? textOf(value) : QStringLiteral("UZS");
}

bool Session::isFlowerShop() const
{
    return org_ && org_->value(QLatin1String("storeType")) == QJsonValue(QStringLiteral("flowers"));
}

bool Session::isManager() const
{
    const QString r = role();
    return r == QLatin1String("owner") || r == QLatin1String("admin") || r == QLatin1String("manager");
}

// A permission list decides alone, whatever the role: an owner whose list lacks "settings" is
// refused it. The role rules below apply when there is no list.
bool Session::can(const QString& permission) const
{
    if (const auto list = permissions()) return list->contains(permission);
    const QString r = role();
    if (r == QLatin1String("owner") || r == QLatin1String("admin")) return true;
    if (r == QLatin1String("manager")) return permission != QLatin1String("settings");
    if (r == QLatin1String("warehouse")) return permission == QLatin1String("stocktakes");
    // Reached by the remaining roles, and also when there is no user and the role is empty.
    return permission == QLatin1String("pos") || permission == QLatin1String("bouquets");
}

QStringList Session::tabs() const
{
    if (const auto list = permissions()) {
        auto has = [&](const char* p) { return list->contains(QLatin1String(p)); };
        QStringList out;
        if (has("pos")) out << QStringLiteral("till");
        if (has("orders")) out << QStringLiteral("orders");
        // Any of the three permissions opens this tab, so a list with just "inventory" gives
        // "products", "inventory" and "more".
        if (has("products") || has("stocktakes") || has("inventory")) out << QStringLiteral("products");
        for (const char* same : {"sales", "customers", "bouquets", "inventory", "stocktakes", "analytics", "reports",
                                 "inquiries", "settings", "expenses", "shifts", "purchases", "suppliers"})
            if (has(same)) out << QLatin1String(same);
        // "more" ends the result of each branch, so the list of tabs is never empty.
        out << QStringLiteral("more");
        return out;
    }
    const QString r = role();
    QStringList all = {QStringLiteral("till"),      QStringLiteral("orders"),    QStringLiteral("products"),
                       QStringLiteral("sales"),     QStringLiteral("bouquets"),  QStringLiteral("inventory"),
                       QStringLiteral("stocktakes"), QStringLiteral("purchases"), QStringLiteral("suppliers"),
                       QStringLiteral("expenses"),  QStringLiteral("shifts"),    QStringLiteral("customers"),
                       QStringLiteral("inquiries"), QStringLiteral("analytics"), QStringLiteral("reports"),
                       QStringLiteral("settings"),  QStringLiteral("more")};
    if (r == QLatin1String("owner") || r == QLatin1String("admin")) return all;
    if (r == QLatin1String("manager")) {
        all.removeAll(QStringLiteral("settings"));
        return all;
    }
    if (r == QLatin1String("warehouse"))
        return {QStringLiteral("products"), QStringLiteral("stocktakes"), QStringLiteral("more")};
    return {QStringLiteral("till"), QStringLiteral("more")};
}

// Keeps the session, the API client and the interface on one language. Storing the choice and
// telling listeners is left to setLang(), as load() needs neither.
void Session::applyLang(const QString& code)
{
    lang_ = code;
    Api::instance().setLang(code);
    setUiLanguage(code);
}

QCoro::Task<> Session::load()
{
    const QString stored = platform::Platform::preferences().value(kLangPreference).toString();
    // The language is set before the first wait, so it already applies while the document is being
    // read.
    applyLang(languages().contains(stored) ? stored : QStringLiteral("ru"));

    const auto document = co_await Disk::read(kDocument);
    // A missing document, or one that is no object, is treated as empty; the fields below then
    // reset the session to signed out.
    const QJsonObject fields = document && document->isObject() ? document->toObject() : QJsonObject();
    const QJsonValue storedTokenText = fields.value(QLatin1String("token"));
    Api::instance().setToken(tokenOf(storedTokenText));
    user_ = objectOf(fields.value(QLatin1String("user")));
    org_ = objectOf(fields.value(QLatin1String("org")));
    const QJsonValue location = fields.value(QLatin1String("locationId"));
    locationId_ = location.isString() ? location.toString() : QString();
    // A token an older build stored in the clear is sealed at once (or, when
    // it cannot be sealed here, no longer kept on the disk).
    const bool inClear = storedTokenText.isString() && !storedTokenText.toString().isEmpty()
        && !platform::SecretBox::isSealed(storedTokenText.toString());
    if (inClear) {
        try {
            // save() writes the whole document from memory, so it must come after user,
            // organization and location have been restored, or they would be lost on the disk.
            co_await save();
        } catch (const std::exception& error) {
            qWarning() << "the stored sign-in could not be sealed:" << error.what();
        }
    }
}

QCoro::Task<> Session::save()
{
    // The document is put together when the write is called; a change made during the wait needs a
    // save of its own.
    co_await Disk::write(kDocument, documentOf(Api::instance().token(), user_, org_, locationId_));
}

QCoro::Task<bool> Session::signIn(QJsonObject answer, Ticket asked)
{
    // The caller takes the ticket before its request. If the session changed meanwhile, the answer
    // is dropped, nothing is altered and the result is false.
    if (ticket() != asked) co_return false;
    co_await signIn(std::move(answer));
    co_return true;
}

QCoro::Task<> Session::signIn(QJsonObject answer)
{
    // All or nothing: a session that cannot be saved leaves the previous one
    // whole, the API client's token included.
    const QString previousToken = Api::instance().token();
    const std::optional<QJsonObject> previousUser = user_;
    const std::optional<QJsonObject> previousOrg = org_;
    const QString previousLocation = locationId_;
    const QJsonValue token = answer.value(QLatin1String("token"));
    Api::instance().setToken(token.isString() ? token.toString() : QString());
    user_ = objectOf(answer.value(QLatin1String("user")));
    org_ = objectOf(answer.value(QLatin1String("org")));
    const QJsonValue location = answer.value(QLatin1String("location"));
    // An answer without a location object keeps the current location; an object without an id
    // clears it.
    if (location.isObject()) {
        const QJsonValue id = location.toObject().value(QLatin1String("id"));
        locationId_ = hasValue(id) ? textOf(id) : QString();
    }
    try {
        co_await save();
    } catch (...) {
        // Puts back all four parts in memory and passes the error on, without changed(), since the
        // session ends up as it was.
        Api::instance().setToken(previousToken);
        user_ = previousUser;
        org_ = previousOrg;
        locationId_ = previousLocation;
        throw;
    }
    Q_EMIT changed();
}

QCoro::Task<> Session::signOut()
{
    // Memory is cleared before the first wait, so tickets taken earlier no longer match while the
    // disk is busy.
    Api::instance().setToken(QString());
    user_.reset();
    org_.reset();
    locationId_.clear();
    // The session has ended here whatever the disk does: its listeners hear
    // of it even when the stored copy cannot be deleted (that is thrown).
    std::exception_ptr failure;
    try {
        co_await Disk::remove(kDocument);
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the error is kept and the overwrite
        // happens after it.
        failure = std::current_exception();
    }
    if (failure) {
        // A copy that stays would sign the same user in at the next start:
        // it is written over without the token (nor whom it named).
        try {
            co_await Disk::write(kDocument, documentOf(QString(), std::nullopt, std::nullopt, QString()));
        } catch (...) {
        }
    }
    Q_EMIT changed();
    // Listeners are told first, then the caller gets the error of the deletion; an error of the
    // overwrite is not reported.
    if (failure) std::rethrow_exception(failure);
}

// Combines token, organization and user id, so a new token makes a different ticket even for the
// same user.
Session::Ticket Session::ticket() const
{
    return {Api::instance().token(), orgId(), user_ ? user_->value(QLatin1String("id")) : QJsonValue()};
}

QCoro::Task<> Session::refreshMe()
{
    // An answer about a session that has ended since is not this one's.
    const Ticket asked = ticket();
    try {
        const QJsonValue answer = co_await Api::instance().get(QStringLiteral("/auth/me"), ApiQuery(), false);
        // Compared again after the wait, because the user may have signed out or switched while
        // the request was open.
        if (ticket() != asked) co_return;
        if (!answer.isObject()) co_return;
        const QJsonObject me = answer.toObject();
        if (!hasValue(me.value(QLatin1String("role")))) co_return;
        // An unchanged role causes neither a disk write nor a changed() signal.
        if (sameRole(user_, me)) co_return;
        user_ = withRoleOf(user_, me);
        co_await save();
        Q_EMIT changed();
    } catch (...) {
        // No connection, an expired token or a failed save: the session stays.
    }
}

QCoro::Task<> Session::mergeOrg(QJsonObject patch, Ticket asked)
{
    // Nothing is awaited between this check and the assignment, so the patch lands in the session
    // it was meant for.
    if (ticket() != asked) co_return;
    org_ = mergedOrg(org_, patch);
    co_await save();
    Q_EMIT changed();
}

QCoro::Task<> Session::mergeUser(QJsonObject patch, Ticket asked)
{
    if (ticket() != asked) co_return;
    user_ = mergedUser(user_, patch);
    co_await save();
    Q_EMIT changed();
}

QCoro::Task<> Session::setLocation(QString id)
{
    // An empty id means no location and is stored as null.
    locationId_ = id;
    co_await save();
    Q_EMIT changed();
}

void Session::setLang(const QString& code)
{
    applyLang(code);
    platform::Platform::preferences().setValue(kLangPreference, code);
    Q_EMIT changed();
}

Session::Hold Session::hold()
{
    // Counted here and given back by Hold::release(); settled() waits for the count to reach zero.
    ++holds_;
    return Hold(this);
}

// Refuses while the current session is being left, whereas hold() itself makes no such check.
std::optional<Session::Hold> Session::tryHold()
{
    if (leaving()) return std::nullopt;
    return hold();
}

Session::Leave Session::leave()
{
    // The ticket ties the leave to the present session, and the number of its own lets overlapping
    // leaves each remove just their own record.
    leaves_.append({++lastLeave_, ticket()});
    return Leave(this, lastLeave_);
}

Session::Leave::~Leave()
{
    if (!session_) return;
    session_->leaves_.removeIf([this](const std::pair<quint64, Ticket>& leave) { return leave.first == id_; });
}

bool Session::leaving() const
{
    const Ticket now = ticket();
    // Leaves recorded under another ticket do not count, so a new sign-in is not blocked by a
    // leave of the previous session that still exists.
    return std::any_of(leaves_.cbegin(), leaves_.cend(), [&now](const std::pair<quint64, Ticket>& leave) { return leave.second == now; });
}

void Session::Hold::release()
{
    // Clearing the pointer first makes a second release harmless. With two holds the first release
    // takes the count from 2 to 1 silently, and the second reaches 0 and emits released().
    Session* session = std::exchange(session_, nullptr);
    if (session && --session->holds_ == 0) Q_EMIT session->released();
}

QCoro::Task<> Session::settled()
{
    // The count is checked again after each signal, as a new hold may have been taken before this
    // coroutine resumed. With no holds it returns at once.
    while (holds_ > 0) {
        NextEmission ended(this, &Session::released);
        co_await ended;
    }
}

bool homeAllowed()
{
    const Session& session = Session::instance();
    // With a permission list, "analytics" or "sales" is enough; without one the manager roles are
    // let in.
    if (const auto list = session.permissions())
        return list->contains(QLatin1String("analytics")) || list->contains(QLatin1String("sales"));
    return session.isManager();
}

}  // namespace core
