#pragma once

#include <QString>
#include <QStringList>

namespace core {

// Registers every font file in <assetsDir>/fonts with the toolkit and returns
// the families that were added.
QStringList registerFonts(const QString& assetsDir);

// The assets folder beside the program: <program dir>/data/assets.
QString assetsDir();

}  // namespace core
