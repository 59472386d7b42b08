/*
 * Builds the settings screen from one static table of groups, in which each group lists its tabs
 * and each tab carries a function that makes its widget. A wide window gets a navigation column
 * beside a pane, a narrow one a list of groups that pushes a page for the row tapped. Both ways
 * lead to SettingsGroupPage, which looks its group up by key and keeps one tab view at a time.
 * Whether the layout is built, and for which width class, is remembered so that showing or
 * resizing rebuilds it only when that class changes.
 */
#include "settings/settings_screen.h"

#include "settings/settings_ai.h"
#include "settings/settings_data.h"
#include "settings/settings_money.h"
#include "settings/settings_online.h"
#include "settings/settings_people.h"
#include "settings/settings_shop.h"
#include "settings/settings_storefront.h"
#include "settings/settings_ui.h"

#include "catalog/catalog_settings.h"
#include "core/translations.h"
#include "kit/chip.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/text.h"
#include "kit/text_labels.h"
#include "kit/theme.h"
#include "till/printer_settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace settings {

namespace {

// A row of the wide navigation column.
class NavRow : public QAbstractButton {
public:
    // The selected state is fixed for the life of the row. A change of selection is shown by
    // making new rows in fillNav(), not by updating this one.
    NavRow(const QString& key, char32_t icon, bool selected, std::function<void()> onTap)
        : key_(key), icon_(icon), selected_(selected)
    {
        setObjectName(QStringLiteral("nav_") + key);
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
        setText(core::tr(key));
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(200);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // The fill strength used while no animation runs: 1.0 paints the full selection colour,
        // 0.0 skips the fill altogether.
        level_ = selected ? 1.0 : 0.0;
    }
    bool isSelected() const { return selected_; }

protected:
    // Draws the whole row by hand, mirrored by arithmetic for right-to-left windows. With a width
    // of 232, the icon starts at 16 from left to right, or at 232 - 16 - 22 = 194 from right to
    // left.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal t = animation_->state() == QAbstractAnimation::Running ? animation_->currentValue().toReal() : level_;
        if (t > 0) {
            QColor fill = kit::palette::color(kit::palette::selectionFill);
            // Replaces the alpha of the palette colour rather than multiplying it, so at 1.0 the
            // fill is opaque.
            fill.setAlphaF(t);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
        }
        const QColor colour = selected_ ? kit::palette::color(kit::palette::accent) : kit::palette::color(kit::palette::ink);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int iconX = rtl ? width() - 16 - 22 : 16;
        const QPixmap glyph = kit::iconPixmap(icon_, 22, colour, devicePixelRatioF());
        // The source rectangle is the whole pixmap in its own pixels, so a glyph made for a dense
        // display still lands in a 22 by 22 logical square.
        p.drawPixmap(QRectF(iconX, (height() - 22) / 2.0, 22, 22), glyph, QRectF(glyph.rect()));
        QFont f = kit::textStyle(kit::TextRole::bodyMedium).font();
        f.setWeight(selected_ ? QFont::DemiBold : QFont::Medium);
        p.setFont(f);
        p.setPen(colour);
        // Leaves 12 between icon and text and 12 at the far end. With a width of 232 the box is
        // 170 wide in both directions: 50 to 220 from left to right, 12 to 182 from right to left,
        // where the icon begins at 194.
        const QRect textBox = rtl ? QRect(12, 0, width() - 16 - 22 - 12 - 12, height())
                                  : QRect(16 + 22 + 12, 0, width() - 16 - 22 - 12 - 12, height());
        const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, textBox.width());
        // The painter turns the leading edge to the right in a right-to-left window.
        kit::drawText(p, textBox, Qt::AlignVCenter | Qt::AlignLeading, shown);
    }

private:
    QString key_;
    char32_t icon_;
    bool selected_;
    qreal level_ = 0;
    QVariantAnimation* animation_;
};

// A row of the narrow group list.
QWidget* menuRow(const SettingsGroup& group, std::function<void()> onTap)
{
    auto* icon = kit::iconLabel(group.icon, 22, kit::palette::color(kit::palette::accent));
    auto* chevron = kit::iconLabel(ui::glyph::chevron, 20, kit::palette::color(kit::palette::muted));
    auto* row = new ui::ListRow(icon, core::tr(group.key), QString(), chevron, std::move(onTap));
    row->setObjectName(QStringLiteral("group_") + group.key);
    return row;
}

// Makes the table entry for tabs that differ only in request path and empty text. Both strings are
// captured by value because the function stays in the static table long after this call returns.
SettingsTab namedColour(const QString& tabKey, const QString& path, const QString& emptyKey)
{
    return {tabKey, Frame::list, [path, emptyKey](QWidget* parent) { return new NamedColorTab(path, emptyKey, parent); }};
}

}  // namespace

// The order here is the order on screen, in the navigation column as in the narrow list, and a
// tab's position is the index selectTab() takes. Keys serve as translation keys, as lookup keys
// for group() and as parts of object names, so renaming one touches all three.
const QList<SettingsGroup>& SettingsScreen::groups()
{
    // Built once, on the first call, and kept for the whole run, which is why group() can hand out
    // references into it. No tab widget is made here; the functions run when a tab is shown.
    static const QList<SettingsGroup> table{
        {QStringLiteral("tab_shop"), ui::glyph::shop,
         {{QStringLiteral("v3_main"), Frame::none, [](QWidget* parent) { return new ShopTab(parent); }},
          {QStringLiteral("locations"), Frame::list, [](QWidget* parent) { return new LocationsTab(parent); }},
          {QStringLiteral("team"), Frame::list, [](QWidget* parent) { return new TeamTab(parent); }},
          {QStringLiteral("tab_roles"), Frame::list, [](QWidget* parent) { return new RolesTab(parent); }}}},
        {QStringLiteral("sg_money"), ui::glyph::money,
         {{QStringLiteral("v3_pay_methods"), Frame::none, [](QWidget* parent) { return new PaymentMethodsTab(parent); }},
          {QStringLiteral("tab_online"), Frame::form, [](QWidget* parent) { return new OnlinePaymentsTab(parent); }},
          {QStringLiteral("tab_currencies"), Frame::list, [](QWidget* parent) { return new CurrenciesTab(parent); }},
          {QStringLiteral("tab_loyalty"), Frame::form, [](QWidget* parent) { return new LoyaltyTab(parent); }}}},
        {QStringLiteral("sg_catalog"), ui::glyph::grid,
         {{QStringLiteral("tab_categories"), Frame::none, [](QWidget* parent) { return new catalog::CategoriesTab(parent); }},
          {QStringLiteral("tab_brands"), Frame::list, [](QWidget* parent) { return new catalog::BrandsTab(parent); }},
          namedColour(QStringLiteral("tab_tags"), QStringLiteral("/tags"), QStringLiteral("tags_empty")),
          namedColour(QStringLiteral("tab_order_sources"), QStringLiteral("/order-sources"),
                      QStringLiteral("order_sources_empty")),
          namedColour(QStringLiteral("tab_customer_sources"), QStringLiteral("/customer-sources"),
                      QStringLiteral("customer_sources_empty")),
          {QStringLiteral("tab_couriers"), Frame::list, [](QWidget* parent) { return new catalog::CouriersTab(parent); }}}},
        {QStringLiteral("v3_sg_storefront"), ui::glyph::storefront,
         {{QStringLiteral("v3_sg_storefront"), Frame::none, [](QWidget* parent) { return new StorefrontTab(parent); }}}},
        {QStringLiteral("v3_sg_ai"), ui::glyph::ai, {{QStringLiteral("v3_sg_ai"), Frame::none, [](QWidget* parent) { return new AiPoolsTab(parent); }}}},
        {QStringLiteral("tab_data"), ui::glyph::data, {{QStringLiteral("tab_data"), Frame::none, [](QWidget* parent) { return new DataTab(parent); }}}},
        {QStringLiteral("v3_sg_printer"), ui::glyph::printer,
         {{QStringLiteral("v3_sg_printer"), Frame::none, [](QWidget* parent) { return new till::PrinterSettingsScreen(true, parent); }}}},
    };
    return table;
}

const SettingsGroup& SettingsScreen::group(const QString& key)
{
    for (const SettingsGroup& g : groups())
        if (g.key == key) return g;
    // An unknown key falls back to the first group, "tab_shop", so callers need no check. This
    // relies on the table not being empty.
    return groups().first();
}

// Sets up an empty layout only. The body waits for the first show or visible resize, when the
// width class is asked for.
SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsScreen"));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Resizes while hidden are passed over in resizeEvent(), so the width class is compared again
    // here.
    if (!built_ || kit::isPc(this) != wide_) rebuild();
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An ordinary resize within the same width class leaves the body alone, and with it the open
    // tab and what was typed there.
    if (isVisible() && (!built_ || kit::isPc(this) != wide_)) rebuild();
}

void SettingsScreen::rebuild()
{
    built_ = true;
    // Must be set before wideLayout() runs, because selectGroup() returns at once while this is
    // false.
    wide_ = kit::isPc(this);
    ui::discard(body_);
    if (wide_) {
        // The wide layout starts at the first group after each rebuild; an earlier selection is
        // not carried over.
        selected_ = QStringLiteral("tab_shop");
        body_ = wideLayout();
    } else {
        body_ = menu();
        // The menu is added to the layout here, whereas wideLayout() has already added its own
        // box.
        root_->addWidget(body_);
    }
}

QWidget* SettingsScreen::menu()
{
    QVBoxLayout* col = nullptr;
    auto* area = ui::scrollColumn(&col, {0, 8, 0, 8});
    area->setObjectName(QStringLiteral("settingsMenu"));
    for (const SettingsGroup& g : groups()) {
        const QString key = g.key;
        col->addWidget(menuRow(g, [this, key] { openGroup(key); }));
        col->addWidget(ui::divider(16));
    }
    // Takes up the spare height, so that the rows stay together at the top.
    col->addStretch(1);
    return area;
}

void SettingsScreen::openGroup(const QString& key)
{
    auto* pageWidget = ui::page(core::tr(key), new SettingsGroupPage(key, false));
    pageWidget->setObjectName(QStringLiteral("groupPage_") + key);
    if (auto* nav = kit::Navigator::of(this)) nav->pushRouteNow(new kit::AppRoute(pageWidget, kit::AppRoute::unlimited));
}

// Placed in the screen before it is filled: a widget that moves under a new
// parent takes its style anew with all its children, which for a whole
// settings form costs more than making it.
QWidget* SettingsScreen::wideLayout()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("settingsPc"));
    root_->addWidget(box);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* navBox = new QWidget;
    nav_ = new QVBoxLayout(navBox);
    nav_->setContentsMargins(8, 8, 8, 8);
    nav_->setSpacing(2);
    fillNav();
    auto* navScroll = new QScrollArea;
    navScroll->setWidgetResizable(true);
    navScroll->setFrameShape(QFrame::NoFrame);
    navScroll->setWidget(navBox);
    auto* navPanel = new kit::Panel(navScroll);
    navPanel->setFixedWidth(248);
    row->addWidget(navPanel);
    paneHolder_ = new QWidget;
    auto* paneCol = new QVBoxLayout(paneHolder_);
    paneCol->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the pane all the width that the fixed navigation panel leaves.
    row->addWidget(paneHolder_, 1);
    selectGroup(selected_);
    return box;
}

// Makes all rows anew from selected_, so selected_ has to be set before the call.
void SettingsScreen::fillNav()
{
    kit::clearLayout(nav_);
    for (const SettingsGroup& g : groups()) {
        const QString key = g.key;
        nav_->addWidget(new NavRow(key, g.icon, key == selected_, [this, key] { selectGroup(key); }));
    }
    nav_->addStretch(1);
}

void SettingsScreen::selectGroup(const QString& key)
{
    if (!wide_ || !paneHolder_) return;
    // A repeated tap on the current group keeps its pane. The check for a pane matters on the
    // first build, where wideLayout() passes the key that is already selected and a pane must
    // still be made.
    if (pane_ && key == selected_) return;
    selected_ = key;
    fillNav();
    if (pane_) {
        // The navigator's parent is removed rather than the navigator alone, which would leave its
        // wrapper in the layout.
        QWidget* old = pane_->parentWidget();
        // Deletion waits for the event loop; hiding at once keeps the old pane from sharing the
        // space with the new one until then.
        old->hide();
        old->deleteLater();
    }
    // The pane and the page are placed first, the tab is made in them last.
    auto* navigator = new kit::Navigator;
    auto* inlineArea = new kit::InlineRoutes(navigator);
    inlineArea->setObjectName(QStringLiteral("settingsPane"));
    pane_ = navigator;
    paneHolder_->layout()->addWidget(inlineArea);
    // The last argument holds back the first tab, which selectTab(0) below makes once the page
    // sits in the navigator.
    auto* groupPage = new SettingsGroupPage(key, true, nullptr, false);
    groupPage->setAutoFillBackground(true);
    QPalette pal = groupPage->palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::page));
    groupPage->setPalette(pal);
    navigator->pushRouteNow(new kit::Route(groupPage));
    groupPage->selectTab(0);
}

// ---- Group page ---------------------------------------------------------------------------

SettingsGroupPage::SettingsGroupPage(const QString& groupKey, bool wide, QWidget* parent, bool showNow)
    : QWidget(parent), key_(groupKey), wide_(wide)
{
    setObjectName(QStringLiteral("settingsGroupPage"));
    column_ = new QVBoxLayout(this);
    const int m = wide ? 0 : 12;
    column_->setContentsMargins(m, m, m, m);
    column_->setSpacing(0);
    const SettingsGroup& g = SettingsScreen::group(key_);
    // A group with a single tab, such as "tab_data", gets no strip, so strip_ has to be checked
    // before use.
    if (g.tabs.size() >= 2) {
        QStringList labels;
        for (const SettingsTab& t : g.tabs) labels << core::tr(t.key);
        strip_ = new kit::SettingsTabs(labels, 0, [this](int i) { selectTab(i); });
        column_->addWidget(strip_);
        column_->addSpacing(12);
    }
    // Without this the page stays empty until selectTab() is called.
    if (showNow) showTab();
}

void SettingsGroupPage::selectTab(int index)
{
    const SettingsGroup& g = SettingsScreen::group(key_);
    // Out-of-range positions go to the nearest tab: in a group of four, 7 becomes 3 and -1 becomes
    // 0. Each group needs at least one tab, since the upper bound would otherwise fall below the
    // lower.
    index = std::clamp(index, 0, int(g.tabs.size()) - 1);
    // Choosing the tab already shown keeps its view and state. With no view yet, even an unchanged
    // index goes on to build one.
    if (index == index_ && view_) return;
    index_ = index;
    // The strip is marked here, so a call from code updates it just as a tap does.
    if (strip_)
        for (int i = 0; i < g.tabs.size(); ++i)
            if (auto* chip = strip_->tab(i)) chip->setSelected(i == index_);
    showTab();
}

// Replaces the current view with a newly made one. Earlier tabs are not kept, so coming back to
// one builds it afresh.
void SettingsGroupPage::showTab()
{
    if (view_) {
        view_->hide();
        view_->deleteLater();
    }
    const SettingsGroup& g = SettingsScreen::group(key_);
    const SettingsTab& tab = g.tabs.at(std::clamp(index_, 0, int(g.tabs.size()) - 1));
    // An unframed view is made on the page itself.
    QWidget* content = tab.build(tab.frame == Frame::none ? this : nullptr);
    // The tab widget itself, while view_ is what stands in the layout; the two differ when a panel
    // is put around the tab.
    content_ = content;
    QWidget* view = content;
    if (tab.frame == Frame::list) view = ui::listPanel(content);
    if (tab.frame == Frame::form) view = ui::formPanel(content);
    // Group key and tab position, for example "tab_shop/1" for the locations tab; moving a tab in
    // the table changes this name.
    view->setObjectName(key_ + QLatin1Char('/') + QString::number(index_));
    view_ = view;
    column_->addWidget(view, 1);
}

}  // namespace settings
