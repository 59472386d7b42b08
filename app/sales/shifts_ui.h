#pragma once

// Small pieces the shift and expense screens share: plain-text labels, the
// rule between rows, compact entry rows and their icons.

#include "kit/theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kit {
class TextLine;
}

namespace sales::ui {

inline constexpr char32_t kRefreshIcon = 0xE145;
inline constexpr char32_t kWalletIcon = 0xE204;
inline constexpr char32_t kCashIcon = 0xE052;
inline constexpr char32_t kClockIcon = 0xE087;
inline constexpr char32_t kUserIcon = 0xE19F;
inline constexpr char32_t kCardIcon = 0xE0AA;
inline constexpr char32_t kTakeOutIcon = 0xE45A;
inline constexpr char32_t kCloseShiftIcon = 0xE10B;
inline constexpr char32_t kOpenShiftIcon = 0xE10C;
inline constexpr char32_t kCalendarIcon = 0xE063;
inline constexpr char32_t kDeleteIcon = 0xE18E;

// A label showing text as it is (never rich text), wrapping when asked.
QLabel* plainLabel(const QString& text, const kit::TextStyle& style, QWidget* parent = nullptr, bool wrap = false);
// A 1-high rule in the line colour.
QWidget* rule(QWidget* parent = nullptr);
// A compact entry: the title, below it when it happened in grey, and the
// amount at the end, optionally coloured.
QWidget* entryRow(const QString& title, const QString& when, const QString& amount, std::optional<QColor> amountColor,
                  QWidget* parent = nullptr);
// A centred grey text filling its area (empty lists, errors).
QWidget* centredNote(const QString& text, QWidget* parent = nullptr);

// A text style in the muted colour.
kit::TextStyle muted(kit::TextRole role);

// What a phone list shows without rows: a spinner while loading, else the
// error or `emptyText`.
void addListState(QVBoxLayout* column, bool loading, const std::optional<QString>& error, const QString& emptyText);

// An amount answered in a cash dialog after an opening or closing of the
// shift began to wait in the outbox meanwhile: it is not used, and the
// user is told so.
void tellAmountDropped(QWidget* screen);

// The refresh button of a phone list's top bar.
QToolButton* refreshButton(QWidget* parent, std::function<void()> onTap);
// The scroll area of a phone list; its content is set on every redraw.
QScrollArea* listScroll(QWidget* parent, const QString& name);

// The amount at the end of a phone list's row, never cut.
kit::TextLine* trailingAmount(const QString& text, const kit::TextStyle& style, const QString& name, QWidget* parent);

// A row of a phone list: a click inside it runs the action.
class TapRow : public QWidget {
public:
    explicit TapRow(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

    std::function<void()> onTap_;
};

}  // namespace sales::ui
