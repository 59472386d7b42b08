#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace sales {

// The phone list of expenses or incomes at the current location: page by
// page in the server's order, with this month's summary loaded with page 1.
// A page-1 load (a refresh, a type switch) drops the answers of the loads
// started before it.
class ExpensePages : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 40;
    static constexpr double kLoadMoreWithin = 400;

    explicit ExpensePages(QObject* parent = nullptr);

    QString type() const { return type_; }
    void setType(const QString& type) { type_ = type; }
    const QList<QJsonObject>& rows() const { return rows_; }
    // {"expenses", "income", "netProfit"} of this month; none before page 1.
    const std::optional<QJsonObject>& summary() const { return summary_; }
    bool loading() const { return running_ > 0; }
    bool hasMore() const { return more_; }
    int page() const { return page_; }
    const std::optional<QString>& error() const { return error_; }

    // The list's page and, for page 1, the summary; both or nothing applies.
    QCoro::Task<> load(int page = 1);
    bool wantsMore(double extentAfter) const;

    // The day the summary's month is taken from (tests pin it).
    void setToday(std::function<QDate()> today) { today_ = std::move(today); }

Q_SIGNALS:
    void changed();

private:
    QString type_;
    QList<QJsonObject> rows_;
    std::optional<QJsonObject> summary_;
    int running_ = 0;
    bool more_ = false;
    int page_ = 1;
    std::optional<QString> error_;
    quint64 epoch_ = 0;
    std::function<QDate()> today_;
};

// One calendar month of expenses or incomes at the current location, for
// the desktop table: every row of the month (page after page of 200, so the
// total is the month's own) with the month's records created offline on
// top, the category names, and the selected row.
class MonthExpenses : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;

    explicit MonthExpenses(QObject* parent = nullptr);

    QDate month() const { return month_; }
    void setMonth(const QDate& month);
    QString type() const { return type_; }
    // A new type clears the category and the selection.
    void setType(const QString& type);
    // Empty: every category.
    QString category() const { return category_; }
    void setCategory(const QString& category) { category_ = category; }

    const QList<QJsonObject>& rows() const { return rows_; }
    const QStringList& categories() const { return categories_; }
    double total() const { return total_; }
    std::optional<QJsonObject> selected() const;
    QString selectedId() const { return selectedId_; }
    void select(const QString& id);
    bool loading() const { return running_ > 0; }
    const std::optional<QString>& error() const { return error_; }

    // Loads the month's rows and the type's category names; only the latest
    // load started applies.
    QCoro::Task<> load();

Q_SIGNALS:
    void changed();

private:
    QDate month_;
    QString type_;
    QString category_;
    QList<QJsonObject> rows_;
    QStringList categories_;
    double total_ = 0;
    QString selectedId_;
    int running_ = 0;
    std::optional<QString> error_;
    quint64 serial_ = 0;
};

}  // namespace sales
