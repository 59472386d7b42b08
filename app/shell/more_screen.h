#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kit {
class LanguagePicker;
}

namespace shell {
class ShellAppBar;

// A row of a menu list: the leading icon, the title with an optional second
// line, and at the end a control or a chevron. Only a row with an action
// reacts to taps.
class ShellListRow : public QAbstractButton {
    Q_OBJECT
public:
    ShellListRow(char32_t icon, const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setIconGlyph(char32_t icon);
    void setIconColor(const QColor& color);
    void setTitle(const QString& title);
    void setTitleColor(const QColor& color);
    void setTitleBold(bool bold);
    void setSubtitle(const QString& subtitle);
    // A trailing control (the row keeps it); replaces the chevron.
    void setTrailing(QWidget* trailing);
    void setChevron(bool on);
    bool hasChevron() const { return chevron_ != nullptr; }
    // Makes the row tappable (or, with false, inert).
    void setTappable(bool on);
    bool isTappable() const { return tappable_; }

    QString title() const;
    QString subtitle() const;
    char32_t icon() const { return icon_; }
    QWidget* trailing() const { return trailing_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    char32_t icon_;
    QLabel* iconLabel_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* trailing_ = nullptr;
    QLabel* chevron_ = nullptr;
    QWidget* trailingBox_ = nullptr;
    bool tappable_ = false;
};

// The page of the account and this device: the shop and the user, the
// location, the synchronisation, the language, the printer, sign-out, the
// update status and the version. Follows the store and the session.
class MoreScreen : public QWidget {
    Q_OBJECT
public:
    explicit MoreScreen(QWidget* parent = nullptr);

    ShellListRow* locationRow() const { return location_; }
    ShellListRow* syncRow() const { return sync_; }
    ShellListRow* printerRow() const { return printer_; }
    ShellListRow* signOutRow() const { return signOut_; }
    QLabel* versionLabel() const { return version_; }
    ShellAppBar* appBar() const { return bar_; }
    // The sync row's button; none while a sync runs.
    QAbstractButton* syncButton() const;

    // The location choice: the active locations; the chosen one becomes the
    // session's location and the shift is reloaded.
    QCoro::Task<> pickLocation();

private:
    void refresh();

    ShellAppBar* bar_ = nullptr;
    ShellListRow* shop_ = nullptr;
    ShellListRow* location_ = nullptr;
    ShellListRow* sync_ = nullptr;
    ShellListRow* printer_ = nullptr;
    ShellListRow* signOut_ = nullptr;
    kit::LanguagePicker* language_ = nullptr;
    QLabel* version_ = nullptr;
    bool syncingShown_ = false;
    bool syncShownOnce_ = false;
};

// The dialog of the location choice: the active locations by name; closes
// with the chosen one's id.
class LocationDialog : public QWidget {
    Q_OBJECT
public:
    explicit LocationDialog(QWidget* parent = nullptr);
    QList<QAbstractButton*> rows() const { return rows_; }

private:
    QList<QAbstractButton*> rows_;
};

}  // namespace shell
