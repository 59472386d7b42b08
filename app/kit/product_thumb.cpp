/*
 * Derives a colour pair and a letter from a name and paints them as a tile that replaces a missing
 * picture. ProductThumb turns the picture's address into a source for ImageView and supplies the
 * tile through paintFallback(), so both the picture and the fallback belong to the product set
 * last.
 */
#include "kit/product_thumb.h"

#include "kit/image_url.h"
#include "kit/initials.h"
#include "kit/style.h"

#include <QPainter>

namespace kit {

int letterTileIndex(const QString& name)
{
    if (name.isEmpty()) return 0;
    // The unsigned sum keeps the remainder within 0 to 5: "AB" gives 65 + 66 = 131 and so index 5.
    quint64 sum = 0;
    for (QChar unit : name) sum += unit.unicode();
    return int(sum % 6);
}

LetterTileColors letterTileColors(const QString& name)
{
    // The two tables are read with the same index, so entries must stay paired.
    static const QRgb backgrounds[6] = {0xFFFDECEF, 0xFFEAF0FF, 0xFFE8F7EF, 0xFFFFF4E5, 0xFFF1ECFE, 0xFFE6F6F8};
    static const QRgb letters[6] = {0xFFD9466B, 0xFF2563EB, 0xFF12B76A, 0xFFDC6803, 0xFF7A5AF8, 0xFF0E9384};
    const int i = letterTileIndex(name);
    return {QColor::fromRgba(backgrounds[i]), QColor::fromRgba(letters[i])};
}

QString letterTileLetter(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : firstGrapheme(name).toUpper();
}

void paintLetterTile(QPainter& painter, const QRectF& box, const QString& name)
{
    const LetterTileColors colors = letterTileColors(name);
    painter.fillRect(box, colors.background);
    painter.save();
    painter.setFont(kit::textFont(28, 700));
    painter.setPen(colors.letter);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, letterTileLetter(name));
    painter.restore();
}

ProductThumb::ProductThumb(const QString& imageUrl, const QString& name, qreal radius, QWidget* parent, bool thumbnail)
    : ImageView(radius, parent), name_(name), thumbnail_(thumbnail)
{
    if (!imageUrl.isEmpty()) setSource(imageUrlOf(imageUrl, thumbnail));
}

void ProductThumb::setProduct(const QString& imageUrl, const QString& name)
{
    // The tile depends on the name, so a new name needs a repaint even when the address stays the
    // same.
    if (name != name_) {
        name_ = name;
        update();
    }
    // An empty address is passed on as well, because an earlier product may have set a source.
    setSource(imageUrl.isEmpty() ? QString() : imageUrlOf(imageUrl, thumbnail_));
}

void ProductThumb::paintFallback(QPainter& painter, const QRectF& box) { paintLetterTile(painter, box, name_); }

}  // namespace kit
