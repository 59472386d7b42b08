/*
 * Lists stock movements page by page and lets a write-off be corrected. Filter, refresh, scrolling
 * near the end and a sent correction all go through startLoad() to load(), which puts the answer
 * into paged_; redraw() then turns paged_ into list rows. A tapped write-off opens WriteoffDialog,
 * whose result editWriteoff() sends to the server before it loads page 1 again. Row numbers in the
 * list are indexes into paged_.rows, so the two must keep the same order.
 */
#include "stock/movements_tab.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/store_json.h"
#include "core/translations.h"
#include "kit/button.h"
#include "kit/dates.h"
#include "kit/desktop_gestures.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "stock/stock_rules.h"
#include "stock/stock_widgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace stock {

namespace {

// A missing or non-text type becomes an empty string, which does not pass for a write-off.
QString typeOf(const QJsonObject& m) { return m.value(QLatin1String("type")).toString(); }

}  // namespace

MovementsTab::MovementsTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("movementsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);

    // The first chip carries an empty value, which load() reads as no type filter.
    QList<kit::FilterChips::Item> items{{QString(), core::tr(QStringLiteral("all")), std::nullopt}};
    for (const QString& t : movementTypes()) items.append({t, core::tr(QStringLiteral("mv_") + t), std::nullopt});
    chips_ = new kit::FilterChips(items, QString(), [this](const QVariant& v) { setType(v.toString()); });
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 12, 0);
    top->addWidget(sidewaysStrip(chips_), 1);
    // Pull to refresh: F5 and the button.
    top->addWidget(kit::installRefresh(this, [this] { startLoad(1); }));
    column->addLayout(top);

    list_ = new RowsView;
    list_->setObjectName(QStringLiteral("movementsList"));
    list_->onTap = [this](int row) {
        // The row comes from the view, so it is checked against the rows held now.
        if (row < 0 || row >= paged_.rows.size()) return;
        kit::detach(this, editWriteoff(paged_.rows.at(row)));
    };
    connect(list_, &RowsView::nearEnd, this, [this] {
        if (paged_.wantsNext()) startLoad(paged_.page + 1);
    });
    state_ = new ListState(list_);
    column->addWidget(state_, 1);

    // The list and its state must exist by now: both this call and the start of load() draw into
    // them.
    redraw();
    startLoad(1);
}

void MovementsTab::setType(const QString& type)
{
    // Set before the load starts, because load() reads type_ while it builds the query.
    type_ = type;
    chips_->setSelected(type);
    startLoad(1);
}

void MovementsTab::startLoad(int page) { kit::detach(this, load(page)); }

// Asks for one page. A newer load makes this ticket stale, so a late answer for an earlier filter
// is dropped and can't overwrite the current rows. After the wait, self is tested first: the tab
// may have been deleted meanwhile, and then no member may be touched.
QCoro::Task<> MovementsTab::load(int page)
{
    QPointer<MovementsTab> self(this);
    const auto ticket = loads_.start();
    paged_.loading = true;
    redraw();
    const QString location = core::Session::instance().locationId();
    core::ApiQuery query{{QStringLiteral("page"), page}, {QStringLiteral("limit"), kPageSize}};
    // Without a current location the parameter is left out and not sent empty.
    if (!location.isEmpty()) query.insert(QStringLiteral("locationId"), location);
    if (!type_.isEmpty()) query.insert(QStringLiteral("type"), type_);
    try {
        auto call = core::Api::instance().get(QStringLiteral("/inventory/movements"), query);
        const QJsonValue answer = co_await call;
        if (!self || !ticket.isCurrent()) co_return;
        paged_.take(answer, page, kPageSize);
        redraw();
    } catch (const core::ApiException& e) {
        if (!self || !ticket.isCurrent()) co_return;
        paged_.fail(kit::errorText(e));
        redraw();
    }
}

void MovementsTab::redraw()
{
    QList<ListRow> shown;
    shown.reserve(paged_.rows.size());
    for (const QJsonObject& m : paged_.rows) {
        ListRow r;
        r.title = variantName(m.value(QLatin1String("variant")).toObject());
        QString when;
        if (const auto at = kit::parseDate(m.value(QLatin1String("createdAt")))) when = core::formatDateTime(*at);
        r.subtitle << core::tr(QStringLiteral("mv_") + typeOf(m)) + QStringLiteral(" · ") + when;
        const QString notes = m.value(QLatin1String("notes")).toString();
        if (!notes.isEmpty()) r.subtitle << notes;
        // The sign comes from the direction and not from the number, whose own sign is dropped: an
        // outgoing quantity of -3 or 3 shows as "-3".
        const bool in = movementIncoming(m);
        r.trailing = (in ? QStringLiteral("+") : QStringLiteral("-"))
                     + core::formatQty(std::abs(core::asNum(m.value(QLatin1String("quantity")))));
        r.trailingColor = in ? green() : red();
        r.trailingWeight = 700;
        // The same condition as at the top of editWriteoff(); change both together. A movement
        // without "_queued" counts as not queued.
        r.tappable = typeOf(m) == QLatin1String("write_off") && m.value(QLatin1String("_queued")) != QJsonValue(true);
        shown << r;
    }
    RowsModel* model = list_->rowsModel();
    // When the rows already in the model are an unchanged start of the new ones, just the rest is
    // appended. With 40 rows held and 80 wanted, the first 40 are compared by title, subtitle and
    // trailing text, then rows 40 to 79 are added. A difference, a shorter result or an empty
    // model replaces everything.
    const int have = model->rowCount();
    bool prefix = have > 0 && have <= shown.size();
    for (int i = 0; prefix && i < have; ++i)
        prefix = model->row(i).title == shown.at(i).title && model->row(i).subtitle == shown.at(i).subtitle
                 && model->row(i).trailing == shown.at(i).trailing;
    if (prefix) model->appendRows(shown.mid(have));
    else model->setRows(shown);
    state_->show(paged_.rows.isEmpty(), paged_.loading, paged_.error.value_or(core::tr(QStringLiteral("no_movements"))));
}

// The movement is taken by value because the tap passes an element of paged_.rows, and a load may
// replace those rows while the dialog is open.
QCoro::Task<> MovementsTab::editWriteoff(QJsonObject movement)
{
    if (typeOf(movement) != QLatin1String("write_off") || movement.value(QLatin1String("_queued")) == QJsonValue(true))
        co_return;
    QPointer<MovementsTab> self(this);
    auto* dialog = new WriteoffDialog(movement);
    auto asked = kit::showAdaptiveModal(this, dialog);
    const QVariant result = co_await asked;
    // Cancel closes without a value and ends here. A typed or restored 0 is a valid result and
    // goes on to the server.
    if (!self || !result.isValid()) co_return;
    const qint64 qty = result.toLongLong();
    // toVariant() lets the id be a JSON number or a string; 12 and "12" give the same path.
    const QString path = QStringLiteral("/inventory/movements/")
                         + core::pathSegment(movement.value(QLatin1String("id")).toVariant().toString())
                         + QStringLiteral("/writeoff");
    try {
        auto sent = core::Api::instance().patch(path, QJsonObject{{QStringLiteral("quantity"), qty}});
        co_await sent;
        if (!self) co_return;
        kit::toast(this, core::tr(qty == 0 ? QStringLiteral("st_wo_restored") : QStringLiteral("st_wo_saved")));
        core::Store::instance().sync();
        startLoad(1);
    } catch (const core::ApiException& e) {
        if (self) kit::toast(this, kit::errorText(e), true);
    }
}

// ---- WriteoffDialog ---------------------------------------------------------------

WriteoffDialog::WriteoffDialog(const QJsonObject& movement, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("writeoffDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(12);
    auto* title = kit::plainLabel(core::tr(QStringLiteral("st_wo_edit")), kit::TextRole::titleLarge);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* name = kit::plainLabel(variantName(movement.value(QLatin1String("variant")).toObject()), kit::TextRole::titleSmall);
    name->setWordWrap(true);
    column->addWidget(name);
    // The dialog starts from the amount without its sign, so a write-off kept as -5 is offered as
    // 5.
    field_ = qtyField(core::formatQty(std::abs(core::asNum(movement.value(QLatin1String("quantity"))))));
    field_->setObjectName(QStringLiteral("writeoffQty"));
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    const QString caption = core::tr(QStringLiteral("st_wo_qty"))
                                .replace(QStringLiteral("{unit}"), core::variantUnitText(movement.value(QLatin1String("variant")).toObject()));
    column->addWidget(captioned(caption, field_, core::tr(QStringLiteral("st_wo_hint"))));
    auto* restoreButton = new kit::KitButton(kit::KitButton::Kind::Outlined, core::tr(QStringLiteral("st_wo_restore")),
                                             [this] { restore(); });
    restoreButton->setObjectName(QStringLiteral("writeoffRestore"));
    restoreButton->setProperty("tone", QStringLiteral("danger"));
    column->addWidget(restoreButton);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(core::tr(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("writeoffCancel"));
    kit::setButtonKind(cancel, kit::ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, [this] { kit::Navigator::popFrom(this); });
    auto* saveButton = new QPushButton(core::tr(QStringLiteral("save")));
    saveButton->setObjectName(QStringLiteral("writeoffSave"));
    kit::setButtonKind(saveButton, kit::ButtonKind::filled);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    actions->addWidget(cancel);
    actions->addWidget(saveButton);
    column->addLayout(actions);
    connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
}

void WriteoffDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(field_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void WriteoffDialog::save()
{
    // Text that doesn't parse as a whole number keeps the dialog open, so editWriteoff() doesn't
    // get a result from it.
    const std::optional<qint64> qty = parseWholeQty(field_->text());
    if (!qty) {
        kit::toast(this, core::tr(QStringLiteral("qty_required")), true);
        return;
    }
    kit::Navigator::popFrom(this, QVariant::fromValue(*qty));
}

// Ignores what is typed in the field. The zero is a qint64 like the value from save(), so
// editWriteoff() reads both the same way.
void WriteoffDialog::restore() { kit::Navigator::popFrom(this, QVariant::fromValue(qint64(0))); }

}  // namespace stock
