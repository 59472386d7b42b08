#pragma once

#include "till/cart.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace core {
class Store;
}

namespace till {

// The customer row of the receipt panel: who the sale is for, with a search
// over the store's and the server's customers, a quick add that works
// offline, the customer form for the attached one, and a clear button.
class CustomerPicker : public QWidget {
    Q_OBJECT

public:
    CustomerPicker(Cart& cart, core::Store* store, QWidget* parent = nullptr);
    void refresh();
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* clearButton() const { return clear_; }

    // The row's actions (a tap, the edit button).
    QCoro::Task<> pick();
    QCoro::Task<> editCustomer();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Cart& cart_;
    core::Store* store_;
    QLabel* title_;
    QLabel* subtitle_;
    QToolButton* arrow_;
    QToolButton* edit_;
    QToolButton* clear_;
};

// The search page over customers: a "create" row, the store's matches and
// the server's. Closes with a customer record, with {"_new": true}, or with
// nothing.
class CustomerSearch : public QWidget {
    Q_OBJECT

public:
    explicit CustomerSearch(core::Store* store, QWidget* parent = nullptr);
    QLineEdit* queryField() const { return query_; }
    QListWidget* list() const { return list_; }
    // The records listed now, after the "create" row.
    QList<QJsonObject> shown() const { return shown_; }
    void choose(int row);

Q_SIGNALS:
    void serverAnswered();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onQuery();
    QCoro::Task<> search(QString query, quint64 serial);
    void fill();

    core::Store* store_;
    QLineEdit* query_;
    QListWidget* list_;
    QString lastSearched_;
    quint64 serial_ = 0;
    QList<QJsonObject> local_;
    QList<QJsonObject> server_;
    QList<QJsonObject> shown_;
};

// The quick-add dialog: a name and a phone (prefilled "+998 ").
class QuickAddDialog : public QWidget {
    Q_OBJECT

public:
    explicit QuickAddDialog(core::Store* store, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    QLineEdit* phoneField() const { return phone_; }
    QPushButton* saveButton() const { return save_; }
    QCoro::Task<> save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    core::Store* store_;
    QLineEdit* name_;
    QLineEdit* phone_;
    QPushButton* save_;
    bool saving_ = false;
};

// Replaces the attached customer by the server's full record when it is
// still the same one (never for a customer added at the till).
QCoro::Task<> loadFullCustomer(Cart* cart, QJsonObject customer);

}  // namespace till
