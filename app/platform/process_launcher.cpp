/*
 * Supplies the launcher that starts other programs and ends this one. A single shared slot holds
 * it: instance() fills an empty slot with the real launcher on Windows and the recording one
 * elsewhere, and setInstance() replaces it.
 */
#include "platform/process_launcher.h"

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#endif

namespace platform {

bool RecordingProcessLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    starts.append({program, arguments});
    return startResult;
}

void RecordingProcessLauncher::exitApplication(int code) { exits.append(code); }

namespace {

#ifdef Q_OS_WIN
class SystemProcessLauncher final : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
    // Queued, so that it also ends the program when the event loop has not
    // started yet (the entry runs before it).
    void exitApplication(int code) override
    {
        // Without an application object the request is dropped. The code is captured by value
        // because the lambda runs after this call has returned.
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    }
};
#endif

std::shared_ptr<ProcessLauncher>& slot()
{
    static std::shared_ptr<ProcessLauncher> launcher;
    return launcher;
}

}  // namespace

ProcessLauncher& ProcessLauncher::instance()
{
    auto& launcher = slot();
    if (!launcher) {
#ifdef Q_OS_WIN
        launcher = std::make_shared<SystemProcessLauncher>();
#else
        launcher = std::make_shared<RecordingProcessLauncher>();
#endif
    }
    return *launcher;
}

// The previous launcher is released here, so references from instance() should not be kept across
// this call.
void ProcessLauncher::setInstance(std::shared_ptr<ProcessLauncher> launcher) { slot() = std::move(launcher); }

}  // namespace platform
