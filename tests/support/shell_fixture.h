#pragma once

#include "core/app_fonts.h"
#include "kit/theme.h"

#include <QApplication>
#include <QDir>

namespace shelltest {

// Fonts (Inter with tabular figures, the icon font) and the theme, once per
// test program.
inline void setUpTheme()
{
    const QString assets = QDir(QStringLiteral(KESTROVA_BIN_DIR)).filePath(QStringLiteral("data/assets"));
    kit::registerThemeFonts(assets);
    kit::applyTheme(qApp);
}

}  // namespace shelltest
