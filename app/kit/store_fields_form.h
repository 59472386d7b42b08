#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace kit {

class SwitchRow;

// One control per field definition, bound to the caller's values map, which
// it edits in place: a select field stores the chosen option's value ("-"
// removes the entry), a boolean field true or false, a text field its trimmed
// text and a number field numberFieldValue; an empty text removes the entry.
// Select and switch changes then call onChanged; typing never does.
//
// The map belongs to the caller and must outlive the form (or its next
// bind). Binding the form again to the same map keeps what the user typed in
// the text fields; binding it to another map starts them from that map.
class StoreFieldsForm : public QWidget {
    Q_OBJECT
public:
    StoreFieldsForm(const QList<QJsonObject>& fields, QJsonObject* values, std::function<void()> onChanged,
                    QWidget* parent = nullptr);

    void bind(const QList<QJsonObject>& fields, QJsonObject* values, std::function<void()> onChanged);

    QJsonObject* values() const { return values_; }
    // The controls by field key, for the owner's tests.
    QComboBox* selectFor(const QString& key) const;
    QLineEdit* textFor(const QString& key) const;
    SwitchRow* switchFor(const QString& key) const;

private:
    void rebuild(bool keepTexts);
    QWidget* selectControl(const QJsonObject& field);
    QWidget* switchControl(const QJsonObject& field);
    QWidget* textControl(const QJsonObject& field, const QString& typed, bool keep);
    void changed();

    QList<QJsonObject> fields_;
    QJsonObject* values_ = nullptr;
    std::function<void()> onChanged_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QHash<QString, QPointer<QComboBox>> selects_;
    QHash<QString, QPointer<QLineEdit>> texts_;
    QHash<QString, QPointer<SwitchRow>> switches_;
};

}  // namespace kit
