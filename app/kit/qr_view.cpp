/*
 * Encodes the text once, in the constructor, into a square grid of booleans and paints that grid
 * scaled to the widget.
 */
#include "kit/qr_view.h"

#include <QPainter>

#include <qrencode.h>

namespace kit {

QrView::QrView(const QString& text, int size, int margin, QWidget* parent) : QWidget(parent), text_(text), margin_(margin)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the size. On failure it returns null, the grid stays empty
    // and nothing is painted.
    if (QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L)) {
        for (int y = 0; y < code->width; ++y) {
            QList<bool> row;
            // The lowest bit of each byte is the module's colour, 1 for black; the other bits are
            // dropped.
            for (int x = 0; x < code->width; ++x) row << bool(code->data[y * code->width + x] & 1);
            modules_ << row;
        }
        QRcode_free(code);
    }
}

void QrView::paintEvent(QPaintEvent*)
{
    if (modules_.isEmpty()) return;
    QPainter p(this);
    const qreal side = qreal(std::min(width(), height()) - 2 * margin_);
    // Side 140 with margin 10 leaves 120, so 21 modules are about 5.71 each.
    const qreal cell = side / modules_.size();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The extra 0.01 makes neighbouring squares of fractional size overlap slightly.
    for (int y = 0; y < modules_.size(); ++y)
        for (int x = 0; x < modules_.size(); ++x)
            if (modules_[y][x]) p.drawRect(QRectF(margin_ + x * cell, margin_ + y * cell, cell + 0.01, cell + 0.01));
}

}  // namespace kit
