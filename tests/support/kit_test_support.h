#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QWidget>

namespace kittest {

// Shows a widget at the given width and at `height`, or else at the height it
// asks for at that width.
inline void showAt(QWidget* w, int width, int height = 0)
{
    w->ensurePolished();
    if (height <= 0) {
        const int hfw = w->heightForWidth(width);
        height = std::max(1, hfw > 0 ? hfw : w->sizeHint().height());
    }
    w->resize(width, height);
    w->show();
    QCoreApplication::processEvents();
}

// The left and right edge of `w` in the coordinates of `ref`.
inline int leftIn(const QWidget* w, const QWidget* ref) { return w->mapTo(ref, QPoint(0, 0)).x(); }
inline int rightIn(const QWidget* w, const QWidget* ref) { return w->mapTo(ref, QPoint(w->width(), 0)).x(); }

}  // namespace kittest
