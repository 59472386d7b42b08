// A stand-in for the application library: records what the program handed
// over and ends the event loop, or refuses to start, as KESTROVA_STUB_MODE says.
#include "host_api.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>

extern "C" Q_DECL_EXPORT int kestrova_app_entry(const KestrovaHostContext* context)
{
    const QByteArray mode = qgetenv("KESTROVA_STUB_MODE");
    if (mode == "fail") return 1;
    QJsonArray args;
    for (int i = 0; i < context->argc; ++i) args.append(QString::fromUtf8(context->argv[i]));
    QJsonArray native;
    for (int i = 0; i < context->nativePluginCount; ++i) native.append(QString::fromUtf8(context->nativePlugins[i]));
    auto* window = static_cast<QWidget*>(context->window);
    QJsonObject record{{"args", args},
                       {"native", native},
                       {"abi", context->abi},
                       {"title", window->windowTitle()},
                       {"visibleBeforeFrame", window->isVisible()}};
    context->frameReady(context->hostData);
    record.insert("visibleAfterFrame", window->isVisible());
    record.insert("logicalWidth", window->width());
    record.insert("logicalHeight", window->height());
    QFile out(QString::fromLocal8Bit(qgetenv("KESTROVA_STUB_OUT")));
    if (out.open(QIODevice::WriteOnly)) out.write(QJsonDocument(record).toJson());
    out.close();
    // Closing the main window ends the program normally.
    QTimer::singleShot(0, window, [window] { window->close(); });
    return 0;
}
