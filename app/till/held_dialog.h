#pragma once

#include "till/cart.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace core {
class Store;
class TillData;
}  // namespace core

namespace till {

class HeldSales;

// What the held-sale screens work with: the held sales, the catalog store
// and the till data (the process's own unless set).
struct HeldEnv {
    HeldSales* held = nullptr;
    core::Store* store = nullptr;
    core::TillData* tillData = nullptr;

    HeldSales& sales() const;
    core::Store& shop() const;
    core::TillData& data() const;
};

// The environment the till's hooks use; tests point it at their own.
HeldEnv& heldEnv();

// Resumes a held sale into the till's cart: parks a cart that has lines
// first, puts the held-cart map in the cart, deletes the entry, asks the
// till data to refresh and fetches the customer's full record again (the
// held copy keeps only its id, name and phone). Gives the number of lines
// whose item left the catalog; none when the cart refused (locked for a
// checkout, or gone), and then the held sale stays as it was.
QCoro::Task<std::optional<int>> resumeHeld(HeldEnv env, Cart* cart, QJsonObject entry, QJsonObject map);

// The toast after a resume: "fl_restored", or "held_dropped: n" as an error.
void resumedToast(QWidget* context, int dropped);

// The dialog that parks the cart: a label, the notes (the cart's own at
// first), a summary of lines and total; closes with [label, notes] on hold.
class HoldDialog : public QWidget {
    Q_OBJECT

public:
    explicit HoldDialog(const Cart& cart, QWidget* parent = nullptr);
    QLineEdit* labelField() const { return label_; }
    QPlainTextEdit* notesField() const { return notes_; }
    QLabel* summaryLabel() const { return summary_; }
    QPushButton* holdButton() const { return hold_; }
    QPushButton* cancelButton() const { return cancel_; }
    void accept();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* label_;
    QPlainTextEdit* notes_;
    QLabel* summary_;
    QPushButton* cancel_;
    QPushButton* hold_;
};

// Parks the cart when the cashier confirms the dialog, then clears it.
QCoro::Task<> holdDialog(QWidget* context, Cart* cart, HeldEnv env);

// One held sale in the narrow list: icon, title, lines and total (a tap
// there shows the lines), time and who held it, its upload state, the bin.
// A tap on the row resumes it.
class HeldRow : public QWidget {
    Q_OBJECT

public:
    HeldRow(const QJsonObject& entry, const core::Store& store, QWidget* parent = nullptr);
    const QJsonObject& entry() const { return entry_; }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* stateLabel() const { return state_; }
    QToolButton* deleteButton() const { return delete_; }
    QWidget* linesBox() const { return lines_; }

Q_SIGNALS:
    void resumeAsked();
    void deleteAsked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSummary();

    QJsonObject entry_;
    bool expanded_ = false;
    QLabel* title_;
    QLabel* summary_;
    QLabel* time_;
    QLabel* state_;
    QToolButton* delete_;
    QWidget* lines_;
};

// The narrow list of held sales (in an adaptive modal): the rows of
// HeldSales::all, newest first, rebuilt whenever the held sales change.
class HeldSheet : public QWidget {
    Q_OBJECT

public:
    HeldSheet(Cart& cart, HeldEnv env, QWidget* toastContext, QWidget* parent = nullptr);
    QList<HeldRow*> rows() const;
    QLabel* emptyLabel() const { return empty_; }
    void rebuild();

    QCoro::Task<> resume(QJsonObject entry);
    QCoro::Task<> remove(QJsonObject entry);

Q_SIGNALS:
    void settled();  // a resume or deletion ended (tests)

private:
    Cart& cart_;
    HeldEnv env_;
    QPointer<QWidget> toastContext_;
    bool busy_ = false;
    QLabel* empty_;
    QWidget* listBox_;
    QVBoxLayout* list_;
    QWidget* scroll_;
};

// The held sales: the desktop page on a wide window, else the narrow sheet.
QCoro::Task<> showHeld(QWidget* context, Cart* cart, HeldEnv env);

}  // namespace till
