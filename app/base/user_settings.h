// The user's settings store: every window and menu that remembers something from one session to
// the next keeps it here, under its own keys, and builds the store only through this function.
#pragma once

#include <QSettings>

// Where the user's settings are kept (QSettings' organisation and application). Changing either
// would lose every user's stored choices.
inline constexpr const char* kSettingsOrganisation = "Pelorand";
inline constexpr const char* kSettingsApplication = "pelorand";

QSettings PelorandSettings();
