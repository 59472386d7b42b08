#pragma once

#include <QColor>
#include <QDate>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QToolButton;

// Small pieces the customer screens share.
namespace customers {

namespace icon {
inline constexpr char32_t birthday = 0xE344;
inline constexpr char32_t event = 0xE343;
inline constexpr char32_t plus = 0xE13D;
inline constexpr char32_t search = 0xE151;
inline constexpr char32_t insights = 0xE412;
inline constexpr char32_t pencil = 0xE1F9;
inline constexpr char32_t trash = 0xE18E;
inline constexpr char32_t phone = 0xE133;
inline constexpr char32_t menu = 0xE0B7;
inline constexpr char32_t chevron = 0xE06F;
inline constexpr char32_t calendar = 0xE063;
inline constexpr char32_t refresh = 0xE145;
}  // namespace icon

inline constexpr QRgb kAmber = 0xFFFFB300;
inline constexpr QRgb kAmberIcon = 0xFFFFA000;
inline constexpr QRgb kAmberTint = 0xFFFFF8E1;
inline constexpr QRgb kFaintGrey = 0xFFF1F2F6;

// The label of one tag: the name in white on the tag's colour, one line cut
// with an ellipsis.
class ColorBadge : public QWidget {
    Q_OBJECT
public:
    ColorBadge(const QString& name, const QColor& color, QWidget* parent = nullptr);
    QString name() const { return name_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QColor color_;
};

// The days-until badge of the birthday and event rows: amber when near.
class DaysBadge : public QWidget {
    Q_OBJECT
public:
    DaysBadge(const QString& text, bool near, QWidget* parent = nullptr);
    QString text() const { return text_; }
    bool isNear() const { return near_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool near_;
};

// A phone number or other left-to-right text kept in its order inside
// right-to-left text (wrapped in an isolate).
QString ltr(const QString& text);

// A label that shows people's and the server's text as plain text.
QLabel* plainLabel(const QString& text, qreal size = 14, int weight = 400, QRgb color = 0xFF101828, bool wrap = false);

// A round icon button (tooltip translated by the caller).
QToolButton* iconButton(char32_t icon, const QString& tooltip, QRgb color = 0xFF667085);


// Opens the phone's "tel:" link through the platform's link opener.
void callPhone(const QString& phone);

}  // namespace customers
