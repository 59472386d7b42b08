/*
 * Shows bouquet listings as a grid of painted cards and hands the clicked one back to the caller.
 * pick opens the widget in a modal and waits; choose closes it with a listing, which pick turns
 * into an optional. rebuild fills cards_ and shown_ together from the store, the search text and
 * the width, so one index serves both lists. It runs at construction, from the search field's
 * callback and when a resize changes the number of columns.
 */
#include "till/bouquet_picker.h"

#include "catalog/catalog_ui.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toolbar.h"

#include <QGridLayout>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace till {

namespace {

using core::t;
// fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor ignores.
QColor col(QRgb v) { return QColor::fromRgba(v); }
constexpr char32_t kFlower = 0xE2D4;

// One listing: picture, "in cart" label, name, price and how many can be made.
class BouquetCard : public QPushButton {
public:
    BouquetCard(const QJsonObject& listing, bool inCart, bool enabled) : listing_(listing), inCart_(inCart)
    {
        setObjectName(QStringLiteral("bouquetCard"));
        setEnabled(enabled);
        // paintEvent draws the whole card itself and reads the name back through text().
        setText(core::jsonText(listing.value(QStringLiteral("name"))));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setMinimumSize(120, 160);
        // A picture missing at the first paint appears once it is loaded. The signal isn't matched
        // to this card's picture, so any load repaints it.
        connect(&catalog::ui::ThumbCache::instance(), &catalog::ui::ThumbCache::loaded, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fades the picture, tag and texts of a disabled card; the opacity goes back to 1 before
        // the border, which is drawn at full strength.
        if (!isEnabled()) p.setOpacity(0.55);
        QPainterPath shape;
        // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the
        // widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(shape, Qt::white);
        // The 78 pixels below the picture hold three text rows of 22, starting 74, 50 and 28
        // pixels above the bottom edge.
        const QRect pic(0, 0, width(), height() - 78);
        // The clip rounds the picture's corners only; restore() lifts it before the tag and the
        // texts are drawn.
        p.save();
        p.setClipPath(shape);
        p.fillRect(pic, QColor(0xF2, 0xF4, 0xF7));
        const QString image = core::jsonText(listing_.value(QStringLiteral("imageUrl")));
        const std::optional<QPixmap> pixmap = catalog::ui::ThumbCache::instance().get(image);
        if (pixmap && !pixmap->isNull()) catalog::ui::paintThumb(p, QRectF(pic), image, text(), 0);
        else kit::paintIcon(p, QRectF(pic), kFlower, 36, col(kit::palette::muted));
        p.restore();
        if (inCart_) {
            const QString label = t("in_cart");
            p.setFont(kit::textFont(11, 700));
            const int w = QFontMetrics(p.font()).horizontalAdvance(label) + 12;
            // Mirrors the tag in right-to-left layouts: on a card 160 wide, a tag 60 wide moves
            // from x 8 to x 92.
            const QRect tag = QStyle::visualRect(layoutDirection(), rect(), QRect(8, 8, w, 20));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(16, 24, 40, 220));
            p.drawRoundedRect(tag, 6, 6);
            p.setPen(Qt::white);
            kit::drawText(p, tag, Qt::AlignCenter, label);
        }
        const Qt::Alignment start = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft);
        const QRect text(10, height() - 74, width() - 20, 22);
        p.setFont(kit::textFont(14, 600));
        p.setPen(col(kit::palette::ink));
        // The local rectangle called text hides the inherited method, hence this->text().
        kit::drawText(p, text, int(start) | Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(this->text(), Qt::ElideRight, text.width()));
        p.setFont(kit::moneyFont(15, 700));
        p.setPen(col(kit::palette::accent));
        kit::drawText(p, text.translated(0, 24), int(start) | Qt::AlignVCenter,
                      core::formatMoney(core::asNum(listing_.value(QStringLiteral("price"))), core::Session::instance().currency()));
        const double count = availableCount(listing_);
        p.setFont(kit::textFont(12, 500));
        p.setPen(col(count > 0 ? 0xFF067647 : kit::palette::errorRed));
        kit::drawText(p, text.translated(0, 46), int(start) | Qt::AlignVCenter,
                      t("can_make") + core::colon() + core::formatQty(count));
        p.setOpacity(1);
        p.setPen(QPen(col(kit::palette::line), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

private:
    QJsonObject listing_;
    bool inCart_;
};

}  // namespace

double availableCount(const QJsonObject& listing)
{
    const QJsonValue v = listing.value(QStringLiteral("availableCount"));
    // A missing, null or otherwise typed value counts as 0, which puts the listing among those
    // that can't be made.
    return v.isDouble() || v.isString() ? core::asNum(v) : 0.0;
}

QList<QJsonObject> bouquetCandidates(const QList<QJsonObject>& listings, const QString& query)
{
    // A query of blanks only is empty after trimming and keeps all listings.
    const QString q = query.trimmed().toLower();
    QList<QJsonObject> can;
    QList<QJsonObject> cannot;
    for (const QJsonObject& l : listings) {
        if (!q.isEmpty() && !core::jsonText(l.value(QStringLiteral("name"))).toLower().contains(q)) continue;
        (availableCount(l) > 0 ? can : cannot) << l;
    }
    // Each half keeps the incoming order: counts of 0, 3 and 1 come out as 3, 1, 0.
    return can + cannot;
}

// A null store means the shared one. A store passed in is kept as a bare pointer and has to
// outlive the picker.
BouquetPicker::BouquetPicker(QSet<QString> inCart, core::Store* store, QWidget* parent)
    : QWidget(parent), inCart_(std::move(inCart)), store_(store ? store : &core::Store::instance())
{
    setObjectName(QStringLiteral("bouquetPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 12);
    column->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->addWidget(kit::iconLabel(kFlower, 22, col(kit::palette::accent)));
    title->addWidget(kit::plainLabel(t("showcase"), kit::TextRole::titleLarge), 1);
    column->addLayout(title);
    search_ = new kit::ToolbarSearch(t("search_bouquet"), [this](const QString&) { rebuild(); });
    search_->setObjectName(QStringLiteral("bouquetSearch"));
    column->addWidget(search_);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    kit::makeTransparent(scroll);
    grid_ = new QWidget;
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(8);
    scroll->setWidget(grid_);
    column->addWidget(scroll, 1);
    empty_ = kit::plainLabel(QString(), kit::TextRole::bodyMedium);
    empty_->setAlignment(Qt::AlignCenter);
    // Shares the space below the search field with the scroll area; rebuild shows just one of the
    // two.
    column->addWidget(empty_, 1);
    rebuild();
}

void BouquetPicker::rebuild()
{
    // Deletion waits for the event loop, so the old cards are hidden first; otherwise they would
    // show among the new ones.
    for (QPushButton* c : std::as_const(cards_)) {
        c->hide();
        c->deleteLater();
    }
    // Layout items are objects of their own: deleting one doesn't delete its card, so both are
    // cleared separately.
    cards_.clear();
    while (QLayoutItem* item = gridLayout_->takeAt(0)) delete item;
    const bool negatives = store_->orgSettings().value(QStringLiteral("posAllowNegativeStock")).toBool(false);
    shown_ = bouquetCandidates(store_->bouquets(), search_->text());
    empty_->setVisible(shown_.isEmpty());
    // The scroll area holds the grid inside its viewport, so the parent's parent is the scroll
    // area itself. Another widget put between them would break this.
    grid_->parentWidget()->parentWidget()->setVisible(!shown_.isEmpty());
    empty_->setText(store_->bouquets().isEmpty() ? t("no_bouquets") : t("not_found"));
    // 40 is the sum of the left and right margins; the floor of 200 keeps the card width positive
    // in a very narrow widget.
    const int width = std::max(200, this->width() - 40);
    // Rounding up keeps cards at 200 pixels or less. A width of 640 leaves 600: 608 / 208 is 2.9,
    // so 3 columns, each (600 - 16) / 3 = 194 wide and 269 high.
    columns_ = std::max(2, int(std::ceil(double(width + 8) / (200 + 8))));
    const int cardW = (width - (columns_ - 1) * 8) / columns_;
    for (int i = 0; i < shown_.size(); ++i) {
        const QJsonObject& l = shown_.at(i);
        const bool in = inCart_.contains(core::jsonText(l.value(QStringLiteral("id"))));
        // A listing already in the cart stays disabled even where negative stock is allowed.
        const bool enabled = !in && (availableCount(l) > 0 || negatives);
        auto* card = new BouquetCard(l, in, enabled);
        card->setFixedHeight(int(cardW / 0.72));
        // The captured index stays right because cards_ and shown_ are only ever replaced
        // together.
        connect(card, &QPushButton::clicked, this, [this, i] { choose(i); });
        gridLayout_->addWidget(card, i / columns_, i % columns_);
        cards_ << card;
    }
    gridLayout_->setRowStretch(int(shown_.size()) / columns_ + 1, 1);
}

void BouquetPicker::choose(int index)
{
    // choose is public and can be called without a click, so it tests the card's enabled state
    // itself.
    if (index < 0 || index >= cards_.size() || !cards_.at(index)->isEnabled()) return;
    kit::Navigator::popFrom(this, QVariant::fromValue(shown_.at(index)));
}

void BouquetPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = std::max(200, this->width() - 40);
    // Has to match the formula in rebuild, or the comparison with columns_ means nothing. Going
    // from 640 to 650 keeps 3 columns; 660 gives 4 and rebuilds.
    if (std::max(2, int(std::ceil(double(width + 8) / (200 + 8)))) != columns_) rebuild();
}

QCoro::Task<std::optional<QJsonObject>> BouquetPicker::pick(QWidget* context, QSet<QString> inCart, core::Store* store)
{
    auto* picker = new BouquetPicker(std::move(inCart), store);
    const QWidget* window = context->window();
    // A window 800 high gives 680 - 80 = 600; small windows still get 300.
    picker->setFixedHeight(std::max(300, int(window->height() * 0.85) - 80));
    auto shown = kit::showAdaptiveModal(context, picker, true);
    const QVariant answer = co_await std::move(shown);
    // An invalid answer means the modal closed without a choice. An empty object, which is also
    // what a value of another type converts to, counts as no choice too.
    if (!answer.isValid()) co_return std::nullopt;
    const QJsonObject listing = answer.value<QJsonObject>();
    if (listing.isEmpty()) co_return std::nullopt;
    co_return listing;
}

}  // namespace till
