/*
 * Shows the customers as a table in the wide layout and as tiles in the narrow one, with tabs for
 * birthdays and events, and opens cards, the new-customer form and the insights dialog.
 * buildChrome() makes the toolbar, tabs and scroll area for the current tab and width, then calls
 * fillRows(), which needs them. User actions go to list_; its changed signal comes back through
 * listChanged(), which refills only when the visible state differs from shown_. Table rows are
 * made while scrolling and kept in madeRows_ between fills. Asynchronous steps are started through
 * kit::detach.
 */
#include "customers/customers_screen.h"

#include "customers/customer_dialogs.h"
#include "customers/customer_edit_screen.h"
#include "customers/customer_insights.h"
#include "customers/customer_record.h"
#include "customers/customer_screen.h"
#include "customers/customers_widgets.h"

#include "kit/detached.h"
#include "kit/floating_button.h"
#include "kit/converted_price.h"
#include "core/formatting.h"
#include "core/json_util.h"
#include "core/session.h"
#include "core/translations.h"
#include "shell/home_shell_parts.h"
#include "kit/initials.h"
#include "kit/button.h"
#include "kit/flow.h"
#include "kit/layout.h"
#include "kit/lazy_rows.h"
#include "kit/style.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/split_view.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <memory>
#include <QToolButton>
#include <QVBoxLayout>

namespace customers {

namespace {

using core::t;
QString currency() { return core::Session::instance().currency(); }

// The position in this list is what the chips and tabs hand back to switchTo(), so tabLabels()
// must keep the same order.
const QList<CustomersList::Tab> kTabs = {CustomersList::Tab::All, CustomersList::Tab::Birthdays, CustomersList::Tab::Events};

QStringList tabLabels() { return {t("cu_tab_all"), t("cu_tab_birthdays"), t("events")}; }

// A row or card that runs an action when clicked; painted with an optional
// fill, border and rule under it.
class TapRow : public QWidget {
public:
    struct Look {
        QColor fill = Qt::white;
        bool card = false;  // rounded, bordered
        bool rule = false;  // a thin line under it
    };
    TapRow(Look look, std::function<void()> onTap) : look_(look), onTap_(std::move(onTap))
    {
        // A row without an action keeps the normal cursor, so it does not look clickable.
        if (onTap_) setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground, false);
    }
    bool tappable() const { return bool(onTap_); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (look_.card) {
            QPainterPath box;
            // A 1-wide pen is centred on its path; moving the box in by half a pixel keeps the
            // whole border inside the widget and on full pixels.
            box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            p.fillPath(box, look_.fill);
            p.setPen(QPen(QColor::fromRgba(kit::palette::line), 1));
            p.drawPath(box);
        } else {
            p.fillRect(rect(), look_.fill);
        }
        // Drawn last, as the fill above would cover it.
        if (look_.rule) p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(kit::palette::rowRule));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The action runs on release and only with the pointer still inside, so a press can be
        // called off by dragging away.
        if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    Look look_;
    std::function<void()> onTap_;
};

// The first cell of a table row: initials, the name and, when the cell is at
// least 220 wide, the customer's first tag; its parts placed by the cell
// itself (a row of the table is made on every search).
class NameCell : public QWidget {
public:
    NameCell(const QString& name, const QList<QJsonObject>& tags)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        initials_ = new kit::Initials(name, 32, this);
        // A long name ends in an ellipsis and shows whole in the tooltip.
        name_ = new kit::TextLine(name, kit::textFont(14, 600), QColor::fromRgba(kit::palette::ink), this);
        name_->setObjectName(QStringLiteral("customerName"));
        name_->setToolTip(name);
        if (!tags.isEmpty()) {
            badge_ = new ColorBadge(jsonText(tags.first().value(QLatin1String("name"))), tagColor(tags.first().value(QLatin1String("color"))), this);
            badge_->setObjectName(QStringLiteral("firstTag"));
        }
    }
    // The huge width, with the expanding policy, asks a layout for all the room it can give;
    // minimumSizeHint() says how far the cell may shrink.
    QSize sizeHint() const override { return {10000, minimumSizeHint().height()}; }
    QSize minimumSizeHint() const override
    {
        int height = std::max(32, name_->sizeHint().height());
        // The name counts for nothing here because it can be cut short. With a tag whose minimum
        // is 40 the cell needs 32 + 10 + 10 + 40 = 92.
        int width = 32 + kGap;
        if (badge_) {
            height = std::max(height, badge_->sizeHint().height());
            width += kGap + badge_->minimumSizeHint().width();
        }
        return {width, height};
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (badge_) badge_->setVisible(width() >= 220);
        // Initials, the name taking what is left, the tag at its own width;
        // in the reading direction.
        const int h = height();
        int badgeWidth = 0;
        // isHidden() tells what setVisible() above decided; isVisible() would also be false while
        // a parent is not shown yet, and the tag would get no place.
        if (badge_ && !badge_->isHidden()) {
            const int room = std::max(0, width() - 32 - 2 * kGap);
            // The tag gets at most half the room shared with the name, but not less than its
            // minimum. In a cell 300 wide the room is 248: a tag wanting 150 gets 124 and leaves
            // 124 for the name, one wanting 60 gets 60 and leaves 188.
            badgeWidth = std::min(badge_->sizeHint().width(), std::max(badge_->minimumSizeHint().width(), room / 2));
        }
        const int nameWidth = std::max(0, width() - 32 - kGap - (badgeWidth > 0 ? badgeWidth + kGap : 0));
        const int nameHeight = name_->sizeHint().height();
        place(initials_, 0, (h - 32) / 2, 32, 32);
        place(name_, 32 + kGap, (h - nameHeight) / 2, nameWidth, nameHeight);
        if (badgeWidth > 0) {
            const int badgeHeight = badge_->sizeHint().height();
            place(badge_, 32 + kGap + nameWidth + kGap, (h - badgeHeight) / 2, badgeWidth, badgeHeight);
        }
    }

private:
    static constexpr int kGap = 10;
    // Callers give x from the reading start. In a right-to-left layout it is mirrored: the
    // initials at 0, 32 wide in a cell of 300, land at 268.
    void place(QWidget* w, int x, int y, int width, int height)
    {
        if (layoutDirection() == Qt::RightToLeft) x = this->width() - x - width;
        w->setGeometry(x, y, width, height);
    }

    kit::Initials* initials_ = nullptr;
    kit::TextLine* name_ = nullptr;
    ColorBadge* badge_ = nullptr;
};

// The customer table's columns: the name and the phone number get the room
// a full name and a whole number need; the count of purchases little.
QList<kit::Col> customersTableCols()
{
    // The table head and each row take their columns from here, so they line up; the cells in
    // tableRow() must follow the same order.
    return {{t("customer"), 10}, {t("phone"), 8}, {t("col_last_purchase"), 6}, {t("col_purchases"), 3, true},
            {t("col_spent"), 7, true}};
}

QLabel* centred(const QString& text)
{
    QLabel* l = plainLabel(text, 15, 400, kit::palette::muted, true);
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QStringLiteral("emptyText"));
    return l;
}

}  // namespace

CustomersScreen::CustomersScreen(QWidget* parent) : QWidget(parent), list_(new CustomersList(this))
{
    setObjectName(QStringLiteral("customersScreen"));
    // Without a focus policy the screen itself could not take the keyboard focus, and F5 would
    // depend on a child having it.
    setFocusPolicy(Qt::StrongFocus);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    connect(list_, &CustomersList::changed, this, &CustomersScreen::listChanged);
    // The first resize normally builds the chrome, at the real width. This queued call covers the
    // case where none has come by the time the event loop runs; built_ keeps the two from both
    // building.
    QMetaObject::invokeMethod(this, [this] {
        if (!built_) buildChrome();
    }, Qt::QueuedConnection);
    // The load may report a change before there is any chrome; fillRows() then finds no
    // rowsColumn_ and returns, and buildChrome() fills the rows later.
    run([this] { return list_->load(1); });
}

// Takes a function that returns the task, not the task itself, so that kit::detach starts the
// step.
void CustomersScreen::run(std::function<QCoro::Task<>()> step) { kit::detach(this, std::move(step)); }

void CustomersScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = kit::SplitView::isWide(this);
    // Resizing within one layout leaves the widgets alone; only the first resize and a crossing
    // between narrow and wide rebuild them.
    if (!built_ || wide != wide_) buildChrome();
}

void CustomersScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        run([this] { return list_->reload(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void CustomersScreen::switchTo(CustomersList::Tab tab)
{
    // The list changes tab first because buildChrome() reads the tab from it to choose the
    // toolbar, the marked tab and the kind of rows.
    list_->switchTo(tab);
    buildChrome();
}

void CustomersScreen::buildChrome()
{
    built_ = true;
    wide_ = kit::SplitView::isWide(this);
    // Read before the old chrome goes, since the field goes with it. On a side tab there is no
    // field, and the text comes from the list, so a search survives a visit to the birthdays.
    const QString typed = search_ ? search_->text() : list_->query();
    if (chrome_) shell::discardWidget(chrome_);
    // The floating button is made on the screen and not inside chrome_, so it has to be removed
    // separately.
    if (fab_) shell::discardWidget(fab_);
    chrome_ = new QWidget;
    outer_->addWidget(chrome_);
    auto* column = new QVBoxLayout(chrome_);
    column->setSpacing(10);
    // Must not keep pointing at the discarded field: the next rebuild reads its text, and side
    // tabs make no new one.
    search_ = nullptr;
    const bool all = list_->tab() == CustomersList::Tab::All;
    const int tabIndex = int(kTabs.indexOf(list_->tab()));

    insightsButton_ = new QPushButton(t("cu_ai"));
    insightsButton_->setObjectName(QStringLiteral("insights"));
    kit::setButtonKind(insightsButton_, kit::ButtonKind::outlined);
    insightsButton_->setMinimumHeight(44);
    connect(insightsButton_, &QPushButton::clicked, this, [this] { startInsights(); });
    // A request may still be running across a rebuild; the new button takes over the busy state
    // from insightsBusy_.
    refreshInsightsButton();

    QToolButton* refresh = iconButton(icon::refresh, QStringLiteral("F5"));
    refresh->setObjectName(QStringLiteral("refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] { run([this] { return list_->reload(); }); });

    if (all) {
        search_ = new kit::ToolbarSearch(t("customer_search"), [this](const QString& text) { list_->setQuery(text); });
        search_->setObjectName(QStringLiteral("search"));
        search_->setText(typed);
    }

    if (wide_) {
        kit::SplitView* split = kit::SplitView::of(this);
        // buildChrome() runs again on each tab change. Remembering the split view keeps those runs
        // from adding another connection to the same one.
        if (split && split != watchedSplit_) {
            watchedSplit_ = split;
            connect(split, &kit::SplitView::scopeChanged, this, &CustomersScreen::markOpenRow);
        }
        column->setContentsMargins(16, 16, 16, 16);
        auto* panelBody = new QWidget;
        auto* inner = new QVBoxLayout(panelBody);
        inner->setContentsMargins(16, 16, 16, 0);
        inner->setSpacing(12);
        auto* toolbar = new QHBoxLayout;
        toolbar->setSpacing(10);
        if (search_)
            toolbar->addWidget(search_, 1);
        else
            toolbar->addStretch(1);
        toolbar->addWidget(refresh);
        toolbar->addWidget(insightsButton_);
        newButton_ = kit::toolbarPrimary(t("customer_btn"), [this] { run([this] { return open(); }); });
        newButton_->setObjectName(QStringLiteral("newCustomer"));
        toolbar->addWidget(newButton_);
        inner->addLayout(toolbar);
        QList<kit::FilterChips::Item> chips;
        const QStringList labels = tabLabels();
        // A chip's value is its index in kTabs, which the callback below turns back into a tab.
        for (int i = 0; i < kTabs.size(); ++i) chips.append({QVariant(i), labels.at(i), std::nullopt});
        inner->addWidget(new kit::FilterChips(chips, QVariant(tabIndex), [this](const QVariant& v) { switchTo(kTabs.value(v.toInt())); }));
        if (all) {
            inner->addSpacing(-4);
            auto* head = new kit::TableHead(customersTableCols());
            inner->addWidget(head);
        }
        scroll_ = new QScrollArea;
        inner->addWidget(scroll_, 1);
        column->addWidget(new kit::Panel(panelBody), 1);
    } else {
        column->setContentsMargins(16, 12, 16, 0);
        newButton_ = nullptr;
        column->addWidget(new kit::ChipTabs(tabLabels(), tabIndex, [this](int i) { switchTo(kTabs.value(i)); }));
        if (all) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(search_, 1);
            row->addWidget(refresh);
            row->addWidget(insightsButton_);
            column->addLayout(row);
        } else {
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(refresh);
            column->addLayout(row);
            insightsButton_->hide();
        }
        scroll_ = new QScrollArea;
        column->addWidget(scroll_, 1);
        QAbstractButton* fab = kit::floatingButton(this, icon::plus, [this] { run([this] { return open(); }); });
        fab->setObjectName(QStringLiteral("newCustomerFab"));
        fab->setToolTip(t("new_customer"));
        fab_ = fab;
    }
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::makeTransparent(scroll_);
    auto* rowsBox = new QWidget;
    madeRows_.clear();  // they went with the old list
    rowsColumn_ = new QVBoxLayout(rowsBox);
    // In the narrow layout the space of 80 at the end lets the last row scroll clear of the
    // floating button.
    rowsColumn_->setContentsMargins(0, 0, 0, wide_ ? 0 : 80);
    // Only the tiles stand apart; table rows and side rows follow each other without a gap.
    rowsColumn_->setSpacing(wide_ || !all ? 0 : 8);
    scroll_->setWidget(rowsBox);
    QScrollBar* bar = scroll_->verticalScrollBar();
    const auto moved = [this, bar] {
        // Rows not made yet count as the room still below.
        const int unmade = lazy_ ? (lazy_->count() - lazy_->made()) * 56 : 0;
        // Each unmade row is taken as 56 high. With 100 left to scroll and 10 rows unmade the
        // distance is 660, too far for the next page; with 2 unmade it is 212, below
        // kNextPageDistance, and the page loads.
        list_->scrolled(bar->maximum() - bar->value() + unmade);
    };
    // rowsBox is the context object, so both connections end with the rows they were made for.
    connect(bar, &QScrollBar::valueChanged, rowsBox, moved);
    // A list too short to scroll never changes its value; the change of range is then what asks
    // for the next page.
    connect(bar, &QScrollBar::rangeChanged, rowsBox, moved);
    fillRows();
    // The button overlaps the list, so it is brought to the front once everything else is in
    // place.
    if (fab_) fab_->raise();
}

// Brings the button in line with insightsBusy_ and can be called at any time: it looks for an
// existing spinner first, so repeated calls while busy add no second one.
void CustomersScreen::refreshInsightsButton()
{
    if (!insightsButton_) return;
    insightsButton_->setEnabled(!insightsBusy_);
    insightsButton_->setIcon(insightsBusy_ ? QIcon() : kit::icon(icon::insights, 18, QColor::fromRgba(kit::palette::accent)));
    auto* spinner = insightsButton_->findChild<kit::Spinner*>();
    if (insightsBusy_ && !spinner) {
        spinner = new kit::Spinner(QColor::fromRgba(kit::palette::accent), 16, 2, insightsButton_);
        // The size hint is used because a button just made has no final height yet. The spinner
        // sits at the start, where the icon has been taken away.
        spinner->move(12, (insightsButton_->sizeHint().height() - 16) / 2);
        spinner->show();
    } else if (!insightsBusy_ && spinner) {
        spinner->deleteLater();
    }
}

// Collects what the rows are drawn from, so that listChanged() can compare it with the last
// drawing. Something new that fillRows() draws from the list belongs in here too, or a change in
// it alone would not show.
CustomersScreen::Shown CustomersScreen::shownNow() const
{
    Shown shown;
    shown.tab = list_->tab();
    shown.error = list_->error();
    if (shown.tab == CustomersList::Tab::All) {
        shown.rows = list_->customers();
    } else if (const std::optional<QList<QJsonObject>> side = list_->sideRows()) {
        shown.rows = *side;
        // Tells a side list that was loaded and is empty from one not loaded yet; both have no
        // rows.
        shown.sideLoaded = true;
    }
    // Loading shows only in an empty list.
    shown.loading = shown.rows.isEmpty() && list_->loading();
    return shown;
}

void CustomersScreen::listChanged()
{
    // A notification that changes nothing on screen (a load starting over
    // rows shown, a store sync) leaves the rows as they are.
    if (rowsColumn_ && shown_ == shownNow()) return;
    fillRows();
}

void CustomersScreen::markOpenRow()
{
    if (!wide_) return;
    // rows_ and rowIds_ run in parallel. Only rows already made are in them; later ones get their
    // mark when they are made. The cast skips tiles and side rows, which are not table rows.
    for (int i = 0; i < rows_.size(); ++i)
        if (auto* row = qobject_cast<kit::TableRowTile*>(rows_.at(i)))
            row->setSelected(kit::SplitView::isOpen(this, rowIds_.value(i)), false);
}

void CustomersScreen::fillRows()
{
    if (!rowsColumn_) return;
    // Recorded before drawing, so the next notification is compared with what is put on screen
    // here.
    shown_ = shownNow();
    rows_.clear();
    rowIds_.clear();
    // Table rows step aside (hidden) for a search that lists them again;
    // everything else goes.
    delete lazy_;
    QSet<QWidget*> kept;
    for (const MadeRow& made : std::as_const(madeRows_)) kept.insert(made.row);
    // takeAt() hands over the layout item but not its widget, so the two are dealt with
    // separately: a kept row is hidden for reuse, any other widget is discarded, and the item is
    // deleted in both cases.
    while (QLayoutItem* item = rowsColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (kept.contains(w)) w->hide();
            else shell::discardWidget(w);
        }
        delete item;
    }
    const bool all = list_->tab() == CustomersList::Tab::All;
    if (all) {
        const QList<QJsonObject> customers = list_->customers();
        // A row kept for each customer listed now with the same data; at
        // most a few pages of others.
        QSet<QString> listed;
        for (const QJsonObject& c : customers) listed.insert(jsonText(c.value(QLatin1String("id"))));
        for (auto it = madeRows_.begin(); it != madeRows_.end();) {
            // Entries whose widget is gone are dropped. Others go only while more than 4 * 30 =
            // 120 are held and the customer is not listed: from 130 rows, ten unlisted ones are
            // removed and the rest stay for a later search.
            if (!it->row || (madeRows_.size() > 4 * kPageSize && !listed.contains(it.key()))) {
                if (it->row) shell::discardWidget(it->row);
                // erase() returns the next entry, so only the other branch steps forward.
                it = madeRows_.erase(it);
            } else {
                ++it;
            }
        }
        if (!customers.isEmpty() && wide_) {
            // The table's rows are made as the reader scrolls to them.
            rowsColumn_->addStretch(1);
            // A customer listed twice (a page moved on by a newcomer) has a
            // row for each place: a widget sits in one place only.
            auto placed = std::make_shared<QSet<QString>>();
            // The function runs later, while scrolling, so it holds its own copy of the customers
            // and is not affected when the list changes. The set is shared through a pointer
            // because every call must see the ids placed by earlier ones.
            lazy_ = new kit::LazyRows(scroll_, rowsColumn_, 0, int(customers.size()), [this, customers, placed](int i) -> QWidget* {
                const QJsonObject& c = customers.at(i);
                const QString id = jsonText(c.value(QLatin1String("id")));
                QWidget* row = nullptr;
                auto made = madeRows_.find(id);
                if (placed->contains(id)) {
                    // This second row is not stored in madeRows_, so the next fill discards it and
                    // the first row stays the one to reuse.
                    row = tableRow(c);
                } else if (made != madeRows_.end() && made->row && made->customer == c) {
                    row = made->row;
                    // The open card may have changed while the row was hidden, so its mark is set
                    // again. The cast holds because only rows from tableRow() are stored in
                    // madeRows_.
                    static_cast<kit::TableRowTile*>(row)->setSelected(kit::SplitView::isOpen(this, id), false);
                    row->show();
                } else {
                    // The same customer with other data, say a new total: the old row is out of
                    // date and is replaced under the same id.
                    if (made != madeRows_.end() && made->row) shell::discardWidget(made->row);
                    row = tableRow(c);
                    madeRows_.insert(id, MadeRow{c, row});
                }
                placed->insert(id);
                // Both lists grow together, in the order the rows are made, as markOpenRow()
                // relies on equal positions.
                rows_ << row;
                rowIds_ << id;
                return row;
            });
        }
        if (!customers.isEmpty()) {
            // Runs over an empty list in the wide layout, where the table rows above take over;
            // tiles are all made at once.
            for (const QJsonObject& c : wide_ ? QList<QJsonObject>() : customers) {
                QWidget* row = customerTile(c);
                rows_ << row;
                rowIds_ << jsonText(c.value(QLatin1String("id")));
                rowsColumn_->addWidget(row);
            }
            if (wide_) {
                const QJsonObject first = customers.first();
                // A first customer that canOpen() turns down is not offered to the split view; the
                // list is then shown without a card being opened from here.
                if (canOpen(first)) {
                    const QString id = jsonText(first.value(QLatin1String("id")));
                    kit::SplitView::openFirst(this, [id] { return new CustomerScreen(id); }, id);
                }
            }
        } else if (list_->loading()) {
            rowsColumn_->addWidget(new kit::Spinner(QColor::fromRgba(kit::palette::accent), 28), 0, Qt::AlignHCenter);
        } else {
            // An error takes the place of the empty text only when there are no rows. If a later
            // page fails, the customers already shown stay and no message appears.
            rowsColumn_->addWidget(centred(list_->error().isEmpty() ? t("no_customers") : list_->error()));
        }
    } else {
        const std::optional<QList<QJsonObject>> side = list_->sideRows();
        if (side && !side->isEmpty()) {
            for (const QJsonObject& r : *side) {
                QWidget* row = sideRow(r);
                rows_ << row;
                // Side rows have no id to mark as open; the empty entry keeps rowIds_ in step with
                // rows_.
                rowIds_ << QString();
                rowsColumn_->addWidget(row);
            }
        } else if (list_->loading()) {
            rowsColumn_->addWidget(new kit::Spinner(QColor::fromRgba(kit::palette::accent), 28), 0, Qt::AlignHCenter);
        } else {
            const bool birthdays = list_->tab() == CustomersList::Tab::Birthdays;
            rowsColumn_->addWidget(centred(!list_->error().isEmpty() ? list_->error() : birthdays ? t("cu_no_birthdays") : t("cu_no_events")));
        }
    }
    // The stretch keeps a short list at the top. The lazy table got its own before its rows were
    // made, so a second one is not added.
    if (!lazy_) rowsColumn_->addStretch(1);
}

QWidget* CustomersScreen::customerTile(const QJsonObject& c)
{
    const QString id = jsonText(c.value(QLatin1String("id")));
    std::function<void()> tap;
    // Left empty for a customer that cannot be opened, which makes the tile plain: no hand cursor
    // and no action.
    if (canOpen(c)) tap = [this, id] { run([this, id] { return open(id); }); };
    auto* tile = new TapRow({Qt::white, true, false}, tap);
    tile->setObjectName(QStringLiteral("customerTile"));
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(12);
    const QString name = displayName(c);
    line->addWidget(new kit::Initials(name, 52), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(name, 17, 700));
    const QString contact = tileContactLine(c);
    if (!contact.isEmpty()) texts->addWidget(plainLabel(contact, 14, 400, kit::palette::muted, true));
    const QString visit = tileVisitLine(c);
    if (!visit.isEmpty()) {
        texts->addWidget(plainLabel(visit, 13, 400, kit::palette::muted, true));
    }
    const QList<QJsonObject> tags = tagsOf(c);
    if (!tags.isEmpty()) {
        auto* box = new QWidget;
        auto* flow = new kit::FlowLayout(box, 6, 6);
        for (const QJsonObject& tag : tags)
            flow->addWidget(new ColorBadge(jsonText(tag.value(QLatin1String("name"))), tagColor(tag.value(QLatin1String("color")))));
        texts->addWidget(box);
    }
    line->addLayout(texts, 1);
    const double spent = core::asNum(c.value(QLatin1String("totalSpent")));
    // The whole right column depends on the amount, so a customer with visits but nothing spent
    // shows no count of purchases either.
    if (spent > 0) {
        auto* right = new QVBoxLayout;
        right->setSpacing(2);
        auto* amount = new kit::TextLine(core::formatMoney(spent, currency()), kit::moneyFont(17, 800), QColor::fromRgba(kit::palette::ink));
        amount->setAlign(kit::TextLine::Align::End);
        right->addWidget(amount);
        right->addWidget(new kit::ConvertedPrice(spent, 11, Qt::AlignTrailing));
        const double visits = core::asNum(c.value(QLatin1String("visitCount")));
        if (visits > 0) {
            QLabel* count = plainLabel(t("v3c_purchases").replace(QLatin1String("{n}"), core::formatQty(visits)), 13, 400, kit::palette::muted);
            count->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            right->addWidget(count);
        }
        right->addStretch();
        line->addLayout(right);
    }
    return tile;
}

QWidget* CustomersScreen::tableRow(const QJsonObject& c)
{
    const QString id = jsonText(c.value(QLatin1String("id")));
    const QString name = displayName(c);
    auto* who = new NameCell(name, tagsOf(c));
    auto* last = plainLabel(localDay(c.value(QLatin1String("lastVisitAt"))), 14, 400, kit::palette::muted);
    const QList<kit::Col> cols = customersTableCols();
    std::function<void()> tap;
    if (canOpen(c)) tap = [this, id] { run([this, id] { return open(id); }); };
    // A phone number is read whole: in a narrow column it shrinks.
    auto* phone = new kit::TextLine(ltr(jsonText(c.value(QLatin1String("phone")))), kit::textFont(14),
                                    QColor::fromRgba(kit::palette::ink));
    phone->setOverflow(kit::TextLine::Overflow::ScaleDown);
    // Same order as customersTableCols(). Unlike the tile, the row prints its count and total when
    // they are 0 too, so the columns have no holes.
    QList<kit::Cell> cells{who, kit::Cell(phone), last,
                             kit::Cell(core::formatQty(core::asNum(c.value(QLatin1String("visitCount"))))),
                             kit::Cell(core::formatMoney(core::asNum(c.value(QLatin1String("totalSpent"))), currency()))};
    // The table has no column for the waiting state, so the phone's cell, index 1, shows the
    // contact line, which ends in the "queued" text.
    if (c.value(QLatin1String("_queued")).toBool()) cells[1] = kit::Cell(tileContactLine(c));
    // The open state is passed in at once because a row made during scrolling comes after the
    // signal that marked the others.
    auto* row = new kit::TableRowTile(cols, cells, tap, kit::SplitView::isOpen(this, id));
    row->setObjectName(QStringLiteral("customerRow"));
    return row;
}

QWidget* CustomersScreen::sideRow(const QJsonObject& r)
{
    const bool birthdays = list_->tab() == CustomersList::Tab::Birthdays;
    const QJsonValue days = r.value(birthdays ? QLatin1String("daysUntilBirthday") : QLatin1String("daysUntil"));
    const bool near = isNearDays(days);
    // A birthday row is the customer itself, with its own id and name; an event row has a title
    // and points to its customer through customerId.
    const QString id = jsonText(r.value(birthdays ? QLatin1String("id") : QLatin1String("customerId")));
    std::function<void()> tap;
    // Rows without a customer id, or with one that starts with "local", get no action.
    if (!id.isEmpty() && !id.startsWith(QLatin1String("local"))) tap = [this, id] { run([this, id] { return open(id); }); };
    auto* row = new TapRow({QColor::fromRgba(near ? kAmberTint : kit::palette::white), false, true}, tap);
    row->setObjectName(near ? QStringLiteral("nearRow") : QStringLiteral("sideRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    line->addWidget(kit::iconLabel(birthdays ? icon::birthday : icon::event, 22,
                                     QColor::fromRgba(near ? kAmberIcon : 0xFFC0C4CC)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long name or date, name and phone go on to a second line on a narrow window.
    texts->addWidget(plainLabel(jsonText(r.value(birthdays ? QLatin1String("name") : QLatin1String("title"))), 15, 600,
                                kit::palette::ink, true));
    texts->addWidget(plainLabel(birthdays ? birthdaySubtitle(r) : eventRowSubtitle(r), 13, 400, kit::palette::muted, true));
    line->addLayout(texts, 1);
    line->addWidget(new DaysBadge(daysUntilText(days), near));
    return row;
}

// Opens the form for a new customer when the id is empty, otherwise that customer's card, and then
// brings the list up to date. The id is taken by value so that it lasts through the waits.
QCoro::Task<> CustomersScreen::open(QString id)
{
    QPointer<CustomersScreen> self(this);
    if (id.isEmpty()) {
        auto pushed = kit::AppRoute::push(this, new CustomerEditScreen(), kit::AppRoute::formWidth);
        const QVariant result = co_await std::move(pushed);
        // A form closed without a result gives an invalid QVariant, which reads as false, so a
        // cancelled form causes no reload.
        if (self && result.toBool()) {
            auto reload = self->list_->reload();
            co_await std::move(reload);
        }
        co_return;
    }
    auto opened = kit::SplitView::open(this, [id] { return new CustomerScreen(id); }, id, kit::AppRoute::formWidth);
    co_await std::move(opened);
    // The screen may have been destroyed while the card was open. If not, the list reloads
    // whatever came of the card, since a customer can be edited or deleted there.
    if (!self) co_return;
    auto reload = self->list_->reload();
    co_await std::move(reload);
}

void CustomersScreen::startInsights()
{
    if (insightsBusy_) return;
    // The button comes back whatever ends the request.
    kit::detach(this, [this] { return insights(); }, [self = QPointer<CustomersScreen>(this)] {
        // After a normal run insights() has already cleared the flag and nothing is left to do;
        // this matters when the request ends with an exception and its last lines are skipped.
        if (self && self->insightsBusy_) {
            self->insightsBusy_ = false;
            self->refreshInsightsButton();
        }
    });
}

QCoro::Task<> CustomersScreen::insights()
{
    if (insightsBusy_) co_return;
    QPointer<CustomersScreen> self(this);
    // Set before the first wait, so a second click during the request is turned away.
    insightsBusy_ = true;
    refreshInsightsButton();
    auto fetched = fetchInsights();
    const Insights answer = co_await std::move(fetched);
    if (!self) co_return;
    // Cleared before the dialog opens, so the button works again while the answer is being read.
    self->insightsBusy_ = false;
    self->refreshInsightsButton();
    // The dialog is shown without waiting for it to close.
    self->run([self, answer] { return InsightsView::show(self, answer, core::Session::instance().currency()); });
}

}  // namespace customers
