/*
 * Holds what the customer editor edits, checks it and sends it. The constructor copies a record
 * into plain fields, the setters change them, problem() decides whether they may be saved and
 * body() turns them back into JSON. saveCustomer() then sends that body, and for a new customer
 * follows it with the pending events, which need the id from the first answer. It reports refused
 * requests in its SaveResult, whereas createTag() lets the exception reach its caller.
 */
#include "customers/customer_form.h"

#include "customers/customer_events.h"
#include "customers/customer_record.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/translations.h"

#include <QJsonArray>
#include <QRandomGenerator>

namespace customers {

namespace {

const QString kName = QStringLiteral("name");

QString fieldText(const std::optional<QJsonObject>& record, const char* key)
{
    // With no record each text starts empty, so the constructor can fill a new form by the same
    // calls.
    if (!record) return {};
    return jsonText(record->value(QLatin1String(key)));
}

// Blank text becomes JSON null, the mark body() relies on: a new customer drops such keys, while a
// change sends them.
QJsonValue orNull(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t);
}

QString needOnlineOr(const core::ApiException& e)
{
    // Status 0 is treated as having no connection; any other status shows the exception's own
    // message.
    return e.status() == 0 ? core::tr(QStringLiteral("need_online")) : e.message();
}

}  // namespace

const QStringList& tagColors()
{
    static const QStringList colors = {
        QStringLiteral("#6B7280"), QStringLiteral("#EF4444"), QStringLiteral("#F97316"), QStringLiteral("#F59E0B"),
        QStringLiteral("#EAB308"), QStringLiteral("#84CC16"), QStringLiteral("#22C55E"), QStringLiteral("#14B8A6"),
        QStringLiteral("#06B6D4"), QStringLiteral("#3B82F6"), QStringLiteral("#6366F1"), QStringLiteral("#8B5CF6"),
        QStringLiteral("#A855F7"), QStringLiteral("#EC4899"), QStringLiteral("#F43F5E")};
    return colors;
}

bool hasClothingSize(const QString& storeType)
{
    return storeType == QLatin1String("clothing") || storeType == QLatin1String("clothing_and_shoes");
}

bool hasShoeSize(const QString& storeType)
{
    return storeType == QLatin1String("shoes") || storeType == QLatin1String("clothing_and_shoes");
}

DiscountInput readDiscount(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {0.0, {}};
    // "12,5" gives 12.5, and both 0 and 100 pass, while 100.5 or a text that does not parse gives
    // no value and the error key.
    const std::optional<double> n = core::parseQtyInput(t);
    if (!n || *n < 0 || *n > 100) return {std::nullopt, QStringLiteral("discount_range")};
    return {*n, {}};
}

// The argument is moved into record_, so the body must read record_ and not record, which no
// longer holds the data.
CustomerForm::CustomerForm(std::optional<QJsonObject> record, QString storeType)
    : record_(std::move(record)), storeType_(std::move(storeType))
{
    name = fieldText(record_, "name");
    phone = fieldText(record_, "phone");
    email = fieldText(record_, "email");
    instagram = fieldText(record_, "instagram");
    telegram = fieldText(record_, "telegram");
    address = fieldText(record_, "address");
    notes = fieldText(record_, "notes");
    clothing = fieldText(record_, "clothingSize");
    shoe = fieldText(record_, "shoeSize");
    if (record_) {
        const QJsonValue d = record_->value(QLatin1String("personalDiscount"));
        // A discount of zero or less leaves the text empty, which readDiscount() turns back into 0
        // on saving.
        if (core::asNum(d) > 0) discount = jsonText(d);
        birthday = birthdayDate(record_->value(QLatin1String("birthday")));
        gender = normalizeGender(record_->value(QLatin1String("gender")));
        // The whole object is kept, not only "source", because body() sends "customFields" in
        // full; keys the form does not touch go back with it.
        custom = record_->value(QLatin1String("customFields")).toObject();
        for (const QJsonObject& tag : tagsOf(*record_)) {
            const QString id = jsonText(tag.value(QLatin1String("id")));
            // Tags without an id are dropped and repeats skipped, which sets up the no-repeats
            // rule that setTag() keeps.
            if (!id.isEmpty() && !tagIds.contains(id)) tagIds << id;
        }
    }
}

QStringList CustomerForm::sourceChoices() const
{
    QStringList shop;
    for (const QJsonObject& s : shopSources) {
        const QString n = jsonText(s.value(kName));
        if (!n.isEmpty()) shop << n;
    }
    QStringList out{QString()};
    const QString current = source();
    // A source the shop no longer lists stays selectable. With "Fair" on the customer and "Web",
    // "Ads" in the shop, the result is empty, "Fair", "Web", "Ads"; if the customer has "Web",
    // nothing is added.
    if (!current.isEmpty() && !shop.contains(current)) out << current;
    out << shop;
    return out;
}

QString CustomerForm::source() const { return jsonText(custom.value(QLatin1String("source"))); }

void CustomerForm::setSource(const QString& value)
{
    // Choosing the empty value removes the key, so "customFields" never gets an empty "source"
    // from here.
    if (value.isEmpty())
        custom.remove(QStringLiteral("source"));
    else
        custom.insert(QStringLiteral("source"), value);
}

void CustomerForm::setTag(const QString& id, bool on)
{
    // Switching on a tag already present changes nothing, so its place in the order is kept.
    if (on && !tagIds.contains(id)) tagIds << id;
    if (!on) tagIds.removeAll(id);
}

std::optional<QJsonObject> CustomerForm::tagNamed(const QString& text) const
{
    for (const QJsonObject& tag : shopTags)
        if (jsonText(tag.value(kName)).compare(text, Qt::CaseInsensitive) == 0) return tag;
    return std::nullopt;
}

QDate CustomerForm::birthdayInitial(const QDate& today) const
{
    if (birthday) return *birthday;
    // Without a birthday the picker opens on 1 January thirty years back: for any day in 2030 that
    // is 1 January 2000.
    return QDate(today.year() - 30, 1, 1);
}

QString CustomerForm::problem() const
{
    // One of the two is enough, and blanks alone do not count. This test comes before the
    // discount, so a form failing both reports "name_or_phone".
    if (name.trimmed().isEmpty() && phone.trimmed().isEmpty()) return QStringLiteral("name_or_phone");
    const DiscountInput d = readDiscount(discount);
    if (!d.value) return d.errorKey;
    return {};
}

QJsonObject CustomerForm::body() const
{
    // A refused discount text falls back to 0 here: "150" would be sent as 0 without notice. That
    // is why problem() has to be empty first.
    QJsonObject body{
        {QStringLiteral("name"), orNull(name)},
        {QStringLiteral("phone"), orNull(phone)},
        {QStringLiteral("email"), orNull(email)},
        {QStringLiteral("instagram"), orNull(instagram)},
        {QStringLiteral("telegram"), orNull(telegram)},
        {QStringLiteral("address"), orNull(address)},
        {QStringLiteral("notes"), orNull(notes)},
        {QStringLiteral("personalDiscount"), readDiscount(discount).value.value_or(0)},
        {QStringLiteral("gender"), gender.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(gender)},
        {QStringLiteral("customFields"), custom},
        {QStringLiteral("tagIds"), QJsonArray::fromStringList(tagIds)},
        {QStringLiteral("birthday"), birthday ? QJsonValue(isoDay(*birthday)) : QJsonValue(QJsonValue::Null)},
    };
    // A store type without a size field leaves its key out altogether instead of sending null, so
    // a change does not mention a size the form never offered.
    if (clothingSize()) body.insert(QStringLiteral("clothingSize"), orNull(clothing));
    if (shoeSize()) body.insert(QStringLiteral("shoeSize"), orNull(shoe));
    if (isNew()) {
        // keys() returns a separate list, so removing from the body does not disturb the loop.
        // Only null values go: an empty "tagIds" list and a discount of 0 are still sent.
        for (const QString& key : body.keys())
            if (body.value(key).isNull()) body.remove(key);
    }
    return body;
}

QString saveErrorText(int status, const QString& message)
{
    // The message is matched before the status is looked at. Both tests are case-sensitive
    // substring matches on the server's wording, so a change of that wording would show the raw
    // message instead.
    if (message.contains(QLatin1String("phone already exists"))) return core::tr(QStringLiteral("cu_phone_taken"));
    if (message.contains(QLatin1String("email already exists"))) return core::tr(QStringLiteral("cu_email_taken"));
    return status == 0 ? core::tr(QStringLiteral("need_online")) : message;
}

QCoro::Task<SaveResult> saveCustomer(const CustomerForm& form)
{
    SaveResult result;
    // Everything needed from the form is copied before the first co_await. The form is only a
    // reference, and while the request is under way its owner may change or destroy it.
    const QJsonObject body = form.body();
    const QList<PendingEvent> events = form.events;
    const bool isNew = form.isNew();
    // The record is dereferenced only for a change, since a new form has none.
    const QString id = isNew ? QString() : jsonText(form.record()->value(QLatin1String("id")));
    core::Api& api = core::Api::instance();
    try {
        if (isNew) {
            auto created = api.post(QStringLiteral("/customers"), body);
            const QJsonValue answer = co_await std::move(created);
            result.customerId = jsonText(answer.toObject().value(QLatin1String("id")));
        } else {
            auto changed = api.patch(QStringLiteral("/customers/") + core::pathSegment(id), body);
            co_await std::move(changed);
            result.customerId = id;
        }
    } catch (const core::ApiException& e) {
        // A refused customer write ends the save here, before any event is sent, with saved still
        // false.
        result.error = saveErrorText(e.status(), e.message());
        co_return result;
    }
    // Set before the events go out, so a refused event does not turn a stored customer into a
    // failed save.
    result.saved = true;
    // The events path is built from the new customer's id, so an answer with no id sends none. A
    // change never sends pending events from here.
    if (isNew && !result.customerId.isEmpty()) {
        const QString path = QStringLiteral("/customers/") + core::pathSegment(result.customerId) + QStringLiteral("/events");
        for (const PendingEvent& event : events) {
            // The try sits inside the loop, so one refused event does not stop those after it.
            // They are awaited one at a time, which keeps their order.
            try {
                auto sent = api.post(path, eventBody(event.title, event.date));
                co_await std::move(sent);
            } catch (const core::ApiException& e) {
                // The customer stays created; the user learns which events did not.
                result.refusedEvents << event.title.trimmed() + core::colon() + needOnlineOr(e);
            }
        }
    }
    co_return result;
}

// Both parameters are taken by value, so the coroutine owns them while it waits for the answer.
QCoro::Task<QJsonObject> createTag(QString name, std::function<int(int)> pick)
{
    const QStringList& colors = tagColors();
    // bounded() leaves out its upper end, so fifteen colours give an index from 0 to 14.
    const int index = pick ? pick(int(colors.size())) : int(QRandomGenerator::global()->bounded(colors.size()));
    // An index from pick outside the list, such as 15, falls back to the first colour.
    const QJsonObject body{{QStringLiteral("name"), name.trimmed()},
                           {QStringLiteral("color"), colors.value(index, colors.first())}};
    auto sent = core::Api::instance().post(QStringLiteral("/tags"), body);
    const QJsonValue answer = co_await std::move(sent);
    co_return answer.toObject();
}

}  // namespace customers
