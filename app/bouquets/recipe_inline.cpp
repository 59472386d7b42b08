/*
 * Shows the composition of a bouquet as a header that folds out into lines of name and quantity.
 * The lines come from the snapshot given at construction or, without one, from a request made when
 * the header is first unfolded. toggle() and fetch() only change the state and then call redraw(),
 * which rebuilds all rows from expanded_, failed_ and lines(). A click on a line with a product id
 * opens that product's editor.
 */
#include "bouquets/recipe_inline.h"

#include "bouquets/bouquets_ui.h"

#include "catalog/product_edit_screen.h"
#include "core/translations.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/store_json.h"
#include "kit/style.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace bouquets {

using ui::t;

// Falls back to "productName" only when "name" is missing or null; an empty "name" is kept as it
// is. A line named Rose with the variant Red gives "Rose, Red".
QString compositionLineName(const QJsonObject& line)
{
    QJsonValue name = line.value(QLatin1String("name"));
    if (name.isNull() || name.isUndefined()) name = line.value(QLatin1String("productName"));
    QString text = name.isNull() || name.isUndefined() ? QString() : core::jsonText(name);
    const QJsonValue variant = line.value(QLatin1String("variantName"));
    if (variant.isString() && !variant.toString().isEmpty()) text += QStringLiteral(", ") + variant.toString();
    return text;
}

RecipeInline::RecipeInline(std::optional<QString> compositeId, std::optional<QString> listingId, QJsonArray snapshot,
                           QWidget* parent)
    : QWidget(parent), compositeId_(std::move(compositeId)), listingId_(std::move(listingId))
{
    setObjectName(QStringLiteral("recipeInline"));
    // An empty snapshot counts as unknown and not as an empty composition, so snapshot_ stays
    // unset and unfolding asks the server.
    if (!snapshot.isEmpty()) {
        QList<QJsonObject> lines;
        for (const QJsonValue& v : snapshot) lines.append(v.toObject());
        snapshot_ = lines;
    }
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 2, 0, 2);
    root_->setSpacing(2);
    redraw();
}

// The snapshot has priority over fetched lines. No value means not known yet, whereas a fetched
// empty list is known and gives a header ending in "(0)".
std::optional<QList<QJsonObject>> RecipeInline::lines() const { return snapshot_ ? snapshot_ : fetched_; }

QString RecipeInline::headerText() const
{
    if (expanded_) return t("hide_composition");
    QString text = t("composition");
    if (const auto known = lines()) text += QStringLiteral(" (") + QString::number(known->size()) + QLatin1Char(')');
    return text;
}

void RecipeInline::toggle()
{
    expanded_ = !expanded_;
    redraw();
    // The request starts after the redraw, which has already put up the spinner. Known lines are
    // not fetched again, and neither is a composition whose request failed.
    if (expanded_ && !lines() && !failed_) ui::run(this, fetch());
}

// A listing id takes priority over a composite id. The lines are collected in a local list and
// stored only once complete, after the check that the widget still exists.
QCoro::Task<> RecipeInline::fetch()
{
    QPointer<RecipeInline> self(this);
    try {
        QList<QJsonObject> out;
        if (listingId_) {
            auto request = core::Api::instance().get(QStringLiteral("/bouquet-listings/") + core::pathSegment(*listingId_));
            const QJsonObject listing = (co_await request).toObject();
            for (const QJsonValue& v : listing.value(QLatin1String("recipe")).toArray()) {
                const QJsonObject r = v.toObject();
                // Recipe lines are rebuilt with the keys of composite components, "productName"
                // becoming "name", so both sources give redraw() the same shape.
                out.append(QJsonObject{{QStringLiteral("productId"), r.value(QLatin1String("productId"))},
                                       {QStringLiteral("name"), r.value(QLatin1String("productName"))},
                                       {QStringLiteral("variantName"), r.value(QLatin1String("variantName"))},
                                       {QStringLiteral("quantity"), r.value(QLatin1String("quantity"))},
                                       {QStringLiteral("imageUrl"), r.value(QLatin1String("imageUrl"))}});
            }
        } else {
            auto request = core::Api::instance().get(QStringLiteral("/composites/") + core::pathSegment(compositeId_.value_or(QString())));
            const QJsonObject composite = (co_await request).toObject();
            for (const QJsonValue& v : composite.value(QLatin1String("components")).toArray()) out.append(v.toObject());
        }
        if (!self) co_return;
        fetched_ = out;
    } catch (const core::ApiException&) {
        if (!self) co_return;
        // Makes redraw() replace the spinner with the notice that a connection is needed.
        failed_ = true;
    }
    redraw();
}

void RecipeInline::openProduct(const QString& productId)
{
    auto* page = new catalog::ProductEditScreen(productId);
    // The values are parameters and not captures because the coroutine outlives this temporary
    // lambda. The page's result is ignored, so the lines stay as they were after the product is
    // edited.
    ui::run(this, [](QPointer<RecipeInline> self, QWidget* page) -> QCoro::Task<> {
        auto pushed = kit::AppRoute::push(self, page, kit::AppRoute::formWidth);
        co_await std::move(pushed);
    }(QPointer<RecipeInline>(this), page));
}

void RecipeInline::redraw()
{
    // Taking an item out of the layout hands it to the caller, and deleting it does not delete its
    // widget, so the two are disposed of separately. The widget must go through deleteLater(),
    // since a click on the header leads here through toggle() while that header is still handling
    // the click.
    while (QLayoutItem* item = root_->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    constexpr QRgb grey = 0xFF667085;
    auto* header = new ui::Box({.fill = Qt::transparent, .border = Qt::transparent, .radius = 0}, [this] { toggle(); });
    header->setObjectName(QStringLiteral("compositionHeader"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(4);
    h->addWidget(ui::iconLabel(expanded_ ? ui::glyph::unfolded : ui::glyph::folded, 14, grey));
    QLabel* text = ui::label(headerText(), 14, 400, grey);
    text->setObjectName(QStringLiteral("compositionText"));
    h->addWidget(text);
    h->addStretch(1);
    root_->addWidget(header);
    if (!expanded_) return;
    const auto shown = lines();
    // Unfolded without lines, the widget is either waiting for an answer or has failed to get one.
    if (!shown) {
        if (failed_) {
            QLabel* offline = ui::label(t("need_online"), 14, 400, grey);
            offline->setObjectName(QStringLiteral("compositionFailed"));
            root_->addWidget(offline);
        } else {
            root_->addWidget(new kit::Spinner(QColor::fromRgba(grey), 14, 2));
        }
        return;
    }
    for (const QJsonObject& line : *shown) {
        const QString productId = line.value(QLatin1String("productId")).isNull() || line.value(QLatin1String("productId")).isUndefined()
                                      ? QString()
                                      : core::jsonText(line.value(QLatin1String("productId")));
        // A line without a product id gets an empty function, so there is no product to open from
        // it. Otherwise the id is captured by value, because the row outlives the local list it
        // came from.
        auto* row = new ui::Box({.fill = Qt::transparent, .border = Qt::transparent, .radius = 0},
                                productId.isEmpty() ? std::function<void()>() : std::function<void()>([this, productId] { openProduct(productId); }));
        row->setObjectName(QStringLiteral("compositionLine"));
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(18, 1, 0, 1);
        r->addWidget(ui::label(compositionLineName(line), 14), 1);
        r->addWidget(ui::label(QStringLiteral("×") + core::formatQty(core::asNum(line.value(QLatin1String("quantity")))), 14, 400, grey));
        root_->addWidget(row);
    }
}

}  // namespace bouquets
