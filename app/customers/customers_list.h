#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The customers tab's data: the pages of customers, the birthdays and the
// upcoming events, and the texts of their rows.
namespace customers {

inline constexpr int kPageSize = 30;
inline constexpr int kSearchDelayMs = 350;
inline constexpr int kNextPageDistance = 400;

// Row texts.
// The grey line of a customer tile: the contact, the loyalty points (when
// above 0) and "queued", joined by " · ".
QString tileContactLine(const QJsonObject& customer);
// The tile's second grey line: the last visit and the birthday.
QString tileVisitLine(const QJsonObject& customer, const QDate& today = QDate::currentDate());
// A birthday row's subtitle: day and month, phone, discount.
QString birthdaySubtitle(const QJsonObject& row);
// An upcoming event row's subtitle: day and month, the customer's name and phone.
QString eventRowSubtitle(const QJsonObject& row);

class CustomersList : public QObject {
    Q_OBJECT
public:
    enum class Tab { All, Birthdays, Events };

    explicit CustomersList(QObject* parent = nullptr);

    // The customers added at the till that the server does not have yet
    // (the store's by default); shown first on the first page, as queued.
    void setLocalSource(std::function<QList<QJsonObject>()> source) { localSource_ = std::move(source); }

    Tab tab() const { return tab_; }
    QString query() const { return query_; }
    int page() const { return page_; }
    bool loading() const { return loading_; }
    bool hasMore() const { return hasMore_; }
    QString error() const { return error_; }
    // The server's rows of the pages loaded.
    const QList<QJsonObject>& loaded() const { return customers_; }
    // What the "all" tab shows: the till's waiting customers that match the
    // search, then the loaded rows.
    QList<QJsonObject> customers() const;
    const std::optional<QList<QJsonObject>>& birthdays() const { return birthdays_; }
    const std::optional<QList<QJsonObject>>& events() const { return events_; }
    // The side list of the shown tab (none on "all").
    std::optional<QList<QJsonObject>> sideRows() const;

    // Loads one page of customers; a first page replaces the list. Only the
    // latest started load applies its answer.
    QCoro::Task<> load(int page = 1);
    // Loads the list of the shown side tab.
    QCoro::Task<> loadSide();
    // Loads the shown tab again.
    QCoro::Task<> reload();
    // Shows a tab; a side tab loads (not awaited).
    void switchTo(Tab tab);
    // A change of the search text: the first page loads 350 ms after the last one.
    void setQuery(const QString& text);
    // The list moved: with `distance` left to its end, loads the next page when due.
    void scrolled(int distance);

    QTimer& searchTimer() { return search_; }

Q_SIGNALS:
    void changed();

private:
    void startDetached(QCoro::Task<> task);

    Tab tab_ = Tab::All;
    QString query_;
    int page_ = 1;
    bool loading_ = true;
    bool hasMore_ = false;
    QString error_;
    QList<QJsonObject> customers_;
    std::optional<QList<QJsonObject>> birthdays_;
    std::optional<QList<QJsonObject>> events_;
    std::function<QList<QJsonObject>()> localSource_;
    QTimer search_;
    quint64 listGen_ = 0;
    quint64 sideGen_ = 0;
};

}  // namespace customers
