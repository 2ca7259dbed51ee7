#include "app/pages/output_settings.h"

#include <QDir>
#include <QStandardPaths>

#include "app/base/user_settings.h"

namespace {
constexpr auto kArchive = "outputs/archive";
constexpr auto kArchivePath = "outputs/archivePath";
constexpr auto kMqtt = "outputs/mqtt";
constexpr auto kMqttUrl = "outputs/mqttUrl";
}  // namespace

QString WindowOutputSettings::DefaultArchivePath() {
    // The generic folder, not the application's own: its name would follow the program's
    // application name, which the tests and the program set differently.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath("pelorand/archive.sqlite");
}

WindowOutputSettings WindowOutputSettings::Load() {
    const QSettings settings = PelorandSettings();
    WindowOutputSettings loaded;
    loaded.archive = settings.value(kArchive, loaded.archive).toBool();
    loaded.archivePath = settings.value(kArchivePath, loaded.archivePath).toString();
    loaded.mqtt = settings.value(kMqtt, loaded.mqtt).toBool();
    loaded.mqttUrl = settings.value(kMqttUrl, loaded.mqttUrl).toString();
    return loaded;
}

void WindowOutputSettings::Save() const {
    QSettings settings = PelorandSettings();
    settings.setValue(kArchive, archive);
    settings.setValue(kArchivePath, archivePath);
    settings.setValue(kMqtt, mqtt);
    settings.setValue(kMqttUrl, mqttUrl);
}
