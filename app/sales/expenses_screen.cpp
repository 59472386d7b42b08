/*
 * Shows the expenses or incomes of a location in two layouts held in one stack, a paged phone list
 * and a desktop month table, and picks one by width. Each layout has its own model object: an
 * action sets a filter on it and starts a load, and the model's changed signal brings the widgets
 * up to date. The code here passes no type or filter from one layout to the other, and both first
 * loads start at construction. The buttons and rows that open the form exist only for a user with
 * the edit right, and a form that returns true makes its own layout load again.
 */
#include "sales/expenses_screen.h"

#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "sales/expense_form.h"
#include "sales/expense_lists.h"
#include "sales/expense_model.h"
#include "sales/shifts_ui.h"
#include "kit/detached.h"
#include "kit/dates.h"
#include "shell/home_shell_parts.h"
#include "kit/button.h"
#include "kit/facts.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/lazy_rows.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {

using core::t;
// The currency is read from the session on each call, so a label keeps the currency it was made
// with until it is made again.
QString money(double v) { return core::formatMoney(v, core::Session::instance().currency()); }
// Asked while widgets are being made. The phone's add button is made once, in the constructor; the
// phone rows and the desktop page ask again on each rebuild.
bool mayEdit() { return core::Session::instance().can(QStringLiteral("expenses")); }

// Gives strings as they are and numbers in plain form; null, missing and other kinds of value give
// an empty string, so callers need no check of their own.
QString text(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    // Fifteen digits keep a numeric id whole: 1234567 stays "1234567", where the default six
    // digits would give "1.23457e+06".
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return {};
}

// A row of the phone list: what for, the day and the notes, the amount.
class ExpenseRow final : public ui::TapRow {
public:
    // An empty onTap makes a row that only shows its record; rebuildNarrow() passes one when the
    // user may not edit.
    ExpenseRow(const QJsonObject& row, bool income, std::function<void()> onTap, QWidget* parent = nullptr)
        : ui::TapRow(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("expenseRow"));
        // The parameter has already been moved into the base class, so the stored onTap_ is the
        // one to test.
        if (onTap_) setCursor(Qt::PointingHandCursor);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(16, 10, 16, 10);
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const kit::TextStyle title = kit::textStyle(kit::TextRole::titleSmall);
        texts->addWidget(new kit::TextLine(text(row.value(QLatin1String("category"))), title.font(), title.color, this));
        const std::optional<QDate> day = expenseDay(row);
        QString sub = day ? core::dottedDay(*day) : QString();
        const QJsonValue notes = row.value(QLatin1String("notes"));
        // Null or missing notes leave the day alone, without a separator after it.
        if (!notes.isNull() && !notes.isUndefined()) sub += QStringLiteral(" · ") + text(notes);
        const kit::TextStyle small = ui::muted(kit::TextRole::bodySmall);
        texts->addWidget(new kit::TextLine(sub, small.font(), small.color, this));
        line->addLayout(texts, 1);
        const kit::TextStyle amount =
            kit::moneyStyle(15, income ? QColor::fromRgba(kIncomeGreen) : kit::palette::color(kit::palette::ink), 600);
        line->addWidget(ui::trailingAmount(money(core::asNum(row.value(QLatin1String("amount")))), amount, QStringLiteral("amount"), this));
    }
};

// Passing through text() lets a numeric id 17 and a string id "17" compare as equal when the
// selected row is looked for.
QString idOf(const QJsonObject& row) { return text(row.value(QLatin1String("id"))); }

// Only a location sent as an object carries a name; a bare id or a missing location gives an empty
// string.
QString locationName(const QJsonObject& row)
{
    const QJsonValue location = row.value(QLatin1String("location"));
    return location.isObject() ? text(location.toObject().value(QLatin1String("name"))) : QString();
}

QString paidFrom(const QJsonObject& row)
{
    const QJsonValue shift = row.value(QLatin1String("shiftId"));
    // A null, missing or empty "shiftId" counts as not paid from the till; 12 or "12" counts as
    // paid from it.
    const bool fromTill = !shift.isNull() && !shift.isUndefined() && !text(shift).isEmpty();
    return t(fromTill ? "sk_from_till" : "sk_not_till");
}

}  // namespace

// ---- ExpensesScreen -----------------------------------------------------------

ExpensesScreen::ExpensesScreen(core::Store* store, QWidget* parent)
    : QWidget(parent), store_(store ? store : &core::Store::instance()), pages_(new ExpensePages(this))
{
    setObjectName(QStringLiteral("expensesScreen"));
    // Lets the screen take the focus by a click or the Tab key, so that F5 can reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    stack_ = new QStackedLayout(this);

    narrow_ = new QWidget(this);
    auto* column = new QVBoxLayout(narrow_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 12, 8, 8);
    types_ = new kit::SegmentTabs({t("expenses"), t("income")}, 0, [this](int index) {
        pages_->setType(index == 0 ? kExpenseType : kIncomeType);
        // Redrawn before the load starts, so the tab, the button's text and the month's figure
        // follow the tap without waiting for the answer.
        rebuildNarrow();
        kit::detach(this, pages_->load());
    });
    types_->setObjectName(QStringLiteral("types"));
    top->addWidget(types_, 1);
    top->addWidget(ui::refreshButton(narrow_, [this] { kit::detach(this, pages_->load()); }));
    column->addLayout(top);
    summary_ = new QWidget(narrow_);
    summary_->setObjectName(QStringLiteral("summary"));
    // The month's figure and the net profit share a line while they fit.
    auto* flow = new kit::FlowLayout(summary_, 16, 4);
    flow->setContentsMargins(16, 4, 16, 8);
    column->addWidget(summary_);
    scroll_ = ui::listScroll(narrow_, QStringLiteral("expensesList"));
    column->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ExpensesScreen::scrolled);
    // A list too short to scroll never changes its value, so the change of range is what gives it
    // the chance to ask for the next page.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ExpensesScreen::scrolled);
    if (mayEdit()) {
        add_ = kit::toolbarPrimary(t("sk_expense_btn"), [this] { kit::detach(this, edit(std::nullopt)); });
        add_->setObjectName(QStringLiteral("add"));
        // The button is in no layout: it floats over the list, and placeLayout() must set its
        // place whenever the size or the text changes.
        add_->setParent(narrow_);
    }
    stack_->addWidget(narrow_);

    pc_ = new ExpensesPc(store_, this);
    stack_->addWidget(pc_);

    // The phone list is made again only while it is shown.
    connect(pages_, &ExpensePages::changed, this, [this] {
        // While the desktop view is in front only a mark is left; placeLayout() makes the list
        // when the window becomes narrow.
        if (wide_) narrowStale_ = true;
        else rebuildNarrow();
    });
    // Has to come after the stack and pc_ are made: with an add button it calls placeLayout(),
    // which uses both.
    rebuildNarrow();
    // The phone list loads whatever the width, as the desktop view does its own.
    kit::detach(this, pages_->load());
}

// The record is taken by value because the coroutine is suspended while the form is open, and the
// row it came from may be gone by then.
QCoro::Task<> ExpensesScreen::edit(std::optional<QJsonObject> record)
{
    // The screen may be destroyed while the form is open. After the wait, no member may be touched
    // until this pointer has been checked.
    QPointer<ExpensesScreen> self(this);
    const QVariant saved =
        co_await kit::AppRoute::push(this, new ExpenseFormScreen(pages_->type(), record, store_), kit::AppRoute::formWidth);
    if (self && saved.toBool()) co_await pages_->load();
}

void ExpensesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayout();
}

void ExpensesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the widget need not bring a resize with it, so the layout is chosen here as well.
    placeLayout();
}

void ExpensesScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        // Only the layout in front is loaded again. Returning without calling the base class
        // leaves the key accepted, so it does not go on to the parent.
        if (wide_) kit::detach(this, pc_->month()->load());
        else kit::detach(this, pages_->load());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExpensesScreen::placeLayout()
{
    wide_ = kit::isPc(this);
    // A stale list is made again before it is brought to the front, so the reader does not see the
    // old rows first.
    if (!wide_ && narrowStale_) rebuildNarrow();
    stack_->setCurrentWidget(wide_ ? static_cast<QWidget*>(pc_) : narrow_);
    if (add_) {
        add_->adjustSize();
        const QSize size = add_->sizeHint();
        // Keeps 16 pixels from the trailing edge: in a list 400 wide, a button 120 wide starts at
        // 400 - 120 - 16 = 264. In a right-to-left layout it starts at 16.
        const int x = layoutDirection() == Qt::RightToLeft ? 16 : narrow_->width() - size.width() - 16;
        add_->setGeometry(x, narrow_->height() - size.height() - 16, size.width(), size.height());
        // The scroll area is a sibling of the button and would otherwise be able to cover it.
        add_->raise();
    }
}

void ExpensesScreen::scrolled()
{
    // The hidden list's scroll bar can still change its range; without this check the desktop view
    // would set off loads of phone pages.
    if (wide_) return;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // The difference is what remains below the view: a maximum of 2000 at value 1800 leaves 200,
    // and the model decides whether that is close enough. An empty list has no page to follow, so
    // its changes of range must not ask for a second one.
    if (pages_->rows().isEmpty() || !pages_->wantsMore(bar->maximum() - bar->value())) return;
    kit::detach(this, pages_->load(pages_->page() + 1));
}

void ExpensesScreen::rebuildNarrow()
{
    // Cleared first because this method and placeLayout() call each other: with the mark still
    // set, the call below would come back here without end.
    narrowStale_ = false;
    const bool income = pages_->type() == kIncomeType;
    // The tab is set from the model, so it is also right when the type was changed other than by a
    // tap on it.
    types_->setIndex(income ? 1 : 0);
    if (add_) {
        add_->setText(t(income ? "sk_income_btn" : "sk_expense_btn"));
        // The new text may be wider or narrower, and the floating button has no layout to measure
        // it again.
        placeLayout();
    }
    // This month's figure and the net profit.
    QLayout* line = summary_->layout();
    // takeAt() hands the item over to the caller, and deleting an item does not delete its widget,
    // so the two are disposed of separately.
    while (QLayoutItem* item = line->takeAt(0)) {
        if (item->widget()) shell::discardWidget(item->widget());
        delete item;
    }
    // The line takes no room until the model has a summary.
    summary_->setVisible(pages_->summary().has_value());
    if (pages_->summary()) {
        const QJsonObject& s = *pages_->summary();
        const double figure = core::asNum(s.value(QLatin1String(income ? "income" : "expenses")));
        auto* month = ui::plainLabel(t("this_month") + core::colon() + money(figure),
                                     kit::textStyle(kit::TextRole::labelLarge));
        month->setObjectName(QStringLiteral("monthFigure"));
        line->addWidget(month);
        auto* net = ui::plainLabel(t("net_profit") + core::colon() + money(core::asNum(s.value(QLatin1String("netProfit")))),
                                   ui::muted(kit::TextRole::bodySmall));
        net->setObjectName(QStringLiteral("netProfit"));
        line->addWidget(net);
    }

    // Setting the new content deletes the old one, so the position is kept here and put back at
    // the end. Otherwise each page added below would lose the reader's place.
    const int scrolledTo = scroll_->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("expensesContent"));
    auto* column = new QVBoxLayout(content);
    // The space at the bottom lets the last row be scrolled clear of the floating add button.
    column->setContentsMargins(0, 0, 0, 88);
    column->setSpacing(0);
    const QList<QJsonObject>& rows = pages_->rows();
    if (rows.isEmpty()) {
        ui::addListState(column, pages_->loading(), pages_->error(), t("no_expenses"));
    } else {
        const bool rowsIncome = income;
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0) column->addWidget(ui::rule());
            const QJsonObject row = rows.at(i);
            std::function<void()> tap;
            // The row is copied into the handler, so a tap still has its record after the model
            // has replaced its rows.
            if (mayEdit()) tap = [this, row] { kit::detach(this, edit(row)); };
            // The row's own type decides its colour, and the type shown serves only rows without
            // one: a row marked "income" is green even under the expenses tab.
            const bool isIncome = row.contains(QLatin1String("type")) ? text(row.value(QLatin1String("type"))) == kIncomeType : rowsIncome;
            column->addWidget(new ExpenseRow(row, isIncome, tap));
        }
        column->addStretch(1);
    }
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(scrolledTo);
}

// ---- ExpensesPc -------------------------------------------------------------------

ExpensesPc::ExpensesPc(core::Store* store, QWidget* parent) : QWidget(parent), store_(store), month_(new MonthExpenses(this))
{
    setObjectName(QStringLiteral("expensesPc"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(month_, &MonthExpenses::changed, this, &ExpensesPc::monthChanged);
    // The first drawing also fills shown_, which monthChanged() needs for its comparison when the
    // load reports.
    rebuild();
    kit::detach(this, month_->load());
}

void ExpensesPc::chooseMonth(const QDate& month)
{
    month_->setMonth(month);
    kit::detach(this, month_->load());
}

void ExpensesPc::chooseCategory(const QString& category)
{
    // An empty category means all categories.
    month_->setCategory(category);
    kit::detach(this, month_->load());
}

void ExpensesPc::chooseType(const QString& type)
{
    month_->setType(type);
    kit::detach(this, month_->load());
}

// Works as ExpensesScreen::edit() does, on the month's model: the view may be gone when the form
// closes, and only a result of true loads the month again.
QCoro::Task<> ExpensesPc::edit(std::optional<QJsonObject> record)
{
    QPointer<ExpensesPc> self(this);
    const QVariant saved =
        co_await kit::AppRoute::push(this, new ExpenseFormScreen(month_->type(), record, store_), kit::AppRoute::formWidth);
    if (self && saved.toBool()) co_await month_->load();
}

// Collects what the page draws from the model, as the measure of whether it must be drawn again. A
// value newly drawn on the page has to be added to Shown too, or a change in that value alone
// would go unnoticed.
ExpensesPc::Shown ExpensesPc::shownNow() const
{
    Shown shown;
    shown.month = month_->month();
    shown.type = month_->type();
    shown.category = month_->category();
    shown.rows = month_->rows();
    shown.categories = month_->categories();
    shown.total = month_->total();
    shown.selectedId = month_->selectedId();
    // Loading shows only in an empty table.
    shown.loading = shown.rows.isEmpty() && month_->loading();
    shown.error = month_->error();
    shown.editable = mayEdit();
    return shown;
}

void ExpensesPc::monthChanged()
{
    // A notification that changes nothing on screen (a load starting over
    // rows shown) leaves the page as it is; another choice of a record
    // changes its row's mark and the card.
    Shown now = shownNow();
    if (body_ && now == shown_) return;
    Shown otherChoice = now;
    // With the old choice put back, the copy equals shown_ exactly when the choice is all that
    // changed. Going from record "7" to "9" over the same rows takes the short way below; if the
    // total changed as well, the page is rebuilt.
    otherChoice.selectedId = shown_.selectedId;
    if (!body_ || !split_ || !(otherChoice == shown_)) {
        rebuild();
        return;
    }
    shown_ = std::move(now);
    // Only tiles already made need the new mark; one made later by scrolling reads the selected id
    // from the model itself. Keeping the tiles also keeps the table's scroll position.
    for (int i = 0; i < tableRows_.size(); ++i)
        if (tableRows_.at(i)) tableRows_.at(i)->setSelected(tableRowIds_.value(i) == shown_.selectedId, false);
    // The cast holds only while the split lays out its children in a box layout.
    auto* row = static_cast<QBoxLayout*>(split_->layout());
    if (side_) {
        row->removeWidget(side_);
        shell::discardWidget(side_);
    }
    const std::optional<QJsonObject> selected = month_->selected();
    // No selected record means no card, and the table then has the whole width.
    side_ = selected ? sideCard(*selected) : nullptr;
    if (side_) {
        // This card joins the split after it was built, so its width is set here.
        side_->setFixedWidth(380);
        row->addWidget(side_);
    }
}

void ExpensesPc::rebuild()
{
    // Taken before anything is drawn, so that later notifications are compared with the state this
    // page was made from.
    shown_ = shownNow();
    // Both lists are emptied before table() runs, because the new table's tiles are appended to
    // them; old entries would shift every index.
    tableRows_.clear();
    tableRowIds_.clear();
    if (body_) shell::discardWidget(body_);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("expensesPcBody"));
    layout()->addWidget(body_);
    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(toolbar());
    const bool income = month_->type() == kIncomeType;
    auto* figure = new kit::Figure(t(income ? "sk_incomes" : "expenses"), money(month_->total()), std::nullopt, 28);
    figure->setObjectName(QStringLiteral("total"));
    column->addWidget(new kit::Panel(figure, QMargins(20, 16, 20, 16)));
    column->addWidget(table(), 1);
    const std::optional<QJsonObject> selected = month_->selected();
    kit::SideCard* side = nullptr;
    // sideCard() is declared to return a plain widget, but what it makes is a kit::SideCard; the
    // cast depends on that staying so.
    if (selected) side = static_cast<kit::SideCard*>(sideCard(*selected));
    side_ = side;
    auto* split = new kit::PcSplit(main, side);
    split_ = split;
    auto* outer = new QVBoxLayout(body_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);
}

QWidget* ExpensesPc::toolbar()
{
    auto* bar = new QWidget;
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    column->addLayout(line);
    // The dropdowns take the width of what they show and wrap when the
    // column is narrow.
    auto* filters = new QWidget;
    auto* flow = new kit::FlowLayout(filters, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    line->addWidget(filters, 1);
    QList<kit::ToolbarDropdown::Item> months;
    for (const QDate& m : monthMenu(QDate::currentDate())) months << kit::ToolbarDropdown::Item{m, monthLabel(m)};
    // The label comes from the model's month and not from the menu, so a month older than the
    // twelve offered is still named.
    auto* month = new kit::ToolbarDropdown(monthLabel(month_->month()), months, [this](const QVariant& v) {
        // A choice can end in rebuild(), which discards this very dropdown. Waiting for the next
        // turn of the event loop lets its handler return first, and having the view as context
        // drops the call if the view is destroyed. The other two dropdowns do the same.
        QTimer::singleShot(0, this, [this, v] { chooseMonth(v.toDate()); });
    }, ui::kCalendarIcon);
    month->setObjectName(QStringLiteral("month"));
    flow->addWidget(month);
    // The first item carries an invalid QVariant, whose toString() is empty, and chooseCategory()
    // takes that as no filter.
    QList<kit::ToolbarDropdown::Item> categories{{QVariant(), t("sk_all_categories")}};
    for (const QString& c : month_->categories()) categories << kit::ToolbarDropdown::Item{c, c};
    auto* category = new kit::ToolbarDropdown(month_->category().isEmpty() ? t("sk_all_categories") : month_->category(), categories,
                                                [this](const QVariant& v) {
                                                    QTimer::singleShot(0, this, [this, v] { chooseCategory(v.toString()); });
                                                });
    category->setObjectName(QStringLiteral("category"));
    flow->addWidget(category);
    const bool income = month_->type() == kIncomeType;
    auto* type = new kit::ToolbarDropdown(t(income ? "sk_incomes" : "expenses"),
                                            {{kExpenseType, t("expenses")}, {kIncomeType, t("sk_incomes")}},
                                            [this](const QVariant& v) {
                                                QTimer::singleShot(0, this, [this, v] { chooseType(v.toString()); });
                                            });
    type->setObjectName(QStringLiteral("type"));
    flow->addWidget(type);
    if (mayEdit()) {
        auto* add = kit::toolbarPrimary(t(income ? "sk_income_btn" : "sk_expense_btn"),
                                          [this] { kit::detach(this, edit(std::nullopt)); });
        add->setObjectName(QStringLiteral("add"));
        // The button never gives up its label: short of room it goes under
        // the dropdowns.
        add->setMinimumWidth(add->sizeHint().width());
        line->addWidget(add);
        kit::endOnLineOrBelow(bar, line, filters, add, column);
    }
    return bar;
}

QWidget* ExpensesPc::table()
{
    // The columns and the cells made for each row below are matched by position, so both lists
    // must change together.
    const QList<kit::Col> cols{{t("col_date"), 3, false},     {t("sk_category"), 3, false}, {t("sk_description"), 3, false},
                                 {t("sk_point"), 4, false},     {t("sk_paid_from"), 3, false}, {t("sk_amount"), 3, true}};
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("table"));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new kit::TableHead(cols));
    auto* rowsBox = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    const QList<QJsonObject>& rows = month_->rows();
    if (rows.isEmpty()) {
        if (month_->loading()) {
            rowsColumn->addStretch(1);
            rowsColumn->addWidget(new kit::Spinner(kit::palette::color(kit::palette::accent), 28, 3), 0, Qt::AlignCenter);
        } else {
            // A failed load shows its error in place of the note that there are no records.
            rowsColumn->addWidget(ui::centredNote(month_->error().value_or(t("no_expenses"))));
        }
    }
    // The stretch stays last and the rows go in before it, at count() - 1: with records present
    // the column holds only the stretch, so the first row goes to index 0.
    rowsColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    const kit::TextStyle semi = kit::textStyle(kit::TextRole::labelMedium).withWeight(600);
    const kit::TextStyle grey = ui::muted(kit::TextRole::labelMedium);
    // Rows are made as the reader scrolls to them.
    new kit::LazyRows(scroll, rowsColumn, rowsColumn->count() - 1, int(rows.size()), [this, rows, cols, semi, grey](int i) -> QWidget* {
        // The handler keeps its own copy of the list, so index i stays valid for rows made after
        // the model has taken new ones. The copy is cheap, since QList shares its data until one
        // side changes it.
        const QJsonObject& row = rows.at(i);
        const std::optional<QDateTime> day = kit::parseDate(row.value(QLatin1String("date")));
        const kit::TextStyle amountStyle = kit::moneyStyle(14);
        auto* amount = new kit::TextLine(money(core::asNum(row.value(QLatin1String("amount")))), amountStyle.font(), amountStyle.color);
        amount->setAlign(kit::TextLine::Align::End);
        // A long amount is made smaller instead of being cut, since with digits missing it would
        // read as another number.
        amount->setOverflow(kit::TextLine::Overflow::ScaleDown);
        // Category, notes and point are the shop's own free text: a longer
        // one is cut and shown whole in its tooltip.
        const auto freeText = [](const QString& value, const kit::TextStyle& style) {
            auto* line = new kit::TextLine(value, style.font(), style.color);
            line->setWholeTextTip(true);
            return line;
        };
        const QList<kit::Cell> cells{day ? kit::humanDate(*day) : QString(),
                                       freeText(text(row.value(QLatin1String("category"))), semi),
                                       freeText(text(row.value(QLatin1String("notes"))), grey),
                                       freeText(locationName(row), grey),
                                       paidFrom(row),
                                       amount};
        const QString id = idOf(row);
        // The choice is put off like those of the dropdowns, as it may end in a rebuild that
        // discards this tile. The id is captured instead of the index, so it still names the same
        // record if the rows change in between.
        auto* tile = new kit::TableRowTile(cols, cells, [this, id] { QTimer::singleShot(0, this, [this, id] { month_->select(id); }); },
                                             id == month_->selectedId());
        tile->setObjectName(QStringLiteral("expenseRow"));
        // The tile and its id are appended together, because monthChanged() pairs the two lists by
        // index.
        tableRows_ << tile;
        tableRowIds_ << id;
        return tile;
    });
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rowsBox);
    column->addWidget(scroll, 1);
    column->addWidget(ui::rule());
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(52);
    auto* footerLine = new QHBoxLayout(footer);
    footerLine->setContentsMargins(16, 0, 16, 0);
    footerLine->addWidget(ui::plainLabel(t("total"), kit::textStyle(kit::TextRole::labelLarge).withWeight(700)));
    footerLine->addStretch(1);
    // The total is the model's, not a sum over the tiles, of which only those scrolled to exist.
    auto* total = ui::plainLabel(money(month_->total()), kit::moneyStyle(16, kit::palette::color(kit::palette::ink), 800));
    total->setObjectName(QStringLiteral("footerTotal"));
    footerLine->addWidget(total);
    column->addWidget(footer);
    return new kit::Panel(inner);
}

QWidget* ExpensesPc::sideCard(const QJsonObject& record)
{
    const bool income = month_->type() == kIncomeType;
    QList<QWidget*> children;
    children << ui::plainLabel(t(income ? "sk_income" : "sk_expense"),
                               kit::textStyle(kit::TextRole::headlineSmall).withSize(28).withWeight(800));
    children << ui::rule();
    // Holds the list by reference, so it may be used only inside this method; the facts appear in
    // the order of the calls.
    const auto fact = [&children](const QString& label, const QString& value, bool strong = false) {
        auto* f = new kit::FieldFact(label, value, strong);
        children << f;
    };
    fact(t("sk_category"), text(record.value(QLatin1String("category"))));
    fact(t("sk_amount"), money(core::asNum(record.value(QLatin1String("amount")))), true);
    // A record whose date cannot be read gets no date line at all, while its table row keeps an
    // empty cell to hold the column.
    if (const auto day = kit::parseDate(record.value(QLatin1String("date")))) fact(t("col_date"), kit::humanDate(*day, false, true));
    fact(t("sk_paid_from"), paidFrom(record));
    if (record.value(QLatin1String("location")).isObject()) fact(t("sk_point"), locationName(record));
    const QString notes = text(record.value(QLatin1String("notes")));
    if (!notes.isEmpty()) {
        children << ui::rule();
        children << ui::plainLabel(t("sk_comment"), ui::muted(kit::TextRole::labelSmall));
        children << ui::plainLabel(notes, kit::textStyle(kit::TextRole::bodyLarge), nullptr, true);
    }
    // Stays null for a user who may not edit, and the card then has no actions.
    QWidget* footer = nullptr;
    if (mayEdit()) {
        // The button keeps its own copy of the record, since the reference passed in is to a local
        // of the caller and ends with it.
        auto* actions = new kit::CardActions({t("sk_edit"), [this, record] { kit::detach(this, edit(record)); }});
        actions->setObjectName(QStringLiteral("cardActions"));
        footer = actions;
    }
    auto* card = new kit::SideCard(children, footer);
    card->setObjectName(QStringLiteral("sideCard"));
    return card;
}

}  // namespace sales
