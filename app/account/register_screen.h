#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace account {

class AuthFrame;
class AuthLabel;

// The store types a new shop chooses from, in the order offered; each is
// shown by the text of "st_" followed by its key.
const QStringList& storeTypes();

// Registers a new shop with its owner's account and signs the owner in;
// then closes every route down to the root, which by then shows the shell.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    explicit RegisterScreen(QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    QString storeType() const;
    AuthFrame* frame() const { return frame_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* shopField() const { return shop_; }
    QComboBox* storeTypeBox() const { return type_; }
    QLineEdit* passwordField() const { return password_; }
    QCheckBox* termsBox() const { return terms_; }
    QLabel* termsLink() const { return termsLink_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* haveAccountButton() const { return haveAccount_; }
    // Shows or hides the password's text (the eye at the field's end).
    void togglePasswordShown();
    bool passwordShown() const { return shown_; }

private:
    QCoro::Task<> submit();
    QCoro::Task<> registerShop();
    void refresh();
    void retranslate();

    bool busy_ = false;
    bool shown_ = false;
    AuthFrame* frame_ = nullptr;
    AuthLabel* nameLabel_ = nullptr;
    AuthLabel* emailLabel_ = nullptr;
    AuthLabel* shopLabel_ = nullptr;
    AuthLabel* typeLabel_ = nullptr;
    AuthLabel* passwordLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* shop_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* password_ = nullptr;
    class QAction* eye_ = nullptr;
    QCheckBox* terms_ = nullptr;
    QLabel* termsLink_ = nullptr;
    QPushButton* submit_ = nullptr;
    QPushButton* haveAccount_ = nullptr;
};

}  // namespace account
