/*
 * Declares the storefront settings tab and the dialog for its address. The tab keeps the shop's
 * record, its domains and the number of free slots as members, and the accessors hand out that
 * state without copying the record or the list. Longer work is declared as QCoro tasks that take
 * their arguments by value, so the values outlive the caller's own variables while a task is
 * suspended. Several widgets and layouts are held through QPointer, which turns null when the
 * object is destroyed.
 */
#pragma once

// The shop's public storefront: publishing, look, address, custom domains
// and contact links, beside a preview of a storefront card.

#include "settings/settings_rules.h"

#include <QJsonObject>
#include <QList>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace settings {

class StorefrontTab : public QWidget {
    Q_OBJECT
public:
    explicit StorefrontTab(QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    const QJsonObject& org() const { return org_; }
    const QList<QJsonObject>& domains() const { return domains_; }
    int freeSlots() const { return freeSlots_; }
    int subTab() const { return subTab_; }
    void selectSubTab(int index);
    QString url() const;
    ContactFields contacts() const;
    // An index outside the list gives null, since QList::value() falls back to a default pointer.
    QLineEdit* textField(int index) const { return fields_.value(index); }  // telegram, instagram, whatsapp, title
    QPlainTextEdit* descriptionField() const { return description_; }
    // The characters used of the title's 70 and of the description's 160.
    QLabel* titleCounter() const { return titleCounter_; }
    QLabel* descriptionCounter() const { return descriptionCounter_; }
    QWidget* card() const { return card_; }
    QWidget* previewButton() const { return previewButton_; }

    QCoro::Task<> load();
    QCoro::Task<> saveText();
    QCoro::Task<> patch(QJsonObject changes);
    // Takes a function that makes the task, not a running task, so the request starts only when
    // the function is called.
    QCoro::Task<> domainCall(std::function<QCoro::Task<QJsonValue>()> request);
    void renameSlug();
    void addDomain();
    void ownColour();
    QCoro::Task<> uploadImage(QString key, QString path);
    QCoro::Task<> removeImage(QString key, QString path);

private:
    void redraw();
    void redrawPreview();
    QWidget* mainCard();
    QWidget* domainsCard();
    QWidget* contactsCard();
    QWidget* switchRow(const QString& labelKey, const QString& key, bool fallback, const std::optional<QString>& hintKey = {});
    QWidget* imageRow(const QString& labelKey, const QString& hintKey, const QString& key, const QString& path, int width);

    QJsonObject org_;
    QList<QJsonObject> domains_;
    QJsonObject dnsHelp_;
    int freeSlots_ = 0;
    QList<QLineEdit*> fields_;
    QPlainTextEdit* description_;
    QPointer<QLabel> titleCounter_;
    QPointer<QLabel> descriptionCounter_;
    // True from construction, so loading() already says true before load() has been called.
    bool loading_ = true;
    bool saving_ = false;
    std::optional<QString> loadError_;
    int subTab_ = 0;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
    QPointer<QWidget> card_;
    QPointer<QVBoxLayout> previewBox_;
    QPointer<QWidget> previewButton_;
    QPointer<QVBoxLayout> saveBox_;
};

// The dialog that renames the storefront's address.
class SlugDialog : public QWidget {
    Q_OBJECT
public:
    explicit SlugDialog(const QString& presentSlug, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    const SlugCheck& check() const { return check_; }
    QWidget* saveButton() const;

private:
    // The candidate is a copy, so typing on in the field cannot change the text being asked about.
    QCoro::Task<> ask(QString candidate);
    void refresh();
    SlugCheck check_;
    QLineEdit* field_;
    QPointer<QWidget> save_;
    QVBoxLayout* verdictBox_;
    QVBoxLayout* buttonBox_;
};

}  // namespace settings
