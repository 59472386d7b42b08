#pragma once

#include "reports/dashboard_pc.h"

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace reports {

// The home tab: the day's figures from "/organizations/me/dashboard",
// reloaded every 30 s while shown. In a window at least 1000 wide the desktop
// dashboard draws the page; narrower, the tiles, the sold-out banner, the
// latest sales and the best sellers. Once an answer has come, a failed
// reload leaves it on screen.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReloadMs = 30000;

    explicit DashboardScreen(std::function<void(const QString&)> onOpenTab = {}, QWidget* parent = nullptr);

    // Loads the summary; only the latest started load applies its outcome.
    QCoro::Task<> load();

    const std::optional<QJsonObject>& answer() const { return answer_; }
    QString error() const { return error_; }
    DashboardPc* pcPage() const { return pc_; }
    QTimer* reloadTimer() const { return timer_; }
    int loadsStarted() const { return started_; }
    // The layout now: 0 narrow (two tile columns), 1 narrow (four), 2 desktop.
    int layoutClass() const { return class_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* narrow();
    QWidget* tiles(int windowWidth);
    QWidget* recentSales();
    QWidget* topProducts();
    QCoro::Task<> openSale(QString id);
    int windowWidth() const;
    int classFor(int width) const;

    std::function<void(const QString&)> onOpenTab_;
    std::optional<QJsonObject> answer_;
    QString error_;
    QTimer* timer_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<DashboardPc> pc_;
    QPointer<QScrollArea> scroll_;
    kit::LoadGeneration loads_;
    int started_ = 0;
    int class_ = -1;
};

}  // namespace reports
