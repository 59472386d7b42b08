#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "kit/navigator.h"
#include "kit/settings_kit.h"

class QVBoxLayout;

namespace settings {

// How a tab's view is framed on its group page.
enum class Frame { none, list, form };

struct SettingsTab {
    QString key;                       // translation key of its label
    Frame frame;
    // A fresh view each time, made under `parent` (null for a framed view).
    std::function<QWidget*(QWidget* parent)> build;
};

struct SettingsGroup {
    QString key;                       // translation key of its title; its identity
    char32_t icon;
    QList<SettingsTab> tabs;
};

// The settings section: a list of groups opening full pages on narrow
// windows, a navigation column beside a pane on wide ones (from 1000).
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    // Every group with its tabs, in order; built once.
    static const QList<SettingsGroup>& groups();
    static const SettingsGroup& group(const QString& key);

    bool isWide() const { return wide_; }
    // Wide: the selected group and the pane's navigator.
    QString selectedGroup() const { return selected_; }
    kit::Navigator* pane() const { return pane_; }
    // Wide: selects a group (the navigation row's tap).
    void selectGroup(const QString& key);
    // Narrow: opens a group's page (the list row's tap).
    void openGroup(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* menu();
    QWidget* wideLayout();
    void fillNav();

    bool wide_ = false;
    bool built_ = false;
    QString selected_ = QStringLiteral("tab_shop");
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<kit::Navigator> pane_;
    QPointer<QWidget> paneHolder_;
    QVBoxLayout* nav_ = nullptr;
};

// The page of one group: its tab strip (two tabs or more) and the selected
// tab's view, created anew on every selection. A page made with `showNow`
// false shows no tab until selectTab() is called: a page placed first is
// filled in place, and its big form never moves to a new parent.
class SettingsGroupPage : public QWidget {
    Q_OBJECT
public:
    SettingsGroupPage(const QString& groupKey, bool wide, QWidget* parent = nullptr, bool showNow = true);

    int selectedIndex() const { return index_; }
    void selectTab(int index);
    kit::SettingsTabs* tabStrip() const { return strip_; }
    QWidget* tabView() const { return view_; }
    // The tab's own view inside its frame.
    QWidget* content() const { return content_; }

private:
    void showTab();

    QString key_;
    bool wide_;
    int index_ = 0;
    QVBoxLayout* column_;
    QPointer<kit::SettingsTabs> strip_;
    QPointer<QWidget> view_;
    QPointer<QWidget> content_;
};

}  // namespace settings
