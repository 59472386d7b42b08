#pragma once

// What the settings tabs decide, free of widgets: request bodies, labels,
// colours, number parsing and the choices the forms offer.

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace settings {

// ---- Shared -----------------------------------------------------------------------------

// The text form of a JSON value (numbers without a decimal point when whole).
QString textOf(const QJsonValue& value);

// The palette of named colours and shop currencies, in order.
const QStringList& colourPalette();

// A stored colour text ("#rrggbb") as an opaque colour: the six characters
// after the first one, read as hexadecimal; `fallback` when the text is
// missing or shorter than 7, grey 0xFF9E9E9E when those six do not read.
QColor hexColour(const std::optional<QString>& text, QColor fallback = QColor::fromRgba(0xFF9E9E9E));

// The colour a new named entry starts with: the palette colour at the
// position of the number of entries listed.
QString nextPaletteColour(int listed);

// ---- Locations ---------------------------------------------------------------------------

// "address, city", leaving out each that is absent or empty.
QString locationSubtitle(const QJsonObject& location);
QJsonObject locationBody(const QString& name, const QString& address, const QString& city, const QString& phone,
                         bool active);

// ---- Team --------------------------------------------------------------------------------

// Whether the record is the shop's owner.
bool isOwnerRecord(const std::optional<QJsonObject>& user);
// The editor's first role choice: "custom:<id>" or "fixed:<role>".
QString initialRoleChoice(const std::optional<QJsonObject>& user);
// The label of a user row: the custom role's name, else "role_<role>" translated.
QString roleNameOf(const QJsonObject& user, const QList<QJsonObject>& roles);

struct UserDraft {
    QString name, email, phone, password;
    QString role;              // "fixed:..." or "custom:..."
    QStringList locationIds;   // in the order they were ticked
};
// The body of a change (existing user) or of a creation (new user).
QJsonObject userBody(const std::optional<QJsonObject>& user, const UserDraft& draft);
// Why a draft cannot be saved: "user_fill", or none.
std::optional<QString> userDraftProblem(bool isNew, const UserDraft& draft);

// ---- Roles -------------------------------------------------------------------------------

// The sixteen permission sections, in order.
const QStringList& permissionSections();
// The translation key of a section's label.
QString permissionLabelKey(const QString& section);
struct RoleTemplate {
    QString labelKey;
    QStringList sections;
};
const QList<RoleTemplate>& roleTemplates();
// {name, permissions}: the sections of the table that `perms` holds, in table order.
QJsonObject roleBody(const QString& name, const QSet<QString>& perms);
// The first reason a role cannot be saved ("name_required", "role_pick_one"), or none.
std::optional<QString> roleProblem(const QString& name, const QSet<QString>& perms);

// ---- Payment methods ---------------------------------------------------------------------

const QStringList& paymentTypes();
char32_t paymentIcon(const QString& type);
// The editor's type: the record's when it is one of the six, else "cash".
QString editorPaymentType(const std::optional<QJsonObject>& method);
bool isActiveRecord(const QJsonObject& record);
// The master and detail layout of the payment methods starts at this width.
inline constexpr int kPaymentsWideFrom = 900;

// ---- Currencies --------------------------------------------------------------------------

// The catalog currencies that may be added: not "UZS", not already added.
QList<QJsonObject> offeredCurrencies(const QList<QJsonObject>& catalog, const QList<QJsonObject>& shop);
// The offered records whose code or name holds the search text (any case).
QList<QJsonObject> filterCurrencies(const QList<QJsonObject>& offered, const QString& search);
// "name (symbol)" of the nested catalog record.
QString currencySubtitle(const QJsonObject& record);

// ---- Shop profile ------------------------------------------------------------------------

QStringList storeTypeOptions(const QString& loadedType);
const QStringList& timeZoneOptions();
const QStringList& currencyOptions();
const QStringList& languageOptions();
// The fixed name of a language code; the code itself for others.
QString languageName(const QString& code);
// The options of a drop-down: the current value first when it is not among them.
QStringList dropDownOptions(const QString& current, const QStringList& options);
// Whether a shop name can be saved (at least 2 characters after trimming).
bool shopNameOk(const QString& name);
QJsonObject shopSaveBody(const QString& name, const QString& phone, const QString& timezone, const QString& currency,
                         const QString& language, const QString& storeType);
// The till switches: the key's value in the settings map as the switch shows it.
bool tillFlag(const QJsonObject& settings, const QString& key);

// ---- Loyalty -----------------------------------------------------------------------------

struct LoyaltyFields {
    QString name = QStringLiteral("Loyalty Program");
    QString earn = QStringLiteral("1");
    QString redeem = QStringLiteral("1");
    QString minimum = QStringLiteral("100");
    QString maximum;
    QString maxShare = QStringLiteral("100");
};
// The fields from a program record (a non-map keeps the start values).
LoyaltyFields loyaltyFieldsFrom(const QJsonValue& program, LoyaltyFields start = {});
QJsonObject loyaltyBody(const LoyaltyFields& fields);
// A field read as a number (whole or decimal with a point; blanks around it
// ignored); none when it is not one.
std::optional<double> readNumber(const QString& text);

// ---- Storefront --------------------------------------------------------------------------

const QStringList& accentPalette();
// The accent colour of a stored text: the first character dropped, "FF" put
// in front, read as hexadecimal; 0xFF4F46E5 when it does not read.
QColor accentColour(const QString& text);
// The storefront address: the active primary custom domain, else the slug
// under the base domain.
QString storefrontUrl(const QJsonObject& org, const QList<QJsonObject>& domains, const QString& baseDomain);
QString miniAppLink(const QString& botLink, const QString& slug);
struct ContactFields {
    QString telegram, instagram, whatsapp, title, description;
};
QJsonObject storefrontTextBody(const ContactFields& fields);
// An own colour typed in the dialog as "#rrggbb" in lower case; none when it
// is not three or six hexadecimal digits (with an optional "#").
std::optional<QString> ownColour(const QString& typed);
// The candidate of the slug dialog: trimmed, lower case.
QString slugCandidate(const QString& typed);
// What the rename dialog holds: the verdict of the last check that matches
// the text shown, and whether that text may be saved.
struct SlugCheck {
    QString presentSlug;
    QString text;                  // the field as typed
    std::optional<QString> verdict;
    bool available = false;

    // The field changed: any verdict is cleared; true when a check is to be sent.
    bool edit(const QString& typed);
    // An answer for `candidate`; dropped unless it matches the text shown.
    void answer(const QString& candidate, bool isAvailable, const QString& reason);
    void failed(const QString& candidate);
    // Save is offered only for a checked, available, non-empty candidate.
    bool canSave() const;
};
// The domains shown (all but "removed").
QList<QJsonObject> shownDomains(const QList<QJsonObject>& domains);

// ---- AI features -------------------------------------------------------------------------

// A limit field as saved: an integer, 0 for text that is no number or
// negative, at most 100000 (also for numbers too large to read).
int aiLimit(const QString& text);
bool isTryonType(const QString& storeType);
bool isBouquetType(const QString& storeType);
QJsonObject aiBody(const QString& storeType, const QJsonObject& org, const QString& tryonField,
                   const QString& bouquetField, const QString& thresholdField);

// ---- Online payment accounts --------------------------------------------------------------

// What the form holds. The stored secret keys never come into it: the form
// only knows whether one is stored, and a key is sent only when one was typed.
struct MerchantFields {
    QString clickMerchant, clickService, clickSecret;
    QString paymeMerchant, paymeSecret;
    bool clickSecretStored = false;
    bool paymeSecretStored = false;
};
MerchantFields merchantFieldsFrom(const QJsonValue& record);
QJsonObject merchantBody(const MerchantFields& fields);

// ---- Data --------------------------------------------------------------------------------

const QStringList& exportKinds();
char32_t exportIcon(const QString& kind);
// A byte count in units of 1024 with a point as decimal separator.
QString bytesText(double n);

}  // namespace settings
