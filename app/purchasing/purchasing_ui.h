#pragma once

#include "purchasing/purchase_order.h"
#include "purchasing/supplier_model.h"

#include "core/translations.h"
#include "kit/pills.h"

#include "core/item.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLayout;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace core {
class Store;
}
namespace kit {
class TextLine;
}

// Small pieces the purchasing screens share.
namespace purchasing {

namespace icon {
inline constexpr char32_t plus = 0xE13D;
inline constexpr char32_t sparkles = 0xE412;
inline constexpr char32_t calendar = 0xE063;
inline constexpr char32_t truck = 0xE194;
inline constexpr char32_t share = 0xE156;
inline constexpr char32_t download = 0xE0B2;
inline constexpr char32_t trash = 0xE18E;
inline constexpr char32_t pencil = 0xE1F9;
inline constexpr char32_t chevron = 0xE06F;
inline constexpr char32_t more = 0xE0B7;
inline constexpr char32_t check = 0xE06C;
inline constexpr char32_t phone = 0xE133;
inline constexpr char32_t mail = 0xE10F;
inline constexpr char32_t mapPin = 0xE111;
inline constexpr char32_t wallet = 0xE204;
inline constexpr char32_t filter = 0xE0DC;
inline constexpr char32_t refresh = 0xE145;
inline constexpr char32_t close = 0xE1B2;
inline constexpr char32_t layers = 0xE529;
inline constexpr char32_t percent = 0xE132;
inline constexpr char32_t building = 0xE290;
}  // namespace icon

inline constexpr QRgb kRed = 0xFFD32F2F;
inline constexpr QRgb kGreen = 0xFF388E3C;

using core::t;

// What the purchasing screens use of the catalog store; the application's
// store unless a test installs its own.
struct StoreLink {
    std::function<QCoro::Task<>()> sync;
    std::function<bool()> shiftsEnabled;
    std::function<QList<QJsonObject>()> locations;
    std::function<core::ItemPtr(const QString& variantId)> byVariant;
    // What the till knows of its shifts, read as the payment dialog lists them.
    std::function<TillShifts()> tillShifts;
};
const StoreLink& storeLink();
// What the store knows of this till's shifts (the link's default).
TillShifts tillShiftsOf(const core::Store& store);
// Installs the link (an empty member keeps the store's own); none restores the store.
void setStoreLink(std::optional<StoreLink> link);
// The shop's currency.
QString shopCurrency();

kit::Tone toneOf(StatusTone tone);
// The status label of the lists: "po_" text in the status's tone.
kit::Pill* statusPill(const QString& status, bool withCheck = false);

// A plain-text label (people's and the server's text never read as markup).
QLabel* label(const QString& text, qreal size = 14, int weight = 400, QRgb color = 0xFF101828, bool wrap = false);
// Text that reads left to right kept in its order inside right-to-left text
// (a rate line, a supplier's Latin name).
QString isolate(const QString& text);
// The end of the reading direction, as an absolute alignment for labels.
Qt::Alignment endAlignment();
// A field with its label above it.
QWidget* labelled(const QString& caption, QWidget* control);
// A round icon button with a tooltip.
QToolButton* iconButton(char32_t glyph, const QString& tooltip, QRgb color = 0xFF667085);
// A vertical scroll area around the body, transparent, without a frame.
QScrollArea* scrollAround(QWidget* body);

// A field that a page keeps while it rebuilds what is around it: taken out
// (kept by the page) before the old parts go, put back into the new ones
// with its focus, cursor and selection as the user left them.
class KeptField {
public:
    void takeOut(QLineEdit* field, QWidget* keeper);
    void putBack(QLineEdit* field) const;

private:
    bool focused_ = false;
    int cursor_ = 0;
    int selectionStart_ = -1;
    int selectionLength_ = 0;
};
// What a list shows in place of its rows, centred between stretches: "…"
// while loading, else the error, else `emptyText`.
void addEmptyNote(QVBoxLayout* column, bool loading, const QString& error, const QString& emptyText);
// The rows of a desktop table, scrolling, below its head.
void addTableRows(QVBoxLayout* column, const QList<QWidget*>& tiles);
// A figure of a table cell: money digits at the end, shrunk to fit.
kit::TextLine* figureCell(const QString& text, int weight, QRgb color = 0xFF101828);

// A white card with a thin border and rounded corners.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A white row that runs an action when clicked (phone lists), with a thin
// rule under it.
class TapRow : public QWidget {
    Q_OBJECT
public:
    explicit TapRow(std::function<void()> onTap, QWidget* parent = nullptr);
    void tap() { if (onTap_) onTap_(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};

}  // namespace purchasing
