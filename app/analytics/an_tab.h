#pragma once

#include "analytics/analytics_widgets.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace analytics {

// The base of the analytics data tabs: runs the tab's requests side by side,
// keeps their answers by key, and shows a scrolling page with a loading,
// empty or error state. Only the most recently started load applies, so an
// older answer never replaces a newer one.
class AnTab : public QWidget {
    Q_OBJECT
public:
    struct Request {
        QString key;
        std::function<QCoro::Task<QJsonValue>()> load;
    };

    explicit AnTab(QWidget* parent = nullptr);

    // The first load, then the first build (called once when first shown).
    void start();
    bool started() const { return started_; }
    // Loads every request again; completes when all have ended. Never fails.
    QCoro::Task<> reload();
    // reload() without waiting.
    void startReload();

    // Shows answers as the end of a load does (previews and benchmarks).
    void applyAnswers(QHash<QString, QJsonValue> answers, const QString& error = {});

    const QHash<QString, QJsonValue>& data() const { return data_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    int version() const { return version_; }
    int loadsStarted() const { return generation_; }

    // The period control of the desktop header, or none.
    virtual QWidget* pcPeriod() { return nullptr; }

    // The window width the layout follows (set by the screen).
    void setWindowWidth(int width);
    int windowWidth() const { return windowWidth_; }
    bool isPc() const { return windowWidth_ >= 1000; }
    // Whether the latest build used the desktop layout (what desktop-only
    // requests follow).
    bool pcLayout() const { return pcLayout_; }

    // Builds the page again from what the tab holds.
    void rebuild();
    QScrollArea* scrollArea() const { return scroll_; }

Q_SIGNALS:
    void versionChanged(int version);
    void periodChanged();

protected:
    virtual QList<Request> requests() = 0;
    virtual QList<QWidget*> header() { return {}; }
    virtual QList<QWidget*> body() = 0;
    // After a build whose layout became the desktop one: tabs that ask for
    // more on the desktop reload once.
    virtual bool reloadsOnDesktop() const { return false; }

    QJsonValue value(const QString& key) const { return data_.value(key); }
    // A chart whose pick survives rebuilds under `key`.
    AnChart* chart(const QString& key, AnChart::Spec spec);
    // Runs `fn` after the current frame.
    void later(std::function<void()> fn);
    // Periods and filters changed: the header follows, then a reload.
    void changed();

private:
    QCoro::Task<> run();

    QHash<QString, QJsonValue> data_;
    bool loading_ = true;
    QString error_;
    int version_ = 0;
    int generation_ = 0;
    int windowWidth_ = 0;
    bool pcLayout_ = false;
    bool built_ = false;
    bool started_ = false;
    QHash<QString, std::optional<int>> picks_;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace analytics
