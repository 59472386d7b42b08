#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLineEdit;
class QPushButton;

namespace account {

class AuthFrame;
class AuthLabel;

// The sign-in screen the root shows while nobody is signed in: by phone
// number and a one-time code the server sends, or by e-mail and password.
// It opens the registration of a new shop and the password reset. A good
// answer goes to Session::signIn; the root then replaces this screen by
// itself, so the screen never navigates after signing in.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    enum class Way { phone, email };

    explicit LoginScreen(QWidget* parent = nullptr);

    // "+" and every decimal digit of the text, in order; nothing else.
    static QString phoneDigits(const QString& text);

    Way way() const { return way_; }
    bool codeSent() const { return codeSent_; }
    bool busy() const { return busy_; }

    AuthFrame* frame() const { return frame_; }
    QLineEdit* phoneField() const { return phone_; }
    QLineEdit* codeField() const { return code_; }
    QLineEdit* emailField() const { return email_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* getCodeButton() const { return getCode_; }
    // "sign_in": verifies the code on the phone way, signs in by password on
    // the e-mail way.
    QPushButton* signInButton() const { return signIn_; }
    QPushButton* forgotButton() const { return forgot_; }
    QPushButton* switchButton() const { return switch_; }
    QPushButton* createShopButton() const { return createShop_; }

private:
    enum class Action { requestCode, verify, emailLogin };

    QCoro::Task<> run(Action action);
    QCoro::Task<> requestCode();
    QCoro::Task<> verify();
    QCoro::Task<> emailLogin();
    void start(Action action);
    void switchWay();
    void openForgotPassword();
    void openRegistration();
    void refresh();
    void retranslate();

    Way way_ = Way::phone;
    bool codeSent_ = false;
    bool busy_ = false;

    AuthFrame* frame_ = nullptr;
    AuthLabel* phoneLabel_ = nullptr;
    AuthLabel* codeLabel_ = nullptr;
    AuthLabel* emailLabel_ = nullptr;
    AuthLabel* passwordLabel_ = nullptr;
    QWidget* phoneGroup_ = nullptr;
    QWidget* codeGroup_ = nullptr;
    QWidget* emailGroup_ = nullptr;
    QWidget* passwordGroup_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* getCode_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QPushButton* forgot_ = nullptr;
    QPushButton* switch_ = nullptr;
    QPushButton* createShop_ = nullptr;
};

}  // namespace account
