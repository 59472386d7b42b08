/*
 * Does the server work of the catalog settings: it loads record lists, writes brands and couriers,
 * and runs the category editor. The free functions let API exceptions reach their caller, while
 * RecordList keeps the text in loadError and CategoryEditor returns a Notice. The member
 * coroutines hold a QPointer to their object and test it after a wait before they touch members,
 * since the object may be destroyed while a request is out. A photo chosen before the category has
 * an id waits in pendingPhotos until save() has created the category.
 */
#include "catalog/catalog_lists.h"

#include "core/api_client.h"
#include "core/store_json.h"
#include "core/api_exception.h"
#include "core/translations.h"

#include <QDateTime>
#include <QPointer>

namespace catalog {

namespace {

QString seg(const QString& id) { return core::pathSegment(id); }

Notice noticeOf(const core::ApiException& e)
{
    // Status 0 stands for a request that got no answer, so there is no server message to show. The
    // flag is true for failures; the notice about a queued photo passes false.
    return {e.status() == 0 ? core::tr(QStringLiteral("need_online")) : e.message(), true};
}

const core::PostOptions kNeverQueued{.queue = false};

}  // namespace

RecordList::RecordList(QString path, bool cache, QObject* parent) : QObject(parent), path_(std::move(path)), cache_(cache) {}

QCoro::Task<bool> RecordList::load()
{
    QPointer<RecordList> self(this);
    // Each load takes its own number. If loads 1 and 2 overlap, generation_ is 2 when load 1
    // answers, so its rows, its error and its end are all ignored, whichever answer comes first.
    const quint64 generation = ++generation_;
    bool applied = false;
    try {
        auto request = core::Api::instance().all(path_, cache_);
        QList<QJsonObject> answer = co_await request;
        if (!self) co_return false;
        if (generation == generation_) {
            rows = std::move(answer);
            loadError.reset();
            applied = true;
        }
    } catch (const core::ApiException& e) {
        if (!self) co_return false;
        // The rows of an earlier load stay in place beside the error.
        if (generation == generation_) loadError = noticeOf(e).text;
    }
    // Both paths above have already left if the object is gone, so members may be read here. An
    // outdated load neither clears loading nor signals; the latest one does.
    if (generation == generation_) {
        loading = false;
        Q_EMIT changed();
    }
    co_return applied;
}

// Rethrowing is how the type behind the pointer is recovered. The pointer must not be null, and an
// exception of another type leaves this function again.
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& e) {
        return noticeOf(e).text;
    }
}

QCoro::Task<> saveBrand(std::optional<QString> id, QString name, QString description)
{
    if (name.trimmed().isEmpty()) co_return;
    if (!id) {
        const QJsonObject body = newBrandBody(name, description);
        auto request = core::Api::instance().post(QStringLiteral("/brands"), body);
        co_await request;
    } else {
        const QJsonObject body = brandUpdateBody(name, description);
        auto request = core::Api::instance().patch(QStringLiteral("/brands/") + seg(*id), body);
        co_await request;
    }
}

QCoro::Task<> deleteBrand(QString id)
{
    auto request = core::Api::instance().del(QStringLiteral("/brands/") + seg(id));
    co_await request;
}

// Both branches switch queueing off, because the body may hold the PIN: the POST through
// kNeverQueued, the PATCH through its last argument.
QCoro::Task<> saveCourier(std::optional<QString> id, QJsonObject body)
{
    if (!id) {
        auto request = core::Api::instance().post(QStringLiteral("/couriers"), body, kNeverQueued);
        co_await request;
    } else {
        auto request = core::Api::instance().patch(QStringLiteral("/couriers/") + seg(*id), body, false);
        co_await request;
    }
}

QCoro::Task<> regenerateCourierLink(QString id)
{
    const QJsonObject empty;
    auto request = core::Api::instance().post(QStringLiteral("/couriers/") + seg(id) + QStringLiteral("/regenerate-token"),
                                              empty, kNeverQueued);
    co_await request;
}

QCoro::Task<> deleteCourier(QString id)
{
    auto request = core::Api::instance().del(QStringLiteral("/couriers/") + seg(id));
    co_await request;
}

// ---- Category editor -------------------------------------------------------------

CategoryEditor::CategoryEditor(std::optional<QJsonObject> category, QList<QJsonObject> list, QObject* parent)
    : QObject(parent), categories(std::move(list))
{
    // Set before the early return, so that the editor of a new category has a clock too. As a
    // public member it can be replaced by a fixed one.
    nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    if (!category) return;
    const QJsonObject& c = *category;
    id = core::jsonText(c.value(QStringLiteral("id")));
    draft.name = c.value(QStringLiteral("name")).toVariant().toString();
    draft.description = c.value(QStringLiteral("description")).toVariant().toString();
    const QJsonValue parentId = c.value(QStringLiteral("parentId"));
    if (!parentId.isNull() && !parentId.isUndefined()) draft.parentId = core::jsonText(parentId);
    const QJsonValue color = c.value(QStringLiteral("color"));
    if (color.isString()) draft.color = color.toString();
    const QJsonValue shown = c.value(QStringLiteral("showOnStorefront"));
    // Only an explicit false hides the category; a missing or non-boolean value counts as shown.
    draft.showOnStorefront = !(shown.isBool() && !shown.toBool());
    const QJsonValue url = c.value(QStringLiteral("imageUrl"));
    if (url.isString() && !url.toString().isEmpty()) image = url.toString();
}

QCoro::Task<std::optional<Notice>> CategoryEditor::save()
{
    if (draft.name.trimmed().isEmpty()) co_return Notice{core::tr(QStringLiteral("name_required")), true};
    // Without this guard a second call, made while id is still empty, would post the category
    // twice.
    if (saving) co_return std::nullopt;
    QPointer<CategoryEditor> self(this);
    saving = true;
    Q_EMIT changed();
    std::optional<Notice> failure;
    try {
        if (!id) {
            const QJsonObject body = newCategoryBody(draft);
            auto request = core::Api::instance().post(QStringLiteral("/categories"), body);
            const QJsonValue answer = co_await request;
            if (!self) co_return std::nullopt;
            // Stored before the photos are sent: the upload path needs it, and after a failed
            // upload the next save() takes the PATCH branch.
            id = core::jsonText(answer.toObject().value(QStringLiteral("id")));
        } else {
            const QJsonObject body = categoryUpdateBody(draft);
            auto request = core::Api::instance().patch(QStringLiteral("/categories/") + seg(*id), body);
            co_await request;
            if (!self) co_return std::nullopt;
        }
        // A photo leaves the list only after its upload has succeeded, so a failed one is sent
        // again by the next save().
        while (!pendingPhotos.isEmpty()) {
            const PendingPhoto photo = pendingPhotos.first();
            auto request = core::Api::instance().upload(QStringLiteral("/categories/") + seg(*id) + QStringLiteral("/image"),
                                                        photo.bytes, photo.fileName);
            co_await request;
            if (!self) co_return std::nullopt;
            pendingPhotos.removeFirst();
        }
    } catch (const core::ApiException& e) {
        if (!self) co_return std::nullopt;
        // Recognised by the wording of the server's message, so this text has to match what the
        // server sends.
        failure = e.message().contains(QStringLiteral("already exists"))
            ? Notice{core::tr(QStringLiteral("category_exists")), true}
            : noticeOf(e);
    }
    saving = false;
    Q_EMIT changed();
    co_return failure;
}

QCoro::Task<std::optional<Notice>> CategoryEditor::remove()
{
    // A category that was never created has nothing to delete on the server.
    if (!id) co_return std::nullopt;
    QPointer<CategoryEditor> self(this);
    try {
        auto request = core::Api::instance().del(QStringLiteral("/categories/") + seg(*id));
        co_await request;
    } catch (const core::ApiException& e) {
        if (!self) co_return std::nullopt;
        co_return noticeOf(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Notice>> CategoryEditor::photo(QByteArray bytes, QString fileName)
{
    if (!id) {
        // Assigned, not appended: a second choice replaces the first, so at most one photo waits.
        pendingPhotos = {PendingPhoto{bytes, fileName}};
        Q_EMIT changed();
        co_return std::nullopt;
    }
    QPointer<CategoryEditor> self(this);
    try {
        auto request = core::Api::instance().upload(QStringLiteral("/categories/") + seg(*id) + QStringLiteral("/image"),
                                                    bytes, fileName);
        const QJsonValue answer = co_await request;
        if (!self) co_return std::nullopt;
        // A queued upload has no new address yet, so image keeps its old value.
        if (answer.toObject().value(QStringLiteral("_queued")).toBool())
            co_return Notice{core::tr(QStringLiteral("st_photo_queued")), false};
        // The time makes the address differ after each upload, so a picture cached under the old
        // one is not shown again. With nowMs() at 1000, "a.png" becomes "a.png?v=1000".
        image = answer.toObject().value(QStringLiteral("imageUrl")).toString() + QStringLiteral("?v=")
            + QString::number(nowMs());
        Q_EMIT changed();
    } catch (const core::ApiException& e) {
        if (!self) co_return std::nullopt;
        co_return noticeOf(e);
    }
    co_return std::nullopt;
}

}  // namespace catalog
