#pragma once

#include "core/translations.h"
#include "kit/pills.h"

#include <QJsonObject>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

// Small pieces the order and inquiry screens share.
namespace orders {

using core::t;
QString money(double amount);

// The status pill of an order.
kit::Pill* orderStatusPill(const QString& status);

// A plain-text label in the kit's font.
QLabel* textLabel(const QString& text, int px, int weight = 400, QRgb color = 0xFF101828, bool wrap = false);
// A table cell for free text of any length (an address, a message): one
// line in the kit's font, cut with an ellipsis when it must be, the whole
// text in its tooltip.
QWidget* freeTextCell(const QString& text, QRgb color = 0xFF101828);
// A grey centred text for empty and failed lists.
QLabel* centredText(const QString& text);
// A centred progress indicator.
QWidget* centredSpinner();
// A scroll area for a page body: transparent, no frame, vertical only; the
// returned column holds the rows.
QScrollArea* scrollColumn(QVBoxLayout** column, QMargins margins = {}, int spacing = 0);

// A card or row that runs an action when clicked; white, optionally rounded
// with a border, optionally with a rule under it or a tinted fill.
class TapCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill = Qt::white;
        QColor border = QColor::fromRgba(0xFFE4E7EC);
        int radius = 12;       // 0: square, no border
        bool rule = false;     // a thin line under it
        int accentEdge = 0;    // width of a coloured start edge
        QColor accent;
        qreal opacity = 1;
    };
    TapCard(Look look, std::function<void()> onTap, QWidget* parent = nullptr);
    void setLook(const Look& look);
    const Look& look() const { return look_; }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Look look_;
    std::function<void()> onTap_;
};

// A small round dot of a colour.
QWidget* colorDot(QRgb color, int size = 8);

// The phone card of one order: time, day and number, status; customer;
// address or pickup; total and what is left to pay. A tap runs the action.
class OrderTile : public TapCard {
    Q_OBJECT
public:
    OrderTile(const QJsonObject& order, std::function<void()> onTap, QWidget* parent = nullptr);
    const QJsonObject& order() const { return order_; }
    // What the top row's grey text and time show (for tests).
    QString timeText() const { return time_; }
    QString topText() const { return top_; }
    bool showsLeftToPay() const { return leftShown_; }

private:
    QJsonObject order_;
    QString time_;
    QString top_;
    bool leftShown_ = false;
};

}  // namespace orders
