#include "analytics/analytics_screen.h"

#include "analytics/an_style.h"
#include "analytics/analytics_hooks.h"
#include "analytics/an_tab.h"
#include "analytics/analytics_tabs.h"
#include "core/translations.h"
#include "shell/feature_registry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace analytics {

namespace {
const QStringList kKeys{QStringLiteral("overview"),   QStringLiteral("products"), QStringLiteral("planning"),
                        QStringLiteral("forecast"),   QStringLiteral("customers"), QStringLiteral("operations"),
                        QStringLiteral("finance"),    QStringLiteral("ai")};
}

QStringList AnalyticsScreen::tabKeys()
{
    return kKeys;
}

AnalyticsScreen::AnalyticsScreen(std::function<void(const QString&)> openTab, QWidget* parent)
    : QWidget(parent), openTab_(std::move(openTab))
{
    setObjectName(QStringLiteral("analyticsScreen"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    phoneTabs_ = new QTabBar;
    phoneTabs_->setObjectName(QStringLiteral("analyticsPhoneTabs"));
    phoneTabs_->setExpanding(false);
    phoneTabs_->setUsesScrollButtons(true);
    phoneTabs_->setDrawBase(false);
    for (const QString& key : kKeys) phoneTabs_->addTab(core::tr(QStringLiteral("an_tab_") + key));
    connect(phoneTabs_, &QTabBar::currentChanged, this, [this](int i) { setCurrentIndex(i); });
    v->addWidget(phoneTabs_);

    pcRow_ = new QWidget;
    pcRow_->setObjectName(QStringLiteral("analyticsPcHeader"));
    pcRow_->setFixedHeight(64);
    pcRowLayout_ = new QHBoxLayout(pcRow_);
    pcRowLayout_->setContentsMargins(16, 16, 16, 0);
    pcRowLayout_->setSpacing(16);
    QStringList pcLabels;
    for (const QString& key : kKeys)
        pcLabels << core::tr(key == QLatin1String("ai") ? QStringLiteral("v4_tab_ai") : QStringLiteral("an_tab_") + key);
    // One line of chips that scrolls sideways when the room is short.
    chips_ = style::chipTabs(pcLabels, 0, [this](int i) { setCurrentIndex(i); });
    chips_->setObjectName(QStringLiteral("analyticsTabChips"));
    pcRowLayout_->addWidget(chips_, 1, Qt::AlignVCenter);
    v->addWidget(pcRow_);

    stack_ = new QStackedWidget;
    for (int i = 0; i < kKeys.size(); ++i) stack_->addWidget(new QWidget);
    v->addWidget(stack_, 1);

    applyLayout();
    ensurePage(0);
}

bool AnalyticsScreen::placed() const
{
    // Made without a parent (as the shell makes its pages), the screen learns
    // the window it lives in, and so its layout, only when it is put there.
    return window() != this || isVisible();
}

void AnalyticsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startCurrent();
}

void AnalyticsScreen::startCurrent()
{
    if (!placed()) return;
    if ((window()->width() >= 1000) != pc_) applyLayout();
    if (current_ == 7) {
        ensurePage(7);
        return;
    }
    AnTab* t = tab(current_);
    if (!t || t->started()) return;
    t->setWindowWidth(window()->width());
    t->start();
}

AnTab* AnalyticsScreen::tab(int index) const
{
    return index >= 0 && index < 7 ? tabs_[size_t(index)].data() : nullptr;
}

AnTab* AnalyticsScreen::createTab(int index)
{
    switch (index) {
    case 0: return new OverviewTab;
    case 1: return new ProductsTab;
    case 2: return new PlanningTab;
    case 3: return new ForecastTab;
    case 4: return new CustomersTab;
    case 5: return new OperationsTab(openTab_);
    default: return new FinanceTab;
    }
}

void AnalyticsScreen::ensurePage(int index)
{
    if (index < 0 || index >= kKeys.size()) return;
    if (index == 7) {
        if (ai_ || !placed()) return;
        // The AI reports live with the reports feature; its page stands here.
        shell::FeatureContext context;
        context.openTab = openTab_;
        ai_ = analytics::aiPage(context);
        QWidget* old = stack_->widget(7);
        stack_->insertWidget(7, ai_);
        stack_->removeWidget(old);
        old->deleteLater();
        if (current_ == 7) stack_->setCurrentIndex(7);
        return;
    }
    if (tabs_[size_t(index)]) return;
    AnTab* t = createTab(index);
    t->setObjectName(QStringLiteral("anTab_") + kKeys[index]);
    t->setWindowWidth(window()->width() > 0 ? window()->width() : width());
    tabs_[size_t(index)] = t;
    QWidget* old = stack_->widget(index);
    stack_->insertWidget(index, t);
    stack_->removeWidget(old);
    old->deleteLater();
    // The page that stood in for the tab was the one shown: the tab is now.
    if (index == current_) stack_->setCurrentIndex(index);
    const auto changedTab = [this, index] {
        dropPeriod(index);
        if (index == current_) refreshHeader();
    };
    connect(t, &AnTab::versionChanged, this, changedTab);
    connect(t, &AnTab::periodChanged, this, changedTab);
    if (placed()) t->start();
}

void AnalyticsScreen::setCurrentIndex(int index)
{
    if (index < 0 || index >= kKeys.size()) return;
    current_ = index;
    ensurePage(index);
    startCurrent();
    stack_->setCurrentIndex(index);
    if (phoneTabs_->currentIndex() != index) {
        const QSignalBlocker block(phoneTabs_);
        phoneTabs_->setCurrentIndex(index);
    }
    style::setChipTabsIndex(chips_, index);
    if (AnTab* t = tab(index)) t->setWindowWidth(window()->width());
    refreshHeader();
}

void AnalyticsScreen::refreshHeader()
{
    // The control shown steps aside (a switch back shows it again as it is).
    if (period_) {
        pcRowLayout_->removeWidget(period_);
        period_->hide();
        period_ = nullptr;
    }
    if (!pc_) return;
    AnTab* t = tab(current_);
    if (!t) return;
    QPointer<QWidget>& control = periods_[size_t(current_)];
    if (!control) control = t->pcPeriod();
    if (control) {
        period_ = control;
        pcRowLayout_->addWidget(control, 0, Qt::AlignVCenter);
        control->show();
    }
}

void AnalyticsScreen::dropPeriod(int index)
{
    QPointer<QWidget>& control = periods_[size_t(index)];
    if (!control) return;
    if (period_ == control) {
        pcRowLayout_->removeWidget(control);
        period_ = nullptr;
    }
    // It may be the sender of the choice that led here: it goes once
    // control is back in the event loop.
    control->hide();
    control->deleteLater();
    control = nullptr;
}

void AnalyticsScreen::applyLayout()
{
    const int w = window()->width() > 0 ? window()->width() : width();
    pc_ = w >= 1000;
    phoneTabs_->setVisible(!pc_);
    pcRow_->setVisible(pc_);
    refreshHeader();
}

bool AnalyticsScreen::event(QEvent* event)
{
    // Freeing every tab the screen showed (the planning answer among them)
    // takes longer than building the page that replaces it: that page is
    // painted first.
    if (event->type() == QEvent::DeferredDelete && !releasing_ && isHidden() && window() != this && window()->isVisible()) {
        releasing_ = true;
        // A child that goes has its place repainted: hidden, it takes none.
        setGeometry(QRect());
        window()->installEventFilter(this);
        QTimer::singleShot(kReleaseWaitMs, this, [this] { releaseNow(); });
        return true;
    }
    return QWidget::event(event);
}

bool AnalyticsScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Goes once the window's repaint now under way is done.
    if (releasing_ && watched == window() && event->type() == QEvent::UpdateRequest) releaseNow();
    return QWidget::eventFilter(watched, event);
}

void AnalyticsScreen::releaseNow()
{
    window()->removeEventFilter(this);
    // Deleted from outside its own handlers, once control is back in the
    // event loop.
    QMetaObject::invokeMethod(
        qApp, [self = QPointer<AnalyticsScreen>(this)] { delete self.data(); }, Qt::QueuedConnection);
}

void AnalyticsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = window()->width();
    if (w == lastWidth_) return;
    lastWidth_ = w;
    if ((w >= 1000) != pc_) applyLayout();
    startCurrent();
    for (int i = 0; i < 7; ++i)
        if (tabs_[size_t(i)] && i == current_) tabs_[size_t(i)]->setWindowWidth(w);
}

}  // namespace analytics
