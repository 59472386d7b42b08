/*
 * Checks what the user typed for a ready bouquet and carries out the server operations on it, one
 * at a time. Each operation packs its path and body into an action for run, which marks the object
 * busy, awaits the request, starts a store sync and then either asks for the screen to close or
 * reloads the record. The record, the busy flag and changedAny are state that outlives a single
 * operation, and the changed signal tells listeners to read them again.
 */
#include "bouquets/bouquet_ops.h"

#include "bouquets/ready_bouquet.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"

#include <QPointer>
#include <QRegularExpression>

namespace bouquets {

std::optional<qint64> priceAnswer(const QString& text)
{
    const qint64 n = core::parseMoneyInput(text);
    return n > 0 ? std::optional(n) : std::nullopt;
}

std::optional<qint64> copiesAnswer(const QString& text)
{
    // Nine digits is the cap, so the largest match, 999999999, fits a qint64 and the conversion
    // cannot overflow. "2.5" and "-1" fail the pattern, while "000" passes it and is dropped by
    // the test for above 0.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch()) return std::nullopt;
    const qint64 n = t.toLongLong();
    return n > 0 ? std::optional(n) : std::nullopt;
}

std::optional<QString> textAnswer(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional(t);
}

BouquetOps::BouquetOps(QJsonObject r, QObject* parent) : QObject(parent), record(std::move(r))
{
    syncStore = [] { core::Store::instance().sync(); };
}

QString BouquetOps::id() const { return core::jsonText(record.value(QLatin1String("id"))); }

bool BouquetOps::available() const { return record.value(QLatin1String("status")).toString() == QLatin1String(kAvailable); }

QCoro::Task<BouquetOps::Outcome> BouquetOps::run(std::function<QCoro::Task<>()> action, bool leave)
{
    Outcome out;
    // A call made while another is running returns an empty outcome: no error, no close and
    // nothing sent.
    if (busy) co_return out;
    QPointer<BouquetOps> self(this);
    busy = true;
    Q_EMIT changed();
    try {
        // The action is a by-value parameter, so it lives in this coroutine's frame. The lambda
        // coroutine reads its captures, such as the path, through it and needs it alive until the
        // await ends.
        auto step = action();
        co_await std::move(step);
        // The object may be destroyed during the wait, so no member may be touched before this
        // check.
        if (!self) co_return out;
        // Set before the reload, so a failed reload still counts as a change: the error is
        // returned and the old record stays.
        changedAny = true;
        if (syncStore) syncStore();
        if (leave) {
            // On this path busy stays true and changed is not emitted, so no further operation
            // starts on a bouquet that is about to leave the screen.
            out.close = true;
            co_return out;
        }
        auto reload = fetchReadyBouquet(id());
        QJsonObject fresh = co_await std::move(reload);
        if (!self) co_return out;
        record = std::move(fresh);
    } catch (const core::ApiException& e) {
        if (!self) co_return out;
        // Status 0 is reported as needing a connection; other statuses show the exception's own
        // message.
        out.error = e.status() != 0 ? e.message() : core::tr(QStringLiteral("need_online"));
    }
    busy = false;
    Q_EMIT changed();
    co_return out;
}

namespace {

QString compositePath(const QString& id, const QString& tail = {})
{
    return QStringLiteral("/composites/") + core::pathSegment(id) + tail;
}

QJsonValue locationValue()
{
    const QString location = core::Session::instance().locationId();
    return location.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(location);
}

}  // namespace

QCoro::Task<BouquetOps::Outcome> BouquetOps::rename(QString name)
{
    const QString path = compositePath(id());
    std::function<QCoro::Task<>()> action = [path, name]() -> QCoro::Task<> {
        const QJsonObject body{{QStringLiteral("name"), name}};
        auto request = core::Api::instance().patch(path, body);
        co_await std::move(request);
    };
    auto running = run(std::move(action), false);
    co_return co_await std::move(running);
}

QCoro::Task<BouquetOps::Outcome> BouquetOps::setPrice(qint64 price)
{
    const QString path = compositePath(id());
    std::function<QCoro::Task<>()> action = [path, price]() -> QCoro::Task<> {
        const QJsonObject body{{QStringLiteral("price"), double(price)}};
        auto request = core::Api::instance().patch(path, body);
        co_await std::move(request);
    };
    auto running = run(std::move(action), false);
    co_return co_await std::move(running);
}

QCoro::Task<BouquetOps::Outcome> BouquetOps::restock(qint64 n)
{
    const QString path = compositePath(id(), QStringLiteral("/restock"));
    std::function<QCoro::Task<>()> action = [path, n]() -> QCoro::Task<> {
        const QJsonObject body{{QStringLiteral("copies"), double(n)}, {QStringLiteral("locationId"), locationValue()}};
        auto request = core::Api::instance().post(path, body);
        co_await std::move(request);
    };
    auto running = run(std::move(action), false);
    co_return co_await std::move(running);
}

QCoro::Task<BouquetOps::Outcome> BouquetOps::disassemble()
{
    const QString path = compositePath(id(), QStringLiteral("/disassemble"));
    std::function<QCoro::Task<>()> action = [path]() -> QCoro::Task<> {
        const QJsonObject body;
        auto request = core::Api::instance().post(path, body);
        co_await std::move(request);
    };
    auto running = run(std::move(action), true);
    co_return co_await std::move(running);
}

QCoro::Task<BouquetOps::Outcome> BouquetOps::writeOff(QString reason)
{
    const QString path = compositePath(id());
    std::function<QCoro::Task<>()> action = [path, reason]() -> QCoro::Task<> {
        const QJsonObject body{{QStringLiteral("reason"), reason}};
        auto request = core::Api::instance().deleteWithBody(path, body);
        co_await std::move(request);
    };
    auto running = run(std::move(action), true);
    co_return co_await std::move(running);
}

}  // namespace bouquets
