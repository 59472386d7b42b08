#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace core {

// Turns a font file's bytes (given its file name) into what is registered.
using FontTransform = std::function<QByteArray(const QString& fileName, QByteArray data)>;

// Registers every font file in <assetsDir>/fonts with the toolkit, each
// through transform when one is given, and returns the families added.
QStringList registerFonts(const QString& assetsDir, const FontTransform& transform = {});

// The assets folder beside the program: <program dir>/data/assets.
QString assetsDir();

}  // namespace core
