#pragma once

#include "kit/chip.h"

#include <QLineEdit>
#include <QList>
#include <QScrollArea>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QVariantAnimation;

namespace kit {

class KitChip;
class TextLine;

// The search field of a list toolbar: 44 high, the search icon at its start,
// `onChanged` with the whole text after every change.
class ToolbarSearch : public QLineEdit {
    Q_OBJECT
public:
    ToolbarSearch(const QString& hint, std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyStyle();
    void updateHintTip();
    std::function<void(const QString&)> onChanged_;
    QString hintTip_;  // the tooltip set while the hint is cut
};

// A drop-down filter button: optional icon, the label (cut with an ellipsis)
// and a chevron; pressing it opens a menu below it with one entry per item.
// Values are compared by equality; an invalid QVariant is the absent value.
class ToolbarDropdown : public QWidget {
    Q_OBJECT
public:
    using Item = QPair<QVariant, QString>;
    ToolbarDropdown(const QString& label, const QList<Item>& items, std::function<void(const QVariant&)> onSelected,
                    std::optional<char32_t> icon = std::nullopt, std::optional<int> width = std::nullopt,
                    QWidget* parent = nullptr);

    TextLine* label() const { return label_; }
    // Opens the menu (as a press does) and returns it.
    QMenu* openMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<Item> items_;
    std::function<void(const QVariant&)> onSelected_;
    std::optional<char32_t> icon_;
    TextLine* label_;
};

// Chips of the toolbars: selection fill with an accent label when selected,
// white with a line border and an ink label otherwise.
KitChip::Style toolbarChipStyle(QMargins padding);

// Filter chips with optional counts in a wrapping row; tapping any chip calls
// `onSelected` with its value.
class FilterChips : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QVariant value;
        QString label;
        std::optional<qint64> count;
    };
    FilterChips(const QList<Item>& items, const QVariant& selected, std::function<void(const QVariant&)> onSelected,
                QWidget* parent = nullptr);
    KitChip* chip(int i) const;
    int chipCount() const { return int(chips_.size()); }
    void setSelected(const QVariant& selected);

private:
    QList<Item> items_;
    QList<KitChip*> chips_;
};

// Tabs as equal parts of one bordered strip 40 high.
class SegmentTabs : public QWidget {
    Q_OBJECT
public:
    SegmentTabs(const QStringList& labels, int index, std::function<void(int)> onChanged, QWidget* parent = nullptr);
    void setIndex(int index);
    int index() const { return index_; }
    // The area of part i inside the strip.
    QRect partRect(int i) const;
    // How far part i shows its selected fill (0 to 1).
    qreal fillOf(int i) const;
    int count() const { return int(labels_.size()); }
    QString label(int i) const { return labels_.value(i); }
    // The label of part i as shown in its width (cut with an ellipsis when needed).
    QString shownLabel(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int partAt(const QPoint& pos) const;
    QStringList labels_;
    int index_;
    int previous_ = -1;
    qreal progress_ = 1;
    std::function<void(int)> onChanged_;
    QVariantAnimation* anim_;
};

// Tabs as separate chips in a wrapping row.
class ChipTabs : public QWidget {
    Q_OBJECT
public:
    ChipTabs(const QStringList& labels, int index, std::function<void(int)> onChanged, QWidget* parent = nullptr);
    void setIndex(int index);
    KitChip* chip(int i) const;

private:
    QList<KitChip*> chips_;
};

// Tab chips on one line that scrolls sideways when the room is short: a
// wheel turn (either way) or the arrow keys scroll it, a thin bar under the
// chips shows where it stands, and the chosen chip is brought into view.
class ChipTabStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 8;

    ChipTabStrip(const QStringList& labels, int index, std::function<void(int)> onChanged, QWidget* parent = nullptr);
    ChipTabs* tabs() const { return tabs_; }
    KitChip* chip(int i) const { return tabs_->chip(i); }
    // Selects chip `index` at once (no fade) and scrolls it into view.
    void setIndex(int index);
    void showChip(int index);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ChipTabs* tabs_;
    int index_;
};

// The grid/list switch: two icon segments in a compact bordered box.
class ViewSwitch : public QWidget {
    Q_OBJECT
public:
    ViewSwitch(bool grid, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    void setGrid(bool grid);
    bool grid() const { return grid_; }
    // Segment 0 is the grid, 1 the list.
    QRect segmentRect(int i) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool grid_;
    qreal progress_;  // 1: grid segment filled, 0: list segment filled
    std::function<void(bool)> onChanged_;
    QVariantAnimation* anim_;
};

}  // namespace kit
