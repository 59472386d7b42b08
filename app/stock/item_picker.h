#pragma once

// Choosing one sellable catalog item (a variant) from the catalog store by
// part of its name, variant name, SKU or barcode. Used by the transfer and
// stocktake screens here and by held sales, bouquets, orders and purchasing.

#include "core/item.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QWidget>

class QListWidget;

namespace kit {
class ToolbarSearch;
}

namespace stock {

// At most this many candidates are listed, whatever the catalog's size.
inline constexpr int kPickerLimit = 60;

// The candidates for a query, in the order of `items`: services left out;
// when the query (trimmed, lower-cased here) is not empty, only items whose
// search text contains it; the first `limit` of them.
QList<core::ItemPtr> pickerCandidates(const QList<core::ItemPtr>& items, const QString& query,
                                      int limit = kPickerLimit);

// The picker's content: a search field (focused when shown) over the list of
// candidates from the catalog store. Tapping a row, or Enter on the current
// row (the first one unless the arrows moved it), closes the picker's route
// with that item (QVariant holding a core::ItemPtr). The picker asks for 70 %
// of its window's height.
class ItemPicker : public QWidget {
    Q_OBJECT
public:
    explicit ItemPicker(QWidget* parent = nullptr);

    kit::ToolbarSearch* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    // The candidates listed now.
    const QList<core::ItemPtr>& candidates() const { return shown_; }
    // Closes the picker with the candidate at row i (nothing when out of range).
    void choose(int row);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refill();

    QString query_;
    QList<core::ItemPtr> shown_;
    kit::ToolbarSearch* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QWidget* watchedWindow_ = nullptr;
};

// Opens the picker through the adaptive modal (scroll-controlled, with a drag
// handle) and waits: the chosen item, or null when it was closed without a
// choice.
QCoro::Task<core::ItemPtr> pickItem(QWidget* context);

}  // namespace stock
