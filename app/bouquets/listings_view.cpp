/*
 * Fetches the bouquet listings and shows them as a grid of clickable cards under a search field. A
 * finished load, an edited query and a changed width all end in redraw(), which discards the old
 * body and builds a new one from listings_, query_, loading_ and error_. The search field stays
 * outside that body, so it keeps its text while the cards are replaced. A click on a card goes
 * through open() to the editor, and a result of true leads back to load(). Both coroutines hold
 * the view by QPointer, since it can be destroyed while they wait.
 */
#include "bouquets/listings_view.h"

#include "bouquets/bouquets_ui.h"
#include "bouquets/listing_screen.h"

#include "core/translations.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store.h"
#include "core/store_json.h"
#include "kit/text_labels.h"
#include "kit/style.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "kit/toolbar.h"

#include <QGridLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace bouquets {

using ui::t;

namespace {

// The card width from which redraw() derives the number of columns; the final width is then
// whatever fills the row evenly, so it usually differs from this value.
constexpr int kCardMax = 220;
constexpr int kGap = 12;

// A small label over a card's photo.
QWidget* tag(const QString& text, QRgb background, QRgb color, const QString& name)
{
    auto* box = new ui::Box({.fill = QColor::fromRgba(background), .border = Qt::transparent, .radius = 6});
    box->setObjectName(name);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(6, 2, 6, 2);
    l->addWidget(ui::label(text, 12, 600, color));
    box->adjustSize();
    return box;
}

}  // namespace

// Compares lower-cased text on both sides, so case does not matter. The name is tried first, and
// the recipe is searched only until something matches, so a listing is added once even when
// several of its lines hold the query.
QList<QJsonObject> filterListings(const QList<QJsonObject>& listings, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return listings;
    QList<QJsonObject> out;
    for (const QJsonObject& l : listings) {
        bool hit = core::jsonText(l.value(QLatin1String("name"))).toLower().contains(q);
        for (const QJsonValue& v : l.value(QLatin1String("recipe")).toArray()) {
            if (hit) break;
            hit = core::jsonText(v.toObject().value(QLatin1String("productName"))).toLower().contains(q);
        }
        if (hit) out.append(l);
    }
    return out;
}

// loading_ starts as true, so this first drawing shows the spinner and not the text for an empty
// list. The focus policy lets the view take keyboard focus, which F5 in keyPressEvent() relies on.
BouquetListingsView::BouquetListingsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bouquetListingsView"));
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(8);
    redraw();
    ui::run(this, load());
}

// Keeps the old listings_ during the request and after a failure, so a reload leaves the cards on
// screen. The error text therefore appears only when there are no cards to show.
QCoro::Task<> BouquetListingsView::load()
{
    QPointer<BouquetListingsView> self(this);
    loading_ = true;
    redraw();
    try {
        auto request = core::Api::instance().get(QStringLiteral("/bouquet-listings"));
        const QJsonValue answer = co_await request;
        // The view may have been deleted during the wait; no member may be touched before this
        // check, and the same holds in the catch branch.
        if (!self) co_return;
        listings_.clear();
        for (const QJsonValue& v : answer.toArray()) listings_.append(v.toObject());
        error_.reset();
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        error_ = ui::errorText(e);
    }
    loading_ = false;
    redraw();
}

void BouquetListingsView::open(std::optional<QString> id)
{
    auto* page = new BouquetListingScreen(std::move(id));
    // The lambda captures nothing and takes its values as parameters, because parameters are
    // copied into the coroutine's frame, while captures would die with the temporary lambda at the
    // first suspension.
    ui::run(this, [](QPointer<BouquetListingsView> self, QWidget* page) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, page, kit::isPc(self) ? kit::AppRoute::unlimited : kit::AppRoute::detailWidth);
        const QVariant result = co_await std::move(pushed);
        // A page closed without a value gives an invalid QVariant, which differs from true, so
        // leaving the editor without saving or deleting causes no reload.
        if (!self || result != QVariant(true)) co_return;
        core::Store::instance().sync();
        co_await self->load();
    }(QPointer<BouquetListingsView>(this), page));
}

void BouquetListingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Columns and card sizes depend on the width alone; a change of height is left to the layout,
    // which spares a rebuild.
    if (event->size().width() != builtWidth_) redraw();
}

void BouquetListingsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        ui::run(this, load());
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* BouquetListingsView::card(const QJsonObject& l, int width)
{
    const QString id = core::jsonText(l.value(QLatin1String("id")));
    // The id is captured by value because the listing belongs to a list that a later load()
    // replaces.
    auto* c = new ui::Box({}, [this, id] { open(id); });
    c->setObjectName(QStringLiteral("listingCard"));
    // The height follows from a width to height ratio of 0.7: a card 172 wide is 245 high.
    c->setFixedSize(width, int(width / 0.7));
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);
    const QString image = l.value(QLatin1String("imageUrl")).isString() ? l.value(QLatin1String("imageUrl")).toString() : QString();
    auto* photo = new ui::Picture(image, true, 11, {});
    // Lets clicks on the photo, and on the tags laid over it, reach the card's own click action.
    photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(photo, 1);

    const double available = core::asNum(l.value(QLatin1String("availableCount")));
    QList<QPair<QWidget*, Qt::Alignment>> tags;
    if (available <= 0) tags.append({tag(t("fl_out_of_stock"), 0xFFFFEBEE, 0xFFD32F2F, QStringLiteral("tagOut")), Qt::AlignTop | Qt::AlignLeft});
    // Only an explicit false counts as switched off; a record without the field gets no tag.
    if (l.value(QLatin1String("isActive")) == QJsonValue(false))
        tags.append({tag(t("fl_listing_off"), 0xFFEEEEEE, 0xFF667085, QStringLiteral("tagOff")), Qt::AlignTop | Qt::AlignRight});
    if (l.value(QLatin1String("_queued")).toBool())
        tags.append({tag(t("fl_queued"), 0xFFFFF3E0, 0xFFEF6C00, QStringLiteral("tagQueued")), Qt::AlignBottom | Qt::AlignLeft});
    auto* overlay = new QGridLayout(photo);
    overlay->setContentsMargins(6, 6, 6, 6);
    for (const auto& [w, align] : tags) {
        // The alignment also picks the cell of a two by two grid, so each of the possible tags has
        // a corner of its own: top left, top right and bottom left.
        const int row = (align & Qt::AlignBottom) ? 1 : 0;
        const int column = (align & Qt::AlignRight) ? 1 : 0;
        overlay->addWidget(w, row, column, align);
    }
    overlay->setRowStretch(0, 1);
    overlay->setRowStretch(1, 1);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(10, 10, 10, 10);
    texts->setSpacing(4);
    QLabel* name = ui::label(core::jsonText(l.value(QLatin1String("name"))), 15, 600, 0xFF101828, true);
    kit::clampToLines(name, 2);
    name->setObjectName(QStringLiteral("listingName"));
    texts->addWidget(name);
    texts->addWidget(ui::money(core::asNum(l.value(QLatin1String("price"))), 15, 700, 0xFF2563EB));
    QLabel* can = ui::label(t("can_make") + core::colon() + core::formatQty(available), 14, 400, 0xFF667085);
    can->setObjectName(QStringLiteral("canMake"));
    texts->addWidget(can);
    col->addLayout(texts);
    return c;
}

void BouquetListingsView::redraw()
{
    int scroll = 0;
    if (body_) {
        // The position has to be read before the old body goes; it stays 0 when that body held a
        // spinner or a text and no scroll area.
        if (auto* area = body_->findChild<QScrollArea*>()) scroll = area->verticalScrollBar()->value();
        body_->hide();
        // Deletion waits for the event loop, so hiding comes first to keep the old body from
        // showing beside the new one.
        body_->deleteLater();
    }
    builtWidth_ = width();
    const bool hadFocus = search_ && search_->hasFocus();
    // The field is created once, with the first listings that arrive, and later only hidden or
    // shown. Its callback runs redraw(), so it must not be among the widgets redraw() deletes.
    if (!listings_.isEmpty() && !search_) {
        search_ = new kit::ToolbarSearch(t("fl_listing_search"), [this](const QString& text) {
            query_ = text;
            redraw();
        });
        search_->setObjectName(QStringLiteral("listingSearch"));
        root_->insertWidget(0, search_);
    }
    if (search_) search_->setVisible(!listings_.isEmpty());

    const QList<QJsonObject> shown = filterListings(listings_, query_);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    if (shown.isEmpty()) {
        col->addStretch(1);
        if (loading_) {
            col->addWidget(new kit::Spinner(QColor(0x25, 0x63, 0xEB), 28, 3), 0, Qt::AlignCenter);
        } else {
            // An error goes before the other texts; next comes a query without matches, and last a
            // shop without listings.
            const QString text = error_ ? *error_ : !listings_.isEmpty() ? t("not_found") : t("fl_listings_empty");
            QLabel* empty = ui::label(text, 15, 400, 0xFF667085, true);
            empty->setAlignment(Qt::AlignCenter);
            empty->setObjectName(QStringLiteral("emptyText"));
            col->addWidget(empty);
        }
        col->addStretch(1);
    } else {
        const int avail = std::max(120, (width() > 0 ? width() : 360) - 4);
        // Divides by card plus gap, rounding up. A view 360 wide leaves 356, so (356 + 231) / 232
        // gives 2 columns, and each card gets (356 - 12) / 2 = 172.
        const int columns = std::max(1, (avail + kGap + kCardMax - 1) / (kCardMax + kGap));
        const int cardWidth = (avail - kGap * (columns - 1)) / columns;
        auto* gridHost = new QWidget;
        auto* grid = new QGridLayout(gridHost);
        grid->setContentsMargins(0, 0, 0, 88);
        grid->setHorizontalSpacing(kGap);
        grid->setVerticalSpacing(kGap);
        for (int i = 0; i < shown.size(); ++i) grid->addWidget(card(shown.at(i), cardWidth), i / columns, i % columns, Qt::AlignTop | Qt::AlignLeft);
        // The empty row after the last card takes the spare height, keeping the cards together at
        // the top: 5 cards in 2 columns fill rows 0 to 2, and row 3 stretches.
        grid->setRowStretch(int((shown.size() + columns - 1) / columns), 1);
        QWidget* area = ui::scrolling(gridHost);
        col->addWidget(area, 1);
        // A new scroll area has no range until it is laid out and would cut the value to 0, so the
        // position is restored on the next pass of the event loop. Passing the area as context
        // drops the call if it is deleted first.
        QTimer::singleShot(0, area, [a = qobject_cast<QScrollArea*>(area), scroll] { a->verticalScrollBar()->setValue(scroll); });
    }
    body_ = body;
    root_->addWidget(body, 1);
    if (hadFocus && search_) search_->setFocus();
}

}  // namespace bouquets
