#pragma once

#include "core/api_client.h"
#include "core/offline.h"
#include "core/session.h"
#include "core/ui_language.h"
#include "demo_env.h"
#include "dev_api.h"
#include "fake_api_server.h"
#include "fake_platform.h"
#include "run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace reportstest {

using testsupport::FakeApiServer;
using testsupport::FakeReply;
using testsupport::RecordedRequest;

// The fake server answers from the development server's logic, signed in as
// a demo user; a test may answer single paths itself.
using Env = testsupport::DemoApiEnv;

inline void settle(int ms = 30)
{
    testsupport::spin(ms);
    QCoreApplication::processEvents();
}

// Runs the event loop until the condition holds (or the time is up).
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (condition()) return true;
        settle(20);
    }
    return condition();
}

}  // namespace reportstest
