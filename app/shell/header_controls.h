#pragma once

#include <QAbstractButton>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace shell {

// The first word of the user's name (split at single spaces); empty without a name.
QString userFirstName();

// The second line of a shop in the switcher: the shop's slug and the
// storefront domain suffix, " · ", and the role label ("role_owner" for an
// owner whatever the role, else "role_" and the role).
QString membershipSubtitle(const QJsonObject& membership);

// The current shop's name beside the page title; a tap opens the list of the
// user's shops and switches to the chosen one.
class ShopSwitcher : public QAbstractButton {
    Q_OBJECT
public:
    explicit ShopSwitcher(QWidget* parent = nullptr);

    // The shop switch for another control: the list is anchored to the box
    // of `context` (the drawer passes itself).
    static QCoro::Task<> pick(QWidget* context);
    static void pickDetached(QWidget* context);

    // Width of the popup menu for an anchor of this width.
    static int menuWidthFor(int anchorWidth) { return anchorWidth >= 300 ? anchorWidth : 320; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The name cut to the room it has; the tooltip holds the whole name
    // when it is cut.
    QString shownName() const;
    void followCut();
};

// One row of the shop list; tapping it chooses the shop.
struct ShopChoice {
    QString orgId;
    QString name;
    QString subtitle;
    bool current = false;
};

// The popup form of the shop list: a card anchored under a control, laid
// over the window; closes with the chosen shop's id, or with none when a
// click lands outside it or Escape is pressed.
class ShopMenu : public QWidget {
    Q_OBJECT
public:
    ShopMenu(const QList<ShopChoice>& choices, const QString& currentName, const QRect& anchor, int width,
             QWidget* parent = nullptr);
    QWidget* card() const { return card_; }
    QList<QAbstractButton*> rows() const { return rows_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    QWidget* card_ = nullptr;
    QRect anchor_;
    int width_;
    QList<QAbstractButton*> rows_;
};

// The sheet form of the shop list.
class ShopSheet : public QWidget {
    Q_OBJECT
public:
    ShopSheet(const QList<ShopChoice>& choices, const QString& currentName, QWidget* parent = nullptr);
    QList<QAbstractButton*> rows() const { return rows_; }

private:
    QList<QAbstractButton*> rows_;
};

// Whether a cash-register shift is open: a dot and a short text; nothing
// (zero size) when the shop does not use shifts.
class ShiftStatus : public QAbstractButton {
    Q_OBJECT
public:
    explicit ShiftStatus(QWidget* parent = nullptr);
    // What a tap does; none makes the chip inert.
    void setOnTap(std::function<void()> onTap);
    bool hasTap() const { return bool(onTap_); }
    bool isOpen() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    std::function<void()> onTap_;
};

// The user's avatar (and, on the wide header, the first name) that opens the
// profile sheet.
class ProfileButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProfileButton(bool showName, QWidget* parent = nullptr);
    bool showsName() const { return showName_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showName_;
};

class ShellListRow;

// The short menu of the profile button: the user, the language, the settings
// group and sign-out. Follows the session.
class ProfileSheet : public QWidget {
    Q_OBJECT
public:
    // `opener`: the control that opened the sheet; what the sheet opens is
    // opened from there once the sheet is closed.
    explicit ProfileSheet(QWidget* opener, QWidget* parent = nullptr);
    ShellListRow* userRow() const { return user_; }
    ShellListRow* settingsRow() const { return settings_; }
    ShellListRow* signOutRow() const { return signOut_; }

private:
    void rebuild();
    void closeThen(std::function<void(QWidget* opener)> action);

    QPointer<QWidget> opener_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    ShellListRow* user_ = nullptr;
    ShellListRow* settings_ = nullptr;
    ShellListRow* signOut_ = nullptr;
};

}  // namespace shell
