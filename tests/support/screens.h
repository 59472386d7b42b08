#pragma once

#include <QString>

class QWidget;

namespace testsupport {

// The folder under the build tree where tests leave PNGs of what they drew.
QString screensDir();

// Lays out and grabs the widget at the given size (keeping its size when width
// or height is 0) and saves it as <screensDir>/<name>.png. Returns the path,
// empty on failure.
QString grabToPng(QWidget* widget, const QString& name, int width = 0, int height = 0);

}  // namespace testsupport
