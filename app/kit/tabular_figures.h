#pragma once

#include <QByteArray>

namespace kit {

// Returns a copy of an OpenType or TrueType font file whose character map
// sends every character that the font's "tnum" feature substitutes (the
// digits above all) straight to its tabular glyph, so that text set in the
// registered copy has tabular figures without turning the feature on.
// Returns the input unchanged when the font cannot be read or has no such
// feature.
QByteArray withTabularFigures(const QByteArray& font);

}  // namespace kit
