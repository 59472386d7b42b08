#pragma once

#include "customers/customer_form.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kit {
class StoreFieldsForm;
}

namespace customers {

// The form that creates a customer (without a record) or changes one. Open it
// as a page 640 wide (shell::AppRoute::formWidth); it closes with true after
// a save and with nothing otherwise. The till's customer picker, the
// customers tab and the customer card open it.
class CustomerEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomerEditScreen(std::optional<QJsonObject> record = std::nullopt, QWidget* parent = nullptr);

    const CustomerForm& form() const { return form_; }
    bool saving() const { return saving_; }

    // The controls, for tests.
    QLineEdit* field(const QString& key) const;     // "name", "phone", "email", "instagram", "telegram", "discount", "clothing", "shoe"
    QPlainTextEdit* textArea(const QString& key) const;  // "address", "notes"
    QComboBox* genderChoice() const { return gender_; }
    QComboBox* sourceChoice() const { return source_; }
    QPushButton* birthdayButton() const { return birthday_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* newEventButton() const { return newEvent_; }
    QList<QPushButton*> tagChips() const;
    kit::StoreFieldsForm* storeFieldsForm() const { return storeForm_; }

    // The actions (public for tests and the buttons).
    QCoro::Task<> save();
    // What the save button does: the save through the detached-task guard.
    void startSave();
    QCoro::Task<> addEvent();
    QCoro::Task<> newTag();
    QCoro::Task<> pickBirthday();
    // The load of the shop's tags and sources when the screen opens.
    QCoro::Task<> loadLists();

Q_SIGNALS:
    void listsLoaded();

private:
    void build();
    void readFields();
    void rebuildTags();
    void rebuildSources();
    void rebuildEvents();
    void refreshBirthday();
    void setSaving(bool saving);

    CustomerForm form_;
    bool saving_ = false;
    QHash<QString, QLineEdit*> fields_;
    QHash<QString, QPlainTextEdit*> areas_;
    QComboBox* gender_ = nullptr;
    QComboBox* source_ = nullptr;
    QPushButton* birthday_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* newEvent_ = nullptr;
    QWidget* tagBox_ = nullptr;
    QVBoxLayout* eventsColumn_ = nullptr;
    kit::StoreFieldsForm* storeForm_ = nullptr;
};

}  // namespace customers
