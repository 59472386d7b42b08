// The main() of every area's test program: runs the registered test class
// named by the first argument (the rest go to QtTest), lists the classes
// with --list, or runs every class, each in a process of its own.

#include "account/feature.h"
#include "test_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const testsupport::TestClass* find(const char* name)
{
    for (const auto& entry : testsupport::testClasses())
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

int runOne(const testsupport::TestClass& entry, int argc, char** argv)
{
    testsupport::setRunningTestClass(entry.name);
    if (entry.before) entry.before();
    std::unique_ptr<QCoreApplication> app;
    if (entry.app == testsupport::TestApp::widgets)
        app = std::make_unique<QApplication>(argc, argv);
    else if (entry.app == testsupport::TestApp::core)
        app = std::make_unique<QCoreApplication>(argc, argv);
    if (app) app->setAttribute(Qt::AA_Use96Dpi, true);
    // The account's pages, as the application has them; features are
    // registered by the tests that want their screens in the shell.
    account::registerFeature();
    std::unique_ptr<QObject> test(entry.make());
    QTest::setMainSourcePath(entry.file);
    return QTest::qExec(test.get(), argc, argv);
}

int runAll(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList rest = app.arguments().mid(1);
    QStringList failed;
    for (const auto& entry : testsupport::testClasses()) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList{QString::fromUtf8(entry.name)} + rest);
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            failed << QString::fromUtf8(entry.name);
    }
    if (!failed.isEmpty()) std::fprintf(stderr, "FAILED: %s\n", qPrintable(failed.join(QLatin1Char(' '))));
    return failed.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& entry : testsupport::testClasses()) std::printf("%s\n", entry.name);
        return 0;
    }
    if (argc >= 2 && argv[1][0] != '-') {
        const testsupport::TestClass* entry = find(argv[1]);
        if (!entry) {
            std::fprintf(stderr, "no test class %s here (--list shows them)\n", argv[1]);
            return 2;
        }
        // QtTest sees the program name and the options after the class.
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 2, argv + argc);
        int count = int(args.size());
        args.push_back(nullptr);
        return runOne(*entry, count, args.data());
    }
    return runAll(argc, argv);
}
