#pragma once

#include "purchasing/filtered_rows.h"
#include "purchasing/supplier_model.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "kit/load_generation.h"

#include <optional>

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kit {
class PagerFooter;
class ToolbarSearch;
}

namespace purchasing {

class SuppliersPc;

// The suppliers tab: a searchable list that opens each supplier's ledger
// below a width of 1000, the desktop view from 1000 on.
class SuppliersScreen : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersScreen(QWidget* parent = nullptr);

    bool wide() const { return wide_; }
    SuppliersPc* desktop() const { return pc_; }
    const QList<QJsonObject>& suppliers() const { return suppliers_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    // The rows shown (those of the suppliers the search matches, as far as made).
    QList<QWidget*> rowWidgets() const { return phoneRows_ ? phoneRows_->visibleRows() : QList<QWidget*>(); }
    QLineEdit* searchField() const { return search_; }

    QCoro::Task<> load();
    // Opens the ledger of the supplier, or the editor of a new one.
    QCoro::Task<> open(std::optional<QJsonObject> supplier = std::nullopt);

Q_SIGNALS:
    void rowsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    // The rows of the suppliers held (made as the list scrolls to them).
    void fillRows();
    // The rows of the suppliers that match the search shown, the rest hidden.
    void applySearch();

    bool wide_ = false;
    bool built_ = false;
    QVBoxLayout* outer_ = nullptr;
    QPointer<QWidget> content_;
    SuppliersPc* pc_ = nullptr;
    QList<QJsonObject> suppliers_;
    bool loading_ = true;
    QString error_;
    QLineEdit* search_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* emptyNote_ = nullptr;
    QPointer<FilteredRows> phoneRows_;
    QPointer<QAbstractButton> fab_;
};

// The desktop suppliers view: every supplier with its number of purchase
// orders, their sum and what the shop owes it, a search, a debt filter, and
// a side card with the chosen supplier's contacts, debt, recent purchase
// orders and data.
class SuppliersPc : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersPc(QWidget* parent = nullptr);

    const QList<QJsonObject>& suppliers() const { return suppliers_; }
    const QHash<QString, QList<QJsonObject>>& orders() const { return orders_; }
    const QHash<QString, Debt>& debts() const { return debts_; }
    std::optional<QJsonObject> selected() const { return selected_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool debtOnly() const { return debtOnly_; }
    int cardTab() const { return tab_; }
    QList<QJsonObject> shownRows() const;
    QList<QWidget*> tableRows() const { return tableRows_; }
    QWidget* sideCard() const { return side_; }

    QCoro::Task<> load();
    void setSearch(const QString& text);
    void setDebtOnly(bool on);
    void select(const QString& id);
    void setCardTab(int tab);
    QCoro::Task<> pay();
    QCoro::Task<> push(QWidget* screen);
    // Reads one supplier's debt again (after it could not be read).
    QCoro::Task<> readDebt(QString id);

Q_SIGNALS:
    void loaded();

private:
    void rebuild();
    // The rows under the toolbar (new figures or filter), the card (a choice).
    void rebuildRows();
    void rebuildSide();
    // The rows that match the search shown, the rest hidden.
    void applySearch();
    QWidget* table();
    QWidget* makeRows();
    QWidget* card(const QJsonObject& supplier);

    QList<QJsonObject> suppliers_;
    QHash<QString, QList<QJsonObject>> orders_;
    QHash<QString, Debt> debts_;
    quint64 loadSerial_ = 0;  // loads started
    std::optional<QJsonObject> selected_;
    QString search_text_;
    bool debtOnly_ = false;
    int tab_ = 0;
    bool loading_ = true;
    QString error_;
    kit::LoadGeneration loads_;

    QVBoxLayout* outer_ = nullptr;
    QPointer<QWidget> split_;
    kit::ToolbarSearch* search_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    QWidget* side_ = nullptr;
    QVBoxLayout* tableColumn_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    // The suppliers the table can show (the debt filter applied, sorted by
    // name), their rows (made as the table scrolls to them), the note shown
    // in their place when none matches and the footer with their count.
    QList<QJsonObject> tableSuppliers_;
    QPointer<FilteredRows> rowPool_;
    QPointer<QWidget> scroll_;
    QPointer<QWidget> emptyNote_;
    QPointer<kit::PagerFooter> footer_;
    // The rows made so far and their ids.
    QList<QWidget*> tableRows_;
    QStringList tableRowIds_;
};

}  // namespace purchasing
