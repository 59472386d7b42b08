#pragma once

// Small pieces shared by the bouquet screens (not for other features).

#include "core/translations.h"
#include "kit/image_view.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace core {
class ApiException;
}

namespace bouquets::ui {

// Icon-font glyphs used by the bouquet screens.
namespace glyph {
inline constexpr char32_t plus = 0xE13D;
inline constexpr char32_t minus = 0xE11C;
inline constexpr char32_t trash = 0xE18E;
inline constexpr char32_t close = 0xE1B2;
inline constexpr char32_t pencil = 0xE1F9;
inline constexpr char32_t back = 0xE048;
inline constexpr char32_t camera = 0xE064;
inline constexpr char32_t image = 0xE0F6;
inline constexpr char32_t imageOff = 0xE1C0;
inline constexpr char32_t check = 0xE06C;
inline constexpr char32_t circleCheck = 0xE226;
inline constexpr char32_t circleX = 0xE084;
inline constexpr char32_t sparkles = 0xE412;
inline constexpr char32_t flower = 0xE2D4;
inline constexpr char32_t package = 0xE129;
inline constexpr char32_t packageOpen = 0xE2CC;
inline constexpr char32_t coins = 0xE097;
inline constexpr char32_t layers = 0xE529;
inline constexpr char32_t split = 0xE440;
inline constexpr char32_t archiveX = 0xE50C;
inline constexpr char32_t folded = 0xE06F;
inline constexpr char32_t unfolded = 0xE06D;
inline constexpr char32_t refresh = 0xE145;
}  // namespace glyph

using core::t;
// The signed-in user is a cashier: costs and margins stay hidden.
bool isCashier();
QString currency();
QString money(double amount);
// The server's message, or "need_online" when no answer came.
QString errorText(const core::ApiException& e);
void toast(QWidget* view, const QString& text, bool error = false);

// A plain-text label in the given size, weight and colour.
QLabel* label(const QString& text, qreal size = 14, int weight = 400, QRgb color = 0xFF101828, bool wrap = false);
QLabel* money(double amount, qreal size, int weight = 700, QRgb color = 0xFF101828);
QToolButton* iconButton(char32_t icon, const QString& tooltip, QRgb color = 0xFF667085, int size = 20);
QLabel* iconLabel(char32_t icon, int size, QRgb color);

// A painted box: fill, optional border, corner radius; runs `onTap` when
// clicked (a pointing cursor then).
class Box : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill = Qt::white;
        QColor border = QColor(0xE4, 0xE7, 0xEC);
        qreal radius = 12;
        bool rule = false;  // a thin line under it instead of a border
    };
    explicit Box(Look look, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    bool tappable() const { return bool(onTap_); }
    void tap() { if (onTap_) onTap_(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Look look_;
    std::function<void()> onTap_;
};

// A picture from an address (through imageUrlOf), cropped to cover; until
// it loads, and when it cannot, a placeholder icon on a plain ground.
class Picture : public kit::ImageView {
    Q_OBJECT
public:
    struct Fallback {
        QColor ground = QColor(0xF1, 0xF3, 0xF6);
        char32_t icon = glyph::image;
        int iconSize = 36;
        QColor iconColor = QColor(0x98, 0xA2, 0xB3);
    };
    Picture(const QString& imageUrl, bool thumb, qreal radius, Fallback fallback, QWidget* parent = nullptr);
    void setFallback(Fallback fallback) { fallback_ = fallback; update(); }

protected:
    void paintFallback(QPainter& painter, const QRectF& box) override;

private:
    Fallback fallback_;
};

// Runs a fire-and-forget step of a screen through the kit's guard: errors
// that escape it show as a toast.
void run(QWidget* owner, QCoro::Task<> task);

// A scroll area over a column, transparent, no frame.
QWidget* scrolling(QWidget* content);

// A minus / quantity / plus stepper.
QWidget* stepper(const QString& quantity, std::function<void()> onMinus, std::function<void()> onPlus,
                 bool minusEnabled = true);

}  // namespace bouquets::ui
