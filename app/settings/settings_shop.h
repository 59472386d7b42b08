/*
 * Holds the state of three settings pages: the shop profile, the loyalty program and a list of
 * named, coloured entries. Fetching and storing run as coroutines, while a private redraw() in
 * each page stands apart from them. In the first two pages the root layout is a plain pointer, but
 * the body and the save box are QPointers, which turn null once the object behind them is
 * destroyed. Each page begins with loading_ true and keeps an optional load error beside it.
 */
#pragma once

#include "kit/load_generation.h"

// The shop's profile with its till switches, the loyalty program and the
// named, coloured lists (tags and sources).

#include "settings/settings_rules.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

#include "kit/receipt_preview.h"
#include "kit/settings_kit.h"

namespace settings {

class ShopTab : public QWidget {
    Q_OBJECT
public:
    explicit ShopTab(QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    QString storeType() const { return storeType_; }
    QString timezone() const { return timezone_; }
    QString currency() const { return currency_; }
    QString language() const { return language_; }
    // Hands out a reference into the tab, so the caller must copy the object if it has to outlive
    // the tab or a later change to it.
    const QJsonObject& tillSettings() const { return settings_; }
    bool dailyAlerts() const { return alerts_; }
    int formRevision() const { return revision_; }
    std::optional<QString> logoUrl() const { return logo_; }

    QLineEdit* nameField() const { return name_; }
    QLineEdit* phoneField() const { return phone_; }
    QComboBox* dropDown(const QString& labelKey) const;
    kit::SwitchRow* switchRow(const QString& key) const;
    QWidget* deleteButton() const { return delete_; }
    // Reads a QPointer, so the result is null whenever no preview exists; callers have to test it.
    kit::ReceiptPreview* preview() const { return preview_; }

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> setFlag(QString key, bool value);
    QCoro::Task<> setAlerts(bool value);
    QCoro::Task<> uploadLogo();
    QCoro::Task<> deleteShop();

private:
    void redraw();
    void redrawPreview();
    QWidget* dropDownRow(const QString& labelKey, const QString& current, const QStringList& options,
                         std::function<QString(const QString&)> shown, std::function<void(const QString&)> onChosen);

    QLineEdit* name_;
    QLineEdit* phone_;
    QString currency_, timezone_, storeType_, language_;
    std::optional<QString> email_, logo_;
    QJsonObject settings_;
    bool alerts_ = false;
    // Starts true, so loading() already reports a page without data before load() has run.
    bool loading_ = true;
    bool saving_ = false;
    std::optional<QString> loadError_;
    int revision_ = 0;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<QVBoxLayout> previewBox_;
    QPointer<kit::ReceiptPreview> preview_;
    QPointer<QWidget> delete_;
    QPointer<QVBoxLayout> saveBox_;
    QPointer<QPushButton> cancel_;
    // A QPointer in these two lists turns null when its widget is destroyed but keeps its place,
    // so a walk over them must test each entry.
    QList<QPointer<QComboBox>> dropDowns_;
    QList<QPointer<kit::SwitchRow>> switches_;
};

class LoyaltyTab : public QWidget {
    Q_OBJECT
public:
    explicit LoyaltyTab(QWidget* parent = nullptr);
    bool loading() const { return loading_; }
    LoyaltyFields fields() const;
    void setFields(const LoyaltyFields& fields);
    // QList::value() gives a null pointer for an index outside the list, where at() would assert:
    // with six fields, field(6) is null.
    QLineEdit* field(int index) const { return fields_.value(index); }
    QCoro::Task<> load();
    QCoro::Task<> save();

private:
    void redraw();
    QList<QLineEdit*> fields_;  // name, earn, redeem, minimum, maximum, maximum share
    bool loading_ = true;
    bool saving_ = false;
    std::optional<QString> loadError_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<QVBoxLayout> saveBox_;
};

// A server list of named, coloured entries: tags, order sources, customer sources.
class NamedColorTab : public QWidget {
    Q_OBJECT
public:
    NamedColorTab(QString path, QString emptyKey, QWidget* parent = nullptr);
    QString path() const { return path_; }
    QString emptyKey() const { return emptyKey_; }
    const QList<QJsonObject>& entries() const { return entries_; }
    QCoro::Task<> load();
    void edit(std::optional<QJsonObject> entry);

private:
    void redraw();
    QString path_, emptyKey_;
    QList<QJsonObject> entries_;
    bool loading_ = true;
    std::optional<QString> loadError_;
    kit::LoadGeneration loads_;
    QVBoxLayout* column_;
};

}  // namespace settings
