/*
 * Lets a shop owner edit the public storefront: its address, texts, images, accent colour, domains
 * and contacts, with a live preview beside the form. The organisation object from the server is
 * the shared state: load() fills it, the cards are built from it, and patch() changes it first and
 * sends the change afterwards. redraw() throws the page body away and builds it anew, while the
 * text editors live as long as the tab and are lent to whichever card shows them. Every coroutine
 * that touches the tab after a wait first checks that it still exists. The slug dialog asks the
 * server about typed names and hands back only one that its check allows.
 */
#include "settings/settings_storefront.h"

#include "settings/settings_ui.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/whole_numbers.h"
#include "core/photos.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "kestrova_build_config.h"
#include "kit/detached.h"
#include "kit/flow.h"
#include "kit/image_url.h"
#include "kit/image_view.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/pills.h"
#include "kit/product_thumb.h"
#include "kit/qr_view.h"
#include "kit/settings_kit.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "platform/platform_services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <stdexcept>

namespace settings {


namespace {

// "12/70": the characters used of a field's limit.
QString storefrontCharacterCount(const QString& text, int limit)
{
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two. The 160 limit
    // on the description is measured with the same size(), so the counter and the cut agree.
    return QString::number(text.size()) + QLatin1Char('/') + QString::number(limit);
}

QLabel* storefrontCounterLabel(const QString& text)
{
    QLabel* label = kit::plainLabel(text, kit::TextRole::bodySmall);
    // AlignTrailing follows the layout direction, so the counter sits on the right in
    // left-to-right languages and on the left in right-to-left ones.
    label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    return label;
}

// A field with its character counter under its end.
QWidget* storefrontWithCounter(QWidget* field, QLabel* counter)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(field);
    col->addWidget(counter);
    return box;
}

// A missing key reaches textOf() as an undefined value, so callers need no contains() test before
// reading a text.
QString field(const QJsonObject& o, const char* key) { return textOf(o.value(QLatin1String(key))); }

// QStringLiteral needs a literal at compile time, so the build configuration has to define this
// macro as a quoted string.
QString baseDomain() { return QStringLiteral(KESTROVA_STOREFRONT_DOMAIN); }

// A face of a button filled with the accent colour (the preview's "to cart").
class AccentFace : public QWidget {
public:
    // Only paints the look of a button: it is a plain QWidget without a click handler, so the
    // preview cannot trigger a purchase step.
    AccentFace(const QColor& colour, const QString& text) : colour_(colour), text_(text) { setFixedHeight(44); }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        QFont f = kit::textStyle(kit::TextRole::labelLarge).font();
        p.setFont(f);
        p.setPen(Qt::white);
        kit::drawText(p, rect(), Qt::AlignCenter, text_);
    }

private:
    QColor colour_;
    QString text_;
};

void copyText(QWidget* view, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    ui::notice(view, core::tr(QStringLiteral("link_copied")));
}

QPushButton* textButton(const QString& text, std::optional<char32_t> icon, std::function<void()> onTap)
{
    auto* b = new QPushButton(text);
    kit::setButtonKind(b, kit::ButtonKind::text);
    if (icon) b->setIcon(kit::icon(*icon, 18, kit::palette::color(kit::palette::accent)));
    // The button is also the context object, so the connection and its copy of onTap go away with
    // the button. Whatever onTap captures must live at least as long as the button does.
    QObject::connect(b, &QPushButton::clicked, b, [onTap] { onTap(); });
    return b;
}

}  // namespace

// Builds the editors once and leaves the rest of the page to redraw(). The position in fields_ is
// the contract used throughout: 0 Telegram, 1 Instagram, 2 WhatsApp, 3 the storefront title. The
// editors begin hidden under the tab because a card adopts and shows them only when its sub-tab is
// drawn.
StorefrontTab::StorefrontTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("storefrontTab"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        auto* edit = ui::lineEdit(QString());
        edit->setObjectName(QStringLiteral("sfField%1").arg(i));
        edit->setParent(this);
        edit->hide();
        fields_ << edit;
    }
    // The limit also applies to setText(), so a longer title coming from the server is cut to 70
    // characters in the field.
    fields_.at(3)->setMaxLength(70);
    // Only a hint to on-screen keyboards; it does not reject other characters typed or pasted into
    // the field.
    fields_.at(2)->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    description_ = new QPlainTextEdit(this);
    description_->setObjectName(QStringLiteral("sfDescription"));
    description_->setFixedHeight(88);
    description_->hide();
    // Fires for typing and for the setText() calls in load() alike. The counter is built by
    // mainCard(), so there may be none to update yet, while the preview is refreshed whichever
    // sub-tab is open.
    connect(fields_.at(3), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (titleCounter_) titleCounter_->setText(storefrontCharacterCount(text, 70));
        redrawPreview();
    });
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = description_->toPlainText();
        // QPlainTextEdit has no maximum length of its own, so the cut is made here. After pasting
        // up to 165 characters, setPlainText() stores the first 160 and fires this handler again;
        // that inner call writes "160/160" and redraws the preview, which is why the outer one
        // just returns.
        if (text.size() > 160) {
            description_->setPlainText(text.left(160));
            // setPlainText() puts the cursor back at the start, so without this the next typed
            // character would land in front of the text.
            description_->moveCursor(QTextCursor::End);
            return;
        }
        if (descriptionCounter_) descriptionCounter_->setText(storefrontCharacterCount(text, 160));
        redrawPreview();
    });
    redraw();
    kit::detach(this, load());
}

// Worked out anew on each call from the organisation and its domains, so a link copied or opened
// after a rename or a domain change uses the current address.
QString StorefrontTab::url() const { return storefrontUrl(org_, domains_, baseDomain()); }

// Reads the editors directly, hidden ones included, so saving from any sub-tab sends all five
// texts. The values are matched by position, which ties this list to the order of the members in
// ContactFields.
ContactFields StorefrontTab::contacts() const
{
    return ContactFields{fields_.at(0)->text(), fields_.at(1)->text(), fields_.at(2)->text(), fields_.at(3)->text(),
                         description_->toPlainText()};
}

// Fetches the organisation, then the domains, and rebuilds the page. It does not set loading_ back
// to true, so a reload after a domain change leaves the present cards standing until the answers
// are in.
QCoro::Task<> StorefrontTab::load()
{
    QPointer<StorefrontTab> self(this);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/organizations/me"));
        const QJsonObject org = (co_await request).toObject();
        if (!self) co_return;
        // The domains have their own try block because the page is still useful without them: if
        // only this request fails, the list is emptied and the organisation is shown as usual.
        try {
            auto domainsRequest = core::Api::instance().get(QStringLiteral("/custom-domains"));
            const QJsonObject answer = (co_await domainsRequest).toObject();
            if (!self) co_return;
            // Cleared only after the answer has arrived, so the previous list stays in place while
            // the request runs.
            domains_.clear();
            for (const QJsonValue& d : answer.value(QStringLiteral("data")).toArray())
                if (d.isObject()) domains_ << d.toObject();
            dnsHelp_ = answer.value(QStringLiteral("dnsHelp")).toObject();
            // Included minus used slots, with a missing count read as 0: 3 included and 1 used
            // leave 2. domainsCard() enables its add button only when the result is above zero.
            freeSlots_ = core::wholeCount(double(core::wholeCount(answer.value(QStringLiteral("includedSlots")).toDouble(0)))
                                          - core::wholeCount(answer.value(QStringLiteral("usedSlots")).toDouble(0)));
        } catch (const core::ApiException&) {
            if (!self) co_return;
            domains_.clear();
        }
        // Must come before the setText() calls below: they fire the change handlers, and the
        // preview those redraw takes its name, logo and accent from org_. No wait follows until
        // redraw(), so organisation and domains change together on screen.
        org_ = org;
        fields_.at(0)->setText(field(org, "telegramUsername"));
        fields_.at(1)->setText(field(org, "instagramUsername"));
        fields_.at(2)->setText(field(org, "whatsappPhone"));
        fields_.at(3)->setText(field(org, "publicStoreTitle"));
        description_->setPlainText(field(org, "publicStoreDescription"));
        // Clears an earlier failure; otherwise redraw() would go on showing the old message in
        // place of the cards.
        loadError_.reset();
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        loadError_ = ui::err(e);
    }
    // Reached after success and after a reported failure alike, so the spinner gives way either to
    // the cards or to the error text.
    loading_ = false;
    redraw();
}

void StorefrontTab::selectSubTab(int index)
{
    // Keeps the index within the three sub-tabs, so -1 becomes 0 and 7 becomes 2. Switching only
    // redraws from the data already held and sends no request.
    subTab_ = std::clamp(index, 0, 2);
    redraw();
}

// Replaces the whole body with one built from the current state. The order matters: first the
// editors are taken back, then the old body is dropped, then the chosen card borrows the editors
// it needs. Text typed but not yet saved survives, since the editors themselves are kept.
void StorefrontTab::redraw()
{
    ui::keepFields(this, fields_);
    // A widget is destroyed together with its parent, so the description must leave the old card
    // before that card is discarded. Hiding it keeps it from floating over the tab while another
    // sub-tab is open.
    description_->setParent(this);
    description_->hide();
    ui::discard(body_);
    // Neither state has usable data, so no card, preview or save button is built. Loading wins
    // over an error when both are set.
    if (loading_ || loadError_) {
        body_ = loading_ ? ui::spinnerBox() : ui::centred(*loadError_);
        root_->addWidget(body_, 1);
        return;
    }
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    const QStringList labels{core::tr(QStringLiteral("v3_main")), core::tr(QStringLiteral("sf_domains")), core::tr(QStringLiteral("v3_contacts"))};
    auto* strip = new kit::SettingsTabs(labels, subTab_, [this](int i) { selectSubTab(i); });
    strip->setObjectName(QStringLiteral("storefrontTabs"));
    col->addWidget(strip);
    QWidget* card = subTab_ == 0 ? mainCard() : subTab_ == 1 ? domainsCard() : contactsCard();
    card_ = card;
    auto* previewHolder = new QWidget;
    // A new box for each body; redrawPreview() fills it at the end of this method and refills it
    // on each text change, without touching the cards.
    previewBox_ = new QVBoxLayout(previewHolder);
    previewBox_->setContentsMargins(0, 0, 0, 0);
    auto* preview = new kit::SettingsCard(core::tr(QStringLiteral("v3_sf_preview")), core::tr(QStringLiteral("v3_sf_preview_hint")), nullptr,
                                          {previewHolder});
    preview->setObjectName(QStringLiteral("previewCard"));
    col->addWidget(new kit::SettingsColumns({card}, {preview}, 440), 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Passes the present saving_ value along, so a redraw in the middle of a save can build the
    // button in the matching state.
    auto* saveHolder = ui::saveHolder(&saveBox_, saving_, [this] { kit::detach(this, saveText()); });
    buttons->addWidget(saveHolder, 1);
    auto* open = new QPushButton(core::tr(QStringLiteral("v3_open_storefront")));
    open->setObjectName(QStringLiteral("openStorefront"));
    kit::setButtonKind(open, kit::ButtonKind::outlined);
    open->setMinimumHeight(48);
    // The address is taken at the click and not when the button is built, so it matches org_ and
    // domains_ at that moment.
    connect(open, &QPushButton::clicked, this, [this] { platform::Platform::urls().launch(QUrl(url())); });
    buttons->addWidget(open, 1);
    col->addLayout(buttons);
    body_ = box;
    root_->addWidget(body_, 1);
    redrawPreview();
}

// Builds a switch bound to one flag of the organisation. A flag that is absent, null or not a
// boolean shows as the fallback, so a fallback of true means "on until switched off". Flipping it
// sends just that one key through patch().
QWidget* StorefrontTab::switchRow(const QString& labelKey, const QString& key, bool fallback, const std::optional<QString>& hintKey)
{
    const QJsonValue v = org_.value(key);
    const bool value = v.isBool() ? v.toBool() : fallback;
    auto* row = new kit::SwitchRow(core::tr(labelKey), hintKey ? std::optional<QString>(core::tr(*hintKey)) : std::nullopt, value,
                                   [this, key](bool on) { kit::detach(this, patch(QJsonObject{{key, on}})); });
    row->setObjectName(QStringLiteral("sw_") + key);
    return row;
}

// Builds an upload button and, if the organisation has an image under key, a picture with a remove
// button. The same path serves uploading and deletion, and key names the field both in org_ and in
// the upload's answer.
QWidget* StorefrontTab::imageRow(const QString& labelKey, const QString& hintKey, const QString& key, const QString& path, int width)
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* upload = new QPushButton(kit::icon(ui::glyph::upload, 22, kit::palette::color(kit::palette::accent)),
                                   core::tr(QStringLiteral("v3_upload")));
    upload->setObjectName(QStringLiteral("upload_") + key);
    kit::setButtonKind(upload, kit::ButtonKind::outlined);
    upload->setFixedSize(128, 112);
    connect(upload, &QPushButton::clicked, this, [this, key, path] { kit::detach(this, uploadImage(key, path)); });
    row->addWidget(upload);
    // The temporary byte array lives until the end of this statement, so its pointer is valid for
    // the call to field() but must not be stored.
    const QString address = field(org_, key.toLatin1().constData());
    if (!address.isEmpty()) {
        auto* image = new kit::ImageView(8);
        image->setObjectName(QStringLiteral("image_") + key);
        image->setSource(kit::imageUrlOf(address));
        image->setFixedSize(width, 112);
        // A child of the image, so it lies on top of the picture and goes away with it.
        auto* remove = new QToolButton(image);
        remove->setObjectName(QStringLiteral("remove_") + key);
        remove->setIcon(kit::icon(ui::glyph::close, 16));
        remove->setFixedSize(28, 28);
        // Leaves a gap of 4 pixels at the top right: a 112 wide logo puts the 28 wide button at x
        // = 80, a 336 wide picture at x = 304.
        remove->move(width - 28 - 4, 4);
        connect(remove, &QToolButton::clicked, this, [this, key, path] { kit::detach(this, removeImage(key, path)); });
        row->addWidget(image);
    }
    row->addStretch(1);
    return new kit::FormRow(core::tr(labelKey), core::tr(hintKey), content);
}

// Lays out the main sub-tab from org_ and borrows the title and description editors. Switches and
// colours are sent as soon as they are used, while the two texts wait for the save button.
QWidget* StorefrontTab::mainCard()
{
    QList<QWidget*> rows;
    rows << switchRow(QStringLiteral("sf_enabled"), QStringLiteral("publicCatalogEnabled"), false, QStringLiteral("sf_enabled_hint"));
    rows << ui::divider();
    auto* address = new QWidget;
    auto* a = new QHBoxLayout(address);
    a->setContentsMargins(12, 0, 4, 0);
    QString shown = url();
    if (shown.startsWith(QLatin1String("https://"))) shown = shown.mid(8);
    auto* addressLabel = kit::plainLabel(shown, kit::TextRole::bodyMedium);
    addressLabel->setObjectName(QStringLiteral("addressLabel"));
    addressLabel->setWordWrap(false);
    a->addWidget(addressLabel, 1);
    auto* copy = ui::barButton(ui::glyph::copy, core::tr(QStringLiteral("copy_link")), [this] { copyText(this, url()); });
    copy->setObjectName(QStringLiteral("copyLink"));
    a->addWidget(copy);
    rows << new kit::FormRow(core::tr(QStringLiteral("sf_slug_title")), std::nullopt, new kit::Panel(address));
    // The shop's name shows through an empty title, matching the preview, which falls back to the
    // same name.
    fields_.at(3)->setPlaceholderText(field(org_, "name"));
    // redraw() hid the editor explicitly, and such a hide outlasts a change of parent, so it has
    // to be shown again here.
    fields_.at(3)->show();
    titleCounter_ = storefrontCounterLabel(storefrontCharacterCount(fields_.at(3)->text(), 70));
    titleCounter_->setObjectName(QStringLiteral("sfTitleCounter"));
    rows << new kit::FormRow(core::tr(QStringLiteral("sf_seo_title")), std::nullopt, storefrontWithCounter(fields_.at(3), titleCounter_));
    description_->show();
    descriptionCounter_ = storefrontCounterLabel(storefrontCharacterCount(description_->toPlainText(), 160));
    descriptionCounter_->setObjectName(QStringLiteral("sfDescriptionCounter"));
    rows << new kit::FormRow(core::tr(QStringLiteral("sf_seo_desc")), std::nullopt, storefrontWithCounter(description_, descriptionCounter_));
    rows << imageRow(QStringLiteral("sf_logo"), QStringLiteral("st_logo_hint"), QStringLiteral("logoUrl"),
                     QStringLiteral("/organizations/me/logo"), 112);
    rows << imageRow(QStringLiteral("sf_og"), QStringLiteral("st_og_hint"), QStringLiteral("publicOgImageUrl"),
                     QStringLiteral("/organizations/me/og-image"), 336);
    // The accent colour.
    const QJsonValue accent = org_.value(QStringLiteral("publicAccentColor"));
    const QString accentText = accent.isString() ? accent.toString() : QString();
    auto* colours = new QWidget;
    auto* flow = new kit::FlowLayout(colours, 10, 10);
    auto* byDefault = new QPushButton(core::tr(QStringLiteral("colour_default")));
    byDefault->setObjectName(QStringLiteral("accentDefault"));
    kit::setButtonKind(byDefault, kit::ButtonKind::segment);
    byDefault->setCheckable(true);
    byDefault->setChecked(!accent.isString());
    connect(byDefault, &QPushButton::clicked, this, [this] {
        // An explicit null is sent, since a key left out of the changes would leave the stored
        // colour untouched.
        kit::detach(this, patch(QJsonObject{{QStringLiteral("publicAccentColor"), QJsonValue(QJsonValue::Null)}}));
    });
    flow->addWidget(byDefault);
    for (const QString& c : accentPalette()) {
        // Compared as plain text, so a dot is lit only when the stored string equals the palette
        // entry exactly, letter case included.
        auto* dot = new ui::ColourDot(accentColour(c), 34, accentText == c);
        dot->setObjectName(QStringLiteral("accent_") + c);
        connect(dot, &QAbstractButton::clicked, this,
                [this, c] { kit::detach(this, patch(QJsonObject{{QStringLiteral("publicAccentColor"), c}})); });
        flow->addWidget(dot);
    }
    auto* own = new QPushButton(core::tr(QStringLiteral("st_colour_own")));
    own->setObjectName(QStringLiteral("accentOwn"));
    kit::setButtonKind(own, kit::ButtonKind::segment);
    // It opens the dialog; the colour it holds shows as its swatch, never lit.
    own->setCheckable(false);
    if (accent.isString() && !accentPalette().contains(accentText)) {
        QPixmap swatch(16, 16);
        swatch.fill(Qt::transparent);
        QPainter p(&swatch);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accentColour(accentText));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        // Ended by hand because the painter would otherwise still be active on the pixmap when the
        // icon takes it below.
        p.end();
        own->setIcon(QIcon(swatch));
    }
    connect(own, &QPushButton::clicked, this, [this] { ownColour(); });
    flow->addWidget(own);
    rows << new kit::FormRow(core::tr(QStringLiteral("sf_branding_title")), std::nullopt, colours);
    rows << ui::divider();
    // With a fallback of true, this switch and the next show as on for a shop that has never
    // stored the flag.
    rows << switchRow(QStringLiteral("sf_inquiry"), QStringLiteral("publicShowInquiryForm"), true);
    rows << switchRow(QStringLiteral("sf_branding"), QStringLiteral("publicShowBranding"), true);
    if (core::Session::instance().isFlowerShop()) {
        rows << switchRow(QStringLiteral("sf_bouquet_gen"), QStringLiteral("bouquetGeneratorEnabled"), false);
        rows << switchRow(QStringLiteral("sf_bunch"), QStringLiteral("bunchBuilderEnabled"), false);
    }
    auto* card = new kit::SettingsCard(std::nullopt, std::nullopt, nullptr, rows);
    card->setObjectName(QStringLiteral("mainCard"));
    return card;
}

// Shows the slug address with its links, then a panel for each domain. After an accepted request
// load() rebuilds the card, so the handlers can keep the id and the primary state they were built
// with.
QWidget* StorefrontTab::domainsCard()
{
    QList<QWidget*> rows;
    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    // Always shows the slug under the base domain, whereas the copy button and the QR code use
    // url(), which takes the domains into account as well.
    auto* slugRow = new ui::ListRow(kit::iconLabel(ui::glyph::link, 22), field(org_, "slug") + QLatin1Char('.') + baseDomain(),
                                    core::tr(QStringLiteral("sf_slug_title")), nullptr, [this] { renameSlug(); });
    slugRow->setObjectName(QStringLiteral("slugRow"));
    left->addWidget(slugRow);
    auto* links = new QWidget;
    auto* linkFlow = new kit::FlowLayout(links, 8, 8);
    auto* copy = textButton(core::tr(QStringLiteral("copy_link")), ui::glyph::copy, [this] { copyText(this, url()); });
    copy->setObjectName(QStringLiteral("copyLink"));
    linkFlow->addWidget(copy);
    auto* tg = textButton(core::tr(QStringLiteral("sf_tg_link")), ui::glyph::link,
                          [this] { copyText(this, miniAppLink(QStringLiteral(KESTROVA_STOREFRONT_BOT), field(org_, "slug"))); });
    tg->setObjectName(QStringLiteral("tgLink"));
    linkFlow->addWidget(tg);
    left->addWidget(links);
    topRow->addLayout(left, 1);
    // The code appears only while the public catalogue is switched on; a missing flag counts as
    // off. Since patch() redraws, flipping the switch is enough to add or remove it.
    if (org_.value(QStringLiteral("publicCatalogEnabled")).toBool(false)) {
        auto* qr = new kit::QrView(url());
        qr->setObjectName(QStringLiteral("qrCode"));
        topRow->addWidget(qr, 0, Qt::AlignTop);
    }
    rows << top << ui::divider();
    auto* heading = new QWidget;
    auto* h = new QHBoxLayout(heading);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(ui::bold(core::tr(QStringLiteral("sf_domains"))), 1);
    auto* add = textButton(core::tr(QStringLiteral("add")), ui::glyph::add, [this] { addDomain(); });
    add->setObjectName(QStringLiteral("addDomain"));
    add->setEnabled(freeSlots_ > 0);
    h->addWidget(add);
    rows << heading;
    for (const QJsonObject& d : shownDomains(domains_)) {
        const QString status = field(d, "status");
        const QString id = ui::idOf(d);
        auto* inner = new QWidget;
        auto* c = new QVBoxLayout(inner);
        c->setContentsMargins(0, 0, 0, 0);
        auto* line = new QHBoxLayout;
        line->addWidget(ui::bold(field(d, "domain")), 1);
        // Any status other than "active" or "failed" gets the warning tone, so a status this code
        // does not know still has a pill.
        const kit::Tone tone = status == QLatin1String("active")   ? kit::Tone::success
                               : status == QLatin1String("failed") ? kit::Tone::danger
                                                                   : kit::Tone::warning;
        line->addWidget(new kit::Pill(core::tr(QStringLiteral("dom_") + status), tone));
        c->addLayout(line);
        if (d.contains(QStringLiteral("lastError"))) {
            auto* e = ui::muted(field(d, "lastError"));
            e->setWordWrap(true);
            c->addWidget(e);
        }
        auto* actions = new QWidget;
        auto* af = new kit::FlowLayout(actions, 4, 4);
        // The id is encoded as a single path segment, so a character such as a slash in it cannot
        // change which address is called.
        const QString base = QStringLiteral("/custom-domains/") + core::pathSegment(id);
        // An inactive domain offers verification and an active one the primary toggle, so the two
        // never appear together.
        if (status != QLatin1String("active")) {
            af->addWidget(textButton(core::tr(QStringLiteral("dom_verify")), std::nullopt, [this, base] {
                kit::detach(this, domainCall([base] { return core::Api::instance().post(base + QStringLiteral("/verify"), QJsonObject()); }));
            }));
        } else {
            const bool primary = d.value(QStringLiteral("isPrimary")).toBool(false);
            af->addWidget(textButton(core::tr(primary ? QStringLiteral("dom_unprimary") : QStringLiteral("dom_primary")), std::nullopt,
                                     [this, base, primary] {
                                         kit::detach(this, domainCall([base, primary] {
                                             // Sends the opposite of the state shown: for a
                                             // primary domain the button reads "dom_unprimary" and
                                             // posts enabled = false.
                                             return core::Api::instance().post(base + QStringLiteral("/primary"),
                                                                               QJsonObject{{QStringLiteral("enabled"), !primary}});
                                         }));
                                     }));
        }
        auto* del = textButton(core::tr(QStringLiteral("delete")), std::nullopt,
                               [this, base] { kit::detach(this, domainCall([base] { return core::Api::instance().del(base); })); });
        del->setObjectName(QStringLiteral("deleteDomain"));
        af->addWidget(del);
        c->addWidget(actions);
        auto* panel = new kit::Panel(inner, QMargins(12, 12, 12, 12));
        panel->setObjectName(QStringLiteral("domain_") + id);
        rows << panel;
    }
    auto* card = new kit::SettingsCard(std::nullopt, std::nullopt, nullptr, rows);
    card->setObjectName(QStringLiteral("domainsCard"));
    return card;
}

// Borrows the first three editors, whose order must match the labels and prefixes here. The "@"
// and "+" are labels beside the field and not part of the text that contacts() reads.
QWidget* StorefrontTab::contactsCard()
{
    const QStringList labels{QStringLiteral("Telegram"), QStringLiteral("Instagram"), QStringLiteral("WhatsApp")};
    const QStringList prefixes{QStringLiteral("@"), QStringLiteral("@"), QStringLiteral("+")};
    QList<QWidget*> rows;
    for (int i = 0; i < 3; ++i) {
        auto* holder = new QWidget;
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(ui::muted(prefixes.at(i), 16));
        h->addWidget(fields_.at(i), 1);
        fields_.at(i)->show();
        rows << new kit::FormRow(labels.at(i), std::nullopt, holder);
    }
    auto* card = new kit::SettingsCard(std::nullopt, core::tr(QStringLiteral("sf_contacts")), nullptr, rows);
    card->setObjectName(QStringLiteral("contactsCard"));
    return card;
}

// Rebuilds the sample storefront from the typed, still unsaved texts and the organisation's logo
// and accent. It runs on each text change and at the end of redraw().
void StorefrontTab::redrawPreview()
{
    // The change handlers can fire before any body with a preview has been built, for instance
    // when load() first fills the editors behind the spinner.
    if (!previewBox_) return;
    kit::clearLayout(previewBox_);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    const QString typedTitle = fields_.at(3)->text().trimmed();
    // The title is trimmed first, so one made only of spaces falls back to the shop's name.
    const QString title = typedTitle.isEmpty() ? field(org_, "name") : typedTitle;
    const QString logo = field(org_, "logoUrl");
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* thumb = new kit::ProductThumb(logo.isEmpty() ? QString() : kit::imageUrlOf(logo), title, 8, nullptr, false);
    thumb->setFixedSize(48, 48);
    header->addWidget(thumb);
    auto* texts = new QVBoxLayout;
    auto* titleLabel = ui::bold(title);
    titleLabel->setObjectName(QStringLiteral("previewTitle"));
    texts->addWidget(titleLabel);
    const QString description = description_->toPlainText().trimmed();
    if (!description.isEmpty()) {
        auto* d = ui::muted(description);
        d->setWordWrap(false);
        texts->addWidget(d);
    }
    header->addLayout(texts, 1);
    header->addWidget(kit::iconLabel(ui::glyph::storefront, 20, kit::palette::color(kit::palette::muted)));
    col->addLayout(header);
    // Reset because the face it pointed to belonged to the preview just cleared; it stays null if
    // no item below qualifies.
    previewButton_ = nullptr;
    for (const auto& item : core::Store::instance().items()) {
        // The first item with a price above zero stands in for the catalogue, and the loop ends
        // there. With no such item the preview shows the header alone.
        if (!item || item->price <= 0) continue;
        auto* picture = new kit::ProductThumb(item->imageUrl ? kit::imageUrlOf(*item->imageUrl) : QString(), item->name, 12);
        picture->setFixedHeight(180);
        col->addWidget(picture);
        col->addWidget(ui::bold(item->title()));
        col->addWidget(kit::plainLabel(core::formatMoney(item->price, core::Session::instance().currency()),
                                       kit::moneyStyle(20).font(), kit::palette::ink));
        const QJsonValue accent = org_.value(QStringLiteral("publicAccentColor"));
        // Blue stands in when no accent is stored, the same condition that lights the default
        // button in mainCard().
        auto* face = new AccentFace(accent.isString() ? accentColour(accent.toString()) : QColor::fromRgba(0xFF2563EB),
                                    core::tr(QStringLiteral("v3_to_cart")));
        face->setObjectName(QStringLiteral("toCart"));
        previewButton_ = face;
        col->addWidget(face);
        break;
    }
    previewBox_->addWidget(new kit::Panel(inner, QMargins(16, 16, 16, 16)));
}

// Applies the changes to org_ and redraws before asking the server, so a switch or colour responds
// at once. If the server refuses, the former values are put back, the page is redrawn and the
// message is shown.
QCoro::Task<> StorefrontTab::patch(QJsonObject changes)
{
    QPointer<StorefrontTab> self(this);
    QJsonObject before;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const QJsonValue v = org_.value(it.key());
        // Inserting an undefined value into a QJsonObject removes the key, so a formerly missing
        // key is remembered as null. Otherwise before would lack it and the new value would stay
        // in org_ after a refusal.
        before.insert(it.key(), v.isUndefined() ? QJsonValue(QJsonValue::Null) : v);
        org_.insert(it.key(), it.value());
    }
    redraw();
    try {
        auto request = core::Api::instance().patch(QStringLiteral("/organizations/me"), changes);
        co_await request;
    } catch (const core::ApiException& e) {
        // The tab may have been closed during the wait; then there is nothing left to roll back or
        // to report to.
        if (!self) co_return;
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) org_.insert(it.key(), it.value());
        redraw();
        ui::error(this, ui::err(e));
    }
}

QCoro::Task<> StorefrontTab::saveText()
{
    // A second tap while a save is running ends here, so the texts are not sent twice at once.
    if (saving_) co_return;
    // Taken before the request starts, so anything typed while it runs belongs to the next save.
    const QJsonObject body = storefrontTextBody(contacts());
    // A coroutine lambda reads its captures from the closure, not from its own frame. Keeping the
    // closure in a local holds body alive until the wait at the end is over.
    const std::function<QCoro::Task<>()> send = [body]() -> QCoro::Task<> {
        auto request = core::Api::instance().patch(QStringLiteral("/organizations/me"), body);
        co_await request;
    };
    const std::function<void()> again = [this] { kit::detach(this, saveText()); };
    auto saving = ui::saveWithButton(this, &saving_, saveBox_, again, send);
    co_await saving;
}

QCoro::Task<> StorefrontTab::uploadImage(QString key, QString path)
{
    QPointer<StorefrontTab> self(this);
    auto uploading = ui::pickAndUpload(this, 2000, path, QStringLiteral("image.jpg"));
    const std::optional<QJsonObject> answer = co_await uploading;
    // Without an answer nothing was stored, so org_, the page and the notice are all left alone.
    if (!self || !answer) co_return;
    // Takes the new address from the answer under the same key, so imageRow() shows the new
    // picture at the next redraw.
    org_.insert(key, answer->value(key));
    redraw();
    ui::notice(this, core::tr(QStringLiteral("st_saved")));
}

QCoro::Task<> StorefrontTab::removeImage(QString key, QString path)
{
    QPointer<StorefrontTab> self(this);
    auto request = core::Api::instance().del(path);
    co_await request;
    if (!self) co_return;
    org_.insert(key, QJsonValue(QJsonValue::Null));
    redraw();
}

// Runs one change to the domains and then reloads, since it can alter the list, the free slots and
// the address. It takes a function and not a task because a QCoro task starts when it is created;
// this way the request begins inside the try block.
QCoro::Task<> StorefrontTab::domainCall(std::function<QCoro::Task<QJsonValue>()> request)
{
    QPointer<StorefrontTab> self(this);
    try {
        auto sent = request();
        co_await sent;
    } catch (const core::ApiException& e) {
        // The server refused (a host it does not accept, no free slot): its
        // message, and the card stays as it was.
        if (self) ui::error(self, ui::err(e));
        co_return;
    }
    if (!self) co_return;
    auto reload = load();
    co_await reload;
}

void StorefrontTab::ownColour()
{
    // The lambda captures nothing and takes the tab as a parameter, because the closure is a
    // temporary that is gone after the first wait, while parameters are copied into the
    // coroutine's frame.
    [](QPointer<StorefrontTab> self) -> QCoro::Task<> {
        const QJsonValue accent = self->org_.value(QStringLiteral("publicAccentColor"));
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("ownColourDialog"));
        auto* col = ui::dialogColumn(content, core::tr(QStringLiteral("st_colour_own")), 12);
        // Opens with the stored colour, or with a lone "#" when there is none, so the user only
        // has to add the digits.
        auto* hex = ui::lineEdit(accent.isString() ? accent.toString() : QStringLiteral("#"), QStringLiteral("#4f46e5"));
        hex->setObjectName(QStringLiteral("hexField"));
        col->addWidget(ui::captioned(QStringLiteral("HEX"), hex));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        ui::addDialogButtons(buttons, content, core::tr(QStringLiteral("save")), QStringLiteral("saveColour"),
                             [content, hex] { kit::Navigator::popFrom(content, hex->text()); });
        col->addLayout(buttons);
        hex->setFocus();
        kit::ModalRoute::Options options;
        auto shown = kit::showAppDialog(self, content, options);
        const QVariant answer = co_await shown;
        // An invalid answer means the dialog closed without handing over a text. A submitted empty
        // text is still valid and goes on to the colour check.
        if (!self || !answer.isValid()) co_return;
        // Needs the namespace in front: inside this class the plain name finds the member that
        // opens the dialog, not the function that checks a colour.
        const std::optional<QString> colour = settings::ownColour(answer.toString());
        if (!colour) {
            ui::error(self, core::tr(QStringLiteral("st_colour_bad")));
            co_return;
        }
        // patch() redraws, rolls back and reports a refusal by itself, so nothing is left to
        // handle here.
        auto saving = self->patch(QJsonObject{{QStringLiteral("publicAccentColor"), *colour}});
        co_await saving;
    }(QPointer<StorefrontTab>(this));
}

void StorefrontTab::addDomain()
{
    [](QPointer<StorefrontTab> self) -> QCoro::Task<> {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("domainDialog"));
        auto* col = ui::dialogColumn(content, core::tr(QStringLiteral("sf_domain_add")), 8);
        auto* host = ui::lineEdit(QString(), QStringLiteral("shop.example.com"));
        host->setObjectName(QStringLiteral("hostField"));
        col->addWidget(host);
        // The record values come from the last domain answer that was read, as load() keeps
        // dnsHelp_ when that request fails.
        auto* help = ui::muted(core::tr(QStringLiteral("sf_dns")) + QStringLiteral(": CNAME ") + field(self->dnsHelp_, "cname")
                               + QStringLiteral("\nA ") + field(self->dnsHelp_, "a"));
        help->setWordWrap(true);
        col->addWidget(help);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        // Host names ignore case, so the text is normalised first: " Shop.Example.com " is sent as
        // "shop.example.com".
        ui::addDialogButtons(buttons, content, core::tr(QStringLiteral("add")), QStringLiteral("addButton"),
                             [content, host] { kit::Navigator::popFrom(content, host->text().trimmed().toLower()); });
        col->addLayout(buttons);
        host->setFocus();
        kit::ModalRoute::Options options;
        auto shown = kit::showAppDialog(self, content, options);
        const QString value = (co_await shown).toString();
        // A dialog closed without an answer and an empty field both give an empty string here, so
        // both end quietly without a request.
        if (!self || value.isEmpty()) co_return;
        auto call = self->domainCall(
            [value] { return core::Api::instance().post(QStringLiteral("/custom-domains"), QJsonObject{{QStringLiteral("domain"), value}}); });
        co_await call;
    }(QPointer<StorefrontTab>(this));
}

void StorefrontTab::renameSlug()
{
    // Like the other dialogs, it hands the tab in as a parameter, which the coroutine's frame
    // keeps through all three waits.
    [](QPointer<StorefrontTab> self) -> QCoro::Task<> {
        auto* dialog = new SlugDialog(field(self->org_, "slug"));
        kit::ModalRoute::Options options;
        auto shown = kit::showAppDialog(self, dialog, options);
        const QString value = (co_await shown).toString();
        if (!self || value.isEmpty()) co_return;
        try {
            auto request = core::Api::instance().patch(QStringLiteral("/organizations/me/slug"), QJsonObject{{QStringLiteral("slug"), value}});
            co_await request;
            if (!self) co_return;
            // The slug is part of the address, so everything is fetched again before the notice
            // appears. load() catches its own ApiException, which leaves the catch below to report
            // a refused rename.
            auto reload = self->load();
            co_await reload;
            if (self) ui::notice(self, core::tr(QStringLiteral("saved")));
        } catch (const core::ApiException& e) {
            if (self) ui::error(self, ui::err(e));
        }
    }(QPointer<StorefrontTab>(this));
}

// ---- Rename dialog --------------------------------------------------------------------------

SlugDialog::SlugDialog(const QString& presentSlug, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("slugDialog"));
    check_.presentSlug = presentSlug;
    // The present slug counts both as the stored name and as the typed text, so the check starts
    // out in step with the field.
    check_.text = presentSlug;
    auto* col = ui::dialogColumn(this, core::tr(QStringLiteral("sf_slug_title")), 8);
    auto* line = new QHBoxLayout;
    field_ = ui::lineEdit(presentSlug);
    field_->setObjectName(QStringLiteral("slugField"));
    line->addWidget(field_, 1);
    line->addWidget(ui::muted(QLatin1Char('.') + baseDomain(), 16));
    col->addLayout(line);
    auto* verdict = new QWidget;
    verdictBox_ = new QVBoxLayout(verdict);
    verdictBox_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(verdict);
    auto* hint = ui::muted(core::tr(QStringLiteral("sf_slug_hint")));
    hint->setWordWrap(true);
    col->addWidget(hint);
    auto* buttons = new QWidget;
    buttonBox_ = new QVBoxLayout(buttons);
    buttonBox_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(buttons);
    // Connected after the field got its first text, so opening the dialog sends no request.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Every change clears the verdict: only a checked text can be saved.
        const bool ask = check_.edit(text);
        // Runs before the request so that the old verdict disappears and the save button follows
        // the new text at once, not after the answer.
        refresh();
        // this-> is needed because the local flag of the same name hides the method.
        if (ask) kit::detach(this, this->ask(slugCandidate(text)));
    });
    refresh();
    field_->setFocus();
}

// Points to the button of the latest refresh(), so fetch it again after each change instead of
// keeping it.
QWidget* SlugDialog::saveButton() const { return save_; }

// Asks the server whether a name is free and passes the outcome to check_. Several requests can be
// under way while the user types, so the candidate goes along with each answer or failure to tell
// which text it was about.
QCoro::Task<> SlugDialog::ask(QString candidate)
{
    QPointer<SlugDialog> self(this);
    try {
        auto request = core::Api::instance().get(QStringLiteral("/organizations/me/slug-availability"),
                                                 core::ApiQuery{{QStringLiteral("candidate"), candidate}}, false);
        const QJsonObject answer = (co_await request).toObject();
        if (!self) co_return;
        // A missing or non-boolean "available" counts as taken, so an incomplete answer does not
        // approve a name.
        check_.answer(candidate, answer.value(QStringLiteral("available")).toBool(false), textOf(answer.value(QStringLiteral("reason"))));
    } catch (const core::ApiException&) {
        if (!self) co_return;
        check_.failed(candidate);
    }
    refresh();
}

// Redraws the verdict and the buttons from check_, leaving the text field and its cursor alone.
void SlugDialog::refresh()
{
    kit::clearLayout(verdictBox_);
    if (check_.verdict) {
        // No verdict means no label at all, while an empty one gives a label without text.
        // Anything else selects a translation: "taken" would look up "slug_taken".
        const QString text = check_.verdict->isEmpty() ? QString() : core::tr(QStringLiteral("slug_") + *check_.verdict);
        auto* label = kit::plainLabel(text, kit::textStyle(kit::TextRole::bodySmall).font(),
                                      check_.available ? 0xFF027A48 : 0xFFB42318);
        label->setObjectName(QStringLiteral("verdict"));
        label->setWordWrap(true);
        verdictBox_->addWidget(label);
    }
    kit::clearLayout(buttonBox_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* save = ui::addDialogButtons(row, this, core::tr(QStringLiteral("save")), QStringLiteral("saveSlug"), [this] {
        // Checks again at the moment of saving and returns the text in the same slugCandidate()
        // form that was sent to the server, so the name saved is the name checked.
        if (check_.canSave()) kit::Navigator::popFrom(this, slugCandidate(field_->text()));
    });
    save->setEnabled(check_.canSave());
    // The row is built anew on each refresh, so the stored pointer has to move on to the new
    // button.
    save_ = save;
    buttonBox_->addLayout(row);
}

}  // namespace settings
