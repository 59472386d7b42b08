#pragma once

#include <QString>
#include <QStringList>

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

// Lays out and grabs the widget at the given size (keeping its size when width
// or height is 0) and saves it as <screensDir>/<name>.png. Returns the path,
// empty on failure. A screen showing a raw translation key, or nothing at
// all, fails the running test; so does one whose texts do not fit
// (fitProblems) in English, Russian or Arabic: the screen is shown in each
// in turn, then in its own language again before it is saved. Every such
// fault is also written to <test output>/fit/<program>-<class>.log.
QString grabToPng(QWidget* widget, const QString& name, int width = 0, int height = 0);

}  // namespace testsupport
