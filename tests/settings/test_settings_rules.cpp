/*
 * Checks the rules behind the settings pages as plain functions: text, drafts and JSON records go
 * in, and request bodies, labels, colours or verdicts come out, with no server or window involved.
 * Bodies are compared as whole JSON objects, so a key too many fails a test just as a wrong value
 * does, while the order of keys doesn't matter. Many cases pin down what happens to blank,
 * unreadable or absent input, since a field may be left out, sent empty or sent as null, and these
 * differ from body to body. The tests don't depend on each other; only the address check keeps
 * state, and its steps must run in the order written.
 */
#include "test_registry.h"

#include "settings/settings_rules.h"
#include "settings/settings_screen.h"

#include "core/translations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace settings;

namespace {

// Text that isn't a JSON object gives an empty object and no error, so a slip in a literal shows
// up as a failed comparison.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

class SettingsRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void groupsTable()
    {
        // Held by reference, because the last check compares its address with that of a second
        // call.
        const QList<SettingsGroup>& groups = SettingsScreen::groups();
        QStringList keys;
        QStringList tabs;
        int total = 0;
        for (const SettingsGroup& g : groups) {
            keys << g.key;
            QStringList t;
            for (const SettingsTab& tab : g.tabs) t << tab.key;
            // One joined string per group keeps the tabs tied to their group: moving a tab to the
            // next group fails even though the total stays the same.
            tabs << t.join(QLatin1Char(','));
            total += int(g.tabs.size());
        }
        // Lists compare in order, so this fixes the order of the groups as well as their keys.
        QCOMPARE(keys, (QStringList{"tab_shop", "sg_money", "sg_catalog", "v3_sg_storefront", "v3_sg_ai", "tab_data", "v3_sg_printer"}));
        QCOMPARE(tabs, (QStringList{"v3_main,locations,team,tab_roles", "v3_pay_methods,tab_online,tab_currencies,tab_loyalty",
                                    "tab_categories,tab_brands,tab_tags,tab_order_sources,tab_customer_sources,tab_couriers",
                                    "v3_sg_storefront", "v3_sg_ai", "tab_data", "v3_sg_printer"}));
        // 4 + 4 + 6 tabs in the first three groups and one in each of the other four.
        QCOMPARE(total, 18);
        QCOMPARE(int(groups.at(0).icon), 0xE3E4);
        QCOMPARE(int(groups.at(6).icon), 0xE141);
        // Frames: list panels for the lists, form panels for the two forms.
        QCOMPARE(groups.at(0).tabs.at(0).frame, Frame::none);
        QCOMPARE(groups.at(0).tabs.at(1).frame, Frame::list);
        QCOMPARE(groups.at(1).tabs.at(1).frame, Frame::form);
        QCOMPARE(groups.at(1).tabs.at(3).frame, Frame::form);
        QCOMPARE(groups.at(2).tabs.at(0).frame, Frame::none);
        QCOMPARE(&SettingsScreen::groups(), &groups);  // built once
    }

    void hexColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        // Colours are written as 0xAARRGGBB, the layout of QRgb, so FF in front means opaque.
        QTest::addColumn<uint>("fallback");
        QTest::addColumn<uint>("expected");
        QTest::newRow("palette") << "#22c55e" << true << 0xFF9E9E9Eu << 0xFF22C55Eu;
        // Two kinds of bad text part here: one that is too short takes the caller's fallback,
        // while one of full length that can't be read gives the fixed grey 9E9E9E, as the next row
        // shows.
        QTest::newRow("no mark is short") << "22c55e" << true << 0xFF101828u << 0xFF101828u;
        QTest::newRow("not hex: grey despite dark fallback") << "#zzzzzz" << true << 0xFF101828u << 0xFF9E9E9Eu;
        // The digits after the sixth are ignored. QColor itself would read eight digits as alpha
        // first, which would make 22 the alpha here.
        QTest::newRow("longer text") << "#22c55eff" << true << 0xFF9E9E9Eu << 0xFF22C55Eu;
        QTest::newRow("none") << "" << false << 0xFF9E9E9Eu << 0xFF9E9E9Eu;
        QTest::newRow("upper case") << "#EF4444" << true << 0xFF9E9E9Eu << 0xFFEF4444u;
    }
    void hexColours()
    {
        QFETCH(QString, text);
        QFETCH(bool, present);
        QFETCH(uint, fallback);
        QFETCH(uint, expected);
        // An absent value is not the same as an empty text, so the flag decides whether there is
        // an optional to pass.
        const std::optional<QString> value = present ? std::optional<QString>(text) : std::nullopt;
        QCOMPARE(hexColour(value, QColor::fromRgba(fallback)).rgba(), expected);
    }

    void accentColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("expected");
        QTest::newRow("palette") << "#4f46e5" << 0xFF4F46E5u;
        // Unreadable text falls back to the colour of the first row. That row alone would pass
        // without any parsing; the "sky" row shows that the text is read.
        QTest::newRow("not hex") << "#zzzzzz" << 0xFF4F46E5u;
        // Unlike hexColour, all eight digits count: 80 is the alpha and 12AB34 the colour.
        QTest::newRow("eight digits give alpha") << "#8012ab34" << 0x8012AB34u;
        QTest::newRow("sky") << "#0ea5e9" << 0xFF0EA5E9u;
    }
    void accentColours()
    {
        QFETCH(QString, text);
        QFETCH(uint, expected);
        QCOMPARE(accentColour(text).rgba(), expected);
    }

    void paletteByCount()
    {
        QCOMPARE(nextPaletteColour(3), QStringLiteral("#22c55e"));
        // The count of existing records picks the colour and wraps round, so the tenth gives the
        // same colour as an empty list.
        QCOMPARE(nextPaletteColour(10), QStringLiteral("#ef4444"));
        QCOMPARE(nextPaletteColour(0), QStringLiteral("#ef4444"));
    }

    void locations()
    {
        // Only the parts that have text are joined, so a lone city gets no comma and a record with
        // neither gives an empty string.
        QCOMPARE(locationSubtitle(obj(R"({"address":"Amir Temur 108","city":"Tashkent"})")), QStringLiteral("Amir Temur 108, Tashkent"));
        QCOMPARE(locationSubtitle(obj(R"({"city":"Tashkent"})")), QStringLiteral("Tashkent"));
        QCOMPARE(locationSubtitle(obj(R"({"address":"","city":""})")), QString());
        // Every text is trimmed, and the blank ones are still sent as empty strings, not dropped.
        const QJsonObject body = locationBody("  Kiosk ", "", " Samarkand ", "", true);
        QCOMPARE(body, obj(R"({"name":"Kiosk","address":"","city":"Samarkand","phone":"","isActive":true})"));
    }

    // The body of a user's change or creation for each kind of editor.
    void teamBodies_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("role");  // empty: the editor's first choice
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("expected");
        // An owner's body carries only the name and the phone: neither role nor locations are
        // sent, though the record has both.
        QTest::newRow("owner") << R"({"id":"u1","name":"Dilnoza","role":"owner","isOwner":true,"locationIds":["l1"]})" << ""
                               << " +998 " << R"({"name":"Aziza","phone":"+998"})";
        // A phone of spaces is left out of the body altogether.
        QTest::newRow("owner, cleared phone") << R"({"id":"u1","role":"owner"})" << "" << "  " << R"({"name":"Aziza"})";
        // Going to a fixed role sends customRoleId as an explicit null beside the role, because
        // leaving the key out wouldn't say that the custom role is to go.
        QTest::newRow("custom to fixed") << R"({"id":"u2","role":"cashier","customRoleId":"r1","locationIds":["l1"]})"
                                         << "fixed:manager" << ""
                                         << R"({"name":"Aziza","role":"manager","customRoleId":null,"locationIds":["l1"]})";
        // In the other direction only customRoleId is sent, without a role.
        QTest::newRow("fixed to custom") << R"({"id":"u2","role":"cashier","locationIds":[]})" << "custom:r9" << ""
                                         << R"({"name":"Aziza","customRoleId":"r9","locationIds":[]})";
        // The first choice comes from the record alone, so an id that matches no known role
        // survives a save. A record without locationIds sends an empty list.
        QTest::newRow("unknown custom role kept") << R"({"id":"u2","role":"cashier","customRoleId":"gone"})" << "" << ""
                                                  << R"({"name":"Aziza","customRoleId":"gone","locationIds":[]})";
        // Only a new user's body has email and password. The email is trimmed; the password goes
        // as typed, here eight spaces.
        QTest::newRow("new user defaults") << "" << "" << ""
                                           << R"({"name":"Aziza","role":"cashier","locationIds":[],"email":"a@b.uz","password":"        "})";
    }
    void teamBodies()
    {
        QFETCH(QString, record);
        QFETCH(QString, role);
        QFETCH(QString, phone);
        QFETCH(QString, expected);
        // An empty record text stands for creating a user, which the functions see as no record at
        // all.
        const std::optional<QJsonObject> user =
            record.isEmpty() ? std::nullopt : std::optional<QJsonObject>(QJsonDocument::fromJson(record.toUtf8()).object());
        UserDraft d;
        d.name = QStringLiteral(" Aziza ");
        d.phone = phone;
        d.email = QStringLiteral(" a@b.uz ");
        d.password = QStringLiteral("        ");
        // The choice is coded as "fixed:" or "custom:" with the role's key or id behind it.
        d.role = role.isEmpty() ? initialRoleChoice(user) : role;
        for (const QJsonValue& v : user.value_or(QJsonObject()).value("locationIds").toArray()) d.locationIds << v.toString();
        QCOMPARE(userBody(user, d), QJsonDocument::fromJson(expected.toUtf8()).object());
        // The same drafts must also pass the check made before saving; its first argument says
        // whether the user is new.
        QVERIFY(!userDraftProblem(!user, d));
    }

    void teamChecks()
    {
        // An owner's record starts the choice at admin, and no record starts it at cashier.
        QCOMPARE(initialRoleChoice(obj(R"({"role":"owner"})")), QStringLiteral("fixed:admin"));
        QCOMPARE(initialRoleChoice(std::nullopt), QStringLiteral("fixed:cashier"));
        UserDraft d;
        d.name = "Aziza";
        d.email = "aziza.uz";
        d.password = "12345678";
        // The draft is carried on from check to check: first an email without @, then a password
        // of seven characters, then a blank name on an existing user. All give the same message
        // key. The empty default makes a draft wrongly accepted fail the comparison.
        QCOMPARE(userDraftProblem(true, d).value_or(""), QStringLiteral("user_fill"));
        d.email = "a@b.uz";
        d.password = "1234567";
        QCOMPARE(userDraftProblem(true, d).value_or(""), QStringLiteral("user_fill"));
        d.name = "   ";
        QCOMPARE(userDraftProblem(false, d).value_or(""), QStringLiteral("user_fill"));
        const QList<QJsonObject> roles{obj(R"({"id":"r1","name":"Florist"})")};
        // A custom role found in the list gives its name; with an id the list doesn't hold, the
        // label of the fixed role is shown.
        QCOMPARE(roleNameOf(obj(R"({"role":"cashier","customRoleId":"r1"})"), roles), QStringLiteral("Florist"));
        QCOMPARE(roleNameOf(obj(R"({"role":"cashier","customRoleId":"r2"})"), roles), core::tr("role_cashier"));
    }

    void roles()
    {
        QCOMPARE(permissionSections().size(), 16);
        // The label key may differ from the permission key: "pos" is labelled as the till and
        // "delivery" gets a prefix, while "sales" is its own label.
        QCOMPARE(permissionLabelKey("pos"), QStringLiteral("till"));
        QCOMPARE(permissionLabelKey("sales"), QStringLiteral("sales"));
        QCOMPARE(permissionLabelKey("delivery"), QStringLiteral("sec_delivery"));
        // Table order whatever the order of ticking; keys outside the table are dropped.
        const QJsonObject body = roleBody("  Florist ", {"settings", "pos", "delivery"});
        // "delivery" has a label but isn't in the table, so it is dropped, and "pos" comes before
        // "settings" although it was ticked later.
        QCOMPARE(body, obj(R"({"name":"Florist","permissions":["pos","settings"]})"));
        const RoleTemplate& manager = roleTemplates().at(2);
        QCOMPARE(manager.labelKey, QStringLiteral("role_manager"));
        // The 16 sections less the three named below.
        QCOMPARE(manager.sections.size(), 13);
        for (const char* left : {"bouquets", "shifts", "settings"}) QVERIFY(!manager.sections.contains(left));
        // The name is checked first: with a blank name and nothing ticked, only the name is
        // reported.
        QCOMPARE(roleProblem("  ", {}).value_or(""), QStringLiteral("name_required"));
        QCOMPARE(roleProblem("Florist", {}).value_or(""), QStringLiteral("role_pick_one"));
        QVERIFY(!roleProblem("Florist", {"pos"}));
    }

    void payments()
    {
        QCOMPARE(int(paymentIcon("qr")), 0xE1DF);
        QCOMPARE(int(paymentIcon("online")), 0xE204);
        // The editor doesn't offer "online" and shows such a method as cash, although the type has
        // an icon of its own. "loyalty" is kept.
        QCOMPARE(editorPaymentType(obj(R"({"type":"online"})")), QStringLiteral("cash"));
        QCOMPARE(editorPaymentType(obj(R"({"type":"loyalty"})")), QStringLiteral("loyalty"));
        // A record that doesn't say is active; only an explicit false turns it off.
        QVERIFY(isActiveRecord(obj("{}")));
        QVERIFY(!isActiveRecord(obj(R"({"isActive":false})")));
    }

    void currencies()
    {
        const QList<QJsonObject> catalog{obj(R"({"code":"UZS","name":"Sum"})"), obj(R"({"code":"USD","name":"US dollar"})"),
                                         obj(R"({"code":"EUR","name":"Euro"})"), obj(R"({"code":"RUB","name":"Russian ruble"})")};
        // EUR is dropped because the shop has it already, and UZS is dropped without being in that
        // list, so 4 - 2 leaves USD and RUB.
        const QList<QJsonObject> offered = offeredCurrencies(catalog, {obj(R"({"code":"EUR"})")});
        QCOMPARE(offered.size(), 2);
        QCOMPARE(filterCurrencies(offered, "uS").size(), 2);  // USD and "rUSsian"
        // The search looks in the name as well as the code, and ignores case.
        QCOMPARE(filterCurrencies(offered, "dollar").size(), 1);
        QCOMPARE(filterCurrencies(offered, "").size(), 2);
        QCOMPARE(offeredCurrencies(catalog, catalog).size(), 0);
        // Name and symbol are read from the nested currency object. Without it both are empty and
        // only the punctuation is left.
        QCOMPARE(currencySubtitle(obj(R"({"code":"USD"})")), QStringLiteral(" ()"));
        QCOMPARE(currencySubtitle(obj(R"({"currency":{"name":"US dollar","symbol":"$"}})")), QStringLiteral("US dollar ($)"));
    }

    void shop()
    {
        // The length is taken after trimming, with two characters as the least: " A " counts as
        // one.
        QVERIFY(!shopNameOk(" A "));
        QVERIFY(!shopNameOk("    "));
        QVERIFY(shopNameOk("Ab"));
        QCOMPARE(storeTypeOptions("flowers").size(), 16);
        // The shop's present value has to be among the choices, or the field couldn't show it.
        // Here it comes last; dropDownOptions below puts it first.
        QCOMPARE(storeTypeOptions("cafe").last(), QStringLiteral("cafe"));
        QCOMPARE(dropDownOptions("Asia/Dubai", timeZoneOptions()).first(), QStringLiteral("Asia/Dubai"));
        QCOMPARE(dropDownOptions("UTC", timeZoneOptions()).size(), 10);
        QCOMPARE(languageName("uz"), QStringLiteral("O\u2018zbek"));
        // A code with no name in the table is shown as it is.
        QCOMPARE(languageName("tr"), QStringLiteral("tr"));
        // The blank second argument leaves no key in the body, unlike locationBody, which sends
        // empty strings.
        QCOMPARE(shopSaveBody(" Lilac ", "  ", "UTC", "UZS", "ru", "flowers"),
                 obj(R"({"name":"Lilac","timezone":"UTC","defaultCurrency":"UZS","defaultLanguage":"ru","storeType":"flowers"})"));
        // With nothing stored each flag has its own default, on for the first and off for the
        // second. A stored value wins over the default.
        QVERIFY(tillFlag({}, "posShowHold"));
        QVERIFY(!tillFlag({}, "posAllowNegativeStock"));
        QVERIFY(!tillFlag(obj(R"({"posShowHold":false})"), "posShowHold"));
    }

    void loyaltyDefaults()
    {
        // A shop without a programme yet sends null, and the form's defaults must make a complete
        // body at once.
        const LoyaltyFields start = loyaltyFieldsFrom(QJsonValue(QJsonValue::Null));
        QCOMPARE(loyaltyBody(start), obj(R"({"name":"Loyalty Program","earnRate":1,"redeemRate":1,"minRedeem":100,
                                             "maxRedeem":null,"maxRedeemPercent":100,"isActive":true})"));
        // The two nulls are read differently: no maximum leaves the field empty, while no share
        // becomes 100 percent.
        const LoyaltyFields loaded = loyaltyFieldsFrom(obj(R"({"name":"Petals","earnRate":2.5,"redeemRate":1,"minRedeem":50,
                                                               "maxRedeem":null,"maxRedeemPercent":null})"));
        QCOMPARE(loaded.earn, QStringLiteral("2.5"));
        QCOMPARE(loaded.maximum, QString());
        QCOMPARE(loaded.maxShare, QStringLiteral("100"));
    }

    void loyaltyParsing_data()
    {
        QTest::addColumn<QString>("earn");
        QTest::addColumn<QString>("redeem");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<double>("earnSent");
        QTest::addColumn<double>("redeemSent");
        // A QJsonValue column, because an empty or unreadable maximum is sent as null and not as a
        // number.
        QTest::addColumn<QJsonValue>("maxSent");
        // A decimal comma is accepted for the earn rate, giving 2.5. The same text as a redeem
        // rate is unreadable and gives the default of 1.
        QTest::newRow("comma") << "2,5" << "2,5" << "" << 2.5 << 1.0 << QJsonValue(QJsonValue::Null);
        // Letters fall back to 1 for a rate and to null for the maximum. Spaces round a number do
        // no harm.
        QTest::newRow("letters") << "abc" << " 3 " << "lots" << 1.0 << 3.0 << QJsonValue(QJsonValue::Null);
        QTest::newRow("numbers") << "-4" << "0.5" << " 50000 " << -4.0 << 0.5 << QJsonValue(50000);
    }
    void loyaltyParsing()
    {
        QFETCH(QString, earn);
        QFETCH(QString, redeem);
        QFETCH(QString, maximum);
        QFETCH(double, earnSent);
        QFETCH(double, redeemSent);
        QFETCH(QJsonValue, maxSent);
        // The fields not set here keep the struct's defaults, so only the three rates and limits
        // under test vary.
        LoyaltyFields f;
        f.earn = earn;
        f.redeem = redeem;
        f.maximum = maximum;
        const QJsonObject body = loyaltyBody(f);
        QCOMPARE(body.value("earnRate").toDouble(), earnSent);
        QCOMPARE(body.value("redeemRate").toDouble(), redeemSent);
        QCOMPARE(body.value("maxRedeem"), maxSent);
    }

    void aiLimits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("saved");
        QTest::newRow("spaces") << " 12 " << 12;
        QTest::newRow("empty") << "" << 0;
        // Only whole numbers are read: "1.5" becomes 0 and isn't cut down to 1.
        QTest::newRow("fraction") << "1.5" << 0;
        QTest::newRow("letters") << "ten" << 0;
        QTest::newRow("negative") << "-3" << 0;
        // The result is held between 0 and 100000.
        QTest::newRow("above") << "250000" << 100000;
        // Numbers too long for an integer still go to the limit on their own side, by their sign,
        // where a plain failed parse would give 0 for both.
        QTest::newRow("too large to read") << "99999999999999999999999" << 100000;
        QTest::newRow("too small to read") << "-99999999999999999999999" << 0;
        QTest::newRow("plus") << "+7" << 7;
    }
    void aiLimits()
    {
        QFETCH(QString, text);
        QFETCH(int, saved);
        QCOMPARE(aiLimit(text), saved);
    }

    void aiBodies()
    {
        const QJsonObject none;
        // QJsonObject returns its keys sorted, so the expected list is alphabetical.
        QCOMPARE(QStringList(aiBody("clothing_and_shoes", none, "2", "5", "10").keys()),
                 (QStringList{"aiLowCreditAlertEnabled", "aiLowCreditThreshold", "tryonAllowTopup", "tryonEnabled", "tryonFreePerCustomer"}));
        // The kind of shop decides which feature's keys are sent: the flower shop gets the bouquet
        // keys and no try-on keys, so the first of the three texts isn't used. With no stored
        // settings the generator and its top-up are off and the low credit alert is on.
        const QJsonObject flowers = aiBody("flowers", none, "", "5", "10");
        QCOMPARE(flowers, obj(R"({"bouquetGeneratorEnabled":false,"bouquetFreePerCustomer":5,"bouquetAllowTopup":false,
                                  "aiLowCreditAlertEnabled":true,"aiLowCreditThreshold":10})"));
        // The top-up default depends on the feature: on for try-on, off for bouquets.
        QVERIFY(aiBody("shoes", none, "", "", "").value("tryonAllowTopup").toBool());
    }

    void storefront()
    {
        const QJsonObject org = obj(R"({"slug":"lilac-petal"})");
        // Both are marked primary and only the second is active, so the two cases below show that
        // the mark alone isn't enough.
        const QList<QJsonObject> domains{obj(R"({"domain":"a.uz","status":"pending","isPrimary":true})"),
                                         obj(R"({"domain":"b.uz","status":"active","isPrimary":true})")};
        // With just the pending domain, the address is made from the slug and the base domain.
        QCOMPARE(storefrontUrl(org, domains.mid(0, 1), "kestrova.shop"), QStringLiteral("https://lilac-petal.kestrova.shop"));
        QCOMPARE(storefrontUrl(org, domains, "kestrova.shop"), QStringLiteral("https://b.uz"));
        QCOMPARE(miniAppLink("https://t.me/bot", "flora"), QStringLiteral("https://t.me/bot?startapp=flora"));
        // Names lose their spaces and the leading @, the phone keeps only its digits, so "+1 (23)
        // 45" becomes 12345, and a blank text is sent as null.
        const QJsonObject body = storefrontTextBody({"@myshop", "  @my.shop  ", "+1 (23) 45", "   ", "Fresh flowers "});
        QCOMPARE(body, obj(R"({"telegramUsername":"myshop","instagramUsername":"my.shop","whatsappPhone":"12345",
                               "publicStoreTitle":null,"publicStoreDescription":"Fresh flowers"})"));
        // The # may be left out, and three digits are doubled: ABC becomes #aabbcc in lower case.
        // Five digits or a colour's name are refused.
        QCOMPARE(ownColour(" ABC ").value_or(""), QStringLiteral("#aabbcc"));
        QVERIFY(!ownColour("#12345"));
        QVERIFY(!ownColour("red"));
        // Removed domains are hidden, while a failed one stays on view.
        QCOMPARE(shownDomains({obj(R"({"status":"removed"})"), obj(R"({"status":"failed"})")}).size(), 1);
    }

    // The rename dialog: the verdict goes with every change, only a checked
    // address may be saved, answers for older texts are dropped.
    void slugCheck()
    {
        SlugCheck check;
        check.presentSlug = "flora";
        // edit returns whether the new text needs asking the server. Text is trimmed and put in
        // lower case first, so " Flora " equals the present address.
        QVERIFY(!check.edit(" Flora "));  // the present address: no check
        QVERIFY(!check.canSave());
        QVERIFY(check.edit("Bloom"));
        QVERIFY(check.edit("Blooms "));
        // An answer names the text it was asked for and counts only if that is still the current
        // one. "bloom" comes after the edit to "blooms", so no verdict is set.
        check.answer("bloom", true, "ok");  // the older text
        QVERIFY(!check.verdict);
        check.answer("blooms", true, "ok");
        QCOMPARE(check.verdict.value_or(""), QStringLiteral("ok"));
        QVERIFY(check.canSave());
        QVERIFY(!check.edit("   "));  // empty: refused, verdict cleared
        QVERIFY(!check.verdict);
        QVERIFY(!check.canSave());
        QVERIFY(check.edit("taken"));
        // A verdict alone doesn't allow saving; the address must also be reported as free.
        check.answer("taken", false, "taken");
        QVERIFY(!check.canSave());
    }

    void merchantAccounts()
    {
        // The server sends the key in masked form. Loading notes only that one is stored, because
        // a mask put into the field would be sent back as the new key.
        const MerchantFields loaded = merchantFieldsFrom(obj(R"({"click":{"merchantId":"m1","serviceId":"s1","secretKey":"****abcd"},
                                                                 "payme":null})"));
        QCOMPARE(loaded.clickMerchant, QStringLiteral("m1"));
        QVERIFY(loaded.clickSecretStored);
        QVERIFY(loaded.clickSecret.isEmpty());  // a stored key never comes into the form
        // Unchanged: no key is sent, the server keeps its own.
        QCOMPARE(merchantBody(loaded), obj(R"({"click":{"merchantId":"m1","serviceId":"s1"},"payme":null})"));
        // A key that was typed is sent, trimmed like the merchant id, and no serviceId is sent for
        // Payme.
        MerchantFields typed = loaded;
        typed.paymeMerchant = " p1 ";
        typed.paymeSecret = " new-key ";
        QCOMPARE(merchantBody(typed).value("payme").toObject(), obj(R"({"merchantId":"p1","secretKey":"new-key"})"));
        MerchantFields cleared;
        // An empty account is sent as null even though a key is stored, so emptying the fields is
        // how an account is taken away.
        cleared.clickSecretStored = true;
        QCOMPARE(merchantBody(cleared), obj(R"({"click":null,"payme":null})"));
        // Spaces must not reach the server as a merchant id: read from the body, it is an empty
        // string.
        MerchantFields spaces;
        spaces.clickMerchant = "   ";
        QCOMPARE(merchantBody(spaces).value("click").toObject().value("merchantId").toString(), QString());
    }

    void bytes_data()
    {
        // A double, since 5 GB is more than a 32-bit integer can hold.
        QTest::addColumn<double>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0 B";
        QTest::newRow("1023") << 1023.0 << "1023 B";
        QTest::newRow("1024") << 1024.0 << "1.0 KB";
        QTest::newRow("1536") << 1536.0 << "1.5 KB";
        // The unit is chosen before rounding: 1048575 is still below 1 MB, and 1048575 / 1024 =
        // 1023.999 is then rounded to 1024.0 KB.
        QTest::newRow("just below 1 MB") << 1048575.0 << "1024.0 KB";
        QTest::newRow("1 MB") << 1048576.0 << "1.0 MB";
        // Gigabytes get two decimals, KB and MB one, and plain bytes none.
        QTest::newRow("1 GB") << 1073741824.0 << "1.00 GB";
        QTest::newRow("5 GB") << 5 * 1073741824.0 << "5.00 GB";
    }
    void bytes()
    {
        QFETCH(double, n);
        QFETCH(QString, text);
        QCOMPARE(bytesText(n), text);
    }
};

// The moc output for a class defined in a source file must be included after it, in the same file.
KESTROVA_TEST(SettingsRulesTest)
#include "test_settings_rules.moc"
