#include "app/base/user_settings.h"

QSettings PelorandSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kSettingsOrganisation,
                     kSettingsApplication);
}
