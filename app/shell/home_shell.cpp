/*
 * Hosts the tabs of a shop: it works out which are visible, creates the selected one's page and
 * shows it in a wide frame (side menu, header, inner navigator) or a narrow one (app bar, drawer
 * over the page). Session changes, store changes and tab choices lead to rebuild, which replaces
 * the page only when its key differs and then updates layout, menu and titles. The page column
 * moves between the frames, so crossing the width limit keeps the page. API revisions restart a
 * timer, after which the staleness gate decides on a refresh. A file-wide pointer names the newest
 * shell, and an older one no longer rebuilds.
 */
#include "shell/home_shell.h"

#include "core/api_client.h"
#include "core/disk.h"
#include "core/session.h"
#include "core/translations.h"
#include "platform/memory_release.h"
#include "platform/platform_services.h"
#include "shell/app_drawer.h"
#include "shell/app_drawer_model.h"
#include "shell/header_controls.h"
#include "shell/home_shell_parts.h"
#include "shell/home_shell_store.h"
#include "kit/text.h"
#include "shell/nav_badges.h"
#include "kit/detached.h"
#include "kit/navigator.h"
#include "shell/notification_bell.h"
#include "kit/split_view.h"
#include "shell/sync_badge.h"
#include "kit/theme.h"
#include "kit/toast.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QVBoxLayout>

namespace shell {

namespace {

// Set by each new shell and cleared only by the shell it names. The static operations go through
// it, and a shell compares itself with it to learn whether it has been replaced.
HomeShell* currentShell = nullptr;
// Empty means the system time. The constructor reads it for the gate, so a clock of one's own has
// to be set before the shell is created.
std::function<QDateTime()> shellClock;
// Read each time the timer is started, so a new value counts from the next revision on.
int staleDebounceMs = HomeShell::kStaleDebounceMs;

// A vertical rule of the header.
QWidget* verticalRule(int height, QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedSize(1, height);
    // A plain child widget shows its parent's background unless it fills its own; the fill takes
    // the Window color set below.
    rule->setAutoFillBackground(true);
    QPalette p = rule->palette();
    p.setColor(QPalette::Window, kit::palette::color(kit::palette::line));
    rule->setPalette(p);
    return rule;
}

// Whether the widget with the keyboard focus takes text.
bool editsText(const QWidget* w)
{
    if (!w) return false;
    // The focus may sit on a child inside an editor, so the parents are searched as well. The
    // nearest widget of one of these kinds decides, and a read-only one counts as not taking text.
    for (const QWidget* v = w; v; v = v->parentWidget()) {
        if (auto* line = qobject_cast<const QLineEdit*>(v)) return !line->isReadOnly();
        if (auto* text = qobject_cast<const QTextEdit*>(v)) return !text->isReadOnly();
        if (auto* plain = qobject_cast<const QPlainTextEdit*>(v)) return !plain->isReadOnly();
        if (auto* spin = qobject_cast<const QAbstractSpinBox*>(v)) return !spin->isReadOnly();
        if (auto* combo = qobject_cast<const QComboBox*>(v)) return combo->isEditable();
    }
    return false;
}

// The title part of the header: the title (at most two thirds of the free
// width), a rule with 16 on each side, and the shop switcher (in what the
// title leaves, at least a third).
class HeaderTitle final : public QWidget {
public:
    explicit HeaderTitle(QWidget* parent) : QWidget(parent)
    {
        const kit::TextStyle style = kit::textStyle(kit::TextRole::headlineSmall);
        title_ = new kit::TextLine(QString(), style.font(), style.color, this);
        title_->setObjectName(QStringLiteral("headerTitle"));
        rule_ = verticalRule(32, this);
        switcher_ = new ShopSwitcher(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(HomeShell::kHeaderHeight);
    }
    kit::TextLine* title() const { return title_; }
    void setTitle(const QString& text)
    {
        title_->setText(text);
        place();
    }
    QSize sizeHint() const override { return {200, HomeShell::kHeaderHeight}; }
    QSize minimumSizeHint() const override { return {60, HomeShell::kHeaderHeight}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* e) override
    {
        // The parts are placed by hand, so a change of direction moves them only if place() runs
        // again.
        if (e->type() == QEvent::LayoutDirectionChange) place();
        return QWidget::event(e);
    }

private:
    void place()
    {
        // The 33 are the rule with its two gaps. At a width of 633, 600 are shared: a title that
        // wants 500 is cut to 400 and leaves the switcher 200, while one that wants 100 leaves it
        // up to 500. The switcher takes no more than its size hint.
        const int avail = std::max(0, width() - 33);
        const int titleW = std::min(title_->naturalWidth() + 1, avail * 2 / 3);
        const int switcherW = std::min(switcher_->sizeHint().width(), std::max(avail / 3, avail - titleW));
        const int h = height();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        auto put = [&](QWidget* w, int x, int width, int height) {
            // Positions are given as if from the left; for right-to-left they are counted from the
            // other edge.
            w->setGeometry(rtl ? this->width() - x - width : x, (h - height) / 2, width, height);
        };
        put(title_, 0, titleW, 40);
        put(rule_, titleW + 16, 1, 32);
        put(switcher_, titleW + 33, switcherW, switcher_->height());
    }

    kit::TextLine* title_;
    QWidget* rule_;
    ShopSwitcher* switcher_;
};

}  // namespace

// The wide header: the title part, then the update button, the sync badge,
// the shift status, the bell, a rule and the profile button with the name.
class ShellHeader final : public QWidget {
public:
    explicit ShellHeader(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("shellHeader"));
        setFixedHeight(HomeShell::kHeaderHeight);
        auto* row = new QHBoxLayout(this);
        // The 1 at the bottom keeps the controls off the line that paintEvent draws there.
        row->setContentsMargins(24, 0, 16, 1);
        row->setSpacing(8);
        title_ = new HeaderTitle(this);
        row->addWidget(title_, 1);
        // The registry gives null for a part that is not installed; adding nothing then leaves no
        // gap in the row.
        if (QWidget* update = features::updateButton()) row->addWidget(update, 0, Qt::AlignVCenter);
        row->addWidget(new SyncBadge(this), 0, Qt::AlignVCenter);
        shift_ = new ShiftStatus(this);
        row->addWidget(shift_, 0, Qt::AlignVCenter);
        if (QWidget* bell = features::notificationBell()) row->addWidget(bell, 0, Qt::AlignVCenter);
        row->addWidget(verticalRule(28, this), 0, Qt::AlignVCenter);
        row->addWidget(new ProfileButton(true, this), 0, Qt::AlignVCenter);
    }
    void setTitle(const QString& text) { title_->setTitle(text); }
    QString title() const { return title_->title()->text(); }
    ShiftStatus* shiftStatus() const { return shift_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kit::palette::color(kit::palette::headerFill));
        p.fillRect(QRect(0, height() - 1, width(), 1), kit::palette::color(kit::palette::line));
    }

private:
    HeaderTitle* title_;
    ShiftStatus* shift_;
};

namespace {

// The narrow layout's drawer over the page: a scrim that closes it on a tap
// and the menu at the start edge.
class DrawerLayer final : public QWidget {
public:
    DrawerLayer(AppDrawer* drawer, std::function<void()> onClose, QWidget* parent)
        : QWidget(parent), drawer_(drawer), onClose_(std::move(onClose))
    {
        setObjectName(QStringLiteral("drawerLayer"));
        // Makes the layer the drawer's parent, so discarding the layer discards the drawer with
        // it.
        drawer->setParent(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void resizeEvent(QResizeEvent*) override { place(); }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::LayoutDirectionChange) place();
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Presses inside the drawer's rectangle are left alone; only the scrim closes it.
        if (!drawer_->geometry().contains(e->position().toPoint()) && onClose_) onClose_();
    }

private:
    // The drawer keeps its own menu width and takes the full height, at the right edge for
    // right-to-left. Nothing else places it, so this runs for each new size and direction.
    void place()
    {
        const int w = drawer_->menuWidth();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        drawer_->setGeometry(rtl ? width() - w : 0, 0, w, height());
    }

    AppDrawer* drawer_;
    std::function<void()> onClose_;
};

}  // namespace

// ---- Static operations ----------------------------------------------------------------

HomeShell* HomeShell::current() { return currentShell; }

void HomeShell::setClock(std::function<QDateTime()> now) { shellClock = std::move(now); }

void HomeShell::setStaleDebounceMs(int ms) { staleDebounceMs = ms; }

QDateTime HomeShell::now() const { return shellClock ? shellClock() : QDateTime::currentDateTime(); }

// Pages over the shell are closed first, then those in the inner navigator, so the chosen tab is
// not covered. A key that is not visible selects nothing, but the pages have been closed by then.
void HomeShell::openTab(QWidget* context, const QString& key)
{
    HomeShell* shell = currentShell;
    if (!shell) return;
    if (kit::Navigator* root = kit::Navigator::rootOf(context ? context : shell)) root->popToFirst();
    if (shell->innerNav_) shell->innerNav_->popToFirst();
    shell->selectTab(key);
}

// In a wide window the embedded form goes into the inner navigator, under the shell's header,
// which takes over the title. Otherwise the standalone form becomes a route of its own and
// titleKey is not used. The task ends when the page is closed.
QCoro::Task<> HomeShell::pushPage(QWidget* context, PageBuilder standalone, QString titleKey, PageBuilder embedded)
{
    QPointer<HomeShell> shell = currentShell;
    if (shell && shell->innerNav_ && shell->window()->width() >= kWideFrom) {
        QPointer<kit::Navigator> nav = shell->innerNav_;
        // Holds a translation key, not a text; headerTitle() translates it each time it is asked.
        shell->title_ = titleKey;
        shell->updateTitles();
        co_await nav->push(embedded());
        // The push returns once the page has closed, and the shell may have been destroyed by
        // then. Clearing the key gives the header back to the tab's label.
        if (shell) {
            shell->title_.clear();
            shell->updateTitles();
        }
        co_return;
    }
    co_await kit::AppRoute::push(context, standalone(), kit::AppRoute::formWidth);
}

// ---- Life cycle ---------------------------------------------------------------------

HomeShell::HomeShell(QWidget* parent) : QWidget(parent), gate_(shellClock ? shellClock() : QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("homeShell"));
    // Marks which shop the shell was built for.
    setProperty("orgId", core::Session::instance().orgId());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::palette::color(kit::palette::page));
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Created once and kept for the shell's life. The frames only borrow it: takePageColumn takes
    // it out before a frame is discarded.
    pageColumn_ = new QWidget(this);
    pageColumn_->setObjectName(QStringLiteral("pageColumn"));
    auto* column = new QVBoxLayout(pageColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (QWidget* banner = features::invitationsBanner()) column->addWidget(banner);
    pageHost_ = new QWidget(pageColumn_);
    auto* host = new QVBoxLayout(pageHost_);
    host->setContentsMargins(0, 0, 0, 0);
    column->addWidget(pageHost_, 1);

    // Starting a running timer begins its wait again, so a burst of revisions ends in a single
    // decision.
    staleTimer_.setSingleShot(true);
    connect(&staleTimer_, &QTimer::timeout, this, &HomeShell::decideStale);

    // Start, in this order: the current shell, the application's return to
    // the foreground, the store, the user, the badges, the staleness signal
    // and the stored menu state.
    currentShell = this;
    NotificationBell::setPageOpener(&HomeShell::pushPage);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) NavBadges::instance().refreshDetached(false);
    });
    // The store is started before the shell listens to it: its requests are
    // on their way while the shell is built below (from the store as it
    // stands then), not after a build for each change it made meanwhile.
    ShellStore::instance().start();
    connect(&ShellStore::instance(), &ShellStore::changed, this, &HomeShell::onStore);
    core::Session::instance().refreshMe();
    NavBadges::instance().start();
    connect(&core::Api::instance(), &core::Api::revisionChanged, this, &HomeShell::onRevision);
    // Read before the first rebuild below, so the side menu is built in the stored state at once.
    if (platform::Platform::preferences().value(kCollapsedPreference, false).toBool()) collapsed_ = true;

    connect(&core::Session::instance(), &core::Session::changed, this, &HomeShell::rebuild);
    // The signals connected above report only later changes; this call creates the first page.
    rebuild();

    // Unsent data that could not be read was moved aside, never overwritten:
    // say where it is, once per file, including files found before this
    // shell existed.
    connect(&core::DamagedDocuments::instance(), &core::DamagedDocuments::found, this,
            [this](const QString&, const QString& path) { tellDamaged(path); });
    // Queued, so it runs from the event loop after the constructor has returned. A file that found
    // also reports in the meantime is still told once, through the set in tellDamaged.
    QMetaObject::invokeMethod(this, [this] {
        for (const QString& path : core::DamagedDocuments::instance().files()) tellDamaged(path);
    }, Qt::QueuedConnection);
}

void HomeShell::tellDamaged(const QString& path)
{
    // Static, so a shell created later does not repeat what an earlier one has told.
    static QSet<QString> told;
    if (told.contains(path)) return;
    told.insert(path);
    kit::toast(this, core::tr(QStringLiteral("pending_count")) + core::colon() + QDir::toNativeSeparators(path),
               true);
}

HomeShell::~HomeShell()
{
    // A newer shell may have started before this one goes: it keeps its
    // place and its badges.
    if (currentShell == this) {
        currentShell = nullptr;
        NavBadges::instance().stop();
    }
    staleTimer_.stop();
}

// ---- Tabs -----------------------------------------------------------------------------

QStringList HomeShell::visibleKeys() const
{
    // The order is that of tabs_, so a position found in this list can be used as a tab index.
    QStringList out;
    for (const TabSpec& t : tabs_) out << t.key;
    return out;
}

// index_ is kept when the list of tabs changes and may then lie beyond its end, so it is clamped
// on reading.
int HomeShell::selectedIndex() const { return clampTabIndex(index_, int(tabs_.size())); }

QString HomeShell::selectedKey() const { return tabs_.isEmpty() ? QString() : tabs_[selectedIndex()].key; }

// The screens may keep these functions longer than the shell lives; the weak pointer turns a late
// call into nothing. newOrder likewise does nothing while the till is not a visible tab.
FeatureContext HomeShell::featureContext()
{
    QPointer<HomeShell> self(this);
    FeatureContext context;
    context.openTab = [self](const QString& key) { if (self) self->selectTab(key); };
    context.newOrder = [self] { if (self) self->selectTab(QStringLiteral("till")); };
    return context;
}

void HomeShell::rebuild()
{
    if (currentShell != this) return;  // replaced by a newer shell, about to go
    const core::Session& session = core::Session::instance();
    // Computed again on each call, since the session's tabs, the shift setting and the permission
    // for the home tab can change at any time.
    tabs_ = visibleTabs({session.tabs(), ShellStore::instance().shiftsEnabled(), session.isFlowerShop(), core::homeAllowed()});
    const QString key = selectedKey();

    // The page is created anew when the tab, the language or the refresh
    // count changes; every screen loads its data when it is created.
    const QString wanted = key + QLatin1Char('|') + session.lang() + QString::number(gate_.refreshCount());
    // With the tab "till", the language "en" and a refresh count of 3 the key is "till|en3". Other
    // session or store changes leave the key alone, and with it the page and whatever the user has
    // entered there.
    if (wanted != pageKey_ || !pageFrame_) {
        if (pageFrame_) platform::releaseUnusedMemoryWhenIdle();
        discardWidget(pageFrame_);
        const TabSpec& spec = tabSpec(key);
        // Without a visible tab the key is empty and the More screen is shown.
        page_ = features::tabScreen(key.isEmpty() ? QStringLiteral("more") : key, featureContext());
        // The second test guards against a spec that belongs to another tab, so the split view is
        // used only when the spec really is for this key.
        if (spec.split && spec.key == key) {
            auto* split = new kit::SplitView(page_, 460);
            split->setObjectName(key);
            // The frame is what gets laid out and discarded; for a split tab it is the view around
            // the page, otherwise the page itself.
            pageFrame_ = split;
        } else {
            pageFrame_ = page_;
        }
        pageKey_ = wanted;
        pageHost_->layout()->addWidget(pageFrame_);
        pageFrame_->show();
    }
    // The layout comes first because it may create the menu and the bars that the next two calls
    // fill in.
    applyLayout();
    updateDrawer();
    updateTitles();
}

// Pushed pages close first, as they belong to the tab being left. The gate is told before rebuild,
// which reads its refresh count for the page key. Selecting the present tab again keeps the page
// unless that count has changed.
void HomeShell::setTab(int index)
{
    if (innerNav_) innerNav_->popToFirst();
    gate_.pageShown(now());
    index_ = index;
    rebuild();
    NavBadges::instance().refreshDetached(false);
}

void HomeShell::selectTab(const QString& key)
{
    const int position = int(visibleKeys().indexOf(key));
    // indexOf gives -1 for a tab that is not visible, and the selection then stays as it is.
    if (position >= 0) setTab(position);
}

// The choice is stored as well, and the constructor of the next shell reads it back.
void HomeShell::toggleMenu()
{
    collapsed_ = !collapsed_;
    updateDrawer();
    platform::Platform::preferences().setValue(kCollapsedPreference, collapsed_);
}

// ---- Layout ---------------------------------------------------------------------------

void HomeShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
    // Needed on each resize, not just on a change of frame: the menu also depends on the window's
    // height and on kPcFrom.
    updateDrawer();
    // The layer is in no layout, so its size has to follow the shell's here.
    if (drawerLayer_) drawerLayer_->setGeometry(rect());
}

void HomeShell::applyLayout()
{
    // Not placed yet (the root creates the shell before its route holds it):
    // the layout waits for the shell's first size.
    if (!parentWidget() && !isVisible()) return;
    const Mode wanted = window()->width() >= kWideFrom ? Mode::wide : Mode::narrow;
    // Most resizes end here; the frames are rebuilt only when the width crosses kWideFrom.
    if (wanted == mode_) return;
    // Has to come before the frame is discarded, or the page would go with it.
    takePageColumn();
    discardWidget(frame_);
    // The drawer's layer is a child of the shell and not of the frame, so it is discarded on its
    // own.
    discardWidget(drawerLayer_);
    mode_ = wanted;
    if (mode_ == Mode::wide)
        buildWide();
    else
        buildNarrow();
    // The new header or app bar has no title yet. The new menu gets its content from updateDrawer,
    // which the callers of this method run next.
    updateTitles();
}

void HomeShell::takePageColumn()
{
    pageColumn_->hide();
    pageColumn_->setParent(this);
}

void HomeShell::buildWide()
{
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("wideFrame"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    panel_ = new AppDrawer(frame);
    // The position counts in tabs_, the same list that updateDrawer hands to the menu as its
    // items.
    panel_->onSelect = [this](int position) { setTab(position); };
    panel_->onToggle = [this] { toggleMenu(); };
    row->addWidget(panel_);

    auto* main = new QWidget(frame);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new ShellHeader(main);
    column->addWidget(header_);
    // It fills the area below the header, so pages pushed here leave the header and the side menu
    // in view.
    innerNav_ = new kit::Navigator(main);
    innerNav_->setObjectName(QStringLiteral("innerNavigator"));
    column->addWidget(innerNav_, 1);
    row->addWidget(main, 1);

    // A fresh wrapper for each wide frame. It becomes the navigator's first page, the one
    // popToFirst returns to, and carries the page column only while this frame lasts.
    auto* first = new QWidget;
    first->setObjectName(QStringLiteral("shellFirstPage"));
    auto* firstLayout = new QVBoxLayout(first);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    pageColumn_->setParent(first);
    firstLayout->addWidget(pageColumn_);
    pageColumn_->show();
    firstPage_ = first;
    innerNav_->pushRouteNow(new kit::Route(first));
    // A closed page may have changed what the badges count.
    connect(innerNav_, &kit::Navigator::popped, this, [] { NavBadges::instance().refreshDetached(false); });

    static_cast<QVBoxLayout*>(layout())->addWidget(frame);
    frame->show();
    frame_ = frame;
}

void HomeShell::buildNarrow()
{
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("narrowFrame"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ShellAppBar(QString(), frame);
    appBar_->setLeading(0xE115, QString(), [this] { openDrawer(); });
    appBar_->addAction(new SyncBadge(appBar_));
    if (QWidget* bell = features::notificationBell()) appBar_->addAction(bell);
    appBar_->addAction(new ProfileButton(false, appBar_));
    column->addWidget(appBar_);
    pageColumn_->setParent(frame);
    column->addWidget(pageColumn_, 1);
    pageColumn_->show();
    static_cast<QVBoxLayout*>(layout())->addWidget(frame);
    frame->show();
    frame_ = frame;

    phoneDrawer_ = new AppDrawer;
    phoneDrawer_->onSelect = [this](int position) { setTab(position); };
    phoneDrawer_->onClose = [this] { closeDrawer(); };
    // A child of the shell instead of the frame, so it can cover the app bar too. It stays hidden
    // until openDrawer.
    drawerLayer_ = new DrawerLayer(phoneDrawer_, [this] { closeDrawer(); }, this);
    drawerLayer_->setGeometry(rect());
    drawerLayer_->hide();
}

void HomeShell::openDrawer()
{
    // The wide frame has no such layer, so a call there does nothing.
    if (!drawerLayer_) return;
    // Content and size are brought up to date before the layer is shown, and raise() puts it above
    // the frame.
    updateDrawer();
    drawerLayer_->setGeometry(rect());
    drawerLayer_->show();
    drawerLayer_->raise();
}

void HomeShell::closeDrawer()
{
    if (drawerLayer_) drawerLayer_->hide();
}

bool HomeShell::drawerOpen() const { return drawerLayer_ && drawerLayer_->isVisible(); }

AppDrawer* HomeShell::drawer() const { return mode_ == Mode::wide ? panel_.data() : phoneDrawer_.data(); }

QWidget* HomeShell::header() const { return mode_ == Mode::wide ? static_cast<QWidget*>(header_.data()) : appBar_.data(); }

void HomeShell::updateDrawer()
{
    const int width = window()->width();
    // One config serves both menus: the shared fields are filled first, then each menu that exists
    // gets its own values for the rest.
    AppDrawer::Config config;
    config.items = tabs_;
    config.selected = selectedIndex();
    config.compact = drawerCompact(window()->height());
    config.lang = core::Session::instance().lang();
    config.orgName = core::Session::instance().org().value_or(QJsonObject()).value(QLatin1String("name")).toString();
    if (panel_) {
        config.desktop = true;
        // Between kWideFrom and kPcFrom the side menu is collapsed and has no toggle, whatever the
        // user chose. collapsed_ is not touched, so the choice applies again once the window is
        // wide enough.
        config.collapsed = width >= kPcFrom ? collapsed_ : true;
        config.hasToggle = width >= kPcFrom;
        panel_->setConfig(config);
    }
    if (phoneDrawer_) {
        config.desktop = false;
        config.collapsed = false;
        config.hasToggle = false;
        phoneDrawer_->setConfig(config);
    }
}

QString HomeShell::headerTitle() const
{
    // A page in the inner navigator has set its own key; it takes precedence over the tab's label
    // until the page closes.
    if (!title_.isEmpty()) return core::tr(title_);
    return tabs_.isEmpty() ? QString() : tabLabel(selectedKey());
}

void HomeShell::updateTitles()
{
    if (header_) {
        header_->setTitle(headerTitle());
        // The shift chip can be tapped only while the shifts tab is visible; otherwise an empty
        // function makes it inert.
        const bool shifts = visibleKeys().contains(QStringLiteral("shifts"));
        QPointer<HomeShell> self(this);
        header_->shiftStatus()->setOnTap(shifts ? std::function<void()>([self] {
            if (self) self->selectTab(QStringLiteral("shifts"));
        })
                                                : std::function<void()>());
    }
    // title_ plays no part here: in a narrow window pushPage opens a route with a bar of its own.
    if (appBar_) appBar_->setTitle(tabs_.isEmpty() ? QString() : tabLabel(selectedKey()));
}

bool HomeShell::event(QEvent* event)
{
    // applyLayout does nothing while the shell is hidden and has no parent. These two events end
    // that state, so the layout is tried again.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        applyLayout();
        updateDrawer();
    }
    // A back request goes to the inner navigator first.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Covers both the Back key of a device and the platform's shortcut for going back. If the
        // inner navigator has nothing to close, the key goes on to the base class.
        if ((key->key() == Qt::Key_Back || key->matches(QKeySequence::Back)) && innerNav_ && innerNav_->back())
            return true;
    }
    return QWidget::event(event);
}

// ---- Store and staleness ----------------------------------------------------------------

void HomeShell::onStore()
{
    if (currentShell != this) return;
    ShellStore& store = ShellStore::instance();
    if (store.sessionExpired()) {
        kit::toast(this, core::tr(QStringLiteral("session_expired")), true);
        // Cleared so that one expiry gives one message and one sign-out. There is no rebuild after
        // it, since this session is ending.
        store.setSessionExpired(false);
        store.stop();
        kit::detach(this, [] { return core::Session::instance().signOut(); });
        return;
    }
    rebuild();
}

void HomeShell::onRevision()
{
    // With a wait of 500, revisions at 0, 200 and 400 lead to one decision at 900.
    staleTimer_.start(staleDebounceMs);
}

// Only gathers what stands against replacing the page now, such as typing, a dialog or a pushed
// page; the weighing is left to the gate.
StalenessGate::Blockers HomeShell::blockers() const
{
    StalenessGate::Blockers b;
    b.unmounted = currentShell != this || !isVisible();
    b.textFocus = editsText(QApplication::focusWidget());
    // A route of the navigator that holds the shell, a window-wide dialog or
    // a popup over the shell covers it.
    if (kit::Navigator* root = kit::Navigator::rootOf(this)) {
        kit::Route* own = kit::Navigator::routeOf(this);
        if (own && own->navigator() && own->navigator()->topRoute() != own) b.covered = true;
    }
    // Dialogs over the whole window sit in navigators found by this object name; one with no route
    // in it covers nothing.
    for (kit::Navigator* nav : window()->findChildren<kit::Navigator*>(QStringLiteral("overlayNavigator")))
        if (nav->depth() > 0) b.covered = true;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) b.covered = true;
    b.pagePushed = innerNav_ && innerNav_->canPop();
    return b;
}

void HomeShell::decideStale()
{
    // When the gate agrees, rebuild creates the page anew only if the refresh count has changed,
    // because that count is part of the page key.
    if (!gate_.decide(core::Api::instance().lastChangeAt(), blockers(), now())) return;
    rebuild();
}

}  // namespace shell
