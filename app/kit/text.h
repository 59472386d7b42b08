#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;
class QTextOption;

namespace kit {

// The text as the kit paints it: every number in it reads in its order in a
// line of either direction, as an amount of money does. A space between two
// digits is painted as a no-break space, so that a number grouped by spaces
// stays one number in a line that reads right to left (there the groups of a
// plain space stand apart and come in the line's order, the first on the
// right: "000 250 1"); a number with a sign or a percent is set apart to read
// left to right, so that they stay at its sides ("1-", "15.8%+" otherwise).
// A sign is a plus or minus right before a digit with no word or number just
// before it. What the text sets apart itself (an amount of money, an
// isolated part) stays as it is, and so does a text without numbers.
QString wholeNumbers(const QString& text);

// Paints `text` as QPainter::drawText does (`flags` as there: a left or
// right without Qt::AlignAbsolute is mirrored by a right-to-left painter),
// its numbers in their order (wholeNumbers). Every text painted outside the
// kit goes through here: the build refuses a painter's own drawText there.
void drawText(QPainter& painter, const QRectF& box, int flags, const QString& text);
// The same laid out by `option` (its alignment, direction and wrapping).
void drawText(QPainter& painter, const QRectF& box, const QString& text, const QTextOption& option);

// Paints one line of `text` in the painter's font, vertically centred in
// `box` and placed by `align` (left, right or centre, never mirrored); a text
// wider than the box is scaled down as a whole (never up) about that edge, so
// that all of it shows. A text without letters of a right-to-left script (a
// figure) reads left to right in every interface. Returns the factor it took.
qreal drawScaledDown(QPainter& painter, const QRectF& box, Qt::Alignment align, const QString& text);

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
    // How far a scaled line may shrink before it asks its layout for more
    // room: its minimum width is its natural width times this (0, the
    // default, asks for none). Given less room, it still shrinks to fit.
    void setMinimumScale(qreal scale);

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
    qreal minimumScale_ = 0;
    bool wholeTextTip_ = false;
    QString cutTip_;  // the tooltip this line set itself while cut
    mutable qreal advance_ = -1;
};

// A key figure (an amount, a count) on one line: scaled down as a whole to
// fit its width, never cut; it asks its layout for room to show at half its
// size at least (a kit::TileRowLayout then puts fewer tiles in a row).
TextLine* figureLine(const QString& text, const QFont& font, const QColor& color);

}  // namespace kit
