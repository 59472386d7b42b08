#pragma once

// The searchable sheet from which a stem is picked for a bouquet recipe:
// every sellable item of the catalog store except the ready bouquets.

#include "core/item.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLineEdit;
class QVBoxLayout;

namespace bouquets {

// The rows the picker offers: the items in the store's order whose product
// is not excluded and whose search text holds the trimmed, lower-cased
// query; at most 80.
inline constexpr int kStemRows = 80;
QList<core::ItemPtr> stemRows(const QList<core::ItemPtr>& items, const QSet<QString>& excludeProductIds,
                              const QString& query);
// The row's subtitle: the price and, for an item that is not a service, its
// stock at the session's location.
QString stemSubtitle(const core::Item& item);

class StemPicker : public QWidget {
    Q_OBJECT

public:
    StemPicker(QSet<QString> excludeProductIds, QHash<QString, int> inRecipe, QWidget* parent = nullptr);

    QLineEdit* search() const { return search_; }
    const QList<core::ItemPtr>& shown() const { return shown_; }
    // Closes the sheet with the row's item (what a tap does).
    void choose(int row);

    // Shows the picker as a sheet over the context and gives the chosen
    // item, or none when it was dismissed.
    static QCoro::Task<core::ItemPtr> pick(QWidget* context, QSet<QString> excludeProductIds,
                                           QHash<QString, int> inRecipe);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill();

    QSet<QString> exclude_;
    QHash<QString, int> inRecipe_;
    QLineEdit* search_;
    QVBoxLayout* rows_;
    QList<core::ItemPtr> shown_;
};

}  // namespace bouquets
