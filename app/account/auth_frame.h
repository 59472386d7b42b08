#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "kit/text_labels.h"

namespace kit {
class LanguagePicker;
class Spinner;
}

namespace core {
class ApiException;
}

class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace account {

// The name of a field of the sign-in, registration and reset forms:
// semi-bold, a little above its field.
class AuthLabel : public kit::PlainLabel {
    Q_OBJECT
public:
    explicit AuthLabel(const QString& text, QWidget* parent = nullptr);
};

// The footer of the sign-in form: one centred muted paragraph (at most 560
// wide) with the links to the terms and the privacy policy.
class LegalNote : public kit::PlainLabel {
    Q_OBJECT
public:
    explicit LegalNote(QWidget* parent = nullptr);
    // Opens the web site's page ("terms" or "privacy") in the system's
    // browser; the result of the launch is ignored.
    static void open(const QString& page);
    void retranslate();
};

// The frame that the sign-in, registration and reset screens share. From a
// width of 1000 (its own width: the window's, unless a route holds it in a
// narrower column) it is wide: the dark brand panel over 40 % of it, the form card centred in a scrolling area beside it, the language
// picker pinned to the top right and, with the back control, a back arrow
// pinned to the top left. Narrower, the card carries the logo and stands
// centred under a plain top bar with the back button (with the back control)
// or under the language picker (without it).
//
// The frame follows the session's language: the owner sets its texts again
// (setTitle, setSubtitle) and the frame refreshes its own.
class AuthFrame : public QWidget {
    Q_OBJECT
public:
    AuthFrame(const QString& title, const std::optional<QString>& subtitle, const QList<QWidget*>& children,
              bool showBack, int maxWidth, QWidget* footer = nullptr, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);

    bool isWide() const { return wide_; }
    QWidget* card() const { return card_; }
    QWidget* brandPanel() const { return brand_; }
    QWidget* logo() const { return logo_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    kit::LanguagePicker* languagePicker() const { return picker_; }
    // The back arrow of the wide layout and the back button of the narrow
    // top bar; each shown only on its layout, and only with the back control.
    QToolButton* wideBackButton() const { return wideBack_; }
    QToolButton* barBackButton() const { return barBack_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    void place();
    void goBack();
    void retranslate();

    bool showBack_;
    int maxWidth_ = 0;
    QWidget* body_ = nullptr;
    bool wide_ = false;
    bool arranged_ = false;
    QWidget* brand_ = nullptr;
    QLabel* slogan_ = nullptr;
    QWidget* topBar_ = nullptr;
    QToolButton* barBack_ = nullptr;
    QToolButton* wideBack_ = nullptr;
    kit::LanguagePicker* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* card_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* logo_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* footer_ = nullptr;
};

// A label above its field (6 apart), as one block of a form.
QWidget* fieldGroup(QWidget* label, QWidget* field, QWidget* parent = nullptr);

// A form button of the auth screens: filled, outlined with a 1-wide primary
// blue border, or a text button.
enum class AuthButton { filled, outlinedPrimary, text };
QPushButton* authButton(AuthButton kind, QWidget* parent = nullptr);

// A spinner of the given colour and size centred over the button, hidden
// until shown; the button shows it in place of its label while busy.
kit::Spinner* attachSpinner(QPushButton* button, const QColor& colour, int size = 20);

// The text shown for a failed sign-in, registration or reset request: the
// server's message, or "no_connection" when no answer came.
QString authErrorText(const core::ApiException& e);

// Runs one request of the sign-in, registration or reset screen: busy while
// it runs, a failure of the API client in an error toast (authErrorText),
// any other failure ending it without a message. Nothing touches the screen
// once it is gone.
QCoro::Task<> runAuthRequest(QWidget* screen, std::function<void(bool busy)> setBusy,
                             std::function<QCoro::Task<>()> request);

}  // namespace account
