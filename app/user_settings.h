// The user's settings store, the one the main window keeps its choices in, for the components
// that remember something of their own (aliases, the page outputs, the pages window's place).
#pragma once

#include <QSettings>

QSettings PelorandSettings();
