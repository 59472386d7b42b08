#pragma once

#include "reports/report_requests.h"
#include "reports/reports_rules.h"

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QTimer;
class QVBoxLayout;

namespace kit {
class KitButton;
}

namespace reports {

class ReportsPc;

// The range of the period chosen on the reports screen at the moment it is
// asked (every order and question reads it then).
using RangeFn = std::function<LocalRange()>;

// The AI reports: the period chips, the list of the shop's reports (ordered,
// polled while one is being written, deleted, opened) and the chat about
// the same period. In a window at least 1000 wide the desktop page instead.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(QWidget* parent = nullptr);

    QString period() const { return period_; }
    const std::optional<QPair<QDate, QDate>>& customRange() const { return custom_; }
    LocalRange range() const;
    RangeFn rangeFn();
    void setPeriod(const QString& period);
    void setCustomRange(const QPair<QDate, QDate>& range);
    // Opens the date-range picker; a confirmed range becomes the period.
    QCoro::Task<> pickCustom();
    // The label of the current period (the custom range's dates once picked).
    QString periodText() const;

    bool isPcLayout() const { return pc_; }
    class ReportsList* list() const;
    class ChatTab* chat() const;
    ReportsPc* pcPage() const;
    QTabBar* tabs() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refreshChips();
    QWidget* periodMenu();

    QString period_ = QStringLiteral("30d");
    std::optional<QPair<QDate, QDate>> custom_;
    bool pc_ = false;
    bool built_ = false;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<QWidget> chips_;
    QPointer<QVBoxLayout> chipsHolder_;
    QPointer<QWidget> tabs_;
    QPointer<QWidget> list_;
    QPointer<QWidget> chat_;
    QPointer<QWidget> pcPage_;
};

// The list of the shop's AI reports with the order button.
class ReportsList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 4000;

    explicit ReportsList(RangeFn range, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> generate();
    QCoro::Task<> remove(QJsonObject report);

    const QList<QJsonObject>& reports() const { return state_.reports; }
    bool loading() const { return state_.loading; }
    bool generating() const { return generating_; }
    QString error() const { return state_.error; }
    QTimer* pollTimer() const { return poll_; }
    kit::KitButton* orderButton() const { return order_; }
    // Opens a completed report's page (others do nothing).
    void open(const QJsonObject& report);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Draws the list anew, where it was scrolled to; without `force` only
    // when the reports changed (a poll that brings the same ones leaves it).
    void rebuild(bool force = true);
    QWidget* row(const QJsonObject& report);
    void placeButton();

    RangeFn range_;
    ReportsState state_;
    QString shownKey_;
    bool generating_ = false;
    QTimer* poll_;
    kit::LoadGeneration loads_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    kit::KitButton* order_;
};

// A finished report as a page: its title and its text.
class ReportDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportDetailScreen(const QJsonObject& report, QWidget* parent = nullptr);
};

// The conversation with the AI assistant about the screen's period.
class ChatTab : public QWidget {
    Q_OBJECT
public:
    explicit ChatTab(RangeFn range, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> send();
    QCoro::Task<> clear();

    const QList<QJsonObject>& messages() const { return messages_; }
    bool sending() const { return sending_; }
    bool loading() const { return loading_; }
    QLineEdit* input() const { return input_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void toEnd();
    void syncControls();

    RangeFn range_;
    QList<QJsonObject> messages_;
    bool loading_ = true;
    bool sending_ = false;
    QString error_;
    kit::LoadGeneration loads_;
    QVBoxLayout* listHolder_;
    QPointer<QWidget> list_;
    QScrollArea* scroll_ = nullptr;
    QLineEdit* input_;
    QWidget* clearButton_;
    kit::KitButton* sendButton_;
};

// A chat message as a bubble: the user's question on blue at the end side,
// the assistant's Markdown answer at the start side.
QWidget* chatBubble(const QJsonObject& message, int maxWidth, bool desktop);

}  // namespace reports
