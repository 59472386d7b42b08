#pragma once

#include "shell/home_shell_tabs.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace shell {

// The logo: the application's image with rounded corners (radius 0.22 of
// the size), size by size.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    explicit AppLogo(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    QPixmap image_;  // the logo at the size shown, made on the first paint
};

// One row of the side menu: icon and label, selected in the accent colour;
// collapsed, the icon alone with the label as tooltip. A row with a badge key
// shows that tab's count from the navigation badges.
class DrawerItem : public QAbstractButton {
    Q_OBJECT
public:
    DrawerItem(char32_t icon, const QString& label, bool collapsed, bool compact, const QString& badgeKey = {},
               bool selected = false, QWidget* parent = nullptr);

    char32_t icon() const { return icon_; }
    QString label() const { return text(); }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isCollapsed() const { return collapsed_; }
    QString badgeKey() const { return badge_; }
    // The badge text shown now; empty when none is shown.
    QString badgeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t icon_;
    bool collapsed_;
    bool compact_;
    QString badge_;
    bool selected_;
};

// The dark side menu of the home shell: a fixed panel on wide windows (an
// icon rail when collapsed) or the drawer that slides in on narrow ones. It
// lists the visible tabs in three groups with their badges, then the
// settings and help entries; its top shows the logo, the product name, the
// collapse toggle and the shop, whose row opens the shop switcher.
class AppDrawer : public QWidget {
    Q_OBJECT
public:
    struct Config {
        bool desktop = true;      // fixed panel (else the phone drawer)
        bool collapsed = false;   // icon rail without labels
        bool hasToggle = false;   // shows the collapse / expand button
        QList<TabSpec> items;     // the visible tabs in the shell's order
        int selected = 0;         // position of the selected tab in `items`
        bool compact = false;     // window lower than 950
        QString lang;             // labels follow the language
        QString orgName;

        bool operator==(const Config& o) const;
    };

    explicit AppDrawer(QWidget* parent = nullptr);

    // Rebuilds the menu when the configuration differs from the current one
    // (another selection alone moves the selected look).
    void setConfig(const Config& config);
    const Config& config() const { return config_; }

    // Collapse or expand (only while the toggle shows).
    std::function<void()> onToggle;
    // Select the tab at a position of `items`.
    std::function<void(int)> onSelect;
    // The phone drawer asks its holder to close it before running an action.
    std::function<void()> onClose;

    int menuWidth() const;

    // For tests and the shell: the parts of the menu.
    QList<DrawerItem*> tabRows() const { return tabRows_; }
    DrawerItem* tabRow(const QString& key) const;
    DrawerItem* settingsEntry() const { return settings_; }
    DrawerItem* helpEntry() const { return help_; }
    QToolButton* toggleButton() const { return toggle_; }
    QWidget* orgRow() const { return orgRow_; }
    QStringList groupTitles() const;
    // Whether the settings and help entries scroll with the list.
    bool entriesScroll() const { return entriesScroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void run(std::function<void()> action);
    QWidget* buildHeader();
    DrawerItem* addItem(QVBoxLayout* layout, char32_t icon, const QString& label, std::function<void()> action,
                        const QString& badge = {}, bool selected = false);

    Config config_;
    bool built_ = false;
    QWidget* content_ = nullptr;
    QList<DrawerItem*> tabRows_;
    QList<QLabel*> groupTitles_;
    DrawerItem* settings_ = nullptr;
    DrawerItem* help_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QWidget* orgRow_ = nullptr;
    bool entriesScroll_ = false;
};

}  // namespace shell
