#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "kit/load_generation.h"

#include <optional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace shell {
class ShellAppBar;
}

namespace purchasing {

// One supplier's ledger: its contacts, what the shop owes it in figures and
// in words, and its purchases and payments over a period with the running
// balance; pay it, remove a payment, edit it, change the period and share
// the period as a plain-text statement. Closes with whether a payment was
// added or removed or the supplier saved (also announced by `changedData`).
class SupplierScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupplierScreen(QJsonObject supplier, QWidget* parent = nullptr);

    const QJsonObject& supplier() const { return supplier_; }
    const std::optional<QJsonObject>& ledger() const { return ledger_; }
    QString error() const { return error_; }
    bool changed() const { return changed_; }
    QDate from() const { return from_; }
    QDate to() const { return to_; }
    QToolButton* shareButton() const { return share_; }
    QPushButton* periodButton() const { return period_; }
    QPushButton* payButton() const { return pay_; }
    // The entry rows shown, newest first.
    QList<QWidget*> entryRows() const { return entries_; }
    QString statement() const;

    QCoro::Task<> load();
    void setPeriod(const QDate& from, const QDate& to);
    QCoro::Task<> pickPeriod();
    QCoro::Task<> pay();
    QCoro::Task<> removePayment(QJsonObject entry);
    QCoro::Task<> edit();
    void share();

Q_SIGNALS:
    void loaded();
    void changedData();

private:
    void rebuild();
    void markChanged();

    QJsonObject supplier_;
    QDate from_;
    QDate to_;
    std::optional<QJsonObject> ledger_;
    QString error_;
    bool changed_ = false;
    kit::LoadGeneration loads_;
    shell::ShellAppBar* bar_ = nullptr;
    QToolButton* share_ = nullptr;
    QPushButton* period_ = nullptr;
    QPushButton* pay_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QList<QWidget*> entries_;
};

}  // namespace purchasing
