#pragma once

#include "reports/reports_rules.h"
#include "reports/reports_screen.h"

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

namespace reports {

// The AI reports in a window at least 1000 wide: the open report as a
// document (its figures and sections), the list of all reports, the latest
// finished ones and a chat card with suggested questions.
class ReportsPc : public QWidget {
    Q_OBJECT
public:
    ReportsPc(RangeFn range, QWidget* periodMenu, QWidget* parent = nullptr);

    void setPeriodMenu(QWidget* menu);

    QCoro::Task<> load();
    QCoro::Task<> loadFigures();
    QCoro::Task<> loadChat();
    QCoro::Task<> generate();
    QCoro::Task<> remove(QJsonObject report);
    // Sends a suggestion's text, or the input's when none is given.
    QCoro::Task<> send(QString text = QString());
    void pick(const QJsonObject& report);
    void setShowHistory(bool on);

    const QList<QJsonObject>& reports() const { return state_.reports; }
    std::optional<QJsonObject> openReport() const;
    const std::optional<QJsonObject>& figures() const { return figures_; }
    QString figuresId() const { return figuresId_; }
    bool showHistory() const { return showHistory_; }
    bool generating() const { return generating_; }
    bool sending() const { return sending_; }
    const QList<QJsonObject>& messages() const { return messages_; }
    QTimer* pollTimer() const { return poll_; }
    QLineEdit* input() const { return input_; }

private:
    // Each part is drawn anew only when what it shows changed (a poll that
    // brings the same reports leaves them, their scroll positions included);
    // `force` draws it anyway, keeping the scroll position of the same view.
    void rebuildLeft(bool force = true);
    void rebuildRight();
    void rebuildLatest(bool force = true);
    void rebuildChat();
    QString leftKey() const;
    void rebuildTop();
    QWidget* reportView(const QJsonObject& report);
    // The report's figures: the row of them and the line under it.
    void fillFigures(QWidget* slot, const QJsonObject& figures);
    // Figures that came for the report shown go into its view as they are;
    // false when the view is another (it is drawn anew then).
    bool showFiguresInPlace();
    QWidget* historyList();
    QWidget* historyRow(const QJsonObject& report, bool showStatus);
    QWidget* chatCard();
    QWidget* latestPanel();
    void toEnd();

    RangeFn range_;
    QPointer<QWidget> periodMenu_;
    ReportsState state_;
    QList<QJsonObject> messages_;
    bool generating_ = false;
    bool sending_ = false;
    bool showHistory_ = false;
    QString selectedId_;
    std::optional<QJsonObject> figures_;
    QString figuresId_;
    QTimer* poll_;
    kit::LoadGeneration loads_;
    kit::LoadGeneration figureLoads_;
    QString leftKey_;
    QString leftView_;
    QString latestKey_;
    kit::LoadGeneration chatLoads_;
    QHBoxLayout* top_;
    QPointer<QWidget> topRow_;
    QVBoxLayout* leftHolder_;
    QPointer<QWidget> left_;
    // The open report's place for its figures, and the report it is of.
    QPointer<QWidget> figuresSlot_;
    QString figuresSlotId_;
    QVBoxLayout* chatHolder_;
    QPointer<QWidget> chatBody_;
    QVBoxLayout* latestHolder_;
    QPointer<QWidget> latest_;
    QLineEdit* input_;
    QWidget* sendButton_;
    QPointer<QScrollArea> chatScroll_;
};

}  // namespace reports
