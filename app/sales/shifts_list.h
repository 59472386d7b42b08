#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace sales {

// The cash-register shifts of the current location, page by page in the
// server's order, as the shifts tab loads them for both of its layouts.
//
// A load of page 1 replaces the list; a later page is appended. A load
// started before a newer page-1 load is dropped when it answers, so a
// refresh never gets an old page appended to it.
class ShiftsList : public QObject {
    Q_OBJECT
public:
    // Further pages load when less than this is left below the visible part.
    static constexpr double kLoadMoreWithin = 400;

    explicit ShiftsList(QObject* parent = nullptr);

    const QList<QJsonObject>& items() const { return items_; }
    bool loading() const { return running_ > 0; }
    bool hasMore() const { return more_; }
    int page() const { return page_; }
    // The text of the last failed load; cleared by one that succeeds.
    const std::optional<QString>& error() const { return error_; }

    // GET /shifts for the session's location; returns when the load ended.
    QCoro::Task<> load(int page = 1);
    // Whether a scroll that leaves `extentAfter` below the view loads the next page.
    bool wantsMore(double extentAfter) const;
    // The store's open shift, laid in front of a first page that does not
    // hold it (see withCurrentShift).
    void setCurrentShift(std::function<std::optional<QJsonObject>()> current) { current_ = std::move(current); }

Q_SIGNALS:
    void changed();

private:
    QList<QJsonObject> items_;
    int running_ = 0;
    bool more_ = false;
    int page_ = 1;
    std::optional<QString> error_;
    quint64 epoch_ = 0;  // grows with every page-1 load
    std::function<std::optional<QJsonObject>()> current_;
};

}  // namespace sales
