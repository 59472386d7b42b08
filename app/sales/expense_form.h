#pragma once

#include "sales/expense_model.h"
#include "sales/intent_key.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace core {
class Store;
}
namespace kit {
class FilterChips;
class KitButton;
}  // namespace kit
namespace shell {
class ShellAppBar;
}  // namespace shell

namespace sales {

// Adds an expense or income, or changes or deletes one. Closes with true
// after a save or a delete that went through (also when the write was
// queued for later); with nothing when the user leaves it.
class ExpenseFormScreen : public QWidget {
    Q_OBJECT
public:
    ExpenseFormScreen(const QString& type, const std::optional<QJsonObject>& record, core::Store* store = nullptr,
                      QWidget* parent = nullptr);

    bool isNew() const { return !record_; }
    const ExpenseDraft& draft() const { return draft_; }
    bool saving() const { return saving_; }
    QStringList suggestions() const { return names_; }

    QCoro::Task<> save();
    QCoro::Task<> remove();
    // The date button's dialog; the chosen day replaces the form's.
    QCoro::Task<> pickDate();

    shell::ShellAppBar* appBar() const { return bar_; }
    QLineEdit* categoryField() const { return category_; }
    QLineEdit* amountField() const { return amount_; }
    QPlainTextEdit* notesField() const { return notes_; }
    QComboBox* locationBox() const { return location_; }
    QPushButton* dateButton() const { return date_; }
    kit::KitButton* saveButton() const { return save_; }
    QToolButton* deleteButton() const { return delete_; }
    kit::FilterChips* chips() const { return chips_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> loadRecord();
    QCoro::Task<> loadCategories();
    void fillFields();
    void rebuildChips();
    void setSaving(bool saving);
    void updateTitle();

    std::optional<QJsonObject> record_;
    core::Store* store_;
    ExpenseDraft draft_;
    // The save's key follows its body: a second tap after an error answer
    // is the same write, a corrected form another one. The delete keeps one
    // key while the form is open.
    IntentKey saveKey_;
    QString deleteKey_;
    QStringList names_;
    bool saving_ = false;
    bool focused_ = false;

    shell::ShellAppBar* bar_ = nullptr;
    QToolButton* delete_ = nullptr;
    QLineEdit* category_ = nullptr;
    QWidget* chipsHolder_ = nullptr;
    kit::FilterChips* chips_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QPushButton* date_ = nullptr;
    QComboBox* location_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    kit::KitButton* save_ = nullptr;
};

}  // namespace sales
