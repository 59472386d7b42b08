/*
 * Draws the page on which one bouquet listing is made or edited, and passes the user's input to a
 * ListingEditor, which holds the listing's data. redraw() drops the page and builds a new one,
 * narrow or wide by the current width, when the editor reports a change or a resize crosses the
 * limit between the two. The text fields and the photo strip outlive these rebuilds and move from
 * the old page to the new one. Typing takes a lighter path: the handler stores the text in the
 * editor, and refreshLive() rebuilds just the parts registered through live(). Saving, deleting
 * and photo work run as coroutines whose outcome comes back as toasts and a request to close.
 */
#include "bouquets/listing_screen.h"

#include "bouquets/bouquets_ui.h"
#include "bouquets/stem_picker.h"

#include "catalog/product_edit_screen.h"
#include "core/translations.h"
#include "core/formatting.h"
#include "core/session.h"
#include "kit/text_labels.h"
#include "kit/style.h"
#include "kit/button.h"
#include "kit/chip.h"
#include "kit/confirm_dialog.h"
#include "kit/image_view.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/photo_strip.h"
#include "kit/pills.h"
#include "kit/product_thumb.h"
#include "kit/settings_kit.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toolbar.h"
#include "shell/home_shell_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace bouquets {

using ui::t;

namespace {

// These are 0xAARRGGBB values, so the leading FF makes them opaque. Green marks a margin of zero
// or more and a discount result, red marks a loss, short stock or a price problem.
constexpr QRgb kGreen = 0xFF027A48;
constexpr QRgb kRed = 0xFFB42318;
constexpr QRgb kMuted = 0xFF667085;
constexpr QRgb kInk = 0xFF101828;

// These keys are stored in the editor as they stand and also complete a translation key: "sale" is
// shown through "fl_badge_sale". A new key therefore needs a matching translation.
QStringList badges() { return {QStringLiteral("bestseller"), QStringLiteral("new"), QStringLiteral("sale"), QStringLiteral("limited")}; }

// Puts a caption above the field and returns the wrapper, which becomes the field's parent. A
// field that must outlive the page has to be moved out again before the wrapper is deleted, as
// redraw() does.
QWidget* captioned(const QString& caption, QWidget* field, bool required = false)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(2);
    head->addWidget(ui::label(caption, 14, 600));
    if (required) head->addWidget(ui::label(QStringLiteral("*"), 14, 700, 0xFFF04438));
    head->addStretch(1);
    col->addLayout(head);
    col->addWidget(field);
    return w;
}

// A label and a value at the end of one line (the summary rows).
QWidget* sumRow(const QString& label, const QString& value, bool bold, std::optional<QRgb> color = std::nullopt)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 2, 0, 2);
    row->addWidget(ui::label(label, 14, 400, kMuted, true), 1);
    QLabel* v = ui::label(value, bold ? 16 : 14, bold ? 700 : 500, color.value_or(kInk));
    // The value may not shrink below its full text, so in a tight row it is the stretching label
    // on the left that gives way and the amount stays readable.
    v->setMinimumWidth(v->sizeHint().width());
    v->setObjectName(QStringLiteral("sumValue"));
    row->addWidget(v);
    return w;
}

// The line is returned without a parent, so the layout it is added to has to take it over.
QWidget* hline()
{
    auto* l = new QFrame;
    l->setFrameShape(QFrame::HLine);
    l->setFixedHeight(1);
    return l;
}

// The cover of the preview: a picked photo's bytes.
class BytesImage : public QWidget {
public:
    // Decodes once, so that painting needs no decoding. Bytes that can't be read as an image leave
    // image_ null, and paintEvent() then draws a plain grey cover.
    explicit BytesImage(const QByteArray& bytes) { image_.loadFromData(bytes); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The clip is set before the null check, so the grey placeholder gets the same rounded
        // corners as a photo.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(clip);
        if (image_.isNull()) {
            p.fillRect(rect(), QColor(0xF1, 0xF3, 0xF6));
            return;
        }
        // Scales until both sides are covered and centres the surplus, which the clip cuts off. A
        // 400x300 photo in a 308x280 cover becomes 373x280 and is drawn from x = (308 - 373) / 2 =
        // -32, losing about the same on the left and the right.
        const QImage scaled = image_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    }

private:
    QImage image_;
};

}  // namespace

// Creates the lasting fields, connects them to the editor and starts loading. The page itself is
// not built here: that is left to the first resize, the first change from the editor or the timer
// at the end.
BouquetListingScreen::BouquetListingScreen(std::optional<QString> listingId, QWidget* parent)
    : QWidget(parent), editor_(new ListingEditor(std::move(listingId), this))
{
    setObjectName(QStringLiteral("bouquetListingScreen"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // No result becomes an invalid QVariant, which is what Cancel and Back send. A finished action
    // sends true, so whoever opened the screen can tell the two apart.
    close = [this](std::optional<bool> result) {
        kit::Navigator::popFrom(this, result ? QVariant(*result) : QVariant());
    };

    // One name field and one description field per language are made once and kept hidden until a
    // page takes them. Reusing them keeps the cursor and undo history across redraws.
    for (const QString& lang : ListingEditor::languages()) {
        auto* name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("name-") + lang);
        name->setMinimumHeight(44);
        name->hide();
        // textEdited comes from typing and not from setText(), so the setText() in redraw() does
        // not lead back here. refreshLive() is enough, and it leaves the field being typed in
        // where it is.
        connect(name, &QLineEdit::textEdited, this, [this, lang](const QString& text) {
            editor_->names[lang] = text;
            refreshLive();
        });
        nameFields_.insert(lang, name);
        auto* desc = new QPlainTextEdit(this);
        desc->setObjectName(QStringLiteral("desc-") + lang);
        desc->hide();
        // The height runs from three to six text lines plus 16 for the edges: with a line spacing
        // of 20 that is 76 to 136 pixels. Longer text scrolls inside the field.
        const int line = desc->fontMetrics().lineSpacing();
        desc->setMinimumHeight(line * 3 + 16);
        desc->setMaximumHeight(line * 6 + 16);
        connect(desc, &QPlainTextEdit::textChanged, this, [this, lang, desc] {
            // Unlike textEdited, textChanged also fires when the program sets the text. When
            // redraw() fills the field from the editor the two texts already match, and this check
            // stops a refresh in the middle of the rebuild.
            if (editor_->descriptions.value(lang) == desc->toPlainText()) return;
            editor_->descriptions[lang] = desc->toPlainText();
            refreshLive();
        });
        descFields_.insert(lang, desc);
    }
    price_ = new QLineEdit(this);
    price_->setObjectName(QStringLiteral("price"));
    price_->setMinimumHeight(44);
    price_->setInputMethodHints(Qt::ImhDigitsOnly);
    price_->hide();
    connect(price_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The editor takes the typed text and answers with the text to show. If that differs, it
        // is written back with the cursor at the end; setText() does not fire textEdited, so this
        // doesn't call itself again.
        const QString wanted = editor_->typePrice(text);
        if (wanted != text) {
            price_->setText(wanted);
            price_->setCursorPosition(int(wanted.size()));
        }
        refreshLive();
    });
    discount_ = new QLineEdit(this);
    discount_->setObjectName(QStringLiteral("discount"));
    discount_->setMinimumHeight(44);
    discount_->setPlaceholderText(QStringLiteral("0"));
    // Formatted numbers leave room for a decimal separator, which the digits-only hint of the
    // price does not. Both are hints to an on-screen keyboard and don't filter what is typed.
    discount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    discount_->hide();
    connect(discount_, &QLineEdit::textEdited, this, [this](const QString& text) {
        editor_->discountText = text;
        refreshLive();
    });

    // Changes the editor makes itself come through this signal. Handlers that write an editor
    // field directly have to call redraw() or refreshLive() themselves if something else on the
    // page depends on it.
    connect(editor_, &ListingEditor::changed, this, [this] { redraw(); });
    // The composites are what addStem() hands to the picker, so they are loaded for a new listing
    // too.
    ui::run(this, editor_->loadComposites());
    // A new listing has no id and so nothing to load; its form starts from the editor's initial
    // values.
    if (editor_->id) ui::run(this, editor_->load());
    // Makes sure a page appears even if neither a resize nor the editor has caused one by the time
    // the event loop runs. built_ prevents a second build when one of them has.
    QTimer::singleShot(0, this, [this] {
        if (!built_) redraw();
    });
}

// The editor is owned by this widget and is destroyed after this body has run, so it can still be
// called here.
BouquetListingScreen::~BouquetListingScreen()
{
    // Photos the user chose to delete are deleted all the same.
    editor_->keepForPhotoDeletes();
}

// An unknown language gives a null pointer, as value() returns the default for a missing key. The
// same holds for descriptionField().
QLineEdit* BouquetListingScreen::nameField(const QString& lang) const { return nameFields_.value(lang); }
QPlainTextEdit* BouquetListingScreen::descriptionField(const QString& lang) const { return descFields_.value(lang); }

// Sets both languages together, for the wide page with its single row of language tabs. The chips
// of the narrow page set one of the two and don't come through here.
void BouquetListingScreen::selectLanguage(const QString& lang)
{
    editor_->nameLang = lang;
    editor_->descLang = lang;
    redraw();
}

// Rebuilds on the first resize and when the page must switch between narrow and wide; other size
// changes are left to the layouts. The test for wide must stay the same as in redraw(), or the two
// would disagree and resizing would rebuild the page again and again.
void BouquetListingScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = kit::isPcWidth(event->size().width()) && !editor_->loading && !editor_->error;
    if (!built_ || wide != widePage_) redraw();
}

// Undoes the hide() from redraw(). A widget that was hidden explicitly stays hidden when its new
// parent is shown, so without this the field would be missing from the page. The layout that
// receives it sets the new parent.
QWidget* BouquetListingScreen::detach(QWidget* field)
{
    field->show();
    return field;
}

// Builds a part of the page now and keeps the builder, so refreshLive() can replace the content
// later inside the same holder. The builder must return a new widget on each call and must not put
// a lasting field in it, because a refresh deletes the old content.
QWidget* BouquetListingScreen::live(std::function<QWidget*()> build)
{
    auto* holder = new QWidget;
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(build());
    live_.append({holder, std::move(build)});
    return holder;
}

// Replaces the content of the live parts and leaves the rest of the page alone, so the field being
// typed in keeps its focus and cursor.
void BouquetListingScreen::refreshLive()
{
    for (Live& part : live_) {
        if (!part.holder) continue;
        QLayout* l = part.holder->layout();
        // takeAt() gives up the layout item but not its widget, so both are disposed of here. The
        // widget is hidden at once so that old and new content don't show together, and deleted
        // later in case one of its own handlers is still running.
        while (QLayoutItem* item = l->takeAt(0)) {
            if (item->widget()) {
                item->widget()->hide();
                item->widget()->deleteLater();
            }
            delete item;
        }
        l->addWidget(part.build());
    }
    // The Save button is not a live part, so its state is updated here by hand: typing can change
    // what canSave() returns.
    if (saveButton_) saveButton_->setEnabled(!editor_->busy && editor_->canSave());
}

// Rebuilds the whole page from the editor's state. The order matters: note scroll position and
// focus, take the lasting widgets out of the old body, discard it, bring the field texts up to
// date, build the new body, then restore scroll and focus.
void BouquetListingScreen::redraw()
{
    // Set before anything else so that the constructor's timer finds the page built and doesn't
    // build it twice.
    built_ = true;
    const ListingEditor& e = *editor_;
    // The spinner and the load error are drawn by buildNarrow() alone, so while loading or after
    // an error the page counts as narrow at any width. The editor, in contrast, is told the plain
    // width.
    widePage_ = kit::isPcWidth(width()) && !e.loading && !e.error;
    editor_->wide = kit::isPcWidth(width());

    // Keep the fields: they leave the old page before it goes.
    int scroll = 0;
    // The position has to be read while the old body is still there. The first build and the
    // loading page have no scroll area, which leaves it at 0.
    if (body_) {
        if (auto* area = body_->findChild<QScrollArea*>(QStringLiteral("listingScroll"))) scroll = area->verticalScrollBar()->value();
    }
    // Read before the fields are hidden, since hiding a widget takes the focus away from it.
    QWidget* focused = focusWidget();
    // Makes the screen the parent again. A field left inside the old body would be deleted with
    // it, and the pointers kept here would dangle.
    for (QLineEdit* f : nameFields_) { f->hide(); f->setParent(this); }
    for (QPlainTextEdit* f : descFields_) { f->hide(); f->setParent(this); }
    price_->hide();
    price_->setParent(this);
    discount_->hide();
    discount_->setParent(this);
    // The strip is made by the first form that needs it, so it is still null until then.
    if (photos_) {
        photos_->hide();
        photos_->setParent(this);
    }
    if (body_) {
        body_->hide();
        // Deletion waits for the event loop because redraw() is often called from a click on a
        // chip, tab or switch inside this very body.
        body_->deleteLater();
    }
    // The old holders go with the old body, and building the new page registers its own parts.
    live_.clear();

    for (const QString& lang : ListingEditor::languages()) {
        QLineEdit* name = nameFields_.value(lang);
        // setText() moves the cursor to the end and clears the undo history, so it is called only
        // when the texts differ. The description, price and discount fields are compared for the
        // same reason.
        if (name->text() != e.names.value(lang)) name->setText(e.names.value(lang));
        name->setPlaceholderText(lang == ListingEditor::mainLang()
                                     ? QString()
                                     : t("fl_optional_lang").replace(QStringLiteral("{lang}"), lang.toUpper()));
        QPlainTextEdit* desc = descFields_.value(lang);
        if (desc->toPlainText() != e.descriptions.value(lang)) desc->setPlainText(e.descriptions.value(lang));
        desc->setPlaceholderText(name->placeholderText());
    }
    if (price_->text() != e.priceText) price_->setText(e.priceText);
    if (discount_->text() != e.discountText) discount_->setText(e.discountText);

    body_ = widePage_ ? buildWide() : buildNarrow();
    root_->addWidget(body_);
    // The new area has no scroll range until its layout has run, and setValue() would be cut down
    // to 0 now. The delay gives the layout time, and with the area as context the call is dropped
    // if another redraw deletes it first.
    if (auto* area = body_->findChild<QScrollArea*>(QStringLiteral("listingScroll")))
        QTimer::singleShot(0, area, [area, scroll] { area->verticalScrollBar()->setValue(scroll); });
    // A widget of the old body or the field of a language no longer shown is hidden by now and is
    // passed over. In practice a lasting field that is on the new page too gets its focus back.
    if (focused && focused->isVisibleTo(this)) focused->setFocus();
}

// ---- Narrow page -----------------------------------------------------------------

QWidget* BouquetListingScreen::narrowBar()
{
    auto* bar = new shell::ShellAppBar(editor_->id ? t("fl_edit_listing") : t("fl_new_listing"));
    bar->setObjectName(QStringLiteral("listingBar"));
    bar->setAutoBack(true);
    // A listing that has not been saved has no id, and so gets no delete button.
    if (editor_->id) {
        QToolButton* del = ui::iconButton(ui::glyph::trash, t("delete"), 0xFFF04438);
        del->setObjectName(QStringLiteral("deleteListing"));
        del->setEnabled(!editor_->busy);
        connect(del, &QToolButton::clicked, this, [this] { remove(); });
        bar->addAction(del);
    }
    return bar;
}

// Builds the language chips for the names or for the descriptions. The narrow page lets the two
// differ, so each row of chips has its own current language.
QWidget* BouquetListingScreen::langChips(bool descriptions)
{
    const ListingEditor& e = *editor_;
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString main = ListingEditor::mainLang();
    QStringList labels;
    // Stays at the first chip if the current language is not in the order list.
    int selected = 0;
    const QStringList order = ListingEditor::langOrder();
    for (int i = 0; i < order.size(); ++i) {
        const QString& lang = order.at(i);
        const QString text = descriptions ? e.descriptions.value(lang) : e.names.value(lang);
        // A dot marks a language other than the main one that already has text. Text made up of
        // spaces doesn't count.
        labels << lang.toUpper() + (lang != main && !text.trimmed().isEmpty() ? QStringLiteral(" •") : QString());
        if (lang == (descriptions ? e.descLang : e.nameLang)) selected = i;
    }
    // The order list is captured by value, so index i means the same language here as when the
    // labels were made.
    auto* tabs = new kit::ChipTabs(labels, selected, [this, order, descriptions](int i) {
        if (descriptions) editor_->descLang = order.at(i);
        else editor_->nameLang = order.at(i);
        redraw();
    });
    tabs->setObjectName(descriptions ? QStringLiteral("descLangs") : QStringLiteral("nameLangs"));
    row->addWidget(tabs);
    row->addStretch(1);
    return w;
}

// Builds one component of the recipe as a card. The callbacks keep the index and look the line up
// again when clicked, because a reference into the list may not survive a change to it.
QWidget* BouquetListingScreen::recipeRow(int index)
{
    const ListingLine& line = editor_->lines.at(index);
    // A line without a product gets an empty handler, as there is no product page to open. The
    // bounds check covers a list that has become shorter since the card was made.
    auto* card = new ui::Box({}, line.productId ? std::function<void()>([this, index] {
        if (index < editor_->lines.size()) openProduct(editor_->lines.at(index), false);
    }) : std::function<void()>());
    card->setObjectName(QStringLiteral("recipeRow"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(10);
    auto* thumb = new kit::ProductThumb(line.imageUrl.value_or(QString()), line.name, 8);
    thumb->setFixedSize(44, 44);
    row->addWidget(thumb);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = ui::label(line.title(), 15, 600, kInk, true);
    kit::clampToLines(title, 2);
    texts->addWidget(title);
    QStringList parts;
    if (line.price) parts << ui::money(*line.price);
    // Services have no stock, so their subtitle is at most the price. For a short line with stock
    // 3 and quantity 5, the stock text goes on with the needed 5 in brackets, and the whole
    // subtitle turns red.
    if (!line.isService) {
        QString stock = t("stock") + core::colon() + core::formatQty(line.stock);
        if (line.isShort()) stock += QStringLiteral(" (") + t("fl_needed") + QLatin1Char(' ') + QString::number(line.quantity) + QLatin1Char(')');
        parts << stock;
    }
    QLabel* sub = ui::label(parts.join(QStringLiteral(" · ")), 13, 400, line.isShort() ? kRed : kMuted, true);
    sub->setObjectName(QStringLiteral("recipeSubtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // The quantity is read at the click and not when the row is built. From 1 the minus button
    // asks for 0; what becomes of such a line is up to setQty().
    row->addWidget(ui::stepper(QString::number(line.quantity), [this, index] {
        editor_->setQty(index, editor_->lines.at(index).quantity - 1);
    }, [this, index] { editor_->setQty(index, editor_->lines.at(index).quantity + 1); }));
    QToolButton* del = ui::iconButton(ui::glyph::trash, t("delete"), 0xFFF04438, 18);
    del->setObjectName(QStringLiteral("removeLine"));
    connect(del, &QToolButton::clicked, this, [this, index] { editor_->removeLine(index); });
    row->addWidget(del);
    return card;
}

// Fills the strip from two lists: addresses of saved images and the bytes of photos still pending.
// One strip is kept for the life of the screen and gets new options on each build.
QWidget* BouquetListingScreen::photoStrip(int size, bool addSlots)
{
    const ListingEditor& e = *editor_;
    kit::PhotoStrip::Options o;
    o.urls = e.images;
    for (const auto& p : e.pending) o.pending.append(p.first);
    // The same limit is written into the photo heading of the narrow page as "/5", so the two must
    // change together.
    o.max = 5;
    o.thumb = true;
    o.size = size;
    o.addSlots = addSlots;
    o.onAdd = [this](QByteArray bytes, QString name) { addPhoto(bytes, name); };
    o.onRemove = [this](int index) {
        // The strip reports a position, while removal goes by address. The position is checked
        // first, since at() must not be called outside the list.
        if (index >= 0 && index < editor_->images.size()) removePhoto(editor_->images.at(index));
    };
    o.onRemovePending = [this](int index) { editor_->removePending(index); };
    // An existing strip was hidden and taken back by redraw(), so it is updated and shown again
    // instead of being replaced.
    if (photos_) {
        photos_->setOptions(o);
        return detach(photos_);
    }
    photos_ = new kit::PhotoStrip(o);
    photos_->setObjectName(QStringLiteral("listingPhotos"));
    return photos_;
}

// One text field serves both kinds of discount; the tabs decide whether its number is a percentage
// (first tab) or an amount of money (second tab).
QWidget* BouquetListingScreen::discountSelector(const QString& amountLabel)
{
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* seg = new kit::SegmentTabs({QStringLiteral("%"), amountLabel}, editor_->percent ? 0 : 1,
                                     [this](int i) { editor_->setPercent(i == 0); });
    seg->setObjectName(QStringLiteral("discountKind"));
    seg->setFixedWidth(140);
    row->addWidget(seg);
    row->addWidget(detach(discount_), 1);
    return w;
}

QWidget* BouquetListingScreen::badgeDropdown(bool pills)
{
    // An invalid QVariant stands for no badge. The handler below turns it back into an empty
    // optional, while the other items carry their key as a string.
    QList<kit::ToolbarDropdown::Item> items{{QVariant(), t("fl_badge_none")}};
    for (const QString& b : badges()) items.append({b, core::tr(QStringLiteral("fl_badge_") + b)});
    const QString current = editor_->badge ? core::tr(QStringLiteral("fl_badge_") + *editor_->badge) : t("fl_badge_none");
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* dd = new kit::ToolbarDropdown(current, items, [this](const QVariant& v) {
        editor_->badge = v.isValid() ? std::optional(v.toString()) : std::nullopt;
        // Writing the badge directly sends no signal, and the button text, and on the wide page
        // the preview, depend on it.
        redraw();
    });
    dd->setObjectName(QStringLiteral("badge"));
    col->addWidget(dd);
    Q_UNUSED(pills);
    return w;
}

// Cost and margin are kept from cashiers in both forms. The narrow form includes what the customer
// pays; the wide form leaves that out, since the preview shows the price, and stays empty until
// the recipe has a line.
QWidget* BouquetListingScreen::summary(bool narrow)
{
    const ListingEditor& e = *editor_;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("listingSummary"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    const bool cashier = ListingEditor::cashier();
    // Puts the percentage in brackets after the amount, so a margin percentage of 40 ends the text
    // in "(40%)".
    const QString marginText = ui::money(e.margin()) + QStringLiteral(" (") + QString::number(e.marginPercent()) + QStringLiteral("%)");
    if (narrow) {
        if (!cashier) col->addWidget(sumRow(t("fl_components_cost"), ui::money(e.cost()), false));
        QWidget* pays = sumRow(t("fl_customer_pays"), ui::money(e.finalPrice()), true);
        pays->setObjectName(QStringLiteral("customerPays"));
        col->addWidget(pays);
        if (!cashier) col->addWidget(sumRow(t("fl_margin"), marginText, false, e.margin() >= 0 ? kGreen : kRed));
    } else if (!cashier && !e.lines.isEmpty()) {
        col->addWidget(hline());
        col->addWidget(sumRow(t("fl_components_cost"), ui::money(e.cost()), false));
        col->addWidget(sumRow(t("fl_margin"), marginText, false, e.margin() >= 0 ? kGreen : kRed));
    }
    // The price problem is looked up only once canSave() holds, so a form that is still incomplete
    // shows no price warning. The warning itself doesn't disable Save.
    if (const std::optional<QString> problem = e.canSave() ? e.priceProblem() : std::nullopt) {
        QLabel* warn = ui::label(*problem, 13, 500, kRed, true);
        warn->setObjectName(QStringLiteral("priceProblem"));
        col->addWidget(warn);
    }
    return w;
}

QWidget* BouquetListingScreen::buildNarrow()
{
    const ListingEditor& e = *editor_;
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(narrowBar());
    // Returns early with just the bar and a spinner or message, so the user can still go back.
    // Loading takes precedence if an error is set as well.
    if (e.loading || e.error) {
        if (e.loading) {
            auto* wait = new kit::Spinner(QColor::fromRgba(0xFF2563EB), 28, 3);
            wait->setObjectName(QStringLiteral("loadingSpinner"));
            col->addStretch(1);
            col->addWidget(wait, 0, Qt::AlignCenter);
            col->addStretch(1);
        } else {
            QLabel* err = ui::label(*e.error, 15, 400, kMuted, true);
            err->setObjectName(QStringLiteral("loadError"));
            err->setAlignment(Qt::AlignCenter);
            col->addWidget(err, 1);
        }
        return page;
    }
    auto* content = new QWidget;
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(16, 16, 16, 16);
    c->setSpacing(10);
    c->addWidget(ui::label(t("fl_components"), 17, 700));
    for (int i = 0; i < e.lines.size(); ++i) c->addWidget(recipeRow(i));
    auto* add = new kit::KitButton(kit::KitButton::Kind::Outlined, t("add_stem"), [this] { addStem(); }, ui::glyph::plus);
    add->setObjectName(QStringLiteral("addStem"));
    add->setMinHeight(44);
    c->addWidget(add);

    c->addSpacing(6);
    c->addWidget(ui::label(t("fl_listing_name"), 14, 600));
    // The chips are live so that the dot appears or goes while the user types. The field below is
    // added outside the live part, because a refresh would otherwise delete it at the first
    // keystroke.
    c->addWidget(live([this] { return langChips(false); }));
    c->addWidget(detach(nameFields_.value(e.nameLang)));
    c->addWidget(ui::label(t("fl_description"), 14, 600));
    c->addWidget(live([this] { return langChips(true); }));
    c->addWidget(detach(descFields_.value(e.descLang)));

    // A saved listing counts its images and a new one its pending photos, since a new listing has
    // nowhere to attach an image yet.
    const int photos = e.id ? int(e.images.size()) : int(e.pending.size());
    c->addWidget(ui::label(t("fl_photos") + QLatin1Char(' ') + QString::number(photos) + QStringLiteral("/5"), 14, 600));
    c->addWidget(photoStrip(84, false));

    c->addWidget(captioned(t("fl_listing_price"), detach(price_)));
    // Live because price and discount are typed in fields. The result appears only when there is a
    // price to compare with: a 20 percent discount is shown as the final price followed by
    // "(−20%)".
    c->addWidget(live([this] {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(ui::label(t("fl_sale_discount"), 14, 600), 1);
        if (editor_->comparePrice()) {
            QLabel* result = ui::label(ui::money(editor_->finalPrice()) + QStringLiteral(" (−") +
                                           QString::number(editor_->discountPercent().value_or(0)) + QStringLiteral("%)"),
                                       14, 600, kGreen);
            result->setObjectName(QStringLiteral("discountResult"));
            row->addWidget(result);
        }
        return w;
    }));
    c->addWidget(discountSelector(core::Session::instance().currency()));
    c->addWidget(captioned(t("fl_badge"), badgeDropdown(false)));
    // The switch for an active listing appears once the listing has been saved and has an id.
    if (e.id) {
        auto* active = new kit::SwitchRow(t("fl_listing_active"), std::nullopt, e.active, [this](bool v) {
            // Nothing else on the page shows this value, so it is stored without a redraw. The
            // site switch works the same way.
            editor_->active = v;
        });
        active->setObjectName(QStringLiteral("activeSwitch"));
        c->addWidget(active);
    }
    auto* site = new kit::SwitchRow(t("fl_show_on_site"), std::nullopt, e.onSite, [this](bool v) { editor_->onSite = v; });
    site->setObjectName(QStringLiteral("siteSwitch"));
    c->addWidget(site);

    auto* sumCard = new ui::Box({.fill = QColor(0xF7, 0xF8, 0xFB)});
    auto* sumCol = new QVBoxLayout(sumCard);
    sumCol->setContentsMargins(12, 10, 12, 10);
    sumCol->addWidget(live([this] { return summary(true); }));
    c->addWidget(sumCard);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new kit::KitButton(kit::KitButton::Kind::Outlined, t("cancel"), [this] { close(std::nullopt); });
    // The method is called through this because the name save means the local button here. While
    // the editor is busy the button is disabled and shows "…", so a second click can't start
    // another save.
    auto* save = new kit::KitButton(kit::KitButton::Kind::Filled, e.busy ? QStringLiteral("…") : t("save"), [this] { this->save(); });
    save->setObjectName(QStringLiteral("saveListing"));
    save->setEnabled(!e.busy && e.canSave());
    // refreshLive() needs the button of the current page, so both page builders have to set this
    // pointer.
    saveButton_ = save;
    buttons->addWidget(cancel, 1);
    buttons->addWidget(save, 1);
    c->addLayout(buttons);
    c->addStretch(1);

    auto* scroll = qobject_cast<QScrollArea*>(ui::scrolling(content));
    // redraw() looks for this name to carry the scroll position over, so the narrow and the wide
    // page must both use it.
    scroll->setObjectName(QStringLiteral("listingScroll"));
    col->addWidget(scroll, 1);
    return page;
}

// ---- Wide page -------------------------------------------------------------------

QWidget* BouquetListingScreen::recipeTable()
{
    const ListingEditor& e = *editor_;
    // The head and the rows share this list, which keeps their columns in line. The cells of a row
    // must follow the same order: component, quantity, price, stock, delete.
    const QList<kit::Col> cols{{t("bq3_component"), 5}, {t("qty"), 3}, {t("price"), 2, true}, {t("stock"), 2, true}, {QString(), 1, true}};
    auto* frame = new ui::Box({.radius = 8});
    frame->setObjectName(QStringLiteral("recipeTable"));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);
    col->addWidget(new kit::TableHead(cols));
    // The hint stands in for the rows of an empty recipe; the loop below then adds nothing.
    if (e.lines.isEmpty()) {
        QLabel* hint = ui::label(t("fl_listing_fill"), 14, 400, kMuted, true);
        hint->setObjectName(QStringLiteral("recipeEmpty"));
        hint->setContentsMargins(12, 14, 12, 14);
        col->addWidget(hint);
    }
    for (int i = 0; i < e.lines.size(); ++i) {
        const ListingLine& line = e.lines.at(i);
        auto* name = new QWidget;
        auto* nameRow = new QHBoxLayout(name);
        nameRow->setContentsMargins(0, 0, 0, 0);
        nameRow->setSpacing(10);
        auto* thumb = new kit::ProductThumb(line.imageUrl.value_or(QString()), line.name, 6);
        thumb->setFixedSize(36, 36);
        nameRow->addWidget(thumb);
        auto* title = new kit::TextLine(line.title(), kit::textFont(14, 500), QColor::fromRgba(kInk));
        nameRow->addWidget(title, 1);
        // Only the picture and title are wrapped in the clickable box, so the stepper and the
        // delete button stay separate targets. The box is transparent to leave the row's look
        // unchanged, and name then points to the wrapper because that is what goes into the cell.
        if (line.productId) {
            auto* tap = new ui::Box({.fill = Qt::transparent, .border = Qt::transparent, .radius = 0}, [this, i] {
                if (i < editor_->lines.size()) openProduct(editor_->lines.at(i), true);
            });
            auto* l = new QHBoxLayout(tap);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(name);
            name = tap;
        }
        QWidget* qty = ui::stepper(QString::number(line.quantity), [this, i] { editor_->setQty(i, editor_->lines.at(i).quantity - 1); },
                                   [this, i] { editor_->setQty(i, editor_->lines.at(i).quantity + 1); });
        // A service shows an empty stock cell. A short line is marked by weight as well as colour.
        QLabel* stock = ui::label(line.isService ? QString() : core::formatQty(line.stock), 14, line.isShort() ? 700 : 400,
                                  line.isShort() ? kRed : kInk);
        stock->setObjectName(QStringLiteral("lineStock"));
        QToolButton* del = ui::iconButton(ui::glyph::trash, t("delete"), kMuted, 16);
        del->setObjectName(QStringLiteral("removeLine"));
        connect(del, &QToolButton::clicked, this, [this, i] { editor_->removeLine(i); });
        col->addWidget(new kit::TableRowTile(cols, {kit::Cell(name), kit::Cell(qty),
                                                    kit::Cell(line.price ? ui::money(*line.price) : QString()),
                                                    kit::Cell(stock), kit::Cell(del)}));
    }
    return frame;
}

QWidget* BouquetListingScreen::preview()
{
    const ListingEditor& e = *editor_;
    auto* panel = new ui::Box({});
    panel->setObjectName(QStringLiteral("listingPreview"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    col->addWidget(ui::label(t("bq3_preview"), 15, 700));
    QWidget* cover = nullptr;
    // Shows the name in the current language as typed, or the editor's own title while that name
    // is empty or just spaces.
    const QString title = e.names.value(e.nameLang).trimmed().isEmpty() ? e.displayTitle() : e.names.value(e.nameLang).trimmed();
    // The cover is the first saved image, otherwise the first pending photo drawn from its bytes,
    // otherwise a thumbnail without an address that gets just the title.
    if (!e.images.isEmpty()) cover = new kit::ProductThumb(e.images.first(), title, 12, nullptr, false);
    else if (!e.pending.isEmpty()) cover = new BytesImage(e.pending.first().first);
    else cover = new kit::ProductThumb(QString(), title, 12);
    cover->setObjectName(QStringLiteral("previewCover"));
    // The width comes from the panel: 340, set in buildWide(), less 16 of margin on both sides is
    // 308, and 308 / 1.1 = 280. If the panel width or the margins change, this height must follow.
    cover->setFixedHeight(280);  // 308 wide: the storefront's 1.1 ratio
    col->addWidget(cover);
    QLabel* name = ui::label(title, 18, 700, kInk, true);
    name->setObjectName(QStringLiteral("previewName"));
    col->addWidget(name);
    if (e.badge) {
        auto* row = new QHBoxLayout;
        row->addWidget(new kit::Pill(core::tr(QStringLiteral("fl_badge_") + *e.badge), kit::Tone::info));
        row->addStretch(1);
        col->addLayout(row);
    }
    auto* prices = new QHBoxLayout;
    prices->setSpacing(10);
    QLabel* final = ui::money(e.finalPrice(), 24, 800);
    final->setObjectName(QStringLiteral("previewPrice"));
    prices->addWidget(final);
    // The struck-out price appears only when the editor has a price to compare with, so without a
    // discount the final price stands alone.
    if (const std::optional<double> compare = e.comparePrice()) {
        QLabel* old = ui::money(*compare, 15, 500, kMuted);
        QFont f = old->font();
        f.setStrikeOut(true);
        old->setFont(f);
        old->setObjectName(QStringLiteral("previewCompare"));
        prices->addWidget(old);
    }
    prices->addStretch(1);
    col->addLayout(prices);
    // Falls back to the description in the main language, and leaves the text out if that is empty
    // too.
    QString desc = e.descriptions.value(e.descLang).trimmed();
    if (desc.isEmpty()) desc = e.descriptions.value(ListingEditor::mainLang()).trimmed();
    if (!desc.isEmpty()) col->addWidget(ui::label(desc, 14, 400, kMuted, true));
    col->addStretch(1);
    return panel;
}

// Stacks a scrolling area and a footer. The area holds the header and, side by side, the form and
// the preview; the footer lies outside it, so Cancel and Save stay in view on a long recipe.
QWidget* BouquetListingScreen::buildWide()
{
    const ListingEditor& e = *editor_;
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(16);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* back = new kit::KitButton(kit::KitButton::Kind::Outlined, QString(), [this] { close(std::nullopt); }, ui::glyph::back);
    back->setMinHeight(44);
    back->setPaddingX(12);
    header->addWidget(back);
    // The title is live because it follows the name being typed.
    header->addWidget(live([this] {
        auto* title = new kit::TextLine(editor_->displayTitle(), kit::textFont(26, 700), QColor::fromRgba(kInk));
        title->setObjectName(QStringLiteral("wideTitle"));
        return title;
    }), 1);
    if (e.id) {
        auto* del = new kit::KitButton(kit::KitButton::Kind::Outlined, QString(), [this] { remove(); }, ui::glyph::trash);
        del->setObjectName(QStringLiteral("deleteListing"));
        del->setToolTip(t("delete"));
        del->setMinHeight(44);
        del->setPaddingX(12);
        del->setEnabled(!e.busy);
        header->addWidget(del);
    }
    col->addLayout(header);

    // Form panel and preview.
    auto* panels = new QHBoxLayout;
    panels->setSpacing(16);
    auto* form = new ui::Box({});
    auto* formCol = new QVBoxLayout(form);
    formCol->setContentsMargins(20, 16, 20, 20);
    formCol->setSpacing(14);
    // Live, so the "+" of a language disappears as soon as its name has text. A click reaches
    // selectLanguage(), which redraws the page and deletes this tab later, after its handler has
    // returned.
    formCol->addWidget(live([this] {
        const ListingEditor& ed = *editor_;
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        const QString main = ListingEditor::mainLang();
        for (const QString& lang : ListingEditor::langOrder()) {
            const bool selected = ed.nameLang == lang;
            auto* tab = new ui::Box({.fill = selected ? QColor(0xEA, 0xF0, 0xFF) : QColor(Qt::white),
                                     .border = selected ? QColor(0x25, 0x63, 0xEB) : QColor(0xE4, 0xE7, 0xEC), .radius = 8},
                                    [this, lang] { selectLanguage(lang); });
            tab->setObjectName(QStringLiteral("langTab-") + lang);
            auto* l = new QHBoxLayout(tab);
            l->setContentsMargins(12, 8, 12, 8);
            l->setSpacing(0);
            const QRgb color = selected ? 0xFF2563EB : kInk;
            l->addWidget(ui::label(lang.toUpper(), 14, 700, color));
            l->addWidget(ui::label(QStringLiteral("   ") + core::tr(QStringLiteral("bq3_lang_") + lang), 14, 400, color));
            // Here the mark means the opposite of the dot on the narrow page: "+" stands for a
            // translation that is still empty. The main language is not marked.
            if (lang != main && ed.names.value(lang).trimmed().isEmpty()) l->addWidget(ui::label(QStringLiteral("  +"), 14, 600, kMuted));
            row->addWidget(tab);
        }
        row->addStretch(1);
        return w;
    }));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    left->addWidget(captioned(t("fl_listing_name"), detach(nameFields_.value(e.nameLang)), true));
    // The tabs choose one language for both fields, so the name's language picks the description
    // field too.
    left->addWidget(captioned(t("fl_description"), detach(descFields_.value(e.nameLang))));
    const int photos = e.id ? int(e.images.size()) : int(e.pending.size());
    left->addWidget(ui::label(t("bq3_photos_title") + QStringLiteral("  ") + t("bq3_of").replace(QStringLiteral("{n}"), QString::number(photos)), 14, 600));
    left->addWidget(photoStrip(128, true));
    left->addWidget(ui::label(t("bq3_composition"), 15, 700));
    left->addWidget(recipeTable());
    auto* addComp = new kit::KitButton(kit::KitButton::Kind::Outlined, t("bq3_add_component"), [this] { addStem(); }, ui::glyph::plus);
    addComp->setObjectName(QStringLiteral("addStem"));
    addComp->setMinHeight(44);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addComp);
    addRow->addStretch(1);
    left->addLayout(addRow);
    left->addStretch(1);
    columns->addLayout(left, 1);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::VLine);
    rule->setFixedWidth(1);
    columns->addWidget(rule);

    auto* rightW = new QWidget;
    rightW->setFixedWidth(260);
    auto* right = new QVBoxLayout(rightW);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(12);
    auto* priceRow = new QWidget;
    auto* pr = new QHBoxLayout(priceRow);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->setSpacing(8);
    pr->addWidget(detach(price_), 1);
    pr->addWidget(ui::label(core::currencyUnit(ui::currency()), 14, 400, kMuted));
    right->addWidget(captioned(t("fl_listing_price"), priceRow, true));
    right->addWidget(ui::label(t("bq3_discount"), 14, 600));
    auto* onRow = new QHBoxLayout;
    auto* sw = new kit::KitSwitch;
    sw->setObjectName(QStringLiteral("discountSwitch"));
    sw->setCheckable(true);
    // Set before the signal is connected. The other way round, a discount that is on would fire
    // toggled during the build and start a redraw inside the redraw.
    sw->setChecked(e.discountOn);
    connect(sw, &kit::KitSwitch::toggled, this, [this](bool on) {
        editor_->discountOn = on;
        // A plain assignment sends no signal, and the discount controls below have to appear or
        // go.
        redraw();
    });
    onRow->addWidget(sw);
    onRow->addWidget(ui::label(e.discountOn ? t("bq3_on") : t("bq3_off"), 14, 500));
    onRow->addStretch(1);
    right->addLayout(onRow);
    // With the discount off, the field is not taken into the page and stays hidden under the
    // screen. Its text is kept and returns when the switch is turned on again.
    if (e.discountOn) {
        right->addWidget(discountSelector(core::currencyUnit(ui::currency())));
        // Updated with each keystroke in the price or discount field, and left empty as long as
        // there is no price to compare with.
        right->addWidget(live([this] {
            auto* w = new QWidget;
            auto* row = new QHBoxLayout(w);
            row->setContentsMargins(0, 0, 0, 0);
            if (editor_->comparePrice()) {
                row->addWidget(ui::label(t("fl_customer_pays") + core::colon(), 14, 500));
                QLabel* v = ui::money(editor_->finalPrice(), 15, 700, kGreen);
                v->setObjectName(QStringLiteral("discountResult"));
                row->addWidget(v);
            }
            row->addStretch(1);
            return w;
        }));
    }
    right->addWidget(captioned(t("fl_badge"), badgeDropdown(true)));
    right->addWidget(hline());
    if (e.id) {
        auto* active = new kit::SwitchRow(t("bq3_active"), std::nullopt, e.active, [this](bool v) { editor_->active = v; });
        active->setObjectName(QStringLiteral("activeSwitch"));
        right->addWidget(active);
    }
    auto* site = new kit::SwitchRow(t("bq3_show_on_site"), std::nullopt, e.onSite, [this](bool v) { editor_->onSite = v; });
    site->setObjectName(QStringLiteral("siteSwitch"));
    right->addWidget(site);
    right->addWidget(live([this] { return summary(false); }));
    right->addStretch(1);
    columns->addWidget(rightW);
    formCol->addLayout(columns);
    panels->addWidget(form, 1);

    // The preview is live, so it follows names, descriptions, price and discount while they are
    // typed. Its fixed width is the basis of the cover height in preview().
    QWidget* pv = live([this] { return preview(); });
    pv->setFixedWidth(340);
    panels->addWidget(pv, 0, Qt::AlignTop);
    col->addLayout(panels);
    col->addStretch(1);

    auto* scroll = qobject_cast<QScrollArea*>(ui::scrolling(content));
    scroll->setObjectName(QStringLiteral("listingScroll"));
    outer->addWidget(scroll, 1);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 8, 24, 16);
    footer->setSpacing(12);
    footer->addStretch(1);
    auto* cancel = new kit::KitButton(kit::KitButton::Kind::Outlined, t("cancel"), [this] { close(std::nullopt); });
    cancel->setFixedSize(200, 52);
    auto* save = new kit::KitButton(kit::KitButton::Kind::Filled, e.busy ? QStringLiteral("…") : t("save"), [this] { this->save(); });
    save->setObjectName(QStringLiteral("saveListing"));
    save->setFixedSize(270, 52);
    // This is the state at build time; refreshLive() applies the same condition again after
    // typing, so the two must stay equal.
    save->setEnabled(!e.busy && e.canSave());
    saveButton_ = save;
    footer->addWidget(cancel);
    footer->addWidget(save);
    outer->addLayout(footer);
    return page;
}

// ---- Actions ---------------------------------------------------------------------

void BouquetListingScreen::runOutcome(QCoro::Task<ListingOutcome> task)
{
    // The lambda captures nothing and receives what it needs as parameters. Parameters are kept in
    // the coroutine's frame, whereas captures would belong to the temporary lambda, which is gone
    // before the task resumes.
    ui::run(this, [](QPointer<BouquetListingScreen> self, QCoro::Task<ListingOutcome> task) -> QCoro::Task<> {
        const ListingOutcome out = co_await std::move(task);
        // The screen may have been closed during the wait. The QPointer is then null, and there is
        // nothing left to show a toast on or to close.
        if (!self) co_return;
        for (const ListingOutcome::Toast& toast : out.toasts) ui::toast(self, toast.text, toast.error);
        // Closing comes after the toasts, since they need the screen. An outcome without the close
        // flag, such as a failed step may give, leaves the form open with what was typed.
        if (out.close) self->close(true);
    }(QPointer<BouquetListingScreen>(this), std::move(task)));
}

void BouquetListingScreen::save() { runOutcome(editor_->save()); }

void BouquetListingScreen::remove()
{
    // Without an id there is nothing to delete, and a running action must finish first. Both are
    // checked here as well as by the buttons.
    if (!editor_->id || editor_->busy) return;
    ui::run(this, [](QPointer<BouquetListingScreen> self) -> QCoro::Task<> {
        // The question names the listing in the main language, whichever language is being edited.
        const kit::ConfirmDialog::Texts q{self->editor_->names.value(ListingEditor::mainLang()), t("fl_listing_delete_q"),
                                          t("cancel"), t("delete")};
        auto asked = kit::confirm(self, q, true);
        const bool yes = co_await asked;
        // The pointer is tested again because the dialog can stay open for long. Any answer but
        // yes leaves the listing alone.
        if (!self || !yes) co_return;
        self->runOutcome(self->editor_->remove());
    }(QPointer<BouquetListingScreen>(this)));
}

// Lets the user pick a component and adds it to the recipe. The picker also gets what is already
// in the recipe.
void BouquetListingScreen::addStem()
{
    ui::run(this, [](QPointer<BouquetListingScreen> self) -> QCoro::Task<> {
        auto picking = StemPicker::pick(self, self->editor_->composites, self->editor_->inRecipe());
        const core::ItemPtr item = co_await picking;
        // Without an item, or if the screen has gone in the meantime, the recipe stays as it was.
        if (!self || !item) co_return;
        self->editor_->addItem(*item);
    }(QPointer<BouquetListingScreen>(this)));
}

void BouquetListingScreen::addPhoto(const QByteArray& bytes, const QString& fileName)
{
    // One upload runs at a time: a photo chosen while another is uploading is dropped, not queued.
    if (editor_->uploading) return;
    runOutcome(editor_->addPhoto(bytes, fileName));
}

// Takes the address and not the position, so the right photo is meant even if the list changes
// while the task runs.
void BouquetListingScreen::removePhoto(const QString& address) { runOutcome(editor_->removePhoto(address)); }

// Opens the product behind a recipe line, at form width from the narrow cards and without a width
// limit from the wide table. The line is a reference into the editor's list, so it is read before
// the coroutine starts and only the finished page is handed over.
void BouquetListingScreen::openProduct(const ListingLine& line, bool full)
{
    if (!line.productId) return;
    auto* page = new catalog::ProductEditScreen(*line.productId);
    ui::run(this, [](QPointer<BouquetListingScreen> self, QWidget* page, bool full) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, page, full ? kit::AppRoute::unlimited : kit::AppRoute::formWidth);
        co_await std::move(pushed);
    }(QPointer<BouquetListingScreen>(this), page, full));
}

}  // namespace bouquets
