/*
 * Opens a modal dialog for one of three kinds of insight and fills it from a single server reply.
 * Control runs from showAiInsight through runDialog to the AiDialog constructor, which draws the
 * first state and starts load. From then on data_ and error_ are the whole state: load writes one
 * of them, retry clears error_, and rebuild redraws content and buttons from the two. Code that
 * changes either must call rebuild afterwards, since nothing else refreshes the widgets. body
 * turns the JSON into widgets, with one branch per kind.
 */
#include "reports/ai_insights.h"

#include "reports/ai_dialog.h"
#include "reports/reports_rules.h"
#include "reports/reports_ui.h"

#include "analytics/analytics_values.h"
#include "analytics/analytics_widgets.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/text_labels.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reports {

using namespace ui;

// The result is also the tail of a translation key in the AiDialog constructor: inventory gives
// "an_ai_title_inventory". Changing a string here means changing that key too.
QString aiInsightName(AiInsight kind)
{
    switch (kind) {
    case AiInsight::customers: return QStringLiteral("customers");
    case AiInsight::inventory: return QStringLiteral("inventory");
    case AiInsight::purchases: return QStringLiteral("purchases");
    }
    return {};
}

namespace {

// Colours here carry their alpha in the top byte because QColor::fromRgba reads it. Written as
// 0x2563EB, without the FF, this one would be fully transparent.
constexpr QRgb kPrimary = 0xFF2563EB;

// Makes one wrapping label per paragraph that proseParagraphs returns, so the gap between
// paragraphs is the layout spacing of 8. No paragraphs gives an empty column, not null.
QWidget* prose(const QString& text)
{
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    for (const QString& p : proseParagraphs(text)) {
        QLabel* l = kit::plainLabel(p, kit::TextRole::bodyMedium);
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setObjectName(QStringLiteral("aiParagraph"));
        v->addWidget(l);
    }
    return column;
}

QWidget* coloured(const QString& text, int weight, QRgb color)
{
    return new analytics::ClampText(text, 14, weight, QColor::fromRgba(color), 1, Qt::AlignTrailing | Qt::AlignVCenter);
}

// Takes the level from inventoryDaysLevel or purchaseDaysLevel: 0 is red, 1 is amber, and any
// other value gets the dark text colour.
QRgb levelColor(int level)
{
    if (level == 0) return 0xFFD32F2F;
    if (level == 1) return 0xFFFF6F00;
    return 0xFF101828;
}

// Parameters are held by value because a coroutine outlives the call that started it. A context
// that is already gone ends it before an AiDialog exists, so no request is sent.
QCoro::Task<> runDialog(QPointer<QWidget> context, AiInsight kind, QString locationId)
{
    if (!context) co_return;
    auto* content = new AiDialog(kind, locationId);
    kit::ModalRoute::Options options;
    // 560 for the content plus the 24 + 24 side margins set in the AiDialog constructor, 608 in
    // all. Change the two places together.
    options.width = 560 + 48;
    options.maxHeightFraction = 0.9;
    auto shown = kit::showAppDialog(context, content, options);
    co_await std::move(shown);
}

}  // namespace

// Not a coroutine itself: it copies the referenced id and wraps the raw pointer while both are
// still valid, then hands them to runDialog.
QCoro::Task<> showAiInsight(QWidget* context, AiInsight kind, const QString& locationId)
{
    return runDialog(QPointer<QWidget>(context), kind, locationId);
}

AiDialog::AiDialog(AiInsight kind, QString locationId, QWidget* parent)
    : QWidget(parent), kind_(kind), locationId_(std::move(locationId))
{
    setObjectName(QStringLiteral("aiDialog"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 0, 24, 0);
    v->setSpacing(16);
    auto* title = hbox({glyph(0xE412, 22, kPrimary),
                        line(core::tr(QStringLiteral("an_ai_title_") + aiInsightName(kind_)), 20, 700)},
                       8);
    title->setObjectName(QStringLiteral("aiTitle"));
    // Item 1 is the title text, so it takes the spare width and the glyph keeps its own. The cast
    // is unchecked and relies on hbox building a QHBoxLayout.
    static_cast<QHBoxLayout*>(title->layout())->setStretch(1, 1);
    v->addWidget(title);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    v->addLayout(content_, 1);
    actions_ = new QWidget;
    v->addWidget(actions_);
    setMinimumWidth(560);
    // Needs content_ and actions_ to exist already. It runs before load so that the waiting state
    // is on screen while the request is pending.
    rebuild();
    load();
}

QString AiDialog::pathOf(AiInsight kind)
{
    switch (kind) {
    case AiInsight::customers: return QStringLiteral("/ai/customer-insights");
    case AiInsight::inventory: return QStringLiteral("/ai/inventory-forecast");
    case AiInsight::purchases: return QStringLiteral("/ai/purchase-recommendations");
    }
    return {};
}

// Callers drop the returned task and the coroutine carries on without it. The dialog may be closed
// during the wait, so members are touched after the co_await only once self is found to be alive.
QCoro::Task<> AiDialog::load()
{
    QPointer<AiDialog> self(this);
    core::ApiQuery query;
    // Only the inventory request can carry a location. An empty id leaves the parameter out
    // instead of sending it blank.
    if (kind_ == AiInsight::inventory && !locationId_.isEmpty()) query.insert(QStringLiteral("locationId"), locationId_);
    try {
        auto task = core::Api::instance().get(pathOf(kind_), query);
        const QJsonValue answer = co_await std::move(task);
        if (!self) co_return;
        self->data_ = analytics::asMap(answer);
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        // Status 0 shows the general offline text; any other status, such as 500, shows the
        // exception's own message.
        self->error_ = e.status() != 0 ? e.message() : t("an_ai_offline");
    } catch (...) {
        if (!self) co_return;
        self->error_ = t("an_ai_offline");
    }
    self->rebuild();
}

// Clearing error_ first is what makes rebuild draw the waiting state again, as data_ is still
// empty after a failed load.
void AiDialog::retry()
{
    error_.reset();
    rebuild();
    load();
}

void AiDialog::rebuild()
{
    if (shown_) {
        // deleteLater leaves the old widget in the layout until the event loop runs. Hiding it now
        // keeps it from taking space beside its replacement.
        shown_->hide();
        shown_->deleteLater();
    }
    // Neither value set means the reply is still awaited. Below, error_ is tested before data_, so
    // an error would win if both were set.
    if (!data_ && !error_) {
        auto* waiting = new QWidget;
        auto* v = new QVBoxLayout(waiting);
        v->setContentsMargins(0, 12, 0, 12);
        v->setSpacing(12);
        v->addWidget(new kit::Spinner(QColor::fromRgba(kPrimary), 28, 3), 0, Qt::AlignHCenter);
        auto* text = line(t("an_ai_thinking"), 14, 400, 0xFF667085);
        text->setAlign(kit::TextLine::Align::Center);
        text->setObjectName(QStringLiteral("aiThinking"));
        v->addWidget(text);
        shown_ = waiting;
    } else {
        auto* scroll = new QScrollArea;
        // The inner widget follows the viewport's width, so long text wraps; with the horizontal
        // bar off, wider content could not be scrolled to.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (error_) {
            QLabel* l = kit::plainLabel(*error_, kit::TextRole::bodySmall);
            l->setWordWrap(true);
            l->setObjectName(QStringLiteral("aiError"));
            scroll->setWidget(l);
        } else {
            scroll->setWidget(body());
        }
        scroll->setMinimumHeight(error_ ? 60 : 320);
        shown_ = scroll;
    }
    content_->addWidget(shown_);

    // A widget holds one layout at a time, so the old one must go before a new one is installed.
    // Deleting it leaves the buttons alive as children of actions_, hence the loop. On the first
    // call there is no layout, and deleting null does nothing.
    delete actions_->layout();
    // Deferred because the retry button's own click handler leads here through retry, and deleting
    // it at once would destroy it while it is still running. The loop must stay ahead of the new
    // buttons, or it would remove them too.
    for (QWidget* w : actions_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->deleteLater();
    auto* h = new QHBoxLayout(actions_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addStretch(1);
    if (error_) {
        auto* again = new kit::KitButton(kit::KitButton::Kind::Outlined, t("an_ai_again"), [this] { retry(); });
        again->setObjectName(QStringLiteral("aiAgain"));
        again->setMinHeight(40);
        h->addWidget(again);
    }
    auto* close = new kit::KitButton(kit::KitButton::Kind::Outlined, t("an_close"), [this] { kit::Navigator::popFrom(this); });
    close->setObjectName(QStringLiteral("aiClose"));
    close->setMinHeight(40);
    h->addWidget(close);
}

// Requires data_ to hold a value, which rebuild ensures by calling it only when there is no error
// and the waiting state is over.
QWidget* AiDialog::body()
{
    const QJsonObject& d = *data_;
    const bool wide = true;
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("aiBody"));
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 8, 0);
    v->setSpacing(8);
    const auto num = [](const QJsonObject& o, const char* key) { return core::asNum(o.value(QLatin1String(key))); };
    const auto text = [](const QJsonObject& o, const char* key) { return asText(o.value(QLatin1String(key))); };
    switch (kind_) {
    case AiInsight::customers: {
        v->addWidget(prose(text(d, "insights")));
        // A missing key and an empty text both end up as "0", so the badge never shows a label
        // without a number.
        const QString fresh = d.contains(QLatin1String("newThisWeek")) ? text(d, "newThisWeek") : QStringLiteral("0");
        auto* badge = analytics::badge(t("an_ai_new_week") + core::colon() + (fresh.isEmpty() ? QStringLiteral("0") : fresh),
                                       QColor::fromRgba(kPrimary));
        badge->setObjectName(QStringLiteral("aiNewWeek"));
        v->addWidget(badge, 0, Qt::AlignLeading);
        // Keeps the first ten in the order received: 14 entries give 10 rows, 3 give 3. With none,
        // the heading and table are both left out.
        const QList<QJsonObject> atRisk = analytics::asList(d.value(QLatin1String("atRisk"))).mid(0, 10);
        if (!atRisk.isEmpty()) {
            v->addSpacing(12);
            v->addWidget(line(t("an_ai_at_risk"), 15, 600));
            QList<analytics::AnRow> rows;
            for (const QJsonObject& c : atRisk) {
                QString who = text(c, "name");
                if (who.isEmpty()) who = QStringLiteral("-");
                const QJsonValue phone = c.value(QLatin1String("phone"));
                // Added only when the phone is a non-empty JSON string; a number is ignored. An
                // entry with no name and phone "555" reads "- · 555".
                if (phone.isString() && !phone.toString().isEmpty()) who += QStringLiteral(" · ") + phone.toString();
                const QString visits = text(c, "visitCount");
                rows.append({{who, core::formatMoney(num(c, "totalSpent"), core::Session::instance().currency()),
                              visits.isEmpty() ? QStringLiteral("0") : visits},
                             {},
                             std::nullopt});
            }
            auto* table = new analytics::AnTable({t("an_col_customer"), t("an_col_spent"), t("an_col_orders")}, rows, {2, 1, 1}, wide);
            table->setObjectName(QStringLiteral("aiTable"));
            v->addWidget(table);
        }
        break;
    }
    case AiInsight::inventory: {
        v->addWidget(prose(text(d, "forecast")));
        const QList<QJsonObject> items = analytics::asList(d.value(QLatin1String("items")));
        if (items.isEmpty()) {
            v->addWidget(analytics::emptyLine(t("an_ai_no_low")));
        } else {
            QList<analytics::AnRow> rows;
            for (const QJsonObject& item : items) {
                // The same field is used twice: as text for what is shown, as a number for the
                // level that picks the colour.
                auto* days = coloured(text(item, "daysLeft"), 600, levelColor(inventoryDaysLevel(num(item, "daysLeft"))));
                days->setObjectName(QStringLiteral("daysLeft"));
                rows.append({{text(item, "name"), core::formatQty(num(item, "quantity")), days,
                              coloured(core::formatQty(num(item, "suggestedReorder")), 400, kPrimary)},
                             {},
                             std::nullopt});
            }
            auto* table = new analytics::AnTable(
                {t("an_col_product"), t("an_col_stock"), t("an_plan_days_left"), t("an_plan_suggested")}, rows, {2, 1, 1, 1}, wide);
            table->setObjectName(QStringLiteral("aiTable"));
            v->addWidget(table);
        }
        break;
    }
    case AiInsight::purchases: {
        v->addWidget(prose(text(d, "recommendations")));
        const QList<QJsonObject> items = analytics::asList(d.value(QLatin1String("items")));
        if (!items.isEmpty()) {
            v->addWidget(line(t("an_ai_to_order"), 15, 600));
            QList<analytics::AnRow> rows;
            for (const QJsonObject& item : items) {
                const int level = purchaseDaysLevel(num(item, "daysLeft"));
                auto* days = coloured(text(item, "daysLeft"), 600, levelColor(level));
                days->setObjectName(QStringLiteral("daysLeft"));
                std::optional<QColor> tint;
                // Only level 0 tints the whole row; level 1 is marked by its amber figure alone.
                if (level == 0) tint = QColor::fromRgba(0xFFD32F2F);
                rows.append({{text(item, "name"), core::formatQty(num(item, "currentStock")), days,
                              coloured(core::formatQty(num(item, "suggestedQty")), 700, kPrimary)},
                             {},
                             tint});
            }
            auto* table = new analytics::AnTable(
                {t("an_col_product"), t("an_col_stock"), t("an_plan_days_left"), t("an_ai_order_qty")}, rows, {2, 1, 1, 1}, wide);
            table->setObjectName(QStringLiteral("aiTable"));
            v->addWidget(table);
        }
        break;
    }
    }
    // Takes up the spare height, so short content stays at the top of the scroll area instead of
    // spreading out.
    v->addStretch(1);
    return column;
}

}  // namespace reports
