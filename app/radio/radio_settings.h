// Input > Radio: the radio's settings as the user typed them (the source, its tuning and the
// channels, each with a name of the user's), kept in the user's settings, and turned into a run's
// settings with one sentence for the first thing that cannot be used.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <variant>

#include "live/radio_run.h"

struct RadioSettings {
    enum class Source { kIqFile = 0, kRtlTcp = 1, kDongle = 2 };

    Source source = Source::kRtlTcp;
    QString iqFile;
    // "" from the file's name (".wav"), else cu8; or cu8, cs8, cs16, cf32, wav.
    QString iqFormat;
    QString rtlTcp = "127.0.0.1:1234";
    // "" the first dongle; an index or a serial number.
    QString dongle;
    QString center = "466.05M";
    // "" for a WAV file's own rate.
    QString sampleRate = "2.4M";
    // "auto" or dB.
    QString gain = "auto";
    int ppm = 0;
    // Every channel of the raster instead of the list.
    bool allChannels = true;
    QString raster = "25k";
    // One channel a line: its frequency, then its name if it has one ("466.075M Fire brigade").
    QStringList channels;

    static RadioSettings Load();
    void Save() const;
    bool operator==(const RadioSettings&) const = default;

    // The run's settings, or the sentence that says what cannot be used.
    std::variant<live::RadioRunSettings, std::string> RunSettings() const;
    // What the status bar calls the input: "Radio: rtl_tcp 127.0.0.1:1234".
    QString InputName() const;
    // The name the user gave the channel at this frequency; empty when none.
    QString ChannelName(std::int64_t hz) const;
};
