#include "app/pages/output_settings.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

#include "app/base/user_settings.h"
#include "common/station_name.h"

namespace {
constexpr auto kArchive = "outputs/archive";
constexpr auto kArchivePath = "outputs/archivePath";
constexpr auto kMqtt = "outputs/mqtt";
constexpr auto kMqttUrl = "outputs/mqttUrl";
constexpr auto kMqttUser = "outputs/mqttUser";
constexpr auto kMqttPasswordFile = "outputs/mqttPasswordFile";
constexpr auto kMqttCaFile = "outputs/mqttCaFile";
constexpr auto kMqttCertFile = "outputs/mqttCertFile";
constexpr auto kMqttKeyFile = "outputs/mqttKeyFile";
constexpr auto kMqttDiscoveryPrefix = "outputs/mqttDiscoveryPrefix";
constexpr auto kDedupeSeconds = "outputs/dedupeSeconds";
constexpr auto kStation = "outputs/station";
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
    loaded.mqttUser = settings.value(kMqttUser, loaded.mqttUser).toString();
    loaded.mqttPasswordFile = settings.value(kMqttPasswordFile, loaded.mqttPasswordFile).toString();
    loaded.mqttCaFile = settings.value(kMqttCaFile, loaded.mqttCaFile).toString();
    loaded.mqttCertFile = settings.value(kMqttCertFile, loaded.mqttCertFile).toString();
    loaded.mqttKeyFile = settings.value(kMqttKeyFile, loaded.mqttKeyFile).toString();
    loaded.mqttDiscoveryPrefix =
        settings.value(kMqttDiscoveryPrefix, loaded.mqttDiscoveryPrefix).toString();
    loaded.dedupeSeconds =
        std::clamp(settings.value(kDedupeSeconds, loaded.dedupeSeconds).toInt(), 0, 86400);
    loaded.station = settings.value(kStation, loaded.station).toString();
    // A name edited into the settings file by hand that no station may have: the host's.
    if (!loaded.station.isEmpty() && StationNameProblem(loaded.station.toStdString()))
        loaded.station.clear();
    return loaded;
}

void WindowOutputSettings::Save() const {
    QSettings settings = PelorandSettings();
    settings.setValue(kArchive, archive);
    settings.setValue(kArchivePath, archivePath);
    settings.setValue(kMqtt, mqtt);
    settings.setValue(kMqttUrl, mqttUrl);
    settings.setValue(kMqttUser, mqttUser);
    settings.setValue(kMqttPasswordFile, mqttPasswordFile);
    settings.setValue(kMqttCaFile, mqttCaFile);
    settings.setValue(kMqttCertFile, mqttCertFile);
    settings.setValue(kMqttKeyFile, mqttKeyFile);
    settings.setValue(kMqttDiscoveryPrefix, mqttDiscoveryPrefix);
    settings.setValue(kDedupeSeconds, dedupeSeconds);
    settings.setValue(kStation, station);
}

bool WindowOutputSettings::SameBroker(const WindowOutputSettings& other) const {
    return mqtt == other.mqtt && mqttUrl == other.mqttUrl && mqttUser == other.mqttUser &&
           mqttPasswordFile == other.mqttPasswordFile && mqttCaFile == other.mqttCaFile &&
           mqttCertFile == other.mqttCertFile && mqttKeyFile == other.mqttKeyFile &&
           mqttDiscoveryPrefix == other.mqttDiscoveryPrefix && station == other.station;
}
