#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The customer editor's data, free of widgets: what it was opened with, what
// the user typed and chose, the body it sends and the way it sends it.
namespace customers {

// One event entered with a new customer.
struct PendingEvent {
    QString title;
    QDate date;
};

// The fifteen colours a new tag gets one of.
const QStringList& tagColors();

// The shop's store type decides the size fields.
bool hasClothingSize(const QString& storeType);
bool hasShoeSize(const QString& storeType);

// What a discount text reads as: a number (0 for empty), or an error text key.
struct DiscountInput {
    std::optional<double> value;  // none: refused
    QString errorKey;             // the message key when refused
};
// Blanks around it ignored, "," read as "."; empty reads as 0; a text that is
// not a number, or one outside 0 to 100, is refused with "discount_range".
DiscountInput readDiscount(const QString& text);

class CustomerForm {
public:
    // Without a record the form creates a customer.
    explicit CustomerForm(std::optional<QJsonObject> record = std::nullopt, QString storeType = {});

    bool isNew() const { return !record_.has_value(); }
    const std::optional<QJsonObject>& record() const { return record_; }
    QString storeType() const { return storeType_; }
    bool clothingSize() const { return hasClothingSize(storeType_); }
    bool shoeSize() const { return hasShoeSize(storeType_); }

    // The ten texts, filled from the record.
    QString name, phone, email, instagram, telegram, address, notes, discount, clothing, shoe;
    std::optional<QDate> birthday;
    QString gender;        // "male", "female", "other" or empty
    QJsonObject custom;    // "source" and the store fields
    QStringList tagIds;    // in order, no repeats
    QList<PendingEvent> events;

    // The shop's tags and sources, as loaded.
    QList<QJsonObject> shopTags;
    QList<QJsonObject> shopSources;

    // Source choice: "-" first (the empty value), then the current source when
    // it is not among the shop's, then the shop's sources in order.
    QStringList sourceChoices() const;
    QString source() const;
    void setSource(const QString& name);  // empty removes it

    bool hasTag(const QString& id) const { return tagIds.contains(id); }
    void setTag(const QString& id, bool on);
    // The shop's tag named like the text (letter case ignored), the first one.
    std::optional<QJsonObject> tagNamed(const QString& name) const;

    // The date picker's bounds and first day for the birthday.
    static QDate birthdayFirst() { return QDate(1920, 1, 1); }
    QDate birthdayInitial(const QDate& today = QDate::currentDate()) const;

    // The first problem that keeps the form from being saved (a message key),
    // or empty when it may be saved.
    QString problem() const;
    // The body to send (call only when problem() is empty): for a new customer
    // without the keys whose value is null; for a change with every key.
    QJsonObject body() const;

private:
    std::optional<QJsonObject> record_;
    QString storeType_;
};

// What a save ended with.
struct SaveResult {
    bool saved = false;
    QString error;               // the toast text when not saved
    QString customerId;          // the created or changed customer's id
    QStringList refusedEvents;   // "title: message" for each pending event the server refused
};

// Sends the form: POST "/customers" and then each pending event in order (a
// new customer), or PATCH "/customers/<id>" (a change). The body must be the
// form's body().
QCoro::Task<SaveResult> saveCustomer(const CustomerForm& form);

// Creates a tag named `name` (trimmed) with a colour chosen by `pick` (an
// index into tagColors()); the answer of POST "/tags". Throws ApiException.
QCoro::Task<QJsonObject> createTag(QString name, std::function<int(int)> pick = {});

// The error toast of a refused customer write.
QString saveErrorText(int status, const QString& message);

}  // namespace customers
