/*
 * Keeps the till's server figures in memory, mirrors them to one local document and drops them
 * when their owner changes. load() fills the fields from disk; runRefresh() asks the server,
 * applies only the parts that answered and differ, then saves and emits changed(). validate()
 * keeps the dead variants apart from that path, in memory only. Both server paths call
 * followSession() and note epoch_ before they wait, then compare it afterwards, so an answer meant
 * for a former owner or a cleared catalog is thrown away.
 */
#include "core/till_data.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/disk.h"
#include "core/document_writer.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace core {

namespace {

const QString kDocument = QStringLiteral("till_data");

// id -> number; a value that is not an object gives an empty map.
QHash<QString, double> numbersOf(const QJsonValue& value)
{
    QHash<QString, double> out;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) out.insert(it.key(), asNum(it.value()));
    return out;
}

QJsonObject objectOf(const QHash<QString, double>& numbers)
{
    QJsonObject out;
    for (auto it = numbers.constBegin(); it != numbers.constEnd(); ++it) out.insert(it.key(), it.value());
    return out;
}

}  // namespace

TillData& TillData::instance()
{
    // Never deleted, so code that still runs while statics are destroyed finds it whole.
    static TillData* data = new TillData();
    return *data;
}

TillData::TillData(Store* store, QObject* parent) : QObject(parent), store_(store)
{
    // Data of a former user goes as soon as the session reports a change, without waiting for the
    // next refresh.
    connect(&Session::instance(), &Session::changed, this, &TillData::followSession);
}

bool TillData::forget()
{
    // Worked out before the clearing, because followSession() emits changed() only when something
    // was really dropped. The owner fields and epoch_ are left to the callers.
    const bool had = !reserved_.isEmpty() || !byProduct_.isEmpty() || !byVariant_.isEmpty() || loyalty_ || !dead_.isEmpty();
    reserved_.clear();
    byProduct_.clear();
    byVariant_.clear();
    loyalty_.reset();
    dead_ = {};
    return had;
}

void TillData::followSession()
{
    const StoreOwner now = StoreOwner::current();
    if (now.orgId == ownerOrg_ && now.userId == ownerUser_) return;
    const bool empty = reserved_.isEmpty() && byProduct_.isEmpty() && byVariant_.isEmpty() && !loyalty_ && dead_.isEmpty();
    // With no owner and nothing held, the session simply becomes the owner and epoch_ stays.
    // Otherwise, say data of user 1 while user 2 is signed in, epoch_ grows and the fields are
    // emptied; the owner stays blank until a later call or a refresh sets it.
    if (ownerOrg_.isEmpty() && empty) {
        // Nothing held yet: what comes next is this session's.
        ownerOrg_ = now.orgId;
        ownerUser_ = now.userId;
        return;
    }
    ++epoch_;  // a refresh or check under way keeps nothing
    ownerOrg_.clear();
    ownerUser_.clear();
    if (forget()) Q_EMIT changed();
}

Store& TillData::store() const { return store_ ? *store_ : Store::instance(); }

QCoro::Task<> TillData::load()
{
    if (loaded_) co_return;
    // Set before the first wait, so a second call cannot register the clear hook twice.
    loaded_ = true;
    // Memory is emptied before the wait for the file's removal, so the old figures cannot be read
    // meanwhile.
    store().addClearHook([this]() -> QCoro::Task<> {
        ++epoch_;  // a refresh under way keeps nothing of the old shop
        forget();
        ownerOrg_.clear();
        ownerUser_.clear();
        co_await DocumentWriter::instance().remove(kDocument);
    });
    const std::optional<QJsonValue> saved = co_await Disk::read(kDocument);
    if (!saved || !saved->isObject()) co_return;
    const QJsonObject doc = saved->toObject();
    // Only the signed-in shop's and user's own data is shown.
    const StoreOwner owner = StoreOwner::current();
    // A document of another owner is left on disk unread; the next save() overwrites it.
    if (!owner.isSet() || !(StoreOwner::of(doc.value(QLatin1String("owner"))) == owner)) co_return;
    ownerOrg_ = owner.orgId;
    ownerUser_ = owner.userId;
    reserved_ = numbersOf(doc.value(QLatin1String("reserved")));
    byProduct_ = numbersOf(doc.value(QLatin1String("byProduct")));
    byVariant_ = numbersOf(doc.value(QLatin1String("byVariant")));
    const QJsonValue loyalty = doc.value(QLatin1String("loyalty"));
    // save() writes a missing program as null, which comes back here as no program.
    loyalty_ = loyalty.isObject() ? std::optional<QJsonObject>(loyalty.toObject()) : std::nullopt;
    Q_EMIT changed();
}

QCoro::Task<> TillData::refresh()
{
    // Named, not a temporary of the awaited expression.
    SingleFlight::Body body = [this] { return runRefresh(); };
    co_await flight_.join(std::move(body));
}

QCoro::Task<> TillData::runRefresh()
{
    // The saved values must be in place first: they are what a failed part falls back on and what
    // new answers are compared with.
    co_await load();
    Session& session = Session::instance();
    if (!session.signedIn()) co_return;
    Api& api = Api::instance();
    // Must run before epoch_ is noted: it may raise epoch_ itself, and this refresh would then
    // discard its own answers.
    followSession();
    const quint64 epoch = epoch_;
    const StoreOwner owner = StoreOwner::current();
    bool ok = false;

    // Each part keeps its last value when its request fails.
    const QString location = session.locationId();
    // Answers wait in locals until the epoch check below, so a stale refresh changes no field. An
    // empty optional means not asked or failed, and the field keeps its value.
    std::optional<QHash<QString, double>> reserved;
    if (!location.isEmpty()) {
        try {
            const ApiQuery query{{QStringLiteral("locationId"), location}};
            reserved = numbersOf(co_await api.get(QStringLiteral("/inventory/reserved"), query));
            ok = true;
        } catch (const ApiException&) {
        }
    }
    std::optional<QJsonObject> usage;
    if (session.isFlowerShop()) {
        try {
            const QJsonValue answer = co_await api.get(QStringLiteral("/composites/flower-usage"));
            if (answer.isObject()) {
                usage = answer.toObject();
                ok = true;
            }
        } catch (const ApiException&) {
        }
    }
    // Two levels: the outer one is empty when the request failed, which keeps loyalty_; the outer
    // one set with the inner one empty means the server answered without a program, which clears
    // loyalty_.
    std::optional<std::optional<QJsonObject>> loyalty;
    try {
        const QJsonValue answer = co_await api.get(QStringLiteral("/loyalty/program"));
        loyalty = answer.isObject() ? std::optional<QJsonObject>(answer.toObject()) : std::nullopt;
    } catch (const ApiException&) {
        // Nothing was answered at all, so there is nothing to apply or save.
        if (!ok) co_return;
    }
    // The catalog was cleared or the session changed meanwhile.
    if (epoch != epoch_ || !(StoreOwner::current() == owner)) co_return;
    // Compared before the owner is overwritten. It is false after followSession() has just dropped
    // another owner's data, and then the document is written even if no figure differs, so that it
    // carries the new owner.
    const bool sameOwner = ownerOrg_ == owner.orgId && ownerUser_ == owner.userId;
    ownerOrg_ = owner.orgId;
    ownerUser_ = owner.userId;

    bool differs = false;
    if (reserved && *reserved != reserved_) {
        reserved_ = std::move(*reserved);
        differs = true;
    }
    // Both maps come from one answer and are replaced together.
    if (usage) {
        QHash<QString, double> byProduct = numbersOf(usage->value(QLatin1String("byProduct")));
        QHash<QString, double> byVariant = numbersOf(usage->value(QLatin1String("byVariant")));
        if (byProduct != byProduct_ || byVariant != byVariant_) {
            byProduct_ = std::move(byProduct);
            byVariant_ = std::move(byVariant);
            differs = true;
        }
    }
    if (loyalty && *loyalty != loyalty_) {
        loyalty_ = *loyalty;
        differs = true;
    }
    // The same answers as before: the saved document already holds them and
    // nothing on screen needs to change.
    if (!differs && sameOwner) co_return;
    co_await save();
    Q_EMIT changed();
}

QCoro::Task<> TillData::save()
{
    // dead_ is left out, so after a restart it is empty until validate() has run.
    const QJsonObject doc{{QStringLiteral("reserved"), objectOf(reserved_)},
                          {QStringLiteral("byProduct"), objectOf(byProduct_)},
                          {QStringLiteral("byVariant"), objectOf(byVariant_)},
                          {QStringLiteral("loyalty"), loyalty_ ? QJsonValue(*loyalty_) : QJsonValue(QJsonValue::Null)},
                          {QStringLiteral("owner"), StoreOwner{ownerOrg_, ownerUser_}.toJson()}};
    co_await DocumentWriter::instance().write(kDocument, doc);
}

double TillData::loyaltyCap(double balance, double total) const
{
    // Example: balance 1000, total 300, maxRedeemPercent 50, redeemRate 2. The cap is 500 points,
    // worth 1000, held to the total of 300, which takes 150 points. With minRedeem 100 the result
    // is 300; with minRedeem 200 it is 0. isActive must be a JSON true.
    if (!loyalty_ || loyalty_->value(QLatin1String("isActive")) != QJsonValue(true) || balance <= 0 || total <= 0) return 0;
    const double rate = asNum(loyalty_->value(QLatin1String("redeemRate")));
    const double percent = asNum(loyalty_->value(QLatin1String("maxRedeemPercent")));
    const double minimum = asNum(loyalty_->value(QLatin1String("minRedeem")));
    // The percentage is of the customer's points, not of the sale's total.
    const double cap = std::floor(balance * percent / 100.0);
    const double x = std::min(balance, cap);
    const double y = std::min(std::floor(x * rate), total);
    // The minimum is in points, so the money is turned back into points first; a rate of 0 must
    // not divide.
    const double n = rate > 0 ? std::floor(y / rate) : 0.0;
    return n >= minimum ? y : 0.0;
}

// The list is taken by value: the coroutine needs its own copy across the wait.
QCoro::Task<> TillData::validate(QStringList variantIds)
{
    variantIds.removeDuplicates();
    if (variantIds.isEmpty() || !Session::instance().signedIn()) {
        if (!dead_.isEmpty()) {
            dead_ = {};
            Q_EMIT changed();
        }
        co_return;
    }
    const QJsonObject body{{QStringLiteral("variantIds"), QJsonArray::fromStringList(variantIds)}};
    QJsonValue answer;
    followSession();
    const quint64 epoch = epoch_;
    try {
        answer = co_await Api::instance().post(QStringLiteral("/products/validate-variants"), body, PostOptions{.queue = false});
    } catch (const ApiException&) {
        co_return;
    }
    if (epoch != epoch_) co_return;  // asked for another session
    QSet<QString> found;
    // An answer without a "dead" list reads as an empty one and clears the set.
    for (const QJsonValue& id : answer.toObject().value(QLatin1String("dead")).toArray()) found.insert(jsonText(id));
    if (found != dead_) {
        dead_ = std::move(found);
        Q_EMIT changed();
    }
}

}  // namespace core
