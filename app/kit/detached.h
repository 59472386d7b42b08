#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QCoro/QCoroTask>

namespace kit {

// Runs a fire-and-forget step of a screen. Nothing escapes it: an exception
// that leaves the task is caught here, logged by its kind only (never its
// text, which may carry a server answer or a request), and shown to the
// user as an error toast over the context while that still exists (the
// server's message for an API error, else a general failure text).
// `settled` runs in every case, after the task ended or failed: clear the
// screen's busy flags there. Returns at the task's first suspension.
//
//   busy_ = true;
//   kit::detach(this, save(), [self = QPointer(this)] { if (self) self->busy_ = false; });
void detach(QWidget* context, QCoro::Task<> task, std::function<void()> settled = {});

// The same for a task made by a callable (a lambda capturing what it needs),
// so that a throw while making the task is caught too.
void detach(QWidget* context, std::function<QCoro::Task<>()> start, std::function<void()> settled = {});

// The text shown for what escaped a detached task.
QString detachedErrorText(const std::exception_ptr& error);

}  // namespace kit
