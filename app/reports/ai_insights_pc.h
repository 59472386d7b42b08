#pragma once

#include "reports/reports_rules.h"

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace reports {

// The analytics screen's AI tab in wide windows: findings computed from
// the stock planning, this week's and last week's product sales and the
// idle stock, each with its evidence, advice and the tab to act in, and an
// ask box for the AI chat.
class AiInsightsPc : public QWidget {
    Q_OBJECT
public:
    explicit AiInsightsPc(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> send();
    void select(int index);

    const QList<Insight>& insights() const { return insights_; }
    int selected() const { return selected_; }
    bool loading() const { return loading_; }
    bool sending() const { return sending_; }
    std::optional<QDateTime> updatedAt() const { return updatedAt_; }
    QLineEdit* input() const { return input_; }
    // The answer dialog's text of the last question (for tests).
    QString lastAnswer() const { return lastAnswer_; }

private:
    void rebuild();
    QWidget* card(int index);
    QWidget* detail(const Insight& insight);
    void openTab(const QString& tab);

    QList<Insight> insights_;
    int selected_ = 0;
    bool loading_ = true;
    bool sending_ = false;
    std::optional<QDateTime> updatedAt_;
    QString lastAnswer_;
    kit::LoadGeneration loads_;
    QVBoxLayout* bodyHolder_;
    QPointer<QWidget> body_;
    QPointer<QWidget> refreshRow_;
    QVBoxLayout* refreshHolder_;
    QLineEdit* input_;
    QWidget* sendButton_;
};

// The overview's AI insight card: the opening sentence of the shop's first
// finished report and a button to the AI tab.
QWidget* aiInsightCard(const QJsonArray& reports, std::function<void()> openAiTab);

// The analytics screen's AI tab: the desktop insights from a width of 1000,
// else the reports screen.
class AiTabPage : public QWidget {
    Q_OBJECT
public:
    explicit AiTabPage(QWidget* parent = nullptr);
    QWidget* page() const { return page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QPointer<QWidget> page_;
    int pc_ = -1;
};

}  // namespace reports
