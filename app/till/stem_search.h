#pragma once

#include "core/item.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLineEdit;
class QListView;

namespace core {
class Store;
}

namespace till {

class StemListModel;

// The stems a bouquet may take for a search text: the store's items in their
// order, services left out, whose search text holds the trimmed, lower-cased
// query (all of them for an empty one), at most kStemSearchLimit.
inline constexpr int kStemSearchLimit = 100;
QList<core::ItemPtr> stemCandidates(const QList<core::ItemPtr>& items, const QString& query);

// The second line of an entry: the catalog price, " · ", "stock", ": " and
// the stock at the location (0 without an entry there or without a location).
QString stemDetail(const core::Item& item, const QString& locationId, const QString& currency);

// The search for a stem to add to a bouquet: a full page with the query
// field over the list of candidates, each with its price and stock line. The
// list follows the query as it is typed; Enter in the field moves to the
// results (the same list, arrow keys and Enter to choose); Escape or the back
// button leaves without an answer.
class StemSearch : public QWidget {
    Q_OBJECT

public:
    explicit StemSearch(core::Store* store = nullptr, QWidget* parent = nullptr);

    QLineEdit* queryField() const { return query_; }
    QListView* list() const { return list_; }
    const QList<core::ItemPtr>& shown() const;
    // The query was submitted: the keys are in the results.
    bool inResults() const { return results_; }
    // Closes the page with the entry at the row (nothing when out of range).
    void choose(int row);

    // Opens the page over the context; the chosen item, or null.
    static QCoro::Task<core::ItemPtr> pick(QWidget* context, core::Store* store = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refill();
    void submit();

    core::Store& store_;
    QLineEdit* query_;
    QListView* list_;
    StemListModel* model_;
    bool results_ = false;
};

}  // namespace till
