#pragma once

// Pieces shared by the stock screens (not for other features): a painted
// list of rows with paging near its end, and a page that shows the list or,
// while it is empty, a spinner or a centred text.

#include "kit/pills.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;

namespace kit {
class FilterChips;
class KitButton;
class Spinner;
}

namespace stock {

// Lucide glyphs used by the stock screens.
namespace glyph {
inline constexpr char32_t plus = 0xE13D;
inline constexpr char32_t minus = 0xE11C;
inline constexpr char32_t trash = 0xE18E;
inline constexpr char32_t sparkles = 0xE412;
inline constexpr char32_t scan = 0xE535;
inline constexpr char32_t incoming = 0xE043;   // arrow down-left
inline constexpr char32_t outgoing = 0xE04D;   // arrow up-right
inline constexpr char32_t chevronDown = 0xE06D;
inline constexpr char32_t chevronRight = 0xE06F;
inline constexpr char32_t back = 0xE048;
inline constexpr char32_t more = 0xE0B7;
inline constexpr char32_t refresh = 0xE145;
inline constexpr char32_t list = 0xE106;
inline constexpr char32_t check = 0xE06C;
inline constexpr char32_t alert = 0xE193;
inline constexpr char32_t fill = 0xE23F;       // list-plus
inline constexpr char32_t history = 0xE1F5;
inline constexpr char32_t details = 0xE086;    // clipboard-list
inline constexpr char32_t circleCheck = 0xE226;
inline constexpr char32_t search = 0xE151;
}  // namespace glyph

// One painted row.
struct ListRow {
    QString title;
    QStringList subtitle;          // grey lines under the title
    QString trailing;              // at the end, one line
    QColor trailingColor;          // invalid: ink
    int trailingWeight = 600;
    QString trailingSub;           // a second, smaller line under it
    QColor trailingSubColor;
    std::optional<kit::Tone> pill; // the trailing text as a pill of this tone
    bool tappable = true;
};

class RowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setRows(const QList<ListRow>& rows);
    void appendRows(const QList<ListRow>& rows);
    const ListRow& row(int i) const { return rows_.at(i); }
    const QList<ListRow>& rows() const { return rows_; }

private:
    QList<ListRow> rows_;
};

class RowsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list: rows separated by thin rules; a tap on a tappable row calls
// onTap; `nearEnd` whenever it scrolls with less than 400 below the
// visible part (and when its rows change while that holds).
class RowsView : public QListView {
    Q_OBJECT
public:
    explicit RowsView(QWidget* parent = nullptr);
    RowsModel* rowsModel() const { return model_; }
    std::function<void(int row)> onTap;
    // Remaining height below the visible part.
    int remainingBelow() const;

Q_SIGNALS:
    void nearEnd();

private:
    void checkEnd();
    RowsModel* model_;
};

// The list or, while it is empty, a spinner or a centred grey text.
class ListState : public QWidget {
    Q_OBJECT
public:
    explicit ListState(QWidget* list, QWidget* parent = nullptr);
    // Shows the list when `empty` is false; otherwise the spinner while
    // loading, else the text.
    void show(bool empty, bool loading, const QString& text);
    QLabel* textLabel() const { return text_; }
    bool showsList() const;
    bool showsSpinner() const;

private:
    QStackedLayout* stack_;
    QWidget* list_;
    QWidget* spinner_;
    QLabel* text_;
};

// The colours of the phone lists.
inline QColor green() { return QColor::fromRgb(0x38, 0x8E, 0x3C); }
inline QColor red() { return QColor::fromRgb(0xD3, 0x2F, 0x2F); }
inline QColor orange() { return QColor::fromRgb(0xEF, 0x6C, 0x00); }

// The tone of a stocktake's status pill (the list and the document).
inline kit::Tone stocktakeTone(const QString& status)
{
    if (status == QLatin1String("posted")) return kit::Tone::success;
    if (status == QLatin1String("cancelled")) return kit::Tone::danger;
    return kit::Tone::info;
}

// A centred heading row of a phone page with a title (used by pages pushed
// with a title bar).
class TitledPage : public QWidget {
    Q_OBJECT
public:
    TitledPage(const QString& title, QWidget* body, QWidget* parent = nullptr);
    QWidget* body() const { return body_; }

private:
    QWidget* body_;
};

// Filter chips in one row that scrolls sideways, with `margin` at its ends.
QWidget* sidewaysStrip(kit::FilterChips* chips, int margin = 16);

// A counter of the desktop toolbar: a 40-high chip with a label and a
// number on the tone's colours; it cannot be tapped.
class CounterChip : public QWidget {
    Q_OBJECT
public:
    CounterChip(const QString& label, qint64 number, kit::Tone tone, QWidget* parent = nullptr);
    void setNumber(qint64 number);
    QString label() const { return label_; }
    qint64 number() const { return number_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    qint64 number_;
    kit::Tone tone_;
};

// A field with its caption above it and an optional grey hint under it.
QWidget* captioned(const QString& caption, QWidget* field, const QString& hint = {});
// A line edit for quantities (a decimal keyboard on touch devices); the
// quantity it opens with is typed over (kit::selectOnFirstFocus).
QLineEdit* qtyField(const QString& text = {});

// A filled button that shows a spinner instead of its label while busy (and
// cannot be pressed then).
class BusyButton : public QWidget {
    Q_OBJECT
public:
    BusyButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    kit::KitButton* button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    kit::KitButton* button_;
    kit::Spinner* spinner_;
    QString label_;
    std::function<void()> onPressed_;
    bool busy_ = false;
};

// The rows of `rowHeight` that fill a scroll area's view down from its top
// and a little more; `ahead`: a screenful more below what is in view. A view
// not on screen yet is taken as high as the window `page` is in.
int rowsToFill(const QScrollArea* scroll, const QWidget* page, int rowHeight, bool ahead);

// Tables that make their row widgets only as far as the reader sees: calls
// `grow` once the event loop is free, when the view of `scroll` may show rows
// not made yet (a scroll: ahead, a new range, a taller view). Lives as long
// as `scroll`.
class RowsGrowth : public QObject {
public:
    RowsGrowth(QScrollArea* scroll, std::function<void(bool ahead)> grow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void later(bool ahead);

    std::function<void(bool)> grow_;
    bool waiting_ = false;
    bool ahead_ = false;
};

}  // namespace stock
