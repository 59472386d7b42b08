/*
 * Makes the server calls for AI reports and their chat, and turns an API failure into a result the
 * screens can show. Loading writes into the caller's state and steers its poll timer; ordering,
 * deleting and asking only return whether they succeeded, so the caller reloads afterwards. Each
 * coroutine guards its context with a QPointer, since the widget may be gone when the answer
 * comes.
 */
#include "reports/report_requests.h"

#include "reports/reports_ui.h"

#include "core/api_client.h"
#include "core/api_exception.h"
#include "kit/confirm_dialog.h"
#include "kit/toast.h"

#include <QTimer>
#include <QWidget>

namespace reports {

QCoro::Task<bool> loadReports(QObject* context, kit::LoadGeneration::Ticket ticket, ReportsState* state, QTimer* timer)
{
    const QPointer<QObject> owner(context);
    const QPointer<QTimer> poll(timer);
    try {
        auto task = core::Api::instance().all(QStringLiteral("/analytics/ai-report"));
        QList<QJsonObject> list = co_await std::move(task);
        // Checked before `state` is touched, because the state can be a member of the owner, as it
        // is in ReportsPc.
        if (!owner || !ticket.isCurrent()) co_return false;
        state->reports = std::move(list);
        state->error.clear();
    } catch (const core::ApiException& e) {
        if (!owner || !ticket.isCurrent()) co_return false;
        // The reports loaded earlier stay in the state, so a failed reload adds a reason without
        // emptying the list.
        state->error = kit::errorText(e);
    }
    state->loading = false;
    if (poll) {
        poll->stop();
        // Also reached after a failure: if the kept list has a pending report, polling goes on.
        if (anyPending(state->reports)) poll->start();
    }
    co_return true;
}

QCoro::Task<bool> orderReport(QWidget* context, LocalRange range)
{
    QPointer<QWidget> self(context);
    try {
        auto post = core::Api::instance().post(QStringLiteral("/analytics/ai-report"), rangeBody(range));
        co_await std::move(post);
        co_return true;
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    }
    co_return false;
}

QCoro::Task<bool> deleteReport(QWidget* context, QJsonObject report)
{
    QPointer<QWidget> self(context);
    try {
        auto removing = kit::confirmAndDelete(context, ui::t("delete_report_q"),
                                              QStringLiteral("/analytics/ai-report/")
                                                  + core::pathSegment(asText(report.value(QLatin1String("id")))));
        // Awaited inside the try block, so that a failure of the deletion is caught here and shown
        // as a toast.
        co_return co_await removing;
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    }
    co_return false;
}

QCoro::Task<bool> askChat(QWidget* context, QString question, LocalRange range)
{
    QPointer<QWidget> self(context);
    QJsonObject body = rangeBody(range);
    body.insert(QStringLiteral("message"), question);
    const core::PostOptions options{.queue = true, .timeout = core::Api::kTransferTimeout};
    try {
        auto post = core::Api::instance().post(QStringLiteral("/analytics/ai-chat"), body, options);
        co_await std::move(post);
        co_return true;
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, kit::errorText(e), true);
    }
    co_return false;
}

}  // namespace reports
