/*
 * Declares three list tabs of the settings and the screens that go with them: an editor for a
 * payment method, a currency search and an editor for a role. The tabs and the editors do their
 * slow work in coroutines, so their state can change between one event and the next. Both editors
 * take an optional record, and an empty one means a new entry. Only the payment method editor
 * reports back through a callback; the role editor takes none.
 */
#pragma once

#include "kit/load_generation.h"

// Payment methods, shop currencies and roles.

#include "settings/settings_people.h"
#include "settings/settings_rules.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace kit {
class SwitchRow;
}

namespace settings {

// Named ahead of its definition because the tab hands out and keeps a pointer to it.
class PaymentMethodEditScreen;

// The payment methods with a switch each; from a width of 900 the editor
// stands beside the list, narrower it opens as a page.
class PaymentMethodsTab : public QWidget {
    Q_OBJECT
public:
    explicit PaymentMethodsTab(QWidget* parent = nullptr);
    const ListState& state() const { return state_; }
    bool isWide() const { return wide_; }
    // An empty optional means no selection, which is not the same as a selected empty string.
    std::optional<QString> selection() const { return selection_; }
    int editorGeneration() const { return generation_; }
    PaymentMethodEditScreen* sideEditor() const { return side_; }
    QCoro::Task<> load();
    void add();
    void tap(const QJsonObject& method);
    // The id is taken by value so that the coroutine frame owns it; a reference could dangle after
    // the first suspension.
    QCoro::Task<> toggle(QString id, bool value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void editorDone(bool deleted);
    void push(std::optional<QJsonObject> method);
    QWidget* row(const QJsonObject& method);

    ListState state_;
    bool wide_ = false;
    bool drawnWide_ = false;
    std::optional<QString> selection_;
    int generation_ = 0;
    QString sideIdentity_;
    QVBoxLayout* root_;
    // QPointer turns null once the widget is destroyed, so test it before use.
    QPointer<QWidget> body_;
    QPointer<PaymentMethodEditScreen> side_;
    // A raw pointer, unlike the two above: it does not turn null when its layout is destroyed.
    QVBoxLayout* rows_ = nullptr;
};

class PaymentMethodEditScreen : public QWidget {
    Q_OBJECT
public:
    // The default callback is an empty std::function, and calling that throws, so it must be
    // tested first.
    PaymentMethodEditScreen(std::optional<QJsonObject> method, bool inlineForm,
                            std::function<void(bool deleted)> done = {}, QWidget* parent = nullptr);
    bool isNew() const { return !method_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* typeField() const { return type_; }
    // Reads the stored string and not the combo box, so the two have to be kept in step.
    QString type() const { return typeValue_; }
    bool active() const { return active_; }
    void setActive(bool on);
    QWidget* deleteButton() const { return delete_; }
    bool busy() const { return busy_; }
    QCoro::Task<> save();
    QCoro::Task<> remove();

private:
    void redrawButtons();
    std::optional<QJsonObject> method_;
    bool inline_;
    std::function<void(bool)> done_;
    QLineEdit* name_;
    QComboBox* type_;
    QString typeValue_;
    // A new method starts out active.
    bool active_ = true;
    kit::SwitchRow* activeRow_ = nullptr;
    QWidget* delete_ = nullptr;
    bool busy_ = false;
    QVBoxLayout* buttonBox_;
};

// The shop's additional currencies with their colours.
class CurrenciesTab : public QWidget {
    Q_OBJECT
public:
    explicit CurrenciesTab(QWidget* parent = nullptr);
    // Refers to the live list; copy it if it must outlast a reload.
    const QList<QJsonObject>& currencies() const { return shop_; }
    const QList<QJsonObject>& catalog() const { return catalog_; }
    QCoro::Task<> load();
    // The dialogs: the picker, the colour choice and the removal question.
    void add();
    // Records come by value, so a dialog can go on using one after shop_ has been replaced.
    void colour(QJsonObject record);
    void remove(QJsonObject record);
    void setActive(QJsonObject record, bool on);

private:
    void redraw();
    // Sends the change, then reloads and syncs the store.
    void run(std::function<QCoro::Task<QJsonValue>()> request);

    QList<QJsonObject> shop_, catalog_;
    // True from the start, so an empty shop_ before the first load is not mistaken for a shop
    // without currencies.
    bool loading_ = true;
    std::optional<QString> error_;
    kit::LoadGeneration loads_;
    QVBoxLayout* column_;
};

// The picker of a currency to add: a search field over the offered ones.
class CurrencyPicker : public QWidget {
    Q_OBJECT
public:
    explicit CurrencyPicker(QList<QJsonObject> offered, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return search_; }
    // Filtered anew on each call. It goes by search_text_, not the field, so that string must be
    // updated before the rows are redrawn.
    QList<QJsonObject> shown() const { return filterCurrencies(offered_, search_text_); }

private:
    void redraw();
    QList<QJsonObject> offered_;
    QString search_text_;
    QLineEdit* search_;
    QVBoxLayout* rows_;
};

class RolesTab : public QWidget {
    Q_OBJECT
public:
    explicit RolesTab(QWidget* parent = nullptr);
    const ListState& state() const { return state_; }
    QCoro::Task<> load();
    // An empty optional stands for a new role, as in the editor's constructor.
    void open(std::optional<QJsonObject> role);

private:
    void redraw();
    ListState state_;
    QVBoxLayout* column_;
};

class RoleEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit RoleEditScreen(std::optional<QJsonObject> role, QWidget* parent = nullptr);
    bool isNew() const { return !role_; }
    QLineEdit* nameField() const { return name_; }
    const QSet<QString>& permissions() const { return perms_; }
    void setPermission(const QString& section, bool on);
    void applyTemplate(int index);
    QWidget* templatesRow() const { return templates_; }
    QWidget* deleteButton() const { return delete_; }
    bool busy() const { return busy_; }
    QCoro::Task<> save();
    QCoro::Task<> remove();

private:
    void redrawBoxes();
    void redrawButton();
    std::optional<QJsonObject> role_;
    QLineEdit* name_;
    // A set holds each section once and in no fixed order, so do not rely on the order when
    // iterating.
    QSet<QString> perms_;
    QWidget* templates_ = nullptr;
    // Null until a button is created, so callers of deleteButton() must allow for that.
    QWidget* delete_ = nullptr;
    bool busy_ = false;
    QVBoxLayout* boxes_;
    QVBoxLayout* buttonBox_;
};

}  // namespace settings
