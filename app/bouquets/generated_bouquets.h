#pragma once

// The AI-generated bouquets of an order (or a sale): the card that shows
// them with their recipes and assembles them from stock, and the editor of
// a generated bouquet's recipe and price.

#include "core/item.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace bouquets {

// The editor's state: copies of the record's lines (a cancelled edit leaves
// the record untouched), the price total as typed and whether it was typed.
class GeneratedRecipe {
public:
    explicit GeneratedRecipe(const QJsonObject& record);

    QString id;
    QList<QJsonObject> lines;
    QString priceText;
    bool priceEdited = false;

    double sum() const;
    double effective() const;
    // The price field follows the lines while no price was typed.
    void changed();
    void plus(int index);
    void minus(int index);
    void remove(int index);
    void add(const core::Item& item);
    // Gives the text the price field should show.
    QString typePrice(const QString& text);
    void resetToCost();
    QHash<QString, int> inRecipe() const;
    QJsonObject body() const;
};

class GeneratedRecipeEditor : public QWidget {
    Q_OBJECT

public:
    explicit GeneratedRecipeEditor(const QJsonObject& record, QWidget* parent = nullptr);

    GeneratedRecipe& recipe() { return recipe_; }
    bool saving() const { return saving_; }
    QLineEdit* priceField() const { return price_; }
    std::function<void(std::optional<bool>)> close;

    void save();
    void add();

private:
    void redraw();
    QCoro::Task<> doSave();

    GeneratedRecipe recipe_;
    QSet<QString> exclude_;
    bool saving_ = false;
    QLineEdit* price_;
    QVBoxLayout* root_;
    QPointer<QWidget> body_;
};

class GeneratedBouquetsCard : public QWidget {
    Q_OBJECT

public:
    explicit GeneratedBouquetsCard(QString orderId, QWidget* parent = nullptr);

    const QList<QJsonObject>& bouquets() const { return bouquets_; }
    const std::optional<QString>& assemblingId() const { return assemblingId_; }

    QCoro::Task<> load();
    void assemble(const QJsonObject& bouquet);
    void edit(const QJsonObject& bouquet);
    void preview(const QString& imageUrl);

private:
    void redraw();
    QWidget* panel(const QJsonObject& bouquet);
    QCoro::Task<> doAssemble(QJsonObject bouquet);

    QString orderId_;
    QList<QJsonObject> bouquets_;
    std::optional<QString> assemblingId_;
    QVBoxLayout* root_;
};

}  // namespace bouquets
