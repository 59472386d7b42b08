#pragma once

// The form that assembles a new ready bouquet from stock: a name, the items
// with their quantities, the price and the number of copies.

#include "core/item.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace bouquets {

class AssemblyForm {
public:
    struct Line {
        core::ItemPtr item;
        QString qtyText = QStringLiteral("1");
    };
    QString name;
    QString priceText;
    QString copiesText = QStringLiteral("1");
    QList<Line> lines;

    // A quantity or copies text read as a whole number; none when it is not one.
    static std::optional<qint64> wholeNumber(const QString& text);
    // Adds the item unless a line holds its variant; true when added.
    bool add(const core::ItemPtr& item);
    void remove(int index);
    // q × price over the lines whose quantity is a whole number.
    double sum() const;
    // The price field's text for what was typed (grouped digits, empty for 0).
    QString typePrice(const QString& text);
    // Why the form cannot be sent (translated), none when it can.
    std::optional<QString> problem() const;
    QJsonObject body() const;
};

class BouquetFormScreen : public QWidget {
    Q_OBJECT

public:
    explicit BouquetFormScreen(QWidget* parent = nullptr);

    AssemblyForm& form() { return form_; }
    bool saving() const { return saving_; }
    std::function<void(std::optional<bool>)> close;
    // Picks an item (tests replace it); by default the stock's item picker.
    std::function<QCoro::Task<core::ItemPtr>(QWidget*)> pickItem;

    void add();
    void save();
    QLineEdit* nameField() const { return name_; }
    QLineEdit* priceField() const { return price_; }
    QLineEdit* copiesField() const { return copies_; }

private:
    void redraw();
    QCoro::Task<> doSave();

    AssemblyForm form_;
    bool saving_ = false;
    QLineEdit* name_;
    QLineEdit* price_;
    QLineEdit* copies_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
};

}  // namespace bouquets
