#pragma once

#include "customers/customers_list.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <QCoro/QCoroTask>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class LazyRows;
}

namespace customers {

// The customers tab: all customers (searched, page by page), the birthdays
// and the events that come up; a desktop table beside the customer card from
// a width of 1000, a phone list below it.
class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomersScreen(QWidget* parent = nullptr);

    CustomersList& list() { return *list_; }
    bool wide() const { return wide_; }
    bool insightsBusy() const { return insightsBusy_; }

    // Opens the card of the customer, or without an id the editor of a new one.
    QCoro::Task<> open(QString id = {});
    QCoro::Task<> insights();
    void switchTo(CustomersList::Tab tab);

    QLineEdit* searchField() const { return search_; }
    QPushButton* insightsButton() const { return insightsButton_; }
    QAbstractButton* newButton() const { return newButton_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The rows shown now (tiles, table rows or side rows), for tests.
    QList<QWidget*> rows() const { return rows_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildChrome();
    // What the rows show: a list notification that changes none of it
    // makes no rows.
    struct Shown {
        CustomersList::Tab tab = CustomersList::Tab::All;
        QList<QJsonObject> rows;
        bool sideLoaded = false;
        bool loading = false;
        QString error;
        bool operator==(const Shown&) const = default;
    };
    Shown shownNow() const;
    void listChanged();
    // The open customer's row marked, the others not.
    void markOpenRow();
    void fillRows();
    QWidget* customerTile(const QJsonObject& customer);
    QWidget* tableRow(const QJsonObject& customer);
    QWidget* sideRow(const QJsonObject& row);
    void refreshInsightsButton();
    void startInsights();
    // Starts a step through the kit's detached-task guard.
    void run(std::function<QCoro::Task<>()> step);

    CustomersList* list_;
    bool wide_ = false;
    bool built_ = false;
    bool insightsBusy_ = false;
    QVBoxLayout* outer_ = nullptr;
    QWidget* chrome_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* insightsButton_ = nullptr;
    QAbstractButton* newButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    QList<QWidget*> rows_;
    QStringList rowIds_;
    Shown shown_;
    // The table's rows made as it scrolls (none for tiles and side rows).
    QPointer<kit::LazyRows> lazy_;
    // The table rows made in this list so far, by customer id, with the
    // customer each shows: a search that lists them again shows the same rows.
    struct MadeRow {
        QJsonObject customer;
        QPointer<QWidget> row;
    };
    QHash<QString, MadeRow> madeRows_;
    QPointer<QWidget> fab_;
    QPointer<QWidget> watchedSplit_;
};

}  // namespace customers
