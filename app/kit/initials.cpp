/*
 * Cuts a name into words, joins the first grapheme of up to two of them in upper case, and paints
 * the result in a filled circle; the text is worked out once, when the widget is built.
 */
#include "kit/initials.h"

#include "kit/style.h"
#include "kit/palette.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace kit {

QString firstGrapheme(const QString& text)
{
    if (text.isEmpty()) return {};
    // One grapheme may span several QChars (a surrogate pair, a letter with combining marks), so
    // the cut cannot be made at index 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

QString initialsOf(const QString& name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString result;
    // Upper-casing after the cut may lengthen the text: "ß" gives "SS".
    for (qsizetype i = 0; i < parts.size() && i < 2; ++i) result += firstGrapheme(parts[i]).toUpper();
    return result;
}

Initials::Initials(const QString& name, int size, QWidget* parent)
    : QWidget(parent), text_(initialsOf(name)), size_(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Initials::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::color(palette::selectionFill));
    p.drawEllipse(QRectF(0, 0, size_, size_));
    p.setFont(kit::textFont(int(std::lround(0.36 * size_)), 700));
    p.setPen(palette::color(palette::accent));
    p.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace kit
