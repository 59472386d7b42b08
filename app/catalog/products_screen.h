#pragma once

#include "catalog/product_list.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QCheckBox;

namespace kit {
class FilterChips;
class PagerFooter;
class ToolbarDropdown;
class ViewSwitch;
}  // namespace kit

namespace catalog {

// The page of the "products" section: a searchable list on a phone-sized
// window; from a width of 1000 a toolbar with filters over a paged table or a
// grid, with showing and hiding products on sale.
class ProductsScreen : public QWidget {
    Q_OBJECT

public:
    explicit ProductsScreen(QWidget* parent = nullptr);

    ProductList* list() const { return list_; }
    bool isDesktop() const { return desktop_; }
    bool canEdit() const { return canEdit_; }

    // Opens the editor for a product, or for a new one with none. Tests
    // replace it; by default it pushes the editor page.
    std::function<void(std::optional<QString> productId)> openEditor;

    // For tests.
    QLineEdit* searchField() const;
    QListView* phoneList() const { return phoneList_; }
    QListView* table() const { return table_; }
    QListView* grid() const { return grid_; }
    QWidget* selectionBar() const { return selectionBar_; }
    QLabel* selectionLabel() const { return selectionLabel_; }
    QLabel* emptyLabel() const;
    kit::PagerFooter* pager() const { return pager_; }
    QWidget* addButton() const;
    QCheckBox* headerCheck() const { return headerCheck_; }
    // What a tap at a column of a table row does (the column as laid out).
    void tapTableRow(int row, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void chooseLayout();
    QWidget* buildPhone();
    QWidget* buildDesktop();
    void redraw();
    void setActive(QStringList ids, bool value);

    ProductList* list_;
    ProductTableModel* tableModel_;
    ProductRowsModel* phoneModel_;
    ProductRowsModel* gridModel_;
    bool canEdit_ = false;
    bool desktop_ = false;
    QStackedWidget* stack_;
    QWidget* phone_ = nullptr;
    QWidget* desktopPage_ = nullptr;

    // Phone.
    QLineEdit* phoneSearch_ = nullptr;
    kit::FilterChips* chips_ = nullptr;
    QListView* phoneList_ = nullptr;
    QLabel* phoneEmpty_ = nullptr;
    QWidget* phoneFab_ = nullptr;

    // Desktop.
    QLineEdit* desktopSearch_ = nullptr;
    kit::ToolbarDropdown* categoryDrop_ = nullptr;
    kit::ToolbarDropdown* stockDrop_ = nullptr;
    kit::ToolbarDropdown* statusDrop_ = nullptr;
    kit::ViewSwitch* viewSwitch_ = nullptr;
    QWidget* addButton_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionLabel_ = nullptr;
    QWidget* tableBox_ = nullptr;
    QCheckBox* headerCheck_ = nullptr;
    QListView* table_ = nullptr;
    QListView* grid_ = nullptr;
    QLabel* desktopEmpty_ = nullptr;
    kit::PagerFooter* pager_ = nullptr;
    QStringList categoryChoices_;
    bool activePending_ = false;  // the on-sale values wait for the first paint
    // The till data's figures the rows were last worked out with.
    QHash<QString, double> tillReserved_;
    QHash<QString, double> tillInBouquets_;
};

}  // namespace catalog
