/*
 * Holds the state behind a product form and carries out its server work as coroutines: load()
 * fills the lists and the form, the actions change form and server, and changed() announces that
 * the view is out of date. Saves, product deletes and photo deletes count themselves in busy_, so
 * that releaseWhenIdle() can let them finish before the object deletes itself. The other requests
 * are not counted and check a QPointer and released_ after a wait before they touch a member.
 * Actions answer with a Notice to show, or with none. save() and remove() both end in
 * settleWrite().
 */
#include "catalog/product_editor.h"

#include "core/api_client.h"
#include "core/store_json.h"
#include "core/api_exception.h"
#include "core/session.h"
#include "core/signal_wait.h"
#include "core/store.h"
#include "core/translations.h"
#include "core/ui_language.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>


#include <exception>

namespace catalog {

namespace {

QString seg(const QString& id) { return core::pathSegment(id); }

// An answer that is no object, or has no such flag, counts as not queued.
bool queued(const QJsonValue& answer) { return answer.toObject().value(QStringLiteral("_queued")).toBool(); }

QStringList imagesOf(const QJsonValue& answer)
{
    QStringList out;
    for (const QJsonValue& v : answer.toObject().value(QStringLiteral("images")).toArray()) out.append(core::jsonText(v));
    return out;
}

// Ids are compared after jsonText, the conversion load() and quickAdd() also use when they put an
// id into the form. No id, an unknown id and a missing name all give an empty text, which
// aiDescription() leaves out of its request.
QString nameIn(const QList<QJsonObject>& list, const std::optional<QString>& id)
{
    if (!id) return {};
    for (const QJsonObject& o : list)
        if (core::jsonText(o.value(QStringLiteral("id"))) == *id) {
            const QJsonValue name = o.value(QStringLiteral("name"));
            return name.isNull() || name.isUndefined() ? QString() : core::jsonText(name);
        }
    return {};
}

}  // namespace

ProductEditor::ProductEditor(std::optional<QString> id, QObject* parent)
    : QObject(parent), productId(std::move(id))
{
    openedAsNew = !productId;
    // The right is read once; a change of the session's rights later does not reach an open
    // editor.
    readOnly = !core::Session::instance().can(QStringLiteral("products"));
    syncStore = [] { return core::Store::instance().sync(); };
    nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// Status 0 is taken as no connection and gets its own text; otherwise the exception's message is
// shown.
Notice ProductEditor::errorNotice(const core::ApiException& e)
{
    return {e.status() == 0 ? core::tr(QStringLiteral("need_online")) : e.message(), true};
}

// Without an id the path names no product, so save() creates the product first and remove()
// returns early.
QString ProductEditor::productPath() const { return QStringLiteral("/products/") + seg(productId.value_or(QString())); }

void ProductEditor::notify()
{
    if (!released_) Q_EMIT changed();
}

// Pairs with each ++busy_. The answer is false for a released editor even while other work still
// keeps it alive, and the caller must then leave the state alone.
bool ProductEditor::endWork()
{
    --busy_;
    if (!released_) return true;
    // deleteLater() rather than delete, because the calling coroutine is still running inside this
    // object.
    if (busy_ == 0) deleteLater();
    return false;
}

void ProductEditor::releaseWhenIdle()
{
    released_ = true;
    // Leaves the parent, whose destructor would otherwise delete the editor with requests still
    // running.
    setParent(nullptr);
    if (busy_ == 0) deleteLater();
}

QCoro::Task<> ProductEditor::load()
{
    // Becomes null when the editor is deleted during a wait, so it is tested before members are
    // touched again.
    QPointer<ProductEditor> self(this);
    core::Api& api = core::Api::instance();
    // The four requests run together; the first failure is kept.
    auto categoriesTask = api.all(QStringLiteral("/categories"));
    auto brandsTask = api.all(QStringLiteral("/brands"));
    auto unitsTask = api.all(QStringLiteral("/units"));
    std::optional<QCoro::Task<QJsonValue>> recordTask;
    if (productId) recordTask.emplace(api.get(productPath()));
    std::optional<QString> error;
    QList<QJsonObject> c, b, u;
    QJsonValue record;
    // Each wait has its own try, so one failure does not stop the others from being collected. The
    // error kept is the first in this order, not in time: if brands and units both fail, the
    // message for brands is shown.
    try { c = co_await categoriesTask; } catch (const core::ApiException& e) { if (!error) error = e.message(); }
    try { b = co_await brandsTask; } catch (const core::ApiException& e) { if (!error) error = e.message(); }
    try { u = co_await unitsTask; } catch (const core::ApiException& e) { if (!error) error = e.message(); }
    if (recordTask) {
        try { record = co_await *recordTask; } catch (const core::ApiException& e) { if (!error) error = e.message(); }
    }
    if (!self || released_) co_return;
    // Lists that did arrive are kept even when another request failed; only the form stays
    // unfilled then.
    categories = c;
    brands = b;
    units = u;
    if (error) {
        loadError = error;
    } else if (!productId) {
        // A new product starts with the first unit of the list and one empty variant, which save()
        // needs for the creation request.
        if (!units.isEmpty()) form.unitId = core::jsonText(units.first().value(QStringLiteral("id")));
        form.variants = {VariantForm{}};
    } else {
        readProductRecord(record.toObject(), form);
        // Neither load is awaited, so the form appears before they answer. They come after
        // readProductRecord() because loadMovements() takes the variant ids from the form.
        loadUsage();
        loadMovements();
    }
    loading = false;
    notify();
}

// Usage is an extra: after a failure or an answer that is no object, usage stays unset and no
// error is shown.
QCoro::Task<> ProductEditor::loadUsage()
{
    QPointer<ProductEditor> self(this);
    try {
        auto request = core::Api::instance().get(productPath() + QStringLiteral("/usage"));
        const QJsonValue answer = co_await request;
        if (!self || released_ || !answer.isObject()) co_return;
        usage = answer.toObject();
        notify();
    } catch (const core::ApiException&) {
    }
}

// Asks for the movements of each saved variant and merges the answers. One failed request discards
// the whole result, so a partial list is not shown as if it were complete.
QCoro::Task<> ProductEditor::loadMovements()
{
    QPointer<ProductEditor> self(this);
    QStringList ids;
    for (const VariantForm& v : form.variants)
        if (v.id) ids.append(*v.id);
    if (ids.isEmpty()) co_return;
    // The requests are all started before the first is awaited, so they run side by side.
    std::vector<QCoro::Task<QJsonValue>> requests;
    for (const QString& id : ids)
        requests.push_back(core::Api::instance().get(
            QStringLiteral("/inventory/movements"),
            core::ApiQuery{{QStringLiteral("variantId"), id}, {QStringLiteral("limit"), 10}}));
    QList<QJsonArray> lists;
    bool failed = false;
    for (auto& request : requests) {
        try {
            const QJsonValue answer = co_await request;
            lists.append(answer.toObject().value(QStringLiteral("data")).toArray());
        } catch (const core::ApiException&) {
            failed = true;
        }
    }
    if (!self || released_ || failed) co_return;
    // With three variants up to 30 rows arrive, and the latest 10 of them are kept.
    movements = latestMovements(lists, 10);
    notify();
}

// Runs in a fixed order: the product, its waiting photos, the variants, then the removed variants.
// An exception skips the remaining steps, and what was done is already noted in productId and form
// for the next try.
QCoro::Task<std::optional<Notice>> ProductEditor::save()
{
    // saving stays true after a success, so a second call while the screen closes does nothing.
    if (readOnly || saving) co_return std::nullopt;
    if (const auto problem = validate(form)) co_return Notice{core::tr(*problem), true};
    QPointer<ProductEditor> self(this);
    saving = true;
    // Counted before the first wait: a release during the save cannot delete the editor, which is
    // why the steps below use members without checking self.
    ++busy_;
    notify();
    core::Api& api = core::Api::instance();
    std::optional<Notice> failure;
    try {
        // Tells the variant loop that the first variant has just been sent. For a new product with
        // variants A and B, A travels in the creation request and is skipped below, and B is
        // posted. If B fails, the next save patches the product and A, then posts B again.
        bool createdNow = false;
        if (!productId) {
            auto request1 = api.post(QStringLiteral("/products"), creationBody(form));
            const QJsonValue answer = co_await request1;
            const QJsonObject created = answer.toObject();
            // Stored at once, before any later step can fail; otherwise the next save would create
            // a second product.
            productId = core::jsonText(created.value(QStringLiteral("id")));
            createdNow = true;
            // The first variant went with the product: keep its id, or at
            // least never create it again.
            const QJsonArray variants = created.value(QStringLiteral("variants")).toArray();
            if (!variants.isEmpty() && variants.first().toObject().contains(QStringLiteral("id")))
                form.variants.first().id = core::jsonText(variants.first().toObject().value(QStringLiteral("id")));
            else
                form.variants.first().sentWithProduct = true;
        } else {
            auto request2 = api.patch(productPath(), productBody(form));
            co_await request2;
        }
        // Photos picked before the product existed; each one only once.
        while (!form.pendingPhotos.isEmpty()) {
            const PendingPhoto photo = form.pendingPhotos.first();
            auto request3 = api.upload(productPath() + QStringLiteral("/image"), photo.bytes, photo.fileName);
            co_await request3;
            // Removed only after the upload succeeded, so a failed photo stays at the head of the
            // list and is the first to go next time.
            form.pendingPhotos.removeFirst();
        }
        for (int i = 0; i < form.variants.size(); ++i) {
            VariantForm& v = form.variants[i];
            // The server has this variant but its id is unknown here, so it can be neither patched
            // nor posted again.
            if (!v.id && v.sentWithProduct) continue;
            if (!v.id) {
                auto request4 = api.post(productPath() + QStringLiteral("/variants"),
                                                            variantBody(v, true, form.isService));
                // v is not used after this wait: the list may have been changed meanwhile, which
                // could leave the reference dangling. The entry is looked up again by index.
                const QJsonValue answer = co_await request4;
                const QJsonObject created = answer.toObject();
                // An answer that also holds "variants" is the product, and its id must not be
                // taken for the variant's.
                if (created.contains(QStringLiteral("id")) && !created.contains(QStringLiteral("variants")))
                    form.variants[i].id = core::jsonText(created.value(QStringLiteral("id")));
                else
                    form.variants[i].sentWithProduct = true;
            } else if (!createdNow) {
                // Updates are sent without stock; only a creation carries the quantity typed in
                // the form.
                auto request5 = api.patch(productPath() + QStringLiteral("/variants/") + seg(*v.id),
                                   variantBody(v, false, form.isService));
                co_await request5;
            }
        }
        // Deletes come last, so that replacements for the removed variants already exist on the
        // server.
        while (!form.removedVariantIds.isEmpty()) {
            auto request6 = api.del(productPath() + QStringLiteral("/variants/") + seg(form.removedVariantIds.first()));
            co_await request6;
            form.removedVariantIds.removeFirst();
        }
    } catch (const core::ApiException& e) {
        // Only remembered here, because C++ does not allow co_await inside a catch block;
        // settleWrite() is awaited after it.
        failure = errorNotice(e);
    }
    auto settled = settleWrite(self, failure);
    co_return co_await settled;
}

QCoro::Task<std::optional<Notice>> ProductEditor::remove()
{
    // A product that was not saved yet has nothing to delete on the server.
    if (readOnly || saving || !productId) co_return std::nullopt;
    QPointer<ProductEditor> self(this);
    saving = true;
    // Like a save, a delete keeps a released editor alive until settleWrite() lowers the count.
    ++busy_;
    notify();
    std::optional<Notice> failure;
    try {
        auto request7 = core::Api::instance().del(productPath());
        co_await request7;
    } catch (const core::ApiException& e) {
        failure = errorNotice(e);
    }
    auto settled = settleWrite(self, failure);
    co_return co_await settled;
}

// self is taken by value, so the coroutine keeps its own copy across the sync.
QCoro::Task<std::optional<Notice>> ProductEditor::settleWrite(QPointer<ProductEditor> self, std::optional<Notice> failure)
{
    // The sync runs while the work is still counted, so a released editor lives until the sync has
    // ended. After a failure there is no sync.
    if (!failure) {
        auto sync = syncStore();
        co_await sync;
    }
    // self is tested first, as endWork() needs a living object. A released editor has no screen
    // left to show the failure.
    if (!self || !endWork()) co_return std::nullopt;
    // After a success saving is left set, which blocks further saves and deletes until the editor
    // closes.
    if (failure) {
        saving = false;
        notify();
    }
    co_return failure;
}

// The brand flag chooses both the list that grows and the form field that gets the new id, so the
// two must be switched together. Parameters are taken by value because they have to outlive the
// wait.
QCoro::Task<std::optional<Notice>> ProductEditor::quickAdd(QString path, QJsonObject body, bool brand)
{
    QPointer<ProductEditor> self(this);
    try {
        auto request = core::Api::instance().post(path, body);
        const QJsonValue answer = co_await request;
        if (!self || released_) co_return std::nullopt;
        (brand ? brands : categories).append(answer.toObject());
        (brand ? form.brandId : form.categoryId) = core::jsonText(answer.toObject().value(QStringLiteral("id")));
        notify();
    } catch (const core::ApiException& e) {
        if (!self || released_) co_return std::nullopt;
        co_return Notice{e.message(), true};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Notice>> ProductEditor::addBrand(QString name)
{
    const QJsonObject body{{QStringLiteral("name"), name}};
    auto added = quickAdd(QStringLiteral("/brands"), body, true);
    co_return co_await added;
}

QCoro::Task<std::optional<Notice>> ProductEditor::addCategory(QString name)
{
    // A category also needs a slug, made from the name and the current time; nowMs can be replaced
    // to make it repeatable.
    const QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("slug"), quickSlug(name, nowMs())}};
    auto added = quickAdd(QStringLiteral("/categories"), body, false);
    co_return co_await added;
}

// Sends the names of the category and brand, not their ids, and puts the answer into the form's
// description. Nothing is saved by this; the text goes to the server with the next save().
QCoro::Task<std::optional<Notice>> ProductEditor::aiDescription()
{
    const QString name = form.name.trimmed();
    if (name.isEmpty()) co_return Notice{core::tr(QStringLiteral("name_required")), true};
    if (aiBusy) co_return std::nullopt;
    QPointer<ProductEditor> self(this);
    aiBusy = true;
    notify();
    QJsonObject body{{QStringLiteral("name"), name}};
    const QString category = nameIn(categories, form.categoryId);
    if (!category.isEmpty()) body.insert(QStringLiteral("category"), category);
    const QString brand = nameIn(brands, form.brandId);
    if (!brand.isEmpty()) body.insert(QStringLiteral("brand"), brand);
    body.insert(QStringLiteral("locale"), core::uiLanguage());
    std::optional<Notice> failure;
    // The text is wanted now, so the request asks not to be queued for later.
    const core::PostOptions never{.queue = false};
    try {
        auto request10 = core::Api::instance().post(QStringLiteral("/ai/product-description"), body, never);
        const QJsonValue answer = co_await request10;
        if (!self || released_) co_return std::nullopt;
        // An answer without a description leaves the text in the form as it was.
        const QJsonValue description = answer.toObject().value(QStringLiteral("description"));
        if (answer.isObject() && !description.isNull() && !description.isUndefined())
            form.description = core::jsonText(description);
    } catch (const core::ApiException& e) {
        if (!self || released_) co_return std::nullopt;
        failure = Notice{e.status() == 0 ? core::tr(QStringLiteral("fl_ai_offline")) : e.message(), true};
    }
    // Reached after success and failure alike, so that the action can be used again.
    aiBusy = false;
    notify();
    co_return failure;
}

QCoro::Task<std::optional<Notice>> ProductEditor::addPhoto(QByteArray bytes, QString fileName)
{
    // There is no product to attach the photo to yet, so it waits in the form until save() has
    // created one.
    if (!productId) {
        form.pendingPhotos.append({bytes, fileName});
        notify();
        co_return std::nullopt;
    }
    QPointer<ProductEditor> self(this);
    try {
        auto request11 = core::Api::instance().upload(productPath() + QStringLiteral("/image"), bytes, fileName);
        const QJsonValue answer = co_await request11;
        if (!self || released_) co_return std::nullopt;
        // A queued upload is no error, but it brings no new list either, so the photos shown stay
        // as they are.
        if (queued(answer)) co_return Notice{core::tr(QStringLiteral("st_photo_queued")), false};
        // The server's list replaces the local one as a whole, which keeps the positions equal to
        // those removePhoto() sends.
        form.images = imagesOf(answer);
        notify();
    } catch (const core::ApiException& e) {
        if (!self || released_) co_return std::nullopt;
        co_return errorNotice(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Notice>> ProductEditor::removePhoto(QString address)
{
    QPointer<ProductEditor> self(this);
    // Tested before the work is counted, so this way out needs no endWork().
    if (!form.images.contains(address)) co_return std::nullopt;
    // Counted as running work: the editor stays until the delete was sent,
    // so a delete waiting behind another is sent after the screen closed.
    ++busy_;
    // The server deletes by position: one delete at a time, and the photo
    // is found by its address in the list the previous delete left (gone
    // already: nothing to send).
    while (deletingPhoto_) {
        // Waits in a loop because one signal can wake several waiting deletes: the first to go on
        // sets the flag again and the others have to wait once more.
        core::NextEmission ended(this, &ProductEditor::photoDeleteEnded);
        co_await ended;
        if (!self) co_return std::nullopt;
    }
    // Looked up after the wait. With photos a, b, c and deletes asked for a and b, b stood at 1
    // when asked but is at 0 once a is gone.
    const int index = int(form.images.indexOf(address));
    if (index < 0) {
        // The count was raised above, so this way out must lower it too.
        endWork();
        co_return std::nullopt;
    }
    deletingPhoto_ = true;
    std::optional<Notice> failure;
    try {
        auto request12 = core::Api::instance().del(productPath() + QStringLiteral("/images/") + QString::number(index));
        const QJsonValue answer = co_await request12;
        if (!self) co_return std::nullopt;
        // A queued delete has no new list to read, so the photo is taken out locally; otherwise
        // the server's list is used.
        if (queued(answer))
            form.images.removeAt(index);
        else
            form.images = imagesOf(answer);
    } catch (const core::ApiException& e) {
        if (!self) co_return std::nullopt;
        failure = errorNotice(e);
    }
    // Lowered before the signal, or a delete woken by it would still see the flag and wait for
    // another one. The waiting deletes hold their own counts, so endWork() below does not remove
    // the editor from under them.
    deletingPhoto_ = false;
    Q_EMIT photoDeleteEnded();
    if (!endWork()) co_return std::nullopt;
    notify();
    co_return failure;
}

// Shows the new order at once and sends it as a full list. Unlike a photo delete it is not counted
// in busy_, so it does not keep a released editor alive.
QCoro::Task<std::optional<Notice>> ProductEditor::movePhoto(QString address, Move move)
{
    QPointer<ProductEditor> self(this);
    // After a photo delete under way: the order sent is that of the photos
    // the server keeps (never one it is deleting).
    while (deletingPhoto_) {
        core::NextEmission ended(this, &ProductEditor::photoDeleteEnded);
        co_await ended;
        if (!self || released_) co_return std::nullopt;
    }
    const int index = int(form.images.indexOf(address));
    if (index < 0) co_return std::nullopt;
    const QStringList before = form.images;
    QStringList after = before;
    after.removeAt(index);
    // The target is a position in the list without the photo. For a, b, c, moving b right gives 2
    // in the list a, c, so the result is a, c, b. Moving a left gives -1, which is clamped to 0
    // and changes nothing, so no request is sent.
    const int to = move == Move::main ? 0 : move == Move::left ? index - 1 : index + 1;
    after.insert(qBound(0, to, int(after.size())), address);
    if (after == before) co_return std::nullopt;
    form.images = after;
    notify();
    try {
        const QJsonObject body{{QStringLiteral("images"), QJsonArray::fromStringList(after)}};
        auto request13 = core::Api::instance().patch(productPath() + QStringLiteral("/images/reorder"), body);
        co_await request13;
    } catch (const core::ApiException& e) {
        if (!self || released_) co_return std::nullopt;
        // Put back only while nothing else changed the photos meanwhile.
        if (form.images == after) {
            form.images = before;
            notify();
        }
        co_return Notice{e.message(), true};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Notice>> ProductEditor::addVariantPhoto(int variant, QByteArray bytes, QString fileName)
{
    // Only a variant the server knows can have a photo; one without an id is ignored.
    if (variant < 0 || variant >= form.variants.size() || !form.variants.at(variant).id) co_return std::nullopt;
    // The id is kept because the index may point to another variant once the answer arrives.
    const QString variantId = *form.variants.at(variant).id;
    QPointer<ProductEditor> self(this);
    try {
        auto request14 = core::Api::instance().upload(
            productPath() + QStringLiteral("/variants/") + seg(variantId) + QStringLiteral("/image"), bytes, fileName);
        const QJsonValue answer = co_await request14;
        if (!self || released_) co_return std::nullopt;
        if (queued(answer)) co_return Notice{core::tr(QStringLiteral("st_photo_queued")), false};
        for (VariantForm& v : form.variants)
            if (v.id == variantId) v.image = answer.toObject().value(QStringLiteral("imageUrl")).toString();
        notify();
    } catch (const core::ApiException& e) {
        if (!self || released_) co_return std::nullopt;
        co_return errorNotice(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Notice>> ProductEditor::removeVariantPhoto(int variant)
{
    if (variant < 0 || variant >= form.variants.size() || !form.variants.at(variant).id) co_return std::nullopt;
    const QString variantId = *form.variants.at(variant).id;
    QPointer<ProductEditor> self(this);
    try {
        auto request15 = core::Api::instance().del(productPath() + QStringLiteral("/variants/") + seg(variantId)
                                           + QStringLiteral("/image"));
        co_await request15;
        if (!self || released_) co_return std::nullopt;
        // Found again by id; if the variant was removed from the form meanwhile, nothing matches.
        for (VariantForm& v : form.variants)
            if (v.id == variantId) v.image.reset();
        notify();
    } catch (const core::ApiException& e) {
        if (!self || released_) co_return std::nullopt;
        co_return errorNotice(e);
    }
    co_return std::nullopt;
}

void ProductEditor::addVariant()
{
    // The entry has no id, which makes save() post it as a new variant.
    form.variants.append(VariantForm{});
    notify();
}

void ProductEditor::removeVariant(int index)
{
    // The last variant cannot be removed, since save() and creationBody() work with the first one.
    if (index < 0 || index >= form.variants.size() || form.variants.size() < 2) return;
    const VariantForm v = form.variants.takeAt(index);
    // The server's copy is only noted here and is deleted by the next save(). A variant without an
    // id has no request to send.
    if (v.id) form.removedVariantIds.append(*v.id);
    notify();
}

// The service hint wins over the photo hint. A photo still waiting for upload counts as a photo,
// so the reminder goes away as soon as one is picked.
QString ProductEditor::bouquetHintKey() const
{
    if (form.isService) return QStringLiteral("st_in_bouquets_service");
    if (form.useInBouquets && form.images.isEmpty() && form.pendingPhotos.isEmpty())
        return QStringLiteral("st_in_bouquets_photo");
    return QStringLiteral("st_in_bouquets_hint");
}

}  // namespace catalog
