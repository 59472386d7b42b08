#pragma once

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QScrollArea;

namespace reports {

// The home dashboard in windows at least 1000 wide: the greeting, today's
// figures with their change, today's deliveries, what needs attention, the
// week's sales and the best sellers. It loads seven answers of its own in
// parallel (those of tabs the user lacks are not asked) each time it gets a
// new summary, and applies them together when the last one is in.
class DashboardPc : public QWidget {
    Q_OBJECT
public:
    DashboardPc(QJsonObject dashboard, std::function<void(const QString&)> onOpenTab,
                std::function<QCoro::Task<>()> onReload, QWidget* parent = nullptr);

    // A new summary answer: shown at once, and this page's own answers load again.
    void setDashboard(QJsonObject dashboard);
    QCoro::Task<> load();
    // The refresh: the summary first, then this page's answers.
    QCoro::Task<> refresh();

    struct State {
        std::optional<QJsonObject> today;
        std::optional<QJsonObject> week;
        QList<QJsonObject> chart;
        QList<QJsonObject> deliveries;
        int deliveriesTotal = 0;
        QList<QJsonObject> open;
        int unread = 0;
        int lowStock = 0;
    };
    const State& state() const { return state_; }
    int loadsFinished() const { return finished_; }

private:
    void rebuild();
    QWidget* header(QWidget* page);
    QWidget* figures();
    QWidget* ordersCard();
    QWidget* attentionCard();
    QWidget* weekCard();
    QWidget* topCard();
    QWidget* cardTitle(const QString& title, const QString& link = {}, const QString& tab = {}, QWidget* extra = nullptr);
    bool hasTab(const QString& key) const;

    QJsonObject dashboard_;
    std::function<void(const QString&)> onOpenTab_;
    std::function<QCoro::Task<>()> onReload_;
    State state_;
    QStringList tabs_;
    QScrollArea* scroll_;
    kit::LoadGeneration loads_;
    int finished_ = 0;
    bool busy_ = false;
};

}  // namespace reports
