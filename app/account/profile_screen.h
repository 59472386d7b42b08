#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace shell {
class ShellAppBar;
}
namespace kit {
class Spinner;
}

namespace account {

// Whether the address is one the server gives to users who signed up with a
// phone number ("@" and the phone sign-in domain at its end). Such an
// address is never shown.
bool isPhonePlaceholderEmail(const QJsonValue& value);

// The body of the profile update: the trimmed name; the trimmed e-mail only
// when not empty; the trimmed phone, or null when empty.
QJsonObject profilePayload(const QString& name, const QString& email, const QString& phone);

// The signed-in user's own name, e-mail, phone and password, the
// application's language and signing out. Embedded it is the list alone on
// the page colour; otherwise a page with its own bar.
class ProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(bool embedded, QWidget* parent = nullptr);

    bool dirty() const;
    bool saving() const { return saving_; }
    bool changingPassword() const { return changing_; }

    QLineEdit* nameField() const { return name_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* phoneField() const { return phone_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* passwordButton() const { return passwordButton_; }
    QPushButton* languageField() const { return language_; }
    QPushButton* signOutButton() const { return signOut_; }
    // The error under a field ("name", "email", "password"); empty for none.
    QString errorText(const QString& field) const;
    QLabel* initialsLabel() const { return initials_; }
    QLabel* nameHeading() const { return heading_; }
    QLabel* roleHeading() const { return role_; }

private:
    QString snapshot() const;
    QCoro::Task<> save();
    QCoro::Task<> changePassword();
    void setError(QLineEdit* field, QLabel* label, const QString& error);
    void refresh();
    void follow();
    void arrange();

    bool saving_ = false;
    bool changing_ = false;
    QString baseline_;
    QString lang_;

    QScrollArea* scroll_ = nullptr;
    shell::ShellAppBar* bar_ = nullptr;
    QWidget* heading_block_ = nullptr;
    QWidget* nameBlock_ = nullptr;
    QWidget* emailBlock_ = nullptr;
    QWidget* saveBlock_ = nullptr;
    QWidget* passwordBlock_ = nullptr;

    QLabel* initials_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* role_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* nameError_ = nullptr;
    QLabel* emailError_ = nullptr;
    QLabel* passwordNote_ = nullptr;
    QString passwordError_;
    QPushButton* save_ = nullptr;
    kit::Spinner* saveSpinner_ = nullptr;
    QPushButton* passwordButton_ = nullptr;
    kit::Spinner* passwordSpinner_ = nullptr;
    QPushButton* language_ = nullptr;
    QPushButton* signOut_ = nullptr;
};

}  // namespace account
