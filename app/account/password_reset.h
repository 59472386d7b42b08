#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLineEdit;
class QPushButton;

namespace account {

class AuthFrame;
class AuthLabel;

// Asks the server to send a password-reset link to an e-mail address. Opened
// from the sign-in screen with the address typed there; once the server took
// the request, only the way back to the sign-in screen remains.
class ForgotPasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(const QString& email, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    bool sent() const { return sent_; }
    AuthFrame* frame() const { return frame_; }
    QLineEdit* emailField() const { return email_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* signInButton() const { return signIn_; }

private:
    QCoro::Task<> send();
    QCoro::Task<> request();
    void refresh();
    void retranslate();

    bool busy_ = false;
    bool sent_ = false;
    AuthFrame* frame_ = nullptr;
    AuthLabel* label_ = nullptr;
    QWidget* emailGroup_ = nullptr;
    QLineEdit* email_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* signIn_ = nullptr;
};

}  // namespace account
