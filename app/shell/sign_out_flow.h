#pragma once

#include <QJsonObject>
#include <QPushButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/session.h"

namespace shell {

// Writes made on this device that the server has not received: the sales
// outbox (sales and queued shift changes) and the signed-in session's
// entries of the offline write queue.
int unsentWrites();

// The question asked before signing out: "sign_out_queue" when only sales
// wait, "sign_out_queue_changes" when other writes wait too; none when
// nothing waits.
QString signOutQuestionKey(int unsentSales, int queuedWrites);

// Waits until no work of the session is held (a paid sale still being
// completed on the server, which the session that took it must finish),
// telling the user so on `context` when there is any. A sign-out or a switch
// of shop by the user goes through it before it leaves the session, and
// keeps core::Session::leave() from before it to its end, so that no work
// (a payment confirmed meanwhile) starts once the wait is over.
QCoro::Task<> finishSessionWork(QWidget* context);

// The one way a user signs out by choice. It waits for the session's work
// (see above); then, with unsent writes, it first asks; unless the answer is
// yes nothing changes. Then the catalog is cleared and the session signed
// out, also when the catalog's files cannot be deleted (that failure is
// thrown afterwards); the unsent writes stay on this device and are sent
// after the next sign-in. The detached form runs it through the kit's guard,
// which shows what failed.
QCoro::Task<> signOutFlow(QWidget* context);
void signOutFlowDetached(QWidget* context);

// Moves to another shop with the server's sign-in answer for it: the catalog
// of the current shop is cleared, the chosen location forgotten, and the
// session signed in again (which rebuilds the shell for the new shop). When
// the new session cannot be taken (it cannot be saved), the old one stays
// whole, its store starts again and the error is thrown to the caller.
// The answer belongs to the session `asked` names (taken before the request
// for it): once that session has ended (signed out, switched), the answer is
// dropped and nothing changes.
QCoro::Task<> switchShop(QJsonObject signInAnswer, core::Session::Ticket asked);

}  // namespace shell
