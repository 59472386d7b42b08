#pragma once

// The requests about the shop's AI reports and their chat, as the phone
// screens and the desktop page both make them.

#include "reports/reports_rules.h"

#include "kit/load_generation.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace reports {

// The shop's reports as a list shows them.
struct ReportsState {
    QList<QJsonObject> reports;
    bool loading = true;
    QString error;
};

// Loads the reports into `state` (or the reason it failed) and polls again
// after a while when one is still being written. False when `owner` went
// away or a later load started: nothing changed.
QCoro::Task<bool> loadReports(QObject* owner, kit::LoadGeneration::Ticket ticket, ReportsState* state, QTimer* poll);
// Orders a report of the range; false when that failed (the reason shown on
// `context`).
QCoro::Task<bool> orderReport(QWidget* context, LocalRange range);
// Asks, then deletes the report; false when it stays (declined, or the
// reason shown).
QCoro::Task<bool> deleteReport(QWidget* context, QJsonObject report);
// Asks the chat about the range; false when that failed (the reason shown).
QCoro::Task<bool> askChat(QWidget* context, QString question, LocalRange range);

}  // namespace reports
