#pragma once

// The shop's locations and its team.

#include "settings/settings_rules.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace kit {
class SwitchRow;
}

namespace settings {

// A list of records loaded whole; only the latest load applies.
struct ListState {
    QList<QJsonObject> rows;
    bool loading = true;
    std::optional<QString> error;
    quint64 generation = 0;
};

// Loads every row of `path` into the list of `owner`: the rows (or the
// error) are in and loading has ended, true; false when the owner is gone or
// a later load started, with nothing changed.
QCoro::Task<bool> loadList(QPointer<QObject> owner, ListState* state, QString path);

// The shop's locations; opens the editor for a new one or a change.
class LocationsTab : public QWidget {
    Q_OBJECT
public:
    explicit LocationsTab(QWidget* parent = nullptr);
    const ListState& state() const { return state_; }
    QCoro::Task<> load();
    // Opens the editor (none: a new location); reloads and syncs after a change.
    void open(std::optional<QJsonObject> location);

private:
    void redraw();
    ListState state_;
    QVBoxLayout* column_;
};

class LocationEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit LocationEditScreen(std::optional<QJsonObject> location, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    QLineEdit* addressField() const { return address_; }
    QLineEdit* cityField() const { return city_; }
    QLineEdit* phoneField() const { return phone_; }
    kit::SwitchRow* activeSwitch() const { return active_; }
    bool busy() const { return busy_; }
    QCoro::Task<> save();

private:
    void redrawButton();
    std::optional<QJsonObject> location_;
    QLineEdit* name_;
    QLineEdit* address_;
    QLineEdit* city_;
    QLineEdit* phone_;
    kit::SwitchRow* active_ = nullptr;
    bool activeValue_ = true;
    bool busy_ = false;
    QVBoxLayout* buttonBox_;
};

// The shop's users with the pending invitations above them.
class TeamTab : public QWidget {
    Q_OBJECT
public:
    explicit TeamTab(QWidget* parent = nullptr);
    const QList<QJsonObject>& users() const { return users_; }
    const QList<QJsonObject>& roles() const { return roles_; }
    const QList<QJsonObject>& locations() const { return locations_; }
    int reloads() const { return reloads_; }
    QCoro::Task<> load();
    void open(QJsonObject user);
    // The invitation screen, whose create-with-password button opens the new-user editor.
    void invite();

private:
    void redraw();
    QList<QJsonObject> users_, roles_, locations_;
    bool loading_ = true;
    std::optional<QString> error_;
    int reloads_ = 0;
    QVBoxLayout* column_;
};

class UserEditScreen : public QWidget {
    Q_OBJECT
public:
    UserEditScreen(std::optional<QJsonObject> user, QList<QJsonObject> roles, QList<QJsonObject> locations,
                   QWidget* parent = nullptr);
    bool isNew() const { return !user_; }
    bool isOwner() const { return isOwnerRecord(user_); }
    UserDraft draft() const;
    QString roleChoice() const { return role_; }
    void setRoleChoice(const QString& choice);
    void setLocation(const QString& id, bool ticked);
    QLineEdit* nameField() const { return name_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* phoneField() const { return phone_; }
    QLineEdit* passwordField() const { return password_; }
    QComboBox* roleField() const { return roleBox_; }
    QWidget* deleteButton() const { return delete_; }
    QList<QCheckBox*> locationBoxes() const { return boxes_; }
    bool busy() const { return busy_; }
    QCoro::Task<> save();
    QCoro::Task<> remove();

private:
    void redrawButton();
    std::optional<QJsonObject> user_;
    QList<QJsonObject> roles_, locations_;
    QString role_;
    QStringList locs_;
    QLineEdit* name_;
    QLineEdit* email_;
    QLineEdit* phone_;
    QLineEdit* password_ = nullptr;
    QComboBox* roleBox_ = nullptr;
    QWidget* delete_ = nullptr;
    QList<QCheckBox*> boxes_;
    bool busy_ = false;
    QVBoxLayout* buttonBox_;
};

}  // namespace settings
