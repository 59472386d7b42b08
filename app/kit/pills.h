#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace kit {

// Colour tone of a status.
enum class Tone { success, warning, danger, info, neutral };

struct ToneColors {
    QColor background;
    QColor foreground;
};

// The background and foreground colour of a tone.
ToneColors toneColors(Tone tone);

// A compact status label on the tone's background: optional icon, then the
// text on one line. Given less width than it needs it cuts the text with an
// ellipsis, or, with scaleToFit (tables), scales down as a whole.
class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& text, Tone tone, std::optional<char32_t> icon = std::nullopt, QWidget* parent = nullptr);

    QString text() const { return text_; }
    Tone tone() const { return tone_; }
    std::optional<char32_t> icon() const { return icon_; }
    void setScaleToFit(bool on);
    bool scaleToFit() const { return scaleToFit_; }
    // The factor the pill is drawn at in its current width.
    qreal scale() const;
    // The text as shown in the current width (cut when needed).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintAt(class QPainter& p, const QRectF& box, const QString& text) const;

    QString text_;
    Tone tone_;
    std::optional<char32_t> icon_;
    bool scaleToFit_ = false;
};

}  // namespace kit
