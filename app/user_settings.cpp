#include "app/user_settings.h"

#include "app/tmain.h"

QSettings PelorandSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, TMain::kSettingsOrganisation,
                     TMain::kSettingsApplication);
}
