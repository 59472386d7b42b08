#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QTimer;

namespace orders {

// Whether a column takes a dragged card: only from another status.
bool columnAccepts(const QString& columnStatus, const QString& orderStatus);

// The orders as five status columns. A card dragged (after a press of
// 180 ms) onto another column moves there at once and moves back when the
// server refuses; a tap opens the order. Reloads every 30 s unless a card is
// being dragged.
class OrdersKanban : public QWidget {
    Q_OBJECT
public:
    using OpenAction = std::function<void(const QJsonObject& order)>;
    OrdersKanban(const QString& search, OpenAction onOpen, QWidget* parent = nullptr);

    const QList<QJsonObject>& orders() const { return orders_; }
    bool loading() const { return loading_; }
    bool failed() const { return error_; }
    // The search text of the orders screen; a different one reloads.
    void setSearch(const QString& search);
    QCoro::Task<> load();
    QCoro::Task<> move(QString id, QString status);
    // An order changed beside the board (under the id `paneId` or its own):
    // its card moves to its column at once; one the board does not hold is
    // added when no search narrows the board. With `replace` false a card
    // the board holds stays as it was read.
    void follow(const QString& paneId, const QJsonObject& order, bool replace = true);
    // Drag state, as the cards and columns set it.
    void setDragged(const std::optional<QString>& id);
    const std::optional<QString>& dragged() const { return dragged_; }
    void setHovered(const std::optional<QString>& status);
    const std::optional<QString>& hovered() const { return hovered_; }
    // The periodic reload (tests call it instead of waiting 30 s).
    void tick();
    QList<QWidget*> cards() const { return cards_; }
    QList<QWidget*> columns() const { return columns_; }
    qreal columnWidth() const;

Q_SIGNALS:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* column(const QString& status);
    QWidget* card(const QJsonObject& order, QRgb color);

    QString search_;
    OpenAction onOpen_;
    QList<QJsonObject> orders_;
    bool loading_ = true;
    bool error_ = false;
    std::optional<QString> hovered_;
    std::optional<QString> dragged_;
    bool rebuildLater_ = false;
    bool buildPending_ = false;  // asked for before the board was on screen
    QTimer* timer_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QList<QWidget*> cards_;
    QList<QWidget*> columns_;
};

}  // namespace orders
