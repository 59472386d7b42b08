/*
 * Builds the cards of the bouquets view as plain widget trees from JSON records. Each builder
 * reads its record once, while it runs, and copies the values into labels, so a card keeps no link
 * to the record and changed data needs a new card. Taps and the publish switch travel back through
 * the callbacks the caller passes in. The small helpers at the top give the cards their shared
 * text handling, figures and dividers, and the object names let single parts be found inside a
 * finished card.
 */
#include "bouquets/bouquet_cards.h"

#include "bouquets/bouquets_ui.h"
#include "bouquets/ready_bouquet.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/pills.h"
#include "kit/product_thumb.h"
#include "kit/settings_kit.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace bouquets {

using ui::t;

namespace {

// Both are 0xAARRGGBB. The leading FF matters because QColor::fromRgba takes the alpha from it;
// without it the text would be fully transparent.
constexpr QRgb kInk = 0xFF101828;
constexpr QRgb kMuted = 0xFF667085;

// A null value and a missing key both become an empty string before core::jsonText is reached, so
// callers can use isEmpty() as the test for "no value".
QString textOf(const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QString() : core::jsonText(v); }

// An icon, then a label above a value.
QWidget* fig(char32_t icon, const QString& label, const QString& value, const QString& name)
{
    // Made without a parent; the layout that later receives it gives it one, and from then on the
    // card owns and deletes it.
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(ui::iconLabel(icon, 20, kMuted));
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(ui::label(label, 12, 400, kMuted));
    auto* value_ = new kit::TextLine(value, kit::moneyFont(17, 800), QColor::fromRgba(kInk));
    value_->setOverflow(kit::TextLine::Overflow::ScaleDown);
    // The name goes on the value, not on the outer widget, so looking up "costFigure" finds the
    // number itself.
    value_->setObjectName(name);
    col->addWidget(value_);
    row->addLayout(col, 1);
    return w;
}

// The vertical line is fixed at 1 by 36 so it does not stretch with the row; the horizontal one
// fixes only its height and takes the width its layout gives.
QFrame* rule(bool vertical)
{
    auto* l = new QFrame;
    l->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    if (vertical) l->setFixedSize(1, 36);
    else l->setFixedHeight(1);
    return l;
}

}  // namespace

int listingPhotoCount(const QJsonObject& l)
{
    const QJsonValue images = l.value(QLatin1String("images"));
    // A list wins even when it is empty: "images": [] beside a filled "imageUrl" counts as 0, not
    // 1.
    if (images.isArray()) return int(images.toArray().size());
    return l.value(QLatin1String("imageUrl")).isString() && !l.value(QLatin1String("imageUrl")).toString().isEmpty() ? 1 : 0;
}

bool listingHasName(const QJsonObject& l, const QString& lang)
{
    // If "names" is missing or not an object, toObject() gives an empty object and the answer is
    // simply false.
    return !textOf(l.value(QLatin1String("names")).toObject().value(lang)).trimmed().isEmpty();
}

// An empty recipe gives an empty string. An entry that is not an object is read as an empty one
// and still adds a part, so the number of parts equals the number of entries.
QString recipeLine(const QJsonArray& recipe)
{
    QStringList parts;
    for (const QJsonValue& v : recipe) {
        const QJsonObject line = v.toObject();
        parts << textOf(line.value(QLatin1String("productName"))) + QStringLiteral(" × ") +
                     core::formatQty(core::asNum(line.value(QLatin1String("quantity"))));
    }
    return parts.join(QStringLiteral(", "));
}

QWidget* componentChip(const QString& name, double quantity, const QString& imageUrl)
{
    auto* chip = new ui::Box({.fill = Qt::white, .border = QColor(0xE4, 0xE7, 0xEC), .radius = 8});
    chip->setObjectName(QStringLiteral("componentChip"));
    // 32 is the 24 pixel thumbnail plus the 4 pixel margins above and below it; change the three
    // together.
    chip->setFixedHeight(32);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(8);
    auto* thumb = new kit::ProductThumb(imageUrl, name, 5);
    thumb->setFixedSize(24, 24);
    row->addWidget(thumb);
    // The text takes the width left over. In the 200 pixel column of a ready card that is 200 - 4
    // - 24 - 8 - 8 = 156 pixels.
    row->addWidget(new kit::TextLine(name + QStringLiteral(" × ") + core::formatQty(quantity), kit::textFont(14), QColor::fromRgba(kInk)), 1);
    return chip;
}

// Stacks the photo, then name and price beside the stems, then a divider and the figures. The
// height is fixed and the stems shown are capped, so a bouquet with many stems takes no more room
// than one with few.
QWidget* readyCard(const QJsonObject& r, std::function<void()> onTap)
{
    auto* card = new ui::Box({}, std::move(onTap));
    card->setObjectName(QStringLiteral("readyCard"));
    card->setFixedHeight(330);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(8);
    const QString name = textOf(r.value(QLatin1String("name")));
    auto* photo = new kit::ProductThumb(textOf(r.value(QLatin1String("imageUrl"))), name, 8);
    photo->setFixedHeight(150);
    // Lets clicks on the photo fall through to the card, so that onTap also works there.
    photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(photo);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    auto* title = new kit::TextLine(name, kit::textFont(18, 800), QColor::fromRgba(kInk));
    title->setObjectName(QStringLiteral("readyName"));
    left->addWidget(title);
    auto* price = new kit::TextLine(ui::money(core::asNum(r.value(QLatin1String("price")))), kit::moneyFont(18, 700), QColor::fromRgba(kInk));
    price->setOverflow(kit::TextLine::Overflow::ScaleDown);
    left->addWidget(price);
    left->addStretch(1);
    row->addLayout(left, 1);
    auto* chipsW = new QWidget;
    chipsW->setFixedWidth(200);
    auto* chips = new QVBoxLayout(chipsW);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    const QJsonArray components = r.value(QLatin1String("components")).toArray();
    // Shows the first two stems and counts the others below: 5 components give two chips and "+3",
    // exactly 2 give no counter. The explicit qsizetype is needed because std::min cannot deduce
    // one type from an int literal and size().
    for (int i = 0; i < std::min<qsizetype>(2, components.size()); ++i) {
        const QJsonObject c = components.at(i).toObject();
        chips->addWidget(componentChip(textOf(c.value(QLatin1String("name"))), core::asNum(c.value(QLatin1String("quantity"))),
                                       textOf(c.value(QLatin1String("imageUrl")))));
    }
    if (components.size() > 2) {
        QLabel* more = ui::label(QStringLiteral("+") + QString::number(components.size() - 2), 12, 400, kMuted);
        more->setObjectName(QStringLiteral("moreComponents"));
        chips->addWidget(more);
    }
    chips->addStretch(1);
    row->addWidget(chipsW);
    col->addLayout(row, 1);
    col->addWidget(rule(false));
    auto* figs = new QHBoxLayout;
    figs->setSpacing(0);
    figs->addWidget(fig(0xE129, t("bq3_in_stock"), core::formatQty(core::asNum(r.value(QLatin1String("stock")))) + QLatin1Char(' ') + t("pcs"),
                        QStringLiteral("stockFigure")), 1);
    // Cashiers get neither the cost nor its divider, which leaves the stock figure the whole row.
    // The cost is worked out from the full component list, not just from the two stems shown.
    if (!ui::isCashier()) {
        figs->addWidget(rule(true));
        figs->addSpacing(16);
        figs->addWidget(fig(0xE097, t("cost_price"), ui::money(bouquetCost(components)), QStringLiteral("costFigure")), 1);
    }
    col->addLayout(figs);
    return card;
}

// Puts the photo on the left and the details in a column that takes the remaining width. onTap
// belongs to the card as a whole, onPublish only to the switch.
QWidget* listingCard(const QJsonObject& l, std::function<void()> onTap, std::function<void(bool)> onPublish)
{
    auto* card = new ui::Box({}, std::move(onTap));
    card->setObjectName(QStringLiteral("listingCard"));
    card->setFixedHeight(228);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    const QString name = textOf(l.value(QLatin1String("name")));
    auto* photo = new kit::ProductThumb(textOf(l.value(QLatin1String("imageUrl"))), name, 8);
    photo->setFixedSize(140, 200);
    // This covers child widgets too, so a click on the badge laid over the photo also reaches the
    // card.
    photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString badge = textOf(l.value(QLatin1String("badge")));
    if (!badge.isEmpty()) {
        // The layout sits on the thumbnail itself, which draws the tag over the picture; the two
        // stretches push it into the top left corner.
        auto* over = new QVBoxLayout(photo);
        over->setContentsMargins(8, 8, 8, 8);
        auto* tag = new ui::Box({.fill = QColor(0x25, 0x63, 0xEB), .border = Qt::transparent, .radius = 6});
        tag->setObjectName(QStringLiteral("badgeLabel"));
        auto* tl = new QHBoxLayout(tag);
        tl->setContentsMargins(6, 2, 6, 2);
        // The translation key is built from the stored value: a badge "new" looks up
        // "fl_badge_new". A new kind of badge therefore needs its own key.
        tl->addWidget(ui::label(core::tr(QStringLiteral("fl_badge_") + badge), 12, 700, 0xFFFFFFFF));
        auto* top = new QHBoxLayout;
        top->addWidget(tag);
        top->addStretch(1);
        over->addLayout(top);
        over->addStretch(1);
    }
    row->addWidget(photo);

    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    auto* title = new kit::TextLine(name, kit::textFont(17, 800), QColor::fromRgba(kInk));
    title->setObjectName(QStringLiteral("listingName"));
    col->addWidget(title);
    col->addSpacing(4);
    auto* price = new kit::TextLine(ui::money(core::asNum(l.value(QLatin1String("price")))), kit::moneyFont(20, 800), QColor::fromRgba(kInk));
    price->setOverflow(kit::TextLine::Overflow::ScaleDown);
    col->addWidget(price);
    col->addSpacing(8);
    auto* langs = new QHBoxLayout;
    langs->setSpacing(6);
    // Each language gets a chip whether or not its name is filled in. A listing named only in "ru"
    // shows one normal chip and two pale ones, and just the pale ones carry a tooltip.
    for (const QString& lang : {QStringLiteral("ru"), QStringLiteral("uz"), QStringLiteral("en")}) {
        const bool has = listingHasName(l, lang);
        auto* chip = new ui::Box({.fill = has ? QColor(Qt::white) : QColor(0xF7, 0xF8, 0xFB), .border = QColor(0xE4, 0xE7, 0xEC), .radius = 6});
        chip->setObjectName(has ? QStringLiteral("langChip") : QStringLiteral("langChipMissing"));
        chip->setToolTip(has ? QString() : t("bq3_lang_missing").replace(QStringLiteral("{lang}"), lang.toUpper()));
        auto* cl = new QHBoxLayout(chip);
        cl->setContentsMargins(6, 2, 6, 2);
        cl->addWidget(ui::label(lang.toUpper(), 12, 700, has ? kInk : 0xFFE4E7EC));
        langs->addWidget(chip);
    }
    langs->addStretch(1);
    col->addLayout(langs);
    col->addSpacing(8);
    // Only a real JSON true counts as published; a missing key, null, 1 or the string "true" all
    // read as unpublished.
    const bool on = l.value(QLatin1String("showOnStorefront")) == QJsonValue(true);
    auto* siteRow = new QHBoxLayout;
    siteRow->setSpacing(4);
    auto* sw = new kit::KitSwitch;
    sw->setObjectName(QStringLiteral("publishSwitch"));
    sw->setCheckable(true);
    // Set before the signal is connected, so that building the card of a published listing cannot
    // call onPublish.
    sw->setChecked(on);
    sw->setFixedSize(44, 27);
    // onPublish must hold a function, since it is called without a check. The label beside the
    // switch is not touched here and keeps the text chosen when the card was built.
    QObject::connect(sw, &kit::KitSwitch::toggled, card, [onPublish](bool value) { onPublish(value); });
    siteRow->addWidget(sw);
    QLabel* state = ui::label(on ? t("bq3_published") : t("bq3_unpublished"), 14, 400, on ? kInk : kMuted);
    state->setObjectName(QStringLiteral("publishState"));
    siteRow->addWidget(state, 1);
    col->addLayout(siteRow);
    col->addStretch(1);
    col->addWidget(rule(false));
    col->addSpacing(8);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    const double available = core::asNum(l.value(QLatin1String("availableCount")));
    // The tone and the icon switch at the same point: any amount above 0 is shown as success, 0 or
    // less as danger.
    auto* can = new kit::Pill(t("can_make") + core::colon() + core::formatQty(available),
                              available > 0 ? kit::Tone::success : kit::Tone::danger,
                              available > 0 ? char32_t(0xE226) : char32_t(0xE084));
    can->setObjectName(QStringLiteral("canMakePill"));
    bottom->addWidget(can);
    bottom->addSpacing(8);
    bottom->addWidget(ui::iconLabel(ui::glyph::image, 16, kMuted));
    bottom->addSpacing(4);
    // The count replaces a {n} mark, so each translation can place the number where its grammar
    // wants it.
    QLabel* photos = ui::label(t("bq3_photos").replace(QStringLiteral("{n}"), QString::number(listingPhotoCount(l))), 14, 400, kMuted);
    photos->setObjectName(QStringLiteral("photoCount"));
    bottom->addWidget(photos);
    bottom->addStretch(1);
    col->addLayout(bottom);
    row->addLayout(col, 1);
    return card;
}

}  // namespace bouquets
