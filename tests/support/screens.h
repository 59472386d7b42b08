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

// Lays out and grabs the widget at the given size (keeping its size when width
// or height is 0) and saves it as <screensDir>/<name>.png. Returns the path,
// empty on failure. A screen showing a raw translation key, or nothing at
// all, fails the running test.
QString grabToPng(QWidget* widget, const QString& name, int width = 0, int height = 0);

}  // namespace testsupport
