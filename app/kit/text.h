#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace kit {

// One line of text painted by the kit: cut with an ellipsis, or scaled down as
// a whole to fit its width (never up). Placed at the start or end of the
// reading direction, or at an absolute edge, and centred vertically.
class TextLine : public QWidget {
    Q_OBJECT
public:
    enum class Align { Start, End, Left, Right, Center };
    enum class Overflow { Elide, ScaleDown };

    explicit TextLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setTextColor(const QColor& color);
    QColor textColor() const { return color_; }
    void setTextFont(const QFont& font);
    QFont textFont() const { return font_; }
    void setAlign(Align align);
    Align align() const { return align_; }
    void setOverflow(Overflow overflow);
    Overflow overflow() const { return overflow_; }
    // For free text of any length (a name, an address): while the line is
    // cut with an ellipsis its tooltip shows the whole text (a tooltip the
    // owner set stays).
    void setWholeTextTip(bool on);
    // Height of the line box; 0 uses the font's own line spacing.
    void setLineHeight(int px);

    // Width the text needs at its full size.
    int naturalWidth() const;
    // The factor the text is drawn at in its current width (1 unless scaled down).
    qreal scale() const;
    // The text as it is shown in the current width (with the ellipsis when cut).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Qt::Alignment horizontal() const;
    void updateCutTip();
    // The text's width at full size, measured once per text and font.
    qreal advance() const;

    QString text_;
    QFont font_;
    QColor color_;
    Align align_ = Align::Start;
    Overflow overflow_ = Overflow::Elide;
    int lineHeight_ = 0;
    bool wholeTextTip_ = false;
    QString cutTip_;  // the tooltip this line set itself while cut
    mutable qreal advance_ = -1;
};

}  // namespace kit
