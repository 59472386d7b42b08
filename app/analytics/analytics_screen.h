#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QStackedWidget;
class QTabBar;
class QHBoxLayout;

namespace analytics {

class AnTab;

// The analytics section: eight tabs (seven data tabs and the AI tab), each
// page built when first shown and kept alive; on the desktop a header row of
// tab chips with the current tab's period control beside them.
class AnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    // `openTab` switches the home shell to another section (the till).
    explicit AnalyticsScreen(std::function<void(const QString&)> openTab = {}, QWidget* parent = nullptr);

    static QStringList tabKeys();
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    // The data tab at an index (0 to 6) once built, else none.
    AnTab* tab(int index) const;
    // The period control shown in the desktop header now, or none.
    QWidget* headerPeriod() const { return period_; }
    QWidget* aiPage() const { return ai_; }
    bool isPcLayout() const { return pc_; }

    // A screen that was let go (hidden, then deleted later) while its window
    // is shown waits for the window's next paint before it goes: the page
    // that replaced it is drawn first, then the tabs and their answers are
    // freed. Longest wait for that paint, in milliseconds.
    static constexpr int kReleaseWaitMs = 1000;
    bool releasing() const { return releasing_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void releaseNow();
    bool placed() const;
    // Starts the shown tab once the window it lives in is known.
    void startCurrent();
    void ensurePage(int index);
    void applyLayout();
    void refreshHeader();
    // The tab's period control no longer shows what the tab does: it is
    // made again when next shown.
    void dropPeriod(int index);
    AnTab* createTab(int index);

    std::function<void(const QString&)> openTab_;
    QTabBar* phoneTabs_ = nullptr;
    QWidget* pcRow_ = nullptr;
    QHBoxLayout* pcRowLayout_ = nullptr;
    QWidget* chips_ = nullptr;
    QPointer<QWidget> period_;
    // Each tab's period control, kept while hidden behind another tab.
    std::array<QPointer<QWidget>, 7> periods_{};
    QStackedWidget* stack_ = nullptr;
    std::array<QPointer<AnTab>, 7> tabs_{};
    QPointer<QWidget> ai_;
    int current_ = 0;
    bool pc_ = false;
    int lastWidth_ = -1;
    bool releasing_ = false;
};

}  // namespace analytics
