// Where the window's pages go besides the view and the log: the archive (on unless the user turns
// it off, in the user's data folder unless another file is chosen) and an MQTT broker (off until
// a URL is given). Kept in the user's settings.
#pragma once

#include <QString>

struct WindowOutputSettings {
    bool archive = true;
    QString archivePath = DefaultArchivePath();
    bool mqtt = false;
    QString mqttUrl;
    // The broker's login and TLS files (empty: none; the CA store of the system for mqtts://),
    // and the prefix Home Assistant discovers the pages under (empty: no discovery). The password
    // is read from its file at each Start, or from PELORAND_MQTT_PASSWORD; never kept here.
    QString mqttUser{};
    QString mqttPasswordFile{};
    QString mqttCaFile{};
    QString mqttCertFile{};
    QString mqttKeyFile{};
    QString mqttDiscoveryPrefix = "homeassistant";
    // With the checked decoders, a page heard again within this many seconds is shown once; 0:
    // every copy.
    int dedupeSeconds = 60;
    // This station's name in every page's record and archive row (empty: the host's name); when
    // set, the pages are also published under TOPIC/NAME.
    QString station{};

    // pelorand/archive.sqlite in the user's data folder (XDG_DATA_HOME, ~/.local/share).
    static QString DefaultArchivePath();
    // The defaults above where nothing is stored.
    static WindowOutputSettings Load();
    void Save() const;

    bool operator==(const WindowOutputSettings&) const = default;
    // The broker's part differs: the publisher starts again with it.
    bool SameBroker(const WindowOutputSettings& other) const;
};
