/*
 * Builds and paints the dark side menu and reports taps on it through callbacks. A configuration
 * enters through setConfig, which either moves the selected look between the existing rows or has
 * rebuild replace the whole content: header, grouped tab rows and the settings and help entries.
 * Tab rows carry their position in the items list as a dynamic property, and that number ties a
 * row to the selected index and to what a tap reports. Row taps pass through run, which asks the
 * holder of a phone drawer to close it first. Badge counts are not kept here: rows read them from
 * NavBadges as they paint and repaint when it signals a change.
 */
#include "shell/app_drawer.h"

#include "kestrova_build_config.h"
#include "core/translations.h"
#include "platform/platform_services.h"
#include "shell/app_drawer_model.h"
#include "shell/header_controls.h"
#include "shell/home_shell_parts.h"
#include "kit/style.h"
#include "kit/text.h"
#include "shell/more_screen.h"
#include "shell/nav_badges.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "kit/text_labels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace shell {

namespace {

constexpr QRgb kMenuFill = 0xFF20242C;
constexpr QRgb kRule = 0xFF2A303A;
constexpr QRgb kHover = kit::palette::darkHover;
constexpr QRgb kRowInk = 0xFFC9CED6;
constexpr QRgb kGroupInk = 0xFF7D8590;
constexpr QRgb kBadge = 0xFFF79009;
constexpr int kSide = 12;  // the list's inset from the menu's edges

// The 1 px rule between groups: 12 at the sides (inside the list, its inset
// gives them), 8 above and below.
QWidget* sideDivider(QWidget* parent, int side)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(side, 8, side, 8);
    auto* line = new QWidget(box);
    line->setFixedHeight(1);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // rule would be an invisible gap.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, kit::palette::color(kRule));
    line->setPalette(p);
    layout->addWidget(line);
    return box;
}

// A count in white on the badge colour.
void paintBadge(QPainter& p, const QRectF& box, qreal radius, const QFont& font, const QString& text)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kit::palette::color(kBadge));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(Qt::white);
    p.setFont(font);
    // A count reads left to right in every language ("999+", not "+999").
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::LeftToRight);
    kit::drawText(p, box, text + QChar(0x200E), option);  // the mark keeps the "+" after the digits
}

QToolButton* menuIconButton(char32_t icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(kit::icon(icon, 18, kit::palette::color(kGroupInk)));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(32, 32);
    kit::setButtonKind(button, kit::ButtonKind::onDark);
    return button;
}

// The logo's image, built into the application.
QString logoPath() { return QStringLiteral(":/kestrova/shell/logo.png"); }

}  // namespace

// ---- AppLogo -----------------------------------------------------------------

AppLogo::AppLogo(int size, QWidget* parent) : QWidget(parent), size_(size) { setFixedSize(size, size); }

void AppLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The corner radius follows the size: a logo of 36 gets 7.92. The clip also rounds the plain
    // fill used when there is no image.
    clip.addRoundedRect(QRectF(0, 0, size_, size_), 0.22 * size_, 0.22 * size_);
    p.setClipPath(clip);
    // Read and scaled once, not on every repaint of the menu.
    const qreal ratio = devicePixelRatioF();
    // The cached image is tied to the pixel ratio it was made for, so moving the window to a
    // screen with another scale makes a new one.
    if (image_.isNull() || image_.devicePixelRatio() != ratio) {
        const QPixmap file(logoPath());
        if (!file.isNull()) {
            // At size 36 and ratio 1.5 the image is 54 pixels wide; setting its ratio makes Qt
            // treat it as 36 again, so it is drawn sharp and not enlarged.
            const int side = qRound(size_ * ratio);
            image_ = file.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            image_.setDevicePixelRatio(ratio);
        }
    }
    // When the image cannot be loaded the logo becomes an accent-coloured tile, and the next paint
    // tries the load again.
    if (image_.isNull()) {
        p.fillRect(rect(), kit::palette::color(kit::palette::accent));
        return;
    }
    p.drawPixmap(QRect(0, 0, size_, size_), image_);
}

// ---- DrawerItem --------------------------------------------------------------

void DrawerItem::setSelected(bool selected)
{
    // setConfig calls this on every tab row at each switch, so only the rows whose state really
    // changes repaint.
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

DrawerItem::DrawerItem(char32_t icon, const QString& label, bool collapsed, bool compact, const QString& badgeKey,
                       bool selected, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), collapsed_(collapsed), compact_(compact), badge_(badgeKey), selected_(selected)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(drawerRowHeight(compact));
    if (collapsed) setToolTip(label);
    setAccessibleName(label);
    // Only rows with a badge key listen. The row is the receiver, so Qt drops the connection when
    // the row is destroyed and rebuilt menus leave none behind.
    if (!badge_.isEmpty()) connect(&NavBadges::instance(), &NavBadges::changed, this, qOverload<>(&QWidget::update));
}

// Reads the live count on each call. No key or a count below 1 gives an empty string, which
// paintEvent takes as the sign to draw no badge and leave the label its full width.
QString DrawerItem::badgeText() const
{
    if (badge_.isEmpty()) return {};
    const int n = NavBadges::instance().count(badge_);
    return n < 1 ? QString() : NavBadges::badgeText(n);
}

QSize DrawerItem::sizeHint() const { return {collapsed_ ? 44 : 200, drawerRowHeight(compact_)}; }
QSize DrawerItem::minimumSizeHint() const { return {44, drawerRowHeight(compact_)}; }

void DrawerItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // WA_Hover, set in the constructor, makes Qt repaint the row when the pointer enters or
    // leaves, which keeps this test current. Selection wins over hover.
    if (selected_ || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::palette::color(selected_ ? kit::palette::accent : kHover));
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor ink = selected_ ? QColor(Qt::white) : kit::palette::color(kRowInk);
    const QString badge = badgeText();
    const QFont badgeFont = kit::textFont(12, 700);
    const QFontMetrics bm(badgeFont);
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    if (collapsed_) {
        const QRectF iconBox((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20);
        kit::paintIcon(p, iconBox, icon_, 20, ink);
        if (!badge.isEmpty()) {
            // The small count badge over the icon's top end corner.
            const QFont dotFont = kit::textFont(10, 700);
            // The minimum equals the badge's height of 14, so with radius 7 a short count is drawn
            // as a circle and a longer one as a pill.
            const qreal w = std::max<qreal>(14, QFontMetricsF(dotFont).horizontalAdvance(badge) + 6);
            const qreal x = rtl ? iconBox.center().x() - 2 - w : iconBox.center().x() + 2;
            // The clamp keeps the badge inside the row, since a widget cannot paint past its own
            // edges. In a row 52 wide and 40 high the icon spans 16 to 36, so the badge starts at
            // x 28 and y 4; a badge wider than 24 is shifted back towards the start.
            const QRectF dot(std::clamp<qreal>(x, 0, width() - w), std::max<qreal>(0, iconBox.top() - 6), w, 14);
            paintBadge(p, dot, 7, dotFont, badge);
        }
        return;
    }

    // What is left for the label: the icon and then the badge each cut their share from the start
    // or end side, mirrored for right-to-left. In a left-to-right row 208 wide it runs from 12 to
    // 196, then from 42 after the icon and its gap, and a badge of the minimum width 22 at 174
    // ends it at 166.
    QRectF inner = box.adjusted(12, 0, -12, 0);
    const QRectF iconBox(rtl ? inner.right() - 18 : inner.left(), (height() - 18) / 2.0, 18, 18);
    kit::paintIcon(p, iconBox, icon_, 18, ink);
    inner = rtl ? inner.adjusted(0, 0, -30, 0) : inner.adjusted(30, 0, 0, 0);
    if (!badge.isEmpty()) {
        const qreal w = std::max<qreal>(22, bm.horizontalAdvance(badge) + 12);
        const QRectF pill(rtl ? inner.left() : inner.right() - w, (height() - 20) / 2.0, w, 20);
        paintBadge(p, pill, 6, badgeFont, badge);
        inner = rtl ? inner.adjusted(w + 8, 0, 0, 0) : inner.adjusted(0, 0, -(w + 8), 0);
    }
    const QFont font = kit::textFont(16, selected_ ? 600 : 500);
    p.setFont(font);
    p.setPen(ink);
    // Measured with the same font that is drawn: the heavier selected weight can need an ellipsis
    // where the normal one does not. Only the drawn string is cut; text() keeps the full label.
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(inner.width()));
    kit::drawText(p, inner, Qt::AlignVCenter | kit::readingAlign(this, false), shown);
}

// ---- AppDrawer ---------------------------------------------------------------

bool AppDrawer::Config::operator==(const Config& o) const
{
    // Items are compared by key and order alone, so another icon under the same key does not count
    // as a change and causes no rebuild.
    auto keys = [](const QList<TabSpec>& list) {
        QStringList out;
        for (const TabSpec& t : list) out << t.key;
        return out;
    };
    return desktop == o.desktop && collapsed == o.collapsed && hasToggle == o.hasToggle && keys(items) == keys(o.items) &&
           selected == o.selected && compact == o.compact && lang == o.lang && orgName == o.orgName;
}

AppDrawer::AppDrawer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appDrawer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

int AppDrawer::menuWidth() const { return config_.collapsed ? kDrawerCollapsedWidth : kDrawerWidth; }

void AppDrawer::setConfig(const Config& config)
{
    // Without built_, a first configuration equal to the defaults would be taken for no change and
    // the menu would stay empty.
    if (built_ && config == config_) return;
    // Compares the new configuration with the old selection put in: if that equals the current
    // one, only the selection differs. Going from tab 0 to tab 3 with all else the same compares 0
    // with 0 and keeps the rows.
    Config sameSelection = config;
    sameSelection.selected = config_.selected;
    const bool selectionOnly = built_ && sameSelection == config_;
    // Stored before rebuild, because rebuild, buildHeader and addItem read config_ and not the
    // argument.
    config_ = config;
    built_ = true;
    if (!selectionOnly) {
        rebuild();
        return;
    }
    // Every tab switch: the rows stay, the selected look moves.
    for (DrawerItem* row : std::as_const(tabRows_)) row->setSelected(row->property("position").toInt() == config_.selected);
    // The entry has a position only when it stands for the settings tab. An unset property would
    // read as 0 and light up the More entry whenever the first tab is selected.
    if (settings_ && settings_->property("position").isValid())
        settings_->setSelected(settings_->property("position").toInt() == config_.selected);
}

DrawerItem* AppDrawer::tabRow(const QString& key) const
{
    // Finds the key's position in the items first, then the row that carries it. A visible tab
    // outside the groups, such as settings, has a position but no row in tabRows_, so the result
    // is null for it as for an unknown key.
    const int position = [&] {
        for (int i = 0; i < config_.items.size(); ++i)
            if (config_.items[i].key == key) return i;
        return -1;
    }();
    if (position < 0) return nullptr;
    for (DrawerItem* row : tabRows_)
        if (row->property("position").toInt() == position) return row;
    return nullptr;
}

// Gives the translated texts in menu order. The collapsed rail builds no titles, so the list is
// empty there.
QStringList AppDrawer::groupTitles() const
{
    QStringList out;
    for (QLabel* l : groupTitles_) out << l->text();
    return out;
}

void AppDrawer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kit::palette::color(kMenuFill));
}

// The action is taken by value, so this call holds its own copy even if onClose leads to a rebuild
// that removes the row whose click started it.
void AppDrawer::run(std::function<void()> action)
{
    if (!config_.desktop && onClose) onClose();
    if (action) action();
}

DrawerItem* AppDrawer::addItem(QVBoxLayout* layout, char32_t icon, const QString& label, std::function<void()> action,
                               const QString& badge, bool selected)
{
    auto* item = new DrawerItem(icon, label, config_.collapsed, config_.compact, badge, selected);
    connect(item, &QAbstractButton::clicked, this, [this, action] { run(action); });
    // The wrapper adds 1 px above and below, so neighbouring rows stand 2 px apart while the row's
    // hover and selected fill keep to its own fixed height. The layouts give the parentless item
    // and wrapper their parents.
    auto* wrap = new QWidget;
    auto* wrapLayout = new QVBoxLayout(wrap);
    wrapLayout->setContentsMargins(0, 1, 0, 1);
    wrapLayout->addWidget(item);
    layout->addWidget(wrap);
    return item;
}

QWidget* AppDrawer::buildHeader()
{
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setSpacing(8);
    // Cleared first because the old buttons go with the previous content, and not every
    // configuration makes new ones: the rail has no shop row, and the toggle is optional. The
    // getters would otherwise return stale pointers.
    toggle_ = nullptr;
    orgRow_ = nullptr;
    if (config_.collapsed) {
        column->setContentsMargins(0, 16, 0, 8);
        column->addWidget(new AppLogo(36), 0, Qt::AlignHCenter);
        if (config_.hasToggle) {
            toggle_ = menuIconButton(0xE21D, core::tr(QStringLiteral("menu_expand")), header);
            // The callback is looked up at click time, so the holder may set or replace onToggle
            // after the menu is built.
            connect(toggle_, &QToolButton::clicked, this, [this] { if (onToggle) onToggle(); });
            column->addWidget(toggle_, 0, Qt::AlignHCenter);
        }
        return header;
    }
    column->setContentsMargins(kSide + 4, 16, kSide, 8);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new AppLogo(36));
    auto* name = new kit::PlainLabel(QStringLiteral(KESTROVA_PRODUCT_NAME), header);
    kit::applyTextStyle(name, kit::textStyle(kit::TextRole::titleLarge).withColor(Qt::white).withWeight(700));
    top->addWidget(name, 1);
    if (config_.hasToggle) {
        toggle_ = menuIconButton(0xE21C, core::tr(QStringLiteral("menu_collapse")), header);
        connect(toggle_, &QToolButton::clicked, this, [this] { if (onToggle) onToggle(); });
        top->addWidget(toggle_);
    }
    column->addLayout(top);
    // The shop's row: its name and a chevron.
    auto* org = new TextRowButton(config_.orgName,
                                  {kit::textFont(14, 400), kit::palette::color(kRowInk), kit::palette::color(kHover), 36, 0xE06D,
                                   kit::palette::color(kRowInk)},
                                  header);
    org->setObjectName(QStringLiteral("drawerOrgRow"));
    connect(org, &QAbstractButton::clicked, this, [this] { ShopSwitcher::pickDetached(this); });
    column->addWidget(org);
    orgRow_ = org;
    return header;
}

void AppDrawer::rebuild()
{
    // The row and title lists hold plain pointers into the old content, so they are emptied
    // together with it; settings_ and help_ are replaced further down.
    discardWidget(content_);
    tabRows_.clear();
    groupTitles_.clear();
    content_ = new QWidget(this);
    setFixedWidth(menuWidth());
    auto* outer = new QVBoxLayout(content_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader());

    auto* scroll = new QScrollArea(content_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rail is too narrow for a scroll bar: it scrolls by the wheel.
    if (config_.collapsed) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::makeTransparent(scroll);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(kSide, 4, kSide, 8);
    rows->setSpacing(0);

    // Taken in the order of the items, so the positions that drawerGroups returns index
    // config_.items directly.
    QStringList keys;
    for (const TabSpec& t : config_.items) keys << t.key;
    bool first = true;
    for (const DrawerGroup& group : drawerGroups(keys)) {
        // A rule goes before each group except the first. Groups without rows never arrive here,
        // so two rules cannot meet.
        if (!first) {
            rows->addWidget(sideDivider(list, 0));
        }
        first = false;
        if (!config_.collapsed && !group.titleKey.isEmpty()) {
            auto* title = new kit::PlainLabel(core::tr(group.titleKey), list);
            kit::applyTextStyle(title, kit::textStyle(kit::TextRole::labelSmall).withColor(kit::palette::color(kGroupInk)));
            title->setContentsMargins(12, 4, 12, 4);
            rows->addWidget(title);
            groupTitles_ << title;
        }
        for (const DrawerRow& row : group.rows) {
            const int position = row.position;
            // The tab's key doubles as its badge key, and the click captures the position by value
            // because the row data ends with the loop.
            DrawerItem* item = addItem(rows, config_.items[position].icon, tabLabel(row.key),
                                       [this, position] { if (onSelect) onSelect(position); }, row.key,
                                       position == config_.selected);
            // setConfig and tabRow find the row again through this number. It stays right because
            // any change in the tabs or their order causes a rebuild.
            item->setProperty("position", position);
            item->setObjectName(QStringLiteral("drawerTab_") + row.key);
            tabRows_ << item;
        }
    }

    // The settings and help entries have two homes. In a compact menu they go into the scrolling
    // list after one more rule; otherwise they get their own box below the scroll area and stay in
    // view while the tabs scroll.
    entriesScroll_ = config_.compact;
    QVBoxLayout* entries = rows;
    QWidget* bottom = nullptr;
    if (config_.compact) {
        rows->addWidget(sideDivider(list, 0));
    } else {
        rows->addStretch(1);
        bottom = new QWidget(content_);
        auto* bottomLayout = new QVBoxLayout(bottom);
        bottomLayout->setContentsMargins(0, 0, 0, 8);
        bottomLayout->setSpacing(0);
        bottomLayout->addWidget(sideDivider(bottom, kSide));
        auto* entryBox = new QWidget(bottom);
        entries = new QVBoxLayout(entryBox);
        entries->setContentsMargins(kSide, 0, kSide, 0);
        entries->setSpacing(0);
        bottomLayout->addWidget(entryBox);
    }
    const DrawerSettingsEntry entry = drawerSettingsEntry(keys);
    if (entry.isTab) {
        const int position = entry.position;
        settings_ = addItem(entries, entry.icon, core::tr(entry.labelKey), [this, position] { if (onSelect) onSelect(position); },
                            {}, position == config_.selected);
    } else {
        // This entry is no tab: it opens a screen on top and leaves the selection as it is, so it
        // gets neither a position nor a selected look.
        settings_ = addItem(entries, entry.icon, core::tr(entry.labelKey), [this] {
            kit::AppRoute::push(this, new MoreScreen, kit::AppRoute::detailWidth);
        });
    }
    settings_->setObjectName(QStringLiteral("drawerSettings"));
    if (entry.isTab) settings_->setProperty("position", entry.position);
    help_ = addItem(entries, 0xE082, core::tr(QStringLiteral("help")), [] {
        platform::Platform::urls().launch(QUrl(QStringLiteral(KESTROVA_SUPPORT_CHAT)));
    });
    help_->setObjectName(QStringLiteral("drawerHelp"));
    // Has to come after the entries here, so that spare height collects below them and not between
    // the rows.
    if (config_.compact) rows->addStretch(1);

    // QScrollArea needs the list's layout in place when it takes the widget, and it owns the list
    // from then on.
    scroll->setWidget(list);
    // setWidget turns on the list's automatic background, which would cover the menu's own fill,
    // so this is applied again now that the list is in place.
    kit::makeTransparent(scroll);
    outer->addWidget(scroll, 1);
    if (bottom) outer->addWidget(bottom);
    // The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(content_);
}

}  // namespace shell
