#pragma once

#include "shell/feature_registry.h"
#include "shell/home_shell_staleness.h"
#include "shell/home_shell_tabs.h"
#include "shell/home_shell_parts.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace kit {
class Navigator;
}

namespace shell {

class AppDrawer;
class ShellAppBar;
class ShellHeader;

// The main view of a signed-in user: the tabs the user may open, the
// selected one as the page, framed by the side menu and a header on wide
// windows (from 700) or by an app bar and a slide-in drawer on narrow ones.
// It starts the store, the user refresh and the menu badges, signs out when
// the store reports an expired session, and re-creates the page when a
// background revalidation finds that its data changed.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 700;     // side menu and header
    static constexpr int kPcFrom = 1000;      // the side menu may be expanded
    static constexpr int kHeaderHeight = 72;
    static constexpr int kStaleDebounceMs = 600;
    static inline const QString kCollapsedPreference = QStringLiteral("menu_collapsed");

    using PageBuilder = std::function<QWidget*()>;

    explicit HomeShell(QWidget* parent = nullptr);
    ~HomeShell() override;

    // The shell shown now; none while signed out.
    static HomeShell* current();

    // Closes every route over the shell and every page pushed under its
    // header, then selects the visible tab with the key (the tab stays when
    // none has it). Does nothing without a shell.
    static void openTab(QWidget* context, const QString& key);

    // Opens a page under the shell's header with the title of `titleKey`
    // (window from 700), else the standalone page as a 640 route on the
    // context's navigator. Completes when the page is closed.
    static QCoro::Task<> pushPage(QWidget* context, PageBuilder standalone, QString titleKey, PageBuilder embedded);

    // Tests: the clock of the staleness decision and of tab switches, and the
    // debounce of the staleness signal. Apply to every shell.
    static void setClock(std::function<QDateTime()> now);
    static void setStaleDebounceMs(int ms);

    // Selects the tab at a position (the side menu's action).
    void setTab(int index);
    // Selects the visible tab with the key, or does nothing.
    void selectTab(const QString& key);
    // Collapses or expands the side menu and stores the choice.
    void toggleMenu();
    void openDrawer();
    void closeDrawer();

    // State, for the header, the drawer and tests.
    QStringList visibleKeys() const;
    int selectedIndex() const;
    QString selectedKey() const;
    bool collapsed() const { return collapsed_; }
    bool isWideLayout() const { return mode_ == Mode::wide; }
    int refreshCount() const { return gate_.refreshCount(); }
    const StalenessGate& staleness() const { return gate_; }
    // The selected tab's screen, and what holds it (its split view or itself).
    QWidget* page() const { return page_; }
    QWidget* pageFrame() const { return pageFrame_; }
    kit::Navigator* innerNavigator() const { return innerNav_; }
    // The side menu: the panel (wide) or the phone drawer (narrow).
    AppDrawer* drawer() const;
    bool drawerOpen() const;
    QString headerTitle() const;
    QWidget* header() const;
    ShellAppBar* appBar() const { return appBar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Mode { none, wide, narrow };

    void rebuild();
    void applyLayout();
    void buildWide();
    void buildNarrow();
    void updateDrawer();
    void updateTitles();
    void onStore();
    void tellDamaged(const QString& path);
    void onRevision();
    void decideStale();
    StalenessGate::Blockers blockers() const;
    QDateTime now() const;
    FeatureContext featureContext();
    void takePageColumn();

    QList<TabSpec> tabs_;
    int index_ = 0;
    bool collapsed_ = false;
    QString title_;  // translation key of a page opened by pushPage
    StalenessGate gate_;
    QTimer staleTimer_;
    Mode mode_ = Mode::none;

    QString pageKey_;
    QPointer<QWidget> page_;
    QPointer<QWidget> pageFrame_;
    QWidget* pageColumn_ = nullptr;
    QWidget* pageHost_ = nullptr;

    QPointer<QWidget> frame_;          // the wide or narrow frame
    QPointer<AppDrawer> panel_;        // wide: the side menu
    QPointer<ShellHeader> header_;     // wide: the header
    QPointer<kit::Navigator> innerNav_;     // wide: the navigator under the header
    QPointer<QWidget> firstPage_;      // wide: the inner navigator's first page
    QPointer<ShellAppBar> appBar_;     // narrow
    QPointer<QWidget> drawerLayer_;    // narrow: scrim and drawer
    QPointer<AppDrawer> phoneDrawer_;  // narrow
};

}  // namespace shell
