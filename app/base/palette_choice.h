// The window's colours: the desktop's, or a dark or light
// palette chosen for a screen that is watched all day. The choice is the user's and remembered.
#pragma once

#include <QPalette>
#include <QString>

enum class PaletteChoice { kFollowDesktop, kDark, kLight };

QPalette DarkPalette();
QPalette LightPalette();

// The choice remembered from the last session; the desktop's when none is.
PaletteChoice StoredPaletteChoice();
void StorePaletteChoice(PaletteChoice choice);

// Sets the application's palette; kFollowDesktop gives the platform's back, which then follows a
// change of the desktop's theme again.
void ApplyPalette(PaletteChoice choice);
