#pragma once

#include "kit/image_view.h"

#include <QColor>
#include <QString>

namespace kit {

// The colours of a name's letter tile: the same name always gets the same.
struct LetterTileColors {
    QColor background;
    QColor letter;
};
// 0 for an empty name, else the sum of the name's UTF-16 code units modulo 6.
int letterTileIndex(const QString& name);
LetterTileColors letterTileColors(const QString& name);
// The tile's letter: the name's first character upper-cased, "?" when empty.
QString letterTileLetter(const QString& name);
// Paints the letter tile of `name` into `box` (letter size 28, weight 700).
void paintLetterTile(QPainter& painter, const QRectF& box, const QString& name);

// The picture of a product or shop filling its box: the image (its thumbnail
// unless `thumbnail` is false), or the coloured letter tile of the name when
// there is no image address or the image fails to load.
class ProductThumb : public ImageView {
    Q_OBJECT
public:
    ProductThumb(const QString& imageUrl, const QString& name, qreal radius = 8, QWidget* parent = nullptr,
                 bool thumbnail = true);
    QString name() const { return name_; }
    // Shows another product: its picture (kept when the address is the same) and its letter tile.
    void setProduct(const QString& imageUrl, const QString& name);

protected:
    void paintFallback(QPainter& painter, const QRectF& box) override;

private:
    QString name_;
    bool thumbnail_;
};

}  // namespace kit
