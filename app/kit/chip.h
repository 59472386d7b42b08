#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>

#include <optional>

class QVariantAnimation;

namespace kit {

// A rounded, selectable chip of the kit (filter chips, chip tabs, settings
// tabs, pager buttons): a label with an optional count after it, or an icon.
// A change of selection blends the colours over 200 ms.
class KitChip : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor border;
        QColor label;
        QColor count;
        QFont font;
    };
    struct Style {
        Look selected;
        Look plain;
        QFont countFont;
        QMargins padding;
        qreal radius = 8;
        QSize fixedSize;       // empty: as large as the content
        QColor disabledLabel;  // label/icon colour when disabled (invalid: plain label)
        int iconSize = 16;
    };

    KitChip(const Style& style, const QString& label, QWidget* parent = nullptr);
    // A chip showing an icon glyph instead of a label.
    KitChip(const Style& style, char32_t icon, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return text(); }
    // Text shown after the label, separated by two spaces; empty for none.
    void setCount(const QString& count);
    QString count() const { return count_; }
    void setSelected(bool selected, bool animate = true);
    bool isSelected() const { return selected_; }
    // 0 plain, 1 selected, in between while the change animates.
    qreal selection() const { return progress_; }
    // The colours currently painted.
    QColor currentFill() const;
    QColor currentBorder() const;
    QColor currentLabel() const;

    // Width the label (and count) needs, without and with the padding,
    // whatever the fixed size.
    int contentWidth() const;
    int naturalWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    std::optional<char32_t> icon_;
    QString count_;
    bool selected_ = false;
    qreal progress_ = 0;
    QVariantAnimation* anim_;
};

}  // namespace kit
