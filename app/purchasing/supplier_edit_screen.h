#pragma once

#include <QJsonObject>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace purchasing {

// Creates a supplier or changes one (name, phone, e-mail, notes and, for an
// existing one, whether it is active). Closes with true after a save.
class SupplierEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupplierEditScreen(std::optional<QJsonObject> record = std::nullopt, QWidget* parent = nullptr);

    bool isNew() const { return !record_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* phoneField() const { return phone_; }
    QLineEdit* emailField() const { return email_; }
    QPlainTextEdit* notesField() const { return notes_; }
    QCheckBox* activeSwitch() const { return active_; }
    QPushButton* saveButton() const { return save_; }
    bool saving() const { return saving_; }

    QCoro::Task<> save();

Q_SIGNALS:
    void saveFailed();

private:
    void setSaving(bool saving);

    std::optional<QJsonObject> record_;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QCheckBox* active_ = nullptr;
    QPushButton* save_ = nullptr;
    bool saving_ = false;
};

}  // namespace purchasing
