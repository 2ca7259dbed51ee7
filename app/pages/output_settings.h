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

    // pelorand/archive.sqlite in the user's data folder (XDG_DATA_HOME, ~/.local/share).
    static QString DefaultArchivePath();
    // The defaults above where nothing is stored.
    static WindowOutputSettings Load();
    void Save() const;

    bool operator==(const WindowOutputSettings&) const = default;
};
