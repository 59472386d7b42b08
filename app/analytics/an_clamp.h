#pragma once

#include <QFont>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace analytics::style {

// A text's clamped lines as views ask for them while they are laid out: its
// one-line width is measured once, a width it fits needs no more measuring,
// and the lines of the last few other widths are kept.
class ClampedLines {
public:
    ClampedLines(QString text, QFont font, int maxLines);
    const QString& text() const { return text_; }
    const QFont& font() const { return font_; }
    int maxLines() const { return maxLines_; }
    // The text on one line, unbroken.
    qreal naturalWidth() const;
    QStringList at(int width) const;
    // How many lines `at(width)` gives.
    int countAt(int width) const;

private:
    QString text_;
    QFont font_;
    int maxLines_;
    mutable qreal natural_ = -1;
    mutable QList<QPair<int, QStringList>> kept_;
};

}  // namespace analytics::style
