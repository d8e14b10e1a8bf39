// Words for a colour, as a person would say it aloud: "dark purple", "light grey", "orange". Swatches and
// colour wells are read to a listener by these words, since a code such as "#864cad" says nothing.
#pragma once

#include <QColor>
#include <QString>

namespace kx::controls {

// The colour in words: a hue name ("red", "orange", "brown", "yellow", "yellow green", "green", "teal",
// "blue", "purple", "magenta", "pink") or a shade of grey ("black", "dark grey", "grey", "light grey",
// "white"), with "dark", "light" or "greyish" before it where the colour's lightness or dullness says so,
// and "translucent" before all for a colour that is not opaque.
QString describedColorName(const QColor& color);

// The described name with the colour's code after it ("dark purple, #3e0948"): what a well reads as its
// value, in words and exactly.
QString describedColorValue(const QColor& color);

}  // namespace kx::controls
