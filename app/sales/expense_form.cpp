/*
 * Edits one expense or income: the widgets feed a draft, and the draft's body is sent as a new
 * record or as a change to an existing one. The constructor fills the widgets, connects them, and
 * only then requests the fresh record and the category names, whose answers refill the form and
 * its suggestion chips. Saving reads the text fields again, checks the draft and sends it; a
 * successful save or delete closes the screen with true. Each coroutine keeps a QPointer to the
 * form and tests it after waiting, because the form may be destroyed meanwhile.
 */
#include "sales/expense_form.h"

#include "kit/detached.h"
#include "kit/confirm_dialog.h"
#include "core/api_client.h"
#include "core/api_exception.h"
#include "core/client_id.h"
#include "core/formatting.h"
#include "core/session.h"
#include "core/store.h"
#include "core/translations.h"
#include "sales/shifts_model.h"
#include "sales/shifts_ui.h"
#include "shell/home_shell_parts.h"
#include "kit/button.h"
#include "kit/date_picker.h"
#include "kit/chip.h"
#include "kit/toolbar.h"
#include "kit/navigator.h"
#include "kit/toast.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {

using core::t;

QLabel* fieldLabel(const QString& text)
{
    return ui::plainLabel(text, kit::textStyle(kit::TextRole::labelSmall));
}

// The id may be a JSON number or a string. Fifteen significant digits keep 1234567 as it is, where
// the default of six would put 1.23457e+06 into the path.
QString expensePath(const QJsonObject& record)
{
    const QJsonValue id = record.value(QLatin1String("id"));
    return QStringLiteral("/expenses/") + core::pathSegment(id.isDouble() ? QString::number(id.toDouble(), 'g', 15) : id.toString());
}

}  // namespace

// A null store falls back to the shared instance. The draft takes its values from the record if
// there is one, otherwise from the given type, the session's location and today.
ExpenseFormScreen::ExpenseFormScreen(const QString& type, const std::optional<QJsonObject>& record, core::Store* store,
                                     QWidget* parent)
    : QWidget(parent), record_(record), store_(store ? store : &core::Store::instance()),
      draft_(ExpenseDraft::of(type, record, core::Session::instance().locationId(), QDate::currentDate())),
      deleteKey_(core::newClientId())
{
    setObjectName(QStringLiteral("expenseForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new shell::ShellAppBar(QString(), this);
    bar_->setAutoBack(true);
    const core::Session& session = core::Session::instance();
    const bool owner = session.user() && session.user()->value(QLatin1String("isOwner")).toBool();
    // delete_ stays null for a new record or a user without the right, so code that touches it has
    // to test it first.
    if (record_ && mayDeleteExpense(session.role(), owner)) {
        delete_ = new QToolButton(bar_);
        delete_->setObjectName(QStringLiteral("delete"));
        delete_->setIcon(kit::icon(ui::kDeleteIcon, 22, kit::palette::color(kShiftRed)));
        delete_->setToolTip(t("delete"));
        delete_->setAutoRaise(true);
        connect(delete_, &QToolButton::clicked, this, [this] { kit::detach(this, remove()); });
        bar_->addAction(delete_);
    }
    column->addWidget(bar_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(16, 16, 16, 24);
    form->setSpacing(8);

    form->addWidget(fieldLabel(t("category")));
    category_ = new QLineEdit(body);
    category_->setObjectName(QStringLiteral("category"));
    form->addWidget(category_);
    chipsHolder_ = new QWidget(body);
    auto* chipsLayout = new QVBoxLayout(chipsHolder_);
    chipsLayout->setContentsMargins(0, 4, 0, 4);
    form->addWidget(chipsHolder_);

    form->addWidget(fieldLabel(t("amount")));
    amount_ = new QLineEdit(body);
    amount_->setObjectName(QStringLiteral("amount"));
    // Only a hint for on-screen keyboards: other characters can still be typed or pasted, and the
    // textEdited handler below regroups what arrives.
    amount_->setInputMethodHints(Qt::ImhDigitsOnly);
    form->addWidget(amount_);

    form->addSpacing(4);
    date_ = new QPushButton(body);
    date_->setObjectName(QStringLiteral("date"));
    date_->setIcon(kit::icon(ui::kCalendarIcon, 18));
    kit::setButtonKind(date_, kit::ButtonKind::outlined);
    form->addWidget(date_);

    form->addWidget(fieldLabel(t("location")));
    location_ = new QComboBox(body);
    location_->setObjectName(QStringLiteral("location"));
    form->addWidget(location_);

    form->addWidget(fieldLabel(t("notes")));
    notes_ = new QPlainTextEdit(body);
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setTabChangesFocus(true);
    // The field grows from one to four text lines, plus 20 pixels: with a line spacing of 18 that
    // is 38 to 92 pixels.
    const int line = notes_->fontMetrics().lineSpacing();
    notes_->setMinimumHeight(line + 20);
    notes_->setMaximumHeight(line * 4 + 20);
    form->addWidget(notes_);

    form->addSpacing(12);
    save_ = new kit::KitButton(kit::KitButton::Kind::Filled, t("save"), [this] { kit::detach(this, save()); });
    save_->setObjectName(QStringLiteral("save"));
    form->addWidget(save_);
    form->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Filled before the signals are connected, so the first values do not run the handlers that
    // write back into draft_.
    fillFields();

    // textChanged, not textEdited: a tapped chip sets the text from code, and that must reach the
    // draft and narrow the chips as typing does.
    connect(category_, &QLineEdit::textChanged, this, [this](const QString& text) {
        draft_.category = text;
        rebuildChips();
    });
    // textEdited fires for the user's edits only, so the setText below does not call this handler
    // again. When regrouping changes the text, the cursor goes to the end.
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString shown = regroupAmount(typed);
        if (shown != typed) {
            amount_->setText(shown);
            amount_->setCursorPosition(int(shown.size()));
        }
        draft_.amountText = amount_->text();
    });
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { draft_.notes = notes_->toPlainText(); });
    // activated fires only when the user picks an entry, so refilling the box leaves the draft's
    // location alone. The "-" entry carries an empty id, and picking it clears the location.
    connect(location_, &QComboBox::activated, this, [this](int index) {
        const QString id = location_->itemData(index).toString();
        draft_.locationId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });
    connect(date_, &QPushButton::clicked, this, [this] { kit::detach(this, pickDate()); });

    // A record whose id marks it as local is not requested from the server; the form works with
    // the row it was given.
    if (record_ && !isLocalRecord(*record_)) kit::detach(this, loadRecord());
    kit::detach(this, loadCategories());
}

void ExpenseFormScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is set on the first show only, so a later show of the same form does not pull the
    // cursor back to the category.
    if (!focused_ && isNew()) category_->setFocus();
    focused_ = true;
}

void ExpenseFormScreen::updateTitle()
{
    // The type comes from the draft, not from the constructor's argument, since a loaded record
    // can replace it; fillFields therefore refreshes the title too.
    const bool income = draft_.type == kIncomeType;
    if (isNew()) bar_->setTitle(t(income ? "cu_ex_new_income" : "cu_ex_new_expense"));
    else bar_->setTitle(t(income ? "cu_ex_edit_income" : "cu_ex_edit_expense"));
}

void ExpenseFormScreen::fillFields()
{
    updateTitle();
    // Holds until the end of the function. Without it setText would run the textChanged handler
    // and build the chips once more than the call at the end does. The amount needs no blocker, as
    // setText does not emit textEdited.
    const QSignalBlocker blockCategory(category_);
    category_->setText(draft_.category);
    amount_->setText(draft_.amountText);
    {
        const QSignalBlocker blockNotes(notes_);
        notes_->setPlainText(draft_.notes);
    }
    date_->setText(core::dottedDay(draft_.date));
    location_->clear();
    location_->addItem(QStringLiteral("-"), QString());
    int current = 0;
    for (const QJsonObject& l : store_->locations()) {
        // Going through QVariant accepts ids sent as numbers as well as strings, so they can be
        // compared with the draft's text id.
        const QString id = l.value(QLatin1String("id")).toVariant().toString();
        location_->addItem(l.value(QLatin1String("name")).toVariant().toString(), id);
        // The entry just added is the last one. With "-" at index 0, a match on the second
        // location gives index 2.
        if (draft_.locationId && *draft_.locationId == id) current = location_->count() - 1;
    }
    // A location the store does not know shows as "-" and is kept.
    location_->setCurrentIndex(current);
    rebuildChips();
}

void ExpenseFormScreen::rebuildChips()
{
    if (chips_) shell::discardWidget(chips_);
    // Cleared at once because the return below may leave the form without chips, and chips() must
    // not hand out the discarded widget.
    chips_ = nullptr;
    const QStringList shown = categorySuggestions(names_, category_->text());
    chipsHolder_->setVisible(!shown.isEmpty());
    if (shown.isEmpty()) return;
    QList<kit::FilterChips::Item> items;
    for (const QString& name : shown) items << kit::FilterChips::Item{name, name, std::nullopt};
    chips_ = new kit::FilterChips(items, QVariant(), [this](const QVariant& value) {
        const QString name = value.toString();
        // Setting the text rebuilds the chips and so discards the very widget whose callback is
        // running. The zero timer lets the callback return first, and with the form as its context
        // it does not fire once the form is gone.
        QTimer::singleShot(0, this, [this, name] { category_->setText(name); });
    });
    chips_->setObjectName(QStringLiteral("suggestions"));
    chipsHolder_->layout()->addWidget(chips_);
}

QCoro::Task<> ExpenseFormScreen::loadRecord()
{
    QPointer<ExpenseFormScreen> self(this);
    try {
        const QJsonValue answer = co_await core::Api::instance().get(expensePath(*record_));
        // An answer that is not an object is dropped, which leaves the fields as they were.
        if (!self || !answer.isObject()) co_return;
        draft_.adopt(answer.toObject());
        fillFields();
    } catch (...) {
        // The form keeps the row's values.
    }
}

QCoro::Task<> ExpenseFormScreen::loadCategories()
{
    QPointer<ExpenseFormScreen> self(this);
    // The type is settled before the request: the record's own if it is a string, otherwise the
    // draft's.
    QString type = draft_.type;
    if (record_) {
        const QJsonValue recordType = record_->value(QLatin1String("type"));
        if (recordType.isString()) type = recordType.toString();
    }
    try {
        const core::ApiQuery query{{QStringLiteral("type"), type}};
        const QJsonValue answer = co_await core::Api::instance().get(QStringLiteral("/expenses/categories"), query);
        if (!self || !answer.isArray()) co_return;
        names_ = categoryNames(answer);
        rebuildChips();
    } catch (...) {
        // No suggestions.
    }
}

void ExpenseFormScreen::setSaving(bool saving)
{
    saving_ = saving;
    save_->setEnabled(!saving);
    if (delete_) delete_->setEnabled(!saving);
}

QCoro::Task<> ExpenseFormScreen::save()
{
    QPointer<ExpenseFormScreen> self(this);
    // The fields are read again because setText on the amount from code does not emit textEdited
    // and would not have reached the draft.
    draft_.category = category_->text();
    draft_.amountText = amount_->text();
    draft_.notes = notes_->toPlainText();
    if (draft_.incomplete()) {
        kit::toast(this, t("expense_fill"), true);
        co_return;
    }
    const QJsonObject body = draft_.body(isNew());
    // Taken from the finished body, so it has to come after the draft is read and checked.
    const QString key = saveKey_.keyFor(body);
    // Disables both save and delete, so neither button can start another write while this one
    // waits for its answer.
    setSaving(true);
    try {
        core::Api& api = core::Api::instance();
        if (isNew()) {
            core::PostOptions options;
            options.idempotencyKey = key;
            co_await api.post(QStringLiteral("/expenses"), body, options);
        } else {
            co_await api.patch(expensePath(*record_), body, true, key);
        }
        // On success saving_ stays set and the buttons stay disabled, since the screen closes.
        // Only the failure branches enable them again.
        if (!self) co_return;
        kit::Navigator::popFrom(this, true);
        co_return;
    } catch (const core::ApiException& e) {
        if (!self) co_return;
        setSaving(false);
        kit::toast(this, kit::errorText(e), true);
    } catch (...) {
        // Whatever failed, the form can be saved again.
        if (!self) co_return;
        setSaving(false);
        kit::toast(this, kit::detachedErrorText(std::current_exception()), true);
    }
}

QCoro::Task<> ExpenseFormScreen::remove()
{
    QPointer<ExpenseFormScreen> self(this);
    const bool income = draft_.type == kIncomeType;
    try {
        // The question's wording and the path are fixed here before waiting. A false result means
        // nothing was deleted, and the form stays open with its draft untouched.
        auto removing = kit::confirmAndDelete(this, t(income ? "cu_ex_delete_income_q" : "delete_expense_q"),
                                              expensePath(*record_), deleteKey_);
        const bool removed = co_await removing;
        if (!self || !removed) co_return;
        kit::Navigator::popFrom(this, true);
    } catch (const core::ApiException& e) {
        if (self) kit::toast(this, kit::errorText(e), true);
    }
}

QCoro::Task<> ExpenseFormScreen::pickDate()
{
    QPointer<ExpenseFormScreen> self(this);
    // The upper limit is worked out each time the dialog opens, so a form left open past midnight
    // still offers the right days. No chosen day leaves the draft's date as it is.
    const std::optional<QDate> chosen =
        co_await kit::DatePicker::pick(this, draft_.date, kEarliestExpenseDay, latestExpenseDay(QDateTime::currentDateTime()));
    if (!self || !chosen) co_return;
    draft_.date = *chosen;
    date_->setText(core::dottedDay(draft_.date));
}

}  // namespace sales
