// The window fonts of the designed layout, by pixel height, with fallbacks for machines that lack
// the named face; and fitting a caption into its designed box when a fallback runs wider.
#pragma once

#include <QFont>

class QLabel;

enum class Face { MsSansSerif, Arial, Verdana, Courier };

// pixelSize is the designed height in pixels (8 point is 11 pixels at 96 dots per inch).
QFont DesignFont(Face face, int pixelSize, bool bold = false);

// Shrinks the label's font a pixel at a time until its text fits the label's width: the layout
// was designed in pixels for the named faces, and a wider fallback must not clip the caption.
void FitTextToBox(QLabel& label);
