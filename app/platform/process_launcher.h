#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Starting another program and ending our own process: what the self-update
// needs to hand over to a downloaded installer.
namespace platform {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts the program as a process of its own that outlives ours; true
    // once it has started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Ends the application with the exit code (from the event loop, so the
    // call returns first).
    virtual void exitApplication(int code) = 0;

    // The launcher in use: the system's on Windows; elsewhere one that only
    // records what it was asked and starts nothing (the installers are
    // Windows programs).
    static ProcessLauncher& instance();
    // Replaces the launcher (tests); none restores the default.
    static void setInstance(std::shared_ptr<ProcessLauncher> launcher);
};

// Remembers every request and starts nothing; startDetached answers
// `startResult`. The default launcher off Windows, and the fake of the tests.
class RecordingProcessLauncher : public ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    bool startDetached(const QString& program, const QStringList& arguments) override;
    void exitApplication(int code) override;

    QList<Start> starts;
    QList<int> exits;
    bool startResult = false;
};

}  // namespace platform
