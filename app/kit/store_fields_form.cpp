/*
 * Builds a form from JSON field descriptions and writes each edit straight into a JSON object that
 * the caller owns. Binding stores the descriptions, the object and the callback, then replaces all
 * controls in one new body widget. Selects and switches update the object and then run the
 * callback; text edits only update the object. The object is held by plain pointer, so it must
 * stay alive while the form can still be edited or rebound; a null one gives controls that start
 * empty or off and store nothing.
 */
#include "kit/store_fields_form.h"
#include "kit/text_labels.h"

#include "core/store_fields.h"
#include "kit/palette.h"
#include "kit/settings_kit.h"
#include "kit/style.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kit {

namespace {

QLabel* caption(const QString& text)
{
    auto* label = new kit::PlainLabel(text);
    label->setFont(kit::textFont(14, 500));
    kit::pinTextColor(label, kit::palette::color(kit::palette::muted));
    label->setWordWrap(true);
    return label;
}

QWidget* labelled(const QString& label, QWidget* control)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(caption(label));
    col->addWidget(control);
    return box;
}

// What a text or number field starts with: the stored value as text.
QString storedText(const QJsonValue& v)
{
    if (v.isString()) return v.toString();
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, and 12.5 stays
    // 12.5. From 1e15 on the text switches to exponent form.
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A missing key, null, array or object starts as an empty field.
    return {};
}

}  // namespace

StoreFieldsForm::StoreFieldsForm(const QList<QJsonObject>& fields, QJsonObject* values,
                                 std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    bind(fields, values, std::move(onChanged));
}

void StoreFieldsForm::bind(const QList<QJsonObject>& fields, QJsonObject* values, std::function<void()> onChanged)
{
    // Compared before values_ is overwritten. Only the pointer counts: rebinding the same object
    // keeps what the text fields show even if its contents changed elsewhere, while another object
    // reloads them. The first bind has no body yet and so nothing to keep.
    const bool sameMap = body_ && values == values_;
    fields_ = fields;
    values_ = values;
    onChanged_ = std::move(onChanged);
    rebuild(sameMap);
}

// These three lookups give null when the key is unknown or its field has another kind of control.
QComboBox* StoreFieldsForm::selectFor(const QString& key) const { return selects_.value(key); }
QLineEdit* StoreFieldsForm::textFor(const QString& key) const { return texts_.value(key); }
kit::SwitchRow* StoreFieldsForm::switchFor(const QString& key) const { return switches_.value(key); }

void StoreFieldsForm::rebuild(bool keepTexts)
{
    // The visible text can differ from the stored value: "abc " is stored as "abc", so reloading
    // from the object during a rebind would drop the space just typed.
    QHash<QString, QString> typed;
    if (keepTexts)
        for (auto it = texts_.cbegin(); it != texts_.cend(); ++it)
            if (it.value()) typed.insert(it.key(), it.value()->text());
    selects_.clear();
    texts_.clear();
    switches_.clear();
    // The old controls may be the sender of the change that led here.
    if (body_) {
        // Deletion waits for the event loop, so the old body is hidden and taken out of the layout
        // now to keep it from showing beside the new one.
        body_->hide();
        column_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    for (const QJsonObject& field : fields_) {
        const QString key = field.value(QStringLiteral("key")).toString();
        const QString type = field.value(QStringLiteral("type")).toString();
        // Any type other than these two, including a missing one, becomes a text field.
        if (type == QLatin1String("select"))
            col->addWidget(selectControl(field));
        else if (type == QLatin1String("boolean"))
            col->addWidget(switchControl(field));
        else
            col->addWidget(textControl(field, typed.value(key), typed.contains(key)));
    }
    column_->addWidget(body_);
}

QWidget* StoreFieldsForm::selectControl(const QJsonObject& field)
{
    const QString key = field.value(QStringLiteral("key")).toString();
    auto* box = new QComboBox;
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Index 0 carries no data and stands for no choice; picking it removes the key.
    box->addItem(QStringLiteral("-"), QVariant());
    const QJsonValue stored = values_ ? values_->value(key) : QJsonValue();
    // A stored value that matches no option shows as "-" but stays in the object until the user
    // picks something. If two options share a value, the later one is selected.
    int current = 0;
    for (const QJsonValue& o : field.value(QStringLiteral("options")).toArray()) {
        const QJsonObject option = o.toObject();
        const QString value = option.value(QStringLiteral("value")).toString();
        box->addItem(core::localizedText(option.value(QStringLiteral("label"))), value);
        // Only a stored text can equal an option's value.
        if (stored.isString() && stored.toString() == value) current = box->count() - 1;
    }
    box->setCurrentIndex(current);
    // activated fires only on a user's choice, so the setCurrentIndex() above writes nothing and
    // runs no callback.
    connect(box, &QComboBox::activated, this, [this, box, key](int index) {
        if (!values_) return;
        const QVariant value = box->itemData(index);
        if (index <= 0 || !value.isValid())
            values_->remove(key);
        else
            values_->insert(key, value.toString());
        // Comes last because the callback may bind the form again and replace this control.
        changed();
    });
    selects_.insert(key, box);
    return labelled(core::localizedText(field.value(QStringLiteral("label"))), box);
}

QWidget* StoreFieldsForm::switchControl(const QJsonObject& field)
{
    const QString key = field.value(QStringLiteral("key")).toString();
    // Only a JSON true counts as on; a missing key, the text "true" or the number 1 shows as off.
    const bool on = values_ && values_->value(key) == QJsonValue(true);
    auto* row = new kit::SwitchRow(core::localizedText(field.value(QStringLiteral("label"))), std::nullopt, on,
                                     [this, key](bool checked) {
                                         if (!values_) return;
                                         // Switching off stores false rather than removing the
                                         // key, unlike an emptied select or text field.
                                         values_->insert(key, checked);
                                         changed();
                                     });
    switches_.insert(key, row);
    return row;
}

QWidget* StoreFieldsForm::textControl(const QJsonObject& field, const QString& typed, bool keep)
{
    const QString key = field.value(QStringLiteral("key")).toString();
    const bool number = field.value(QStringLiteral("type")).toString() == QLatin1String("number");
    auto* edit = new QLineEdit;
    if (field.contains(QStringLiteral("placeholder")))
        edit->setPlaceholderText(core::localizedText(field.value(QStringLiteral("placeholder"))));
    // The numeric keyboard of touch platforms, with a decimal separator.
    if (number) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A kept text wins even when empty, so a field the user cleared is not refilled. setText()
    // does not emit textEdited, so filling the field leaves the object unchanged.
    edit->setText(keep ? typed : storedText(values_ ? values_->value(key) : QJsonValue()));
    connect(edit, &QLineEdit::textEdited, this, [this, key, number](const QString& text) {
        if (!values_) return;
        const QString trimmed = text.trimmed();
        // Blank input counts as no value: three spaces remove the key instead of storing an empty
        // text.
        if (trimmed.isEmpty())
            values_->remove(key);
        else
            values_->insert(key, number ? core::numberFieldValue(trimmed) : QJsonValue(trimmed));
    });
    texts_.insert(key, edit);
    return labelled(core::localizedText(field.value(QStringLiteral("label"))), edit);
}

void StoreFieldsForm::changed()
{
    if (onChanged_) onChanged_();
}

}  // namespace kit
