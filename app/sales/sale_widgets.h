#pragma once

// Pieces the sales history's screens share, and the status pill other
// features show for a sale.

#include "core/translations.h"
#include "kit/theme.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QToolButton;

namespace kit {
class Pill;
class TextLine;
}  // namespace kit

namespace sales {

// The sale's status as a pill of its tone.
kit::Pill* saleStatusPill(const QString& status, QWidget* parent = nullptr);

namespace widgets {

inline constexpr char32_t kPrintIcon = 0xE141;
inline constexpr char32_t kReturnIcon = 0xE148;
inline constexpr char32_t kExchangeIcon = 0xE24A;
inline constexpr char32_t kUndoIcon = 0xE2A1;
inline constexpr char32_t kBackIcon = 0xE048;
inline constexpr char32_t kChevronIcon = 0xE06F;
inline constexpr char32_t kPlusIcon = 0xE13D;
inline constexpr char32_t kMinusIcon = 0xE11C;
inline constexpr char32_t kCheckIcon = 0xE06C;
inline constexpr char32_t kMenuIcon = 0xE0B7;
inline constexpr char32_t kUserIcon = 0xE19F;
inline constexpr char32_t kCardIcon = 0xE0AA;
inline constexpr char32_t kClockIcon = 0xE087;
inline constexpr char32_t kQueuedIcon = 0xE091;
inline constexpr char32_t kRejectedIcon = 0xE077;
inline constexpr char32_t kRefreshIcon = 0xE145;
inline constexpr char32_t kSearchIcon = 0xE151;
inline constexpr char32_t kReceiptIcon = 0xE3D3;

inline constexpr QRgb kGreen = 0xFF12B76A;
inline constexpr QRgb kDestructive = 0xFFD32F2F;

using core::t;
QString currency();
QString money(double amount);
// The text kept left to right inside a right-to-left line (dates, phone
// numbers, signed amounts), as the money format keeps its own digits.
QString ltr(const QString& text);

// A label that shows text as it is, optionally wrapping.
QLabel* text(const QString& text, const kit::TextStyle& style, QWidget* parent = nullptr, bool wrap = false);
// One line cut with an ellipsis (or, at the end, kept whole).
kit::TextLine* line(const QString& text, const kit::TextStyle& style, QWidget* parent = nullptr);
kit::TextLine* endLine(const QString& text, const kit::TextStyle& style, QWidget* parent = nullptr);
kit::TextStyle muted(kit::TextRole role);
// A 1-high rule in the line colour.
QWidget* rule(QWidget* parent = nullptr);
// A small round icon button.
QToolButton* iconButton(char32_t icon, const QString& tooltip, QWidget* parent = nullptr);
// A line of a return or exchange: its title (and a second line when there is
// one) taking the free width, then the stepper; `padding` above and below.
QWidget* stepRow(const QString& title, const QString& second, QWidget* stepper, int padding = 0);

// Minus, the value (with " / max" when asked) and plus. Minus is enabled
// while the value is above `min`, plus while it is below `max`; each reports
// the value one lower or higher.
class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(int value, int min, int max, bool showMax, std::function<void(int)> onChanged, QWidget* parent = nullptr);
    QToolButton* minusButton() const { return minus_; }
    QToolButton* plusButton() const { return plus_; }
    QString valueText() const;

private:
    QToolButton* minus_;
    QToolButton* plus_;
    kit::TextLine* value_;
};

// A drop-down of the shop's payment methods (name shown, id as data) with
// the id selected when some method has it, else nothing selected.
QComboBox* methodsBox(const QList<QJsonObject>& methods, const std::optional<QString>& selected,
                      std::function<void(const QString&)> onChosen, QWidget* parent = nullptr);
// A drop-down of the four return reasons.
QComboBox* reasonsBox(const QString& selected, std::function<void(const QString&)> onChosen, QWidget* parent = nullptr);

}  // namespace widgets

}  // namespace sales
