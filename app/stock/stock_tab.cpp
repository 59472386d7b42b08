/*
 * A searchable stock list that loads page by page into paged_. Typing, the low filter, a refresh
 * and a finished adjustment all restart it through startLoad(1), while scrolling near the end asks
 * for the following page. load fetches the rows, and the summary along with page 1, stores them
 * and calls redraw, which brings the widgets in line with paged_ and summary_. Loads can overlap,
 * so each takes a ticket from loads_ and drops its answer once that ticket is no longer current.
 */
#include "stock/stock_tab.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/flow.h"
#include "kit/button.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "stock/adjust_sheet.h"
#include "stock/stock_rules.h"
#include "stock/stock_widgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace stock {

// Works on the quantity on hand, not on what is free of reservations. Out is tested before low
// because a quantity of 0 also passes phoneIsLow, and the row would otherwise get the low tint.
StockRowLook stockRowLook(const QJsonObject& row)
{
    StockRowLook look;
    look.title = variantName(row.value(QLatin1String("variant")).toObject());
    look.subtitle = phoneSubtitle(row);
    const double qty = core::asNum(row.value(QLatin1String("quantity")));
    look.quantity = core::formatQtyOf(qty, row.value(QLatin1String("variant")).toObject());
    if (qty <= 0) look.tint = StockRowLook::Tint::out;
    else if (phoneIsLow(row)) look.tint = StockRowLook::Tint::low;
    return look;
}

StockTab::StockTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stockTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);

    searchField_ = new kit::ToolbarSearch(core::tr(QStringLiteral("search")), [this](const QString& text) {
        query_ = text;
        // Starting a running QTimer restarts it, so a burst of typing leads to one load after the
        // last key. The timer is created further down, so this callback must not run before the
        // constructor gets there.
        debounce_->start();
    });
    searchField_->setObjectName(QStringLiteral("stockSearch"));
    auto* top = new QWidget;
    auto* topRow = new QVBoxLayout(top);
    topRow->setContentsMargins(16, 0, 16, 0);
    topRow->setSpacing(8);
    topRow->addWidget(searchField_);

    summaryRow_ = new QWidget;
    auto* sum = new QHBoxLayout(summaryRow_);
    sum->setContentsMargins(0, 0, 0, 0);
    units_ = kit::plainLabel(QString(), kit::TextRole::bodySmall);
    value_ = kit::plainLabel(QString(), kit::TextRole::bodySmall);
    value_->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    sum->addWidget(units_, 1);
    sum->addWidget(value_);
    // Hidden until the first summary has arrived; redraw shows it then.
    summaryRow_->hide();
    topRow->addWidget(summaryRow_);

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    // The filter and the advice button share a line while they fit; under a
    // narrow width the button moves to a line of its own, whole.
    auto* actions = new QWidget;
    auto* actionFlow = new kit::FlowLayout(actions, 8, 8);
    actionFlow->setContentsMargins(0, 0, 0, 0);
    // The single chip works as a switch: its callback ignores the value passed and flips lowOnly_,
    // and setLowOnly then sets the chip to match.
    chips_ = new kit::FilterChips({{QStringLiteral("low"), core::tr(QStringLiteral("low_stock")), std::nullopt}}, QVariant(),
                                  [this](const QVariant&) { setLowOnly(!lowOnly_); });
    actionFlow->addWidget(chips_);
    auto* ai = kit::toolbarOutlined(core::tr(QStringLiteral("an_ai_btn_inventory")), [this] {
        openInventoryInsight(this, core::Session::instance().locationId());
    }, glyph::sparkles);
    ai->setObjectName(QStringLiteral("stockAiButton"));
    ai->setMinHeight(36);
    actionFlow->addWidget(ai);
    chipRow->addWidget(actions, 1);
    // Pull to refresh: F5 and the button.
    chipRow->addWidget(kit::installRefresh(this, [this] { startLoad(1); }), 0, Qt::AlignTop);
    topRow->addLayout(chipRow);
    column->addWidget(top);

    list_ = new RowsView;
    list_->setObjectName(QStringLiteral("stockList"));
    list_->onTap = [this](int row) { kit::detach(this, adjust(row)); };
    connect(list_, &RowsView::nearEnd, this, [this] {
        // The signal can come again while a page is on its way. load sets loading before its first
        // wait, so wantsNext turns a repeat down.
        if (paged_.wantsNext()) startLoad(paged_.page + 1);
    });
    state_ = new ListState(list_);
    column->addWidget(state_, 1);

    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(kSearchDelayMs);
    connect(debounce_, &QTimer::timeout, this, [this] { startLoad(1); });

    // Needs list_ and state_ to exist, so it comes after all the widgets are built.
    redraw();
    startLoad(1);
}

void StockTab::setLowOnly(bool on)
{
    // Set before startLoad, because load reads lowOnly_ while it builds the query.
    lowOnly_ = on;
    chips_->setSelected(on ? QVariant(QStringLiteral("low")) : QVariant());
    startLoad(1);
}

void StockTab::startLoad(int page) { kit::detach(this, load(page)); }

QCoro::Task<> StockTab::load(int page)
{
    // The tab can be destroyed while a request is out. After a wait, self has to be checked before
    // any member is touched.
    QPointer<StockTab> self(this);
    // An older load that finishes late leaves without touching loading, which by then belongs to
    // the newer load.
    const auto ticket = loads_.start();
    paged_.loading = true;
    redraw();

    const QString location = core::Session::instance().locationId();
    core::ApiQuery query{{QStringLiteral("page"), page}, {QStringLiteral("limit"), kPageSize}};
    // Location, search and filter are left out of the query when unset, not sent as empty values.
    if (!location.isEmpty()) query.insert(QStringLiteral("locationId"), location);
    const QString search = query_.trimmed();
    if (!search.isEmpty()) query.insert(QStringLiteral("search"), search);
    if (lowOnly_) query.insert(QStringLiteral("lowStock"), QStringLiteral("true"));
    core::ApiQuery summaryQuery;
    if (!location.isEmpty()) summaryQuery.insert(QStringLiteral("locationId"), location);

    try {
        // Both at once; then wait for both.
        auto rowsCall = core::Api::instance().get(QStringLiteral("/inventory"), query);
        std::optional<QCoro::Task<QJsonValue>> summaryCall;
        // A QCoro task starts running when it is called, so creating this one before the first
        // co_await lets the two requests overlap. Later pages reuse the summary of page 1.
        if (page == 1) summaryCall.emplace(core::Api::instance().get(QStringLiteral("/inventory/summary"), summaryQuery));
        const QJsonValue answer = co_await rowsCall;
        QJsonValue summary;
        if (summaryCall) {
            auto& waiting = *summaryCall;
            summary = co_await waiting;
        }
        // Checked after both waits and before the first write, so rows and summary are replaced
        // together or not at all. If either request throws, neither is stored.
        if (!self || !ticket.isCurrent()) co_return;
        if (page == 1) summary_ = summary.toObject();
        paged_.take(answer, page, kPageSize);
        redraw();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        // The rows already loaded stay in paged_; only the error and the loading flag change.
        paged_.fail(kit::errorText(e));
        redraw();
    }
}

void StockTab::redraw()
{
    // Keeps showing the last summary during a reload and after a failed one.
    if (summary_) {
        const double units = core::asNum(summary_->value(QLatin1String("totalUnits")));
        const double value = core::asNum(summary_->value(QLatin1String("totalValueRetail")));
        units_->setText(core::tr(QStringLiteral("total_units")) + core::colon() + core::formatQty(units));
        value_->setText(core::formatMoney(value, core::Session::instance().currency()));
        summaryRow_->show();
    }

    // Rows: page 1 replaces the list, later pages append.
    QList<ListRow> shown;
    shown.reserve(paged_.rows.size());
    for (const QJsonObject& row : paged_.rows) {
        const StockRowLook look = stockRowLook(row);
        ListRow r;
        r.title = look.title;
        if (!look.subtitle.isEmpty()) r.subtitle << look.subtitle;
        r.trailing = look.quantity;
        r.trailingColor = look.tint == StockRowLook::Tint::out   ? red()
                          : look.tint == StockRowLook::Tint::low ? orange()
                                                                 : QColor();
        shown << r;
    }
    RowsModel* model = list_->rowsModel();
    const int have = model->rowCount();
    // When the rows on view equal the start of the new list, only the rest is appended and the
    // existing rows are left alone: 50 on view and 100 loaded appends 50. One changed quantity
    // among the first 50 replaces the whole list, and so does a shorter result.
    bool prefix = have <= shown.size() && have > 0;
    for (int i = 0; prefix && i < have; ++i) prefix = model->row(i).title == shown.at(i).title
                                                      && model->row(i).trailing == shown.at(i).trailing
                                                      && model->row(i).subtitle == shown.at(i).subtitle;
    if (prefix) model->appendRows(shown.mid(have));
    else model->setRows(shown);
    // Without an error, the text falls back to "not_found", meant for a search that matches
    // nothing.
    state_->show(paged_.rows.isEmpty(), paged_.loading, paged_.error.value_or(core::tr(QStringLiteral("not_found"))));
}

QCoro::Task<> StockTab::adjust(int row)
{
    // The index comes from the view, while paged_ may have been replaced by a shorter list, so it
    // is checked before use.
    if (row < 0 || row >= paged_.rows.size()) co_return;
    QPointer<StockTab> self(this);
    auto* sheet = new AdjustSheet(paged_.rows.at(row), AdjustMode::add);
    auto shown = kit::showAdaptiveModal(this, sheet, true, true);
    const QVariant result = co_await shown;
    // The sheet may stay open for long, so the tab is checked again. Any result but true means
    // there is nothing to reload.
    if (!self || result != QVariant(true)) co_return;
    // Starts over from page 1, since the adjusted row may now sort, filter or count differently in
    // the summary.
    startLoad(1);
    core::Store::instance().sync();
}

}  // namespace stock
