#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace core {
class Store;
}

namespace till {

// The bouquet listings that can be made from stock first, then the others.
// With a query, only those whose name holds it (any letter case).
QList<QJsonObject> bouquetCandidates(const QList<QJsonObject>& listings, const QString& query);
// How many bouquets the stock can make: a number, or a text holding one.
double availableCount(const QJsonObject& listing);

// The showcase of the shop's bouquet listings: a search and a grid of cards.
// Closes with the picked listing, or with nothing.
class BouquetPicker : public QWidget {
    Q_OBJECT

public:
    BouquetPicker(QSet<QString> inCart, core::Store* store, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return search_; }
    QList<QPushButton*> cards() const { return cards_; }
    QLabel* emptyLabel() const { return empty_; }
    // The listing of each card, in order.
    QList<QJsonObject> shown() const { return shown_; }
    void choose(int index);

    static QCoro::Task<std::optional<QJsonObject>> pick(QWidget* context, QSet<QString> inCart, core::Store* store);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QSet<QString> inCart_;
    core::Store* store_;
    QLineEdit* search_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QLabel* empty_;
    QList<QPushButton*> cards_;
    QList<QJsonObject> shown_;
    int columns_ = 0;
};

}  // namespace till
