#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace testsupport {

// The folder under the build tree where tests leave PNGs of what they drew.
QString screensDir();

// The texts shown in the widget's visible tree (labels, buttons, field hints,
// tab titles) that are translation keys rather than their texts.
QStringList rawKeysShown(QWidget* root);

// What does not fit on the widget's visible tree in the current language:
// a label, button, tab or chip whose text is wider than its room (text cut
// on purpose by a kit widget that shows the whole text in its tooltip, and
// wrapped labels, excepted), and text widgets of one layout row that overlap.
// One line per fault, naming the widget (class, object name, parents) and
// its text with the width it needs and the width it has.
QStringList fitProblems(QWidget* root);

// A run of text a widget painted itself: its text, its font and the box its
// glyphs took, in the widget's coordinates as painted (scaled when the
// painter was). One line may come in several runs (a number and a word of
// the other reading direction).
struct PaintedRun {
    QString text;
    QFont font;
    QRectF box;
};
// The runs the widget paints itself, its children left out, laid out in the
// widget's reading direction as on the screen.
QList<PaintedRun> paintedRuns(QWidget* widget);

// The lines of text the widget paints itself, each as it reads from left to
// right on the screen: the runs on one baseline in the order of their places,
// without the marks that steer their direction, every kind of space a plain
// one; runs apart from each other (two cells of a row) are joined by " | ".
QStringList paintedLines(QWidget* widget);

// The numbers of `text` as a reader takes them: the digits with the single
// spaces, points and commas between them, a sign before them where no word
// or number comes just before it, and a percent right after them. A number
// cut by an ellipsis is left out.
QStringList numbersIn(const QString& text);

// The numbers of `text` that do not show in their order in any of `lines`
// (as paintedLines gives them).
QStringList numbersOutOfOrder(const QStringList& lines, const QString& text);

// The numbers the labels, buttons and kit text lines on the visible tree of
// `root` (the root too) paint out of their order: each text's numbers must
// show in their order in the lines its widget paints. One line per fault,
// naming the widget and the lines it painted; `numbers` gets how many
// numbers were looked at.
QStringList numbersOutOfOrderOn(QWidget* root, int* numbers = nullptr);

// The figures on the widget's visible tree (the bold runs with a digit that a
// widget paints itself: key figures, totals, counts) that do not show whole:
// cut with an ellipsis, painted beyond the room their widget has in its
// parents, given less room than they ask for (a kit figure line at half its
// size), or painting, read from left to right, another text than the one
// the widget shows (texts with letters of a right-to-left script are not
// compared).
// `figureText` tells, for a widget, the text it shows as a figure, or none
// when what it paints is no figure (a table's cells); without it, or when it
// gives an empty text, a kit text line tells its own. One line per fault;
// `figures` gets how many figures were looked at.
using FigureText = std::function<std::optional<QString>(const QWidget*)>;
QStringList figureProblems(QWidget* root, const FigureText& figureText = {}, int* figures = nullptr);

// Lays out and grabs the widget at the given size (keeping its size when width
// or height is 0) and saves it as <screensDir>/<name>.png. Returns the path,
// empty on failure. A screen showing a raw translation key, or nothing at
// all, fails the running test; so does one whose texts do not fit
// (fitProblems) in English, Russian or Arabic: the screen is shown in each
// in turn, then in its own language again before it is saved. Every such
// fault is also written to <test output>/fit/<program>-<class>.log.
QString grabToPng(QWidget* widget, const QString& name, int width = 0, int height = 0);

}  // namespace testsupport
