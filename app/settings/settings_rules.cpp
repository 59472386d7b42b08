/*
 * Holds the rules behind the settings screens as functions free of widgets and network calls. Most
 * of them work in one of two directions: they turn a server record into text or form values, or
 * turn form values into the body of a request. Checks return a translation key for the message to
 * show, or nothing when the input is fine. Values from records pass through textOf, so a number, a
 * string or a missing key can be treated alike. SlugCheck is the one part that keeps state between
 * calls: edit comes first, then answer or failed.
 */
#include "settings/settings_rules.h"

#include "core/whole_numbers.h"
#include "core/json_util.h"
#include "core/translations.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace settings {

namespace {

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");

QString str(const QJsonObject& o, const QString& key) { return textOf(o.value(key)); }

}  // namespace

// ---- Shared -----------------------------------------------------------------------------

QString textOf(const QJsonValue& value)
{
    // Null and missing values become empty text, while arrays and objects become compact JSON, so
    // no kind of value is an error.
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are printed without a fraction or exponent: 5.0 gives "5" and 250000 gives
        // "250000". Below 1e15 a double holds whole numbers exactly and the cast to 64 bits cannot
        // overflow. The rest use up to 15 significant digits, so 12.5 gives "12.5" and 1e15 gives
        // "1e+15".
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QString();
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

const QStringList& colourPalette()
{
    static const QStringList palette{
        QStringLiteral("#ef4444"), QStringLiteral("#f97316"), QStringLiteral("#eab308"), QStringLiteral("#22c55e"),
        QStringLiteral("#14b8a6"), QStringLiteral("#3b82f6"), QStringLiteral("#6366f1"), QStringLiteral("#a855f7"),
        QStringLiteral("#ec4899"), QStringLiteral("#6b7280"),
    };
    return palette;
}

QColor hexColour(const std::optional<QString>& text, QColor fallback)
{
    // There are two ways to fail. Absent or short text gives the caller's fallback, while text of
    // sufficient length that is not hexadecimal gives a fixed grey.
    if (!text || text->size() < 7) return fallback;
    bool ok = false;
    // Skips the first character, takes six digits and puts full opacity in front: "#ef4444" is
    // read as FFef4444. Characters after the seventh are ignored.
    const uint value = (QStringLiteral("FF") + text->mid(1, 6)).toUInt(&ok, 16);
    if (!ok) return QColor::fromRgba(0xFF9E9E9E);
    return QColor::fromRgba(value);
}

QString nextPaletteColour(int listed)
{
    const QStringList& palette = colourPalette();
    // Wraps around the ten colours: 12 gives index 2. Adding the size before the second remainder
    // covers negative counts, where C++ gives a negative remainder: -1 becomes -1 + 10 = 9.
    return palette.at(((listed % palette.size()) + palette.size()) % palette.size());
}

// ---- Locations ---------------------------------------------------------------------------

QString locationSubtitle(const QJsonObject& location)
{
    QStringList parts;
    // Empty parts are skipped before joining, so a location with only a city shows no stray comma.
    for (const char* key : {"address", "city"}) {
        const QString v = str(location, QLatin1String(key));
        if (!v.isEmpty()) parts << v;
    }
    return parts.join(QStringLiteral(", "));
}

QJsonObject locationBody(const QString& name, const QString& address, const QString& city, const QString& phone,
                         bool active)
{
    // All five keys are sent even when the text is empty, so clearing the address or phone is part
    // of the change.
    return QJsonObject{{kName, name.trimmed()},
                       {QStringLiteral("address"), address.trimmed()},
                       {QStringLiteral("city"), city.trimmed()},
                       {QStringLiteral("phone"), phone.trimmed()},
                       {QStringLiteral("isActive"), active}};
}

// ---- Team --------------------------------------------------------------------------------

bool isOwnerRecord(const std::optional<QJsonObject>& user)
{
    if (!user) return false;
    // Either mark is enough: the isOwner flag or the role name "owner". No record, as for a new
    // user, is not an owner.
    return user->value(QStringLiteral("isOwner")).toBool(false) || str(*user, QStringLiteral("role")) == QLatin1String("owner");
}

QString initialRoleChoice(const std::optional<QJsonObject>& user)
{
    // The result has the form used by the role box, "custom:<id>" or "fixed:<name>". A custom role
    // wins over the fixed one: customRoleId 7 with role "manager" gives "custom:7". A new user, or
    // a record with neither, starts as a cashier.
    if (user) {
        const QJsonValue custom = user->value(QStringLiteral("customRoleId"));
        if (!custom.isNull() && !custom.isUndefined()) return QStringLiteral("custom:") + textOf(custom);
        QString role = str(*user, QStringLiteral("role"));
        // The role box has no owner entry, so an owner is mapped to the nearest one it does list.
        if (role == QLatin1String("owner")) role = QStringLiteral("admin");
        if (!role.isEmpty()) return QStringLiteral("fixed:") + role;
    }
    return QStringLiteral("fixed:cashier");
}

QString roleNameOf(const QJsonObject& user, const QList<QJsonObject>& roles)
{
    const QJsonValue custom = user.value(QStringLiteral("customRoleId"));
    if (!custom.isNull() && !custom.isUndefined()) {
        // Ids are compared as text, so the number 7 matches the string "7". A custom role that is
        // not in the list falls through to the label of the fixed role.
        const QString id = textOf(custom);
        for (const QJsonObject& r : roles)
            if (str(r, kId) == id) return str(r, kName);
    }
    return core::tr(QStringLiteral("role_") + str(user, QStringLiteral("role")));
}

QJsonObject userBody(const std::optional<QJsonObject>& user, const UserDraft& draft)
{
    const bool isNew = !user.has_value();
    QJsonObject body{{kName, draft.name.trimmed()}};
    const QString phone = draft.phone.trimmed();
    // An empty phone is left out of the body instead of being sent as empty text.
    if (!phone.isEmpty()) body.insert(QStringLiteral("phone"), phone);
    // For an owner the body carries no role and no locations, so saving the form cannot change
    // them.
    if (!isOwnerRecord(user)) {
        if (draft.role.startsWith(QLatin1String("custom:"))) {
            // Cuts off the seven characters of "custom:"; the other branch cuts off the six of
            // "fixed:". The role text must therefore carry one of these prefixes, as
            // initialRoleChoice and the role box give it.
            body.insert(QStringLiteral("customRoleId"), draft.role.mid(7));
        } else {
            body.insert(QStringLiteral("role"), draft.role.mid(6));
            // An explicit null asks for an earlier custom role to be dropped. If it stayed on the
            // record, it would keep winning over the fixed role in initialRoleChoice and
            // roleNameOf. A new user has none to drop.
            if (!isNew) body.insert(QStringLiteral("customRoleId"), QJsonValue(QJsonValue::Null));
        }
        body.insert(QStringLiteral("locationIds"), QJsonArray::fromStringList(draft.locationIds));
    }
    if (isNew) {
        body.insert(QStringLiteral("email"), draft.email.trimmed());
        // The password goes out exactly as typed, since spaces at its ends may be part of it.
        body.insert(QStringLiteral("password"), draft.password);
    }
    return body;
}

std::optional<QString> userDraftProblem(bool isNew, const UserDraft& draft)
{
    if (draft.name.trimmed().isEmpty()) return QStringLiteral("user_fill");
    // Email and password are checked only for a new user, because userBody sends them only then.
    // The email merely needs an @ sign, and the password needs eight characters, counted untrimmed
    // as it is sent.
    if (isNew && (!draft.email.contains(QLatin1Char('@')) || draft.password.size() < 8)) return QStringLiteral("user_fill");
    return std::nullopt;
}

// ---- Roles -------------------------------------------------------------------------------

const QStringList& permissionSections()
{
    // The order here matters: roleBody lists the chosen sections in this order. A section missing
    // from this list cannot be saved in a role.
    static const QStringList sections{
        QStringLiteral("pos"),       QStringLiteral("orders"),    QStringLiteral("sales"),     QStringLiteral("products"),
        QStringLiteral("bouquets"),  QStringLiteral("inventory"), QStringLiteral("stocktakes"), QStringLiteral("purchases"),
        QStringLiteral("suppliers"), QStringLiteral("expenses"),  QStringLiteral("shifts"),    QStringLiteral("customers"),
        QStringLiteral("inquiries"), QStringLiteral("analytics"), QStringLiteral("reports"),   QStringLiteral("settings"),
    };
    return sections;
}

QString permissionLabelKey(const QString& section)
{
    // Four sections use labels that exist under other names: "pos" reads "till", and orders, sales
    // and products are their own keys. The others get a prefix, so "inventory" becomes
    // "sec_inventory".
    if (section == QLatin1String("pos")) return QStringLiteral("till");
    if (section == QLatin1String("orders") || section == QLatin1String("sales") || section == QLatin1String("products"))
        return section;
    return QStringLiteral("sec_") + section;
}

const QList<RoleTemplate>& roleTemplates()
{
    // Each template pairs the translation key of its name with the sections it ticks. The manager
    // gets every section except bouquets, shifts and settings.
    static const QList<RoleTemplate> templates{
        {QStringLiteral("role_cashier"),
         {QStringLiteral("pos"), QStringLiteral("orders"), QStringLiteral("sales"), QStringLiteral("customers")}},
        {QStringLiteral("role_warehouse"), {QStringLiteral("products"), QStringLiteral("inventory"), QStringLiteral("stocktakes")}},
        {QStringLiteral("role_manager"),
         {QStringLiteral("pos"), QStringLiteral("orders"), QStringLiteral("sales"), QStringLiteral("products"),
          QStringLiteral("inventory"), QStringLiteral("stocktakes"), QStringLiteral("purchases"), QStringLiteral("suppliers"),
          QStringLiteral("expenses"), QStringLiteral("customers"), QStringLiteral("inquiries"), QStringLiteral("analytics"),
          QStringLiteral("reports")}},
    };
    return templates;
}

QJsonObject roleBody(const QString& name, const QSet<QString>& perms)
{
    QJsonArray sections;
    // Walks the fixed list and not the set, because a QSet has no stable order. The same choice
    // thus gives the same body, and names outside the list are dropped.
    for (const QString& s : permissionSections())
        if (perms.contains(s)) sections.append(s);
    return QJsonObject{{kName, name.trimmed()}, {QStringLiteral("permissions"), sections}};
}

std::optional<QString> roleProblem(const QString& name, const QSet<QString>& perms)
{
    // The name is checked first, so with both problems present the message is about the name.
    if (name.trimmed().isEmpty()) return QStringLiteral("name_required");
    if (perms.isEmpty()) return QStringLiteral("role_pick_one");
    return std::nullopt;
}

// ---- Payment methods ---------------------------------------------------------------------

const QStringList& paymentTypes()
{
    static const QStringList types{QStringLiteral("cash"),     QStringLiteral("card"),    QStringLiteral("qr"),
                                   QStringLiteral("transfer"), QStringLiteral("loyalty"), QStringLiteral("mixed")};
    return types;
}

char32_t paymentIcon(const QString& type)
{
    if (type == QLatin1String("cash")) return 0xE052;
    if (type == QLatin1String("card")) return 0xE0AA;
    if (type == QLatin1String("qr")) return 0xE1DF;
    if (type == QLatin1String("transfer")) return 0xE24A;
    if (type == QLatin1String("loyalty")) return 0xE176;
    // Covers "mixed" and any type not known here.
    return 0xE204;
}

QString editorPaymentType(const std::optional<QJsonObject>& method)
{
    const QString type = method ? str(*method, QStringLiteral("type")) : QString();
    // The editor can show only the listed types, so an unknown type, a missing one or a new method
    // starts as cash.
    return paymentTypes().contains(type) ? type : QStringLiteral("cash");
}

bool isActiveRecord(const QJsonObject& record)
{
    const QJsonValue v = record.value(QStringLiteral("isActive"));
    // Only an explicit false makes a record inactive. A missing key, null or a value of another
    // type counts as active, so an empty record is active as well.
    return !(v.isBool() && !v.toBool());
}

// ---- Currencies --------------------------------------------------------------------------

QList<QJsonObject> offeredCurrencies(const QList<QJsonObject>& catalog, const QList<QJsonObject>& shop)
{
    // Collects the codes the shop already has, so each catalogue entry takes one set lookup and
    // not a pass through the shop's list.
    QSet<QString> taken;
    for (const QJsonObject& r : shop) taken.insert(str(r, QStringLiteral("code")));
    QList<QJsonObject> out;
    for (const QJsonObject& r : catalog) {
        const QString code = str(r, QStringLiteral("code"));
        // UZS is left out even when the shop's list does not contain it. The catalogue's order is
        // kept.
        if (code != QLatin1String("UZS") && !taken.contains(code)) out << r;
    }
    return out;
}

QList<QJsonObject> filterCurrencies(const QList<QJsonObject>& offered, const QString& search)
{
    // Both sides are lowered, so "eu" finds EUR by its code, and part of a name works as well.
    // Spaces in the search text count, as it is not trimmed.
    const QString filter = search.toLower();
    QList<QJsonObject> out;
    for (const QJsonObject& r : offered)
        if (filter.isEmpty() || str(r, QStringLiteral("code")).toLower().contains(filter)
            || str(r, kName).toLower().contains(filter))
            out << r;
    return out;
}

QString currencySubtitle(const QJsonObject& record)
{
    // The name and symbol sit in a nested currency object, not on the record itself, and come out
    // in the form "Name (symbol)".
    const QJsonObject c = record.value(QStringLiteral("currency")).toObject();
    return str(c, kName) + QStringLiteral(" (") + str(c, QStringLiteral("symbol")) + QStringLiteral(")");
}

// ---- Shop profile ------------------------------------------------------------------------

QStringList storeTypeOptions(const QString& loadedType)
{
    QStringList types{QStringLiteral("general"),   QStringLiteral("auto_parts"), QStringLiteral("pharmacy"),
                      QStringLiteral("confectionery"), QStringLiteral("cosmetics"), QStringLiteral("furniture"),
                      QStringLiteral("shoes"),     QStringLiteral("clothing"),   QStringLiteral("clothing_and_shoes"),
                      QStringLiteral("grocery"),   QStringLiteral("sports"),     QStringLiteral("bags_accessories"),
                      QStringLiteral("flowers"),   QStringLiteral("electronics"), QStringLiteral("jewelry"),
                      QStringLiteral("other")};
    // The cafe type is offered only to a shop that already has it. Such a shop keeps its type when
    // the form is saved, and others cannot pick it.
    if (loadedType == QLatin1String("cafe")) types << QStringLiteral("cafe");
    return types;
}

const QStringList& timeZoneOptions()
{
    static const QStringList zones{QStringLiteral("UTC"),           QStringLiteral("America/New_York"),
                                   QStringLiteral("America/Chicago"), QStringLiteral("America/Denver"),
                                   QStringLiteral("America/Los_Angeles"), QStringLiteral("Europe/London"),
                                   QStringLiteral("Europe/Berlin"), QStringLiteral("Europe/Moscow"),
                                   QStringLiteral("Asia/Tashkent"), QStringLiteral("Asia/Tokyo")};
    return zones;
}

const QStringList& currencyOptions()
{
    static const QStringList codes = QStringLiteral(
        "UZS USD EUR RUB KZT KGS TJS TMT AZN GEL AMD GBP CHF TRY AED SAR CNY JPY KRW INR CAD AUD HKD SGD SEK NOK DKK PLN CZK UAH BYN")
                                         .split(QLatin1Char(' '));
    return codes;
}

const QStringList& languageOptions()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("uz")};
    return codes;
}

QString languageName(const QString& code)
{
    if (code == QLatin1String("en")) return QStringLiteral("English");
    if (code == QLatin1String("ru")) return QStringLiteral("Русский");
    if (code == QLatin1String("uz")) return QStringLiteral("O\u2018zbek");
    // An unknown code is shown as it is, so the entry is never blank for a code that has text.
    return code;
}

QStringList dropDownOptions(const QString& current, const QStringList& options)
{
    // A stored value outside the offered list is put in front, so the control can show it and
    // saving does not silently replace it. The given list itself is not changed.
    if (options.contains(current)) return options;
    return QStringList{current} + options;
}

// Spaces at the ends do not count: " A " has one character and fails.
bool shopNameOk(const QString& name) { return name.trimmed().size() >= 2; }

QJsonObject shopSaveBody(const QString& name, const QString& phone, const QString& timezone, const QString& currency,
                         const QString& language, const QString& storeType)
{
    QJsonObject body{{kName, name.trimmed()}};
    if (!phone.trimmed().isEmpty()) body.insert(QStringLiteral("phone"), phone.trimmed());
    body.insert(QStringLiteral("timezone"), timezone);
    body.insert(QStringLiteral("defaultCurrency"), currency);
    body.insert(QStringLiteral("defaultLanguage"), language);
    body.insert(QStringLiteral("storeType"), storeType);
    return body;
}

bool tillFlag(const QJsonObject& settings, const QString& key)
{
    const QJsonValue v = settings.value(key);
    // This key is on unless it is explicitly false, so a shop that never set it has it on. The
    // other keys are off unless they are explicitly true.
    if (key == QLatin1String("posShowHold")) return !(v.isBool() && !v.toBool());
    return v.isBool() && v.toBool();
}

// ---- Loyalty -----------------------------------------------------------------------------

std::optional<double> readNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    // A very long run of digits fits the pattern but can exceed the range of a double, so it is
    // refused here.
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

LoyaltyFields loyaltyFieldsFrom(const QJsonValue& program, LoyaltyFields start)
{
    // Without a stored program the starting values stay as they are. With one, each field is taken
    // from the record, so a missing key leaves an empty text and not the starting value.
    if (!program.isObject()) return start;
    const QJsonObject p = program.toObject();
    LoyaltyFields f = start;
    f.name = str(p, kName);
    f.earn = textOf(p.value(QStringLiteral("earnRate")));
    f.redeem = textOf(p.value(QStringLiteral("redeemRate")));
    f.minimum = textOf(p.value(QStringLiteral("minRedeem")));
    f.maximum = textOf(p.value(QStringLiteral("maxRedeem")));
    const QJsonValue pct = p.value(QStringLiteral("maxRedeemPercent"));
    // A missing limit reads as 100 percent, the same default loyaltyBody uses for unreadable text.
    f.maxShare = (pct.isNull() || pct.isUndefined()) ? QStringLiteral("100") : textOf(pct);
    return f;
}

QJsonObject loyaltyBody(const LoyaltyFields& f)
{
    // Text that is not a number falls back to a default instead of stopping the save: 1 for both
    // rates, 0 for the minimum and 100 for the percentage.
    const auto num = [](const QString& text, double fallback) { return readNumber(text).value_or(fallback); };
    QString earn = f.earn;
    // The earn rate may be typed with a decimal comma: "1,5" becomes "1.5" before readNumber,
    // which knows only the point. The copy is changed, not the caller's field.
    earn.replace(QLatin1Char(','), QLatin1Char('.'));
    // No maximum is expressed as null and not as 0, which would be a real limit. Unreadable text
    // also gives null.
    const std::optional<double> max = f.maximum.trimmed().isEmpty() ? std::nullopt : readNumber(f.maximum);
    return QJsonObject{{kName, f.name.trimmed()},
                       {QStringLiteral("earnRate"), num(earn, 1)},
                       {QStringLiteral("redeemRate"), num(f.redeem, 1)},
                       {QStringLiteral("minRedeem"), num(f.minimum, 0)},
                       {QStringLiteral("maxRedeem"), max ? QJsonValue(*max) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("maxRedeemPercent"), num(f.maxShare, 100)},
                       {QStringLiteral("isActive"), true}};
}

// ---- Storefront --------------------------------------------------------------------------

const QStringList& accentPalette()
{
    static const QStringList palette{QStringLiteral("#4f46e5"), QStringLiteral("#0ea5e9"), QStringLiteral("#10b981"),
                                     QStringLiteral("#f59e0b"), QStringLiteral("#ef4444"), QStringLiteral("#ec4899")};
    return palette;
}

QColor accentColour(const QString& text)
{
    bool ok = false;
    const QString digits = QStringLiteral("FF") + text.mid(1);
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok) return QColor::fromRgba(0xFF4F46E5);
    // The added FF supplies full opacity for six digits: "#4f46e5" becomes FF4f46e5. With eight
    // digits the sum is longer than a colour, and the mask keeps the low 32 bits, so those digits
    // bring their own opacity.
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFULL));
}

QString storefrontUrl(const QJsonObject& org, const QList<QJsonObject>& domains, const QString& baseDomain)
{
    // The first domain that is both active and primary wins. Otherwise the address is built from
    // the shop's slug in front of the base domain.
    for (const QJsonObject& d : domains)
        if (str(d, QStringLiteral("status")) == QLatin1String("active") && d.value(QStringLiteral("isPrimary")).toBool(false))
            return QStringLiteral("https://") + str(d, QStringLiteral("domain"));
    return QStringLiteral("https://") + str(org, QStringLiteral("slug")) + QLatin1Char('.') + baseDomain;
}

// The bot link must not carry a query of its own, since the question mark is added here.
QString miniAppLink(const QString& botLink, const QString& slug) { return botLink + QStringLiteral("?startapp=") + slug; }

QJsonObject storefrontTextBody(const ContactFields& f)
{
    // Empty text is sent as null, so a cleared field is distinct from one with text.
    const auto value = [](QString text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); };
    const auto handle = [](QString text) {
        text = text.trimmed();
        const qsizetype at = text.indexOf(QLatin1Char('@'));
        // Removes the first @ only: " @rose " is sent as "rose". A field holding just "@" ends up
        // empty and so becomes null.
        if (at >= 0) text.remove(at, 1);
        return text;
    };
    QString phone;
    for (const QChar c : f.whatsapp.trimmed())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) phone += c;
    return QJsonObject{{QStringLiteral("telegramUsername"), value(handle(f.telegram))},
                       {QStringLiteral("instagramUsername"), value(handle(f.instagram))},
                       {QStringLiteral("whatsappPhone"), value(phone)},
                       {QStringLiteral("publicStoreTitle"), value(f.title.trimmed())},
                       {QStringLiteral("publicStoreDescription"), value(f.description.trimmed())}};
}

std::optional<QString> ownColour(const QString& typed)
{
    static const QRegularExpression pattern(QStringLiteral("^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
    const QRegularExpressionMatch m = pattern.match(typed.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    QString digits = m.captured(1).toLower();
    // Doubles each digit of the short form: "#abc" becomes "#aabbcc". The result is then always a
    // hash and six lower-case digits, whichever form was typed, which hexColour and accentColour
    // can both read.
    if (digits.size() == 3) digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
    return QStringLiteral("#") + digits;
}

QString slugCandidate(const QString& typed) { return typed.trimmed().toLower(); }

bool SlugCheck::edit(const QString& typed)
{
    // Each edit discards the previous verdict, so the new text cannot be saved on the strength of
    // an answer to the old one. True tells the caller to ask about the new candidate; empty text
    // and the present slug need no question.
    text = typed;
    verdict.reset();
    available = false;
    const QString candidate = slugCandidate(typed);
    return !candidate.isEmpty() && candidate != presentSlug;
}

void SlugCheck::answer(const QString& candidate, bool isAvailable, const QString& reason)
{
    // Answers may arrive late. If "rose" was asked about and the text is now "roses", the answer
    // to "rose" is dropped. The candidate must be passed in the form slugCandidate gives, or it
    // will not match.
    if (slugCandidate(text) != candidate) return;
    available = isAvailable;
    verdict = reason;
}

void SlugCheck::failed(const QString& candidate)
{
    // A failed check leaves the name unavailable, so canSave stays false until an answer arrives.
    // A failure for an older text is ignored.
    if (slugCandidate(text) != candidate) return;
    verdict.reset();
    available = false;
}

bool SlugCheck::canSave() const
{
    const QString candidate = slugCandidate(text);
    // The present slug is refused again here because saving it would change nothing.
    return available && !candidate.isEmpty() && candidate != presentSlug;
}

QList<QJsonObject> shownDomains(const QList<QJsonObject>& domains)
{
    QList<QJsonObject> out;
    // Only the status "removed" hides a domain; any other status, or none, stays in the list.
    for (const QJsonObject& d : domains)
        if (str(d, QStringLiteral("status")) != QLatin1String("removed")) out << d;
    return out;
}

// ---- AI features -------------------------------------------------------------------------

int aiLimit(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^([+-]?)(\\d+)$"));
    const QRegularExpressionMatch m = integer.match(text.trimmed());
    // Text that is not a whole number, such as "12.5" or an empty field, counts as 0, as does
    // anything with a minus sign.
    if (!m.hasMatch()) return 0;
    if (m.captured(1) == QLatin1String("-")) return 0;
    // Any count of digits is a number: one too long for 64 bits is simply large.
    bool ok = false;
    const qlonglong value = m.captured(2).toLongLong(&ok);
    // Limits the result to the range 0 to 100000, so the cast to int cannot overflow: "250000"
    // gives 100000 and "+30" gives 30.
    if (!ok || value > 100000) return 100000;
    return int(value);
}

bool isTryonType(const QString& storeType)
{
    return storeType == QLatin1String("clothing") || storeType == QLatin1String("shoes")
        || storeType == QLatin1String("clothing_and_shoes");
}

bool isBouquetType(const QString& storeType) { return storeType == QLatin1String("flowers"); }

QJsonObject aiBody(const QString& storeType, const QJsonObject& org, const QString& tryonField,
                   const QString& bouquetField, const QString& thresholdField)
{
    // The two helpers differ only when the key is missing or not a boolean: isTrue then gives
    // false and notFalse gives true. Each switch below picks the one that matches its default.
    const auto isTrue = [&org](const char* key) {
        const QJsonValue v = org.value(QLatin1String(key));
        return v.isBool() && v.toBool();
    };
    const auto notFalse = [&org](const char* key) {
        const QJsonValue v = org.value(QLatin1String(key));
        return !(v.isBool() && !v.toBool());
    };
    QJsonObject body;
    // Settings of a feature that the shop's type does not have are left out of the body
    // altogether, not sent as false. The low-credit settings at the end apply to all types.
    if (isTryonType(storeType)) {
        body.insert(QStringLiteral("tryonEnabled"), isTrue("tryonEnabled"));
        body.insert(QStringLiteral("tryonFreePerCustomer"), aiLimit(tryonField));
        body.insert(QStringLiteral("tryonAllowTopup"), notFalse("tryonAllowTopup"));
    }
    if (isBouquetType(storeType)) {
        body.insert(QStringLiteral("bouquetGeneratorEnabled"), isTrue("bouquetGeneratorEnabled"));
        body.insert(QStringLiteral("bouquetFreePerCustomer"), aiLimit(bouquetField));
        // Unlike the matching switch for try-on, this one is off unless it is explicitly true.
        body.insert(QStringLiteral("bouquetAllowTopup"), isTrue("bouquetAllowTopup"));
    }
    body.insert(QStringLiteral("aiLowCreditAlertEnabled"), notFalse("aiLowCreditAlertEnabled"));
    body.insert(QStringLiteral("aiLowCreditThreshold"), aiLimit(thresholdField));
    return body;
}

// ---- Online payment accounts --------------------------------------------------------------

MerchantFields merchantFieldsFrom(const QJsonValue& record)
{
    MerchantFields f;
    // A record or account that is not an object reads as an empty one, so its fields come out
    // blank and its key as not stored.
    const QJsonObject r = record.toObject();
    const QJsonObject click = r.value(QStringLiteral("click")).toObject();
    const QJsonObject payme = r.value(QStringLiteral("payme")).toObject();
    f.clickMerchant = str(click, QStringLiteral("merchantId"));
    f.clickService = str(click, QStringLiteral("serviceId"));
    // Only the fact that a key is stored is passed on; the text under secretKey is not copied into
    // the fields.
    f.clickSecretStored = !str(click, QStringLiteral("secretKey")).isEmpty();
    f.paymeMerchant = str(payme, QStringLiteral("merchantId"));
    f.paymeSecretStored = !str(payme, QStringLiteral("secretKey")).isEmpty();
    return f;
}

QJsonObject merchantBody(const MerchantFields& f)
{
    QJsonValue click(QJsonValue::Null);
    // A stored key counts as held text: the account stays unless every field was cleared.
    if (!f.clickMerchant.isEmpty() || !f.clickService.isEmpty() || !f.clickSecret.isEmpty()) {
        QJsonObject c{{QStringLiteral("merchantId"), f.clickMerchant.trimmed()},
                      {QStringLiteral("serviceId"), f.clickService.trimmed()}};
        // The key is included only when one was typed, so the body does not carry an empty key in
        // place of the stored one.
        if (!f.clickSecret.isEmpty()) c.insert(QStringLiteral("secretKey"), f.clickSecret.trimmed());
        click = c;
    }
    QJsonValue payme(QJsonValue::Null);
    // The same rule as for the first account: null when its fields are empty, otherwise an object
    // with trimmed values.
    if (!f.paymeMerchant.isEmpty() || !f.paymeSecret.isEmpty()) {
        QJsonObject p{{QStringLiteral("merchantId"), f.paymeMerchant.trimmed()}};
        if (!f.paymeSecret.isEmpty()) p.insert(QStringLiteral("secretKey"), f.paymeSecret.trimmed());
        payme = p;
    }
    return QJsonObject{{QStringLiteral("click"), click}, {QStringLiteral("payme"), payme}};
}

// ---- Data --------------------------------------------------------------------------------

const QStringList& exportKinds()
{
    static const QStringList kinds{QStringLiteral("products"), QStringLiteral("customers"), QStringLiteral("sales")};
    return kinds;
}

char32_t exportIcon(const QString& kind)
{
    if (kind == QLatin1String("products")) return 57641;
    if (kind == QLatin1String("customers")) return 57764;
    // Covers "sales" and any kind not listed above.
    return 58323;
}

QString bytesText(double n)
{
    // Bytes are rounded down to a whole number, so 1023.9 shows as 1023 B. The larger units are
    // powers of 1024: 1536 gives "1.5 KB".
    if (n < 1024) return QString::number(core::wholeNumber(std::floor(n))) + QStringLiteral(" B");
    // The unit is chosen before rounding, so 1048575 bytes still count as kilobytes and show as
    // "1024.0 KB".
    if (n < 1048576) return QString::number(n / 1024, 'f', 1) + QStringLiteral(" KB");
    if (n < 1073741824) return QString::number(n / 1024 / 1024, 'f', 1) + QStringLiteral(" MB");
    return QString::number(n / 1024 / 1024 / 1024, 'f', 2) + QStringLiteral(" GB");
}

}  // namespace settings
