#include "app/radio/radio_settings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "app/base/user_settings.h"
#include "radio/frequency_text.h"

namespace {

constexpr auto kSource = "radio/source";
constexpr auto kIqFile = "radio/iqFile";
constexpr auto kIqFormat = "radio/iqFormat";
constexpr auto kRtlTcp = "radio/rtlTcp";
constexpr auto kDongle = "radio/dongle";
constexpr auto kCenter = "radio/center";
constexpr auto kSampleRate = "radio/sampleRate";
constexpr auto kGain = "radio/gain";
constexpr auto kPpm = "radio/ppm";
constexpr auto kAllChannels = "radio/allChannels";
constexpr auto kRaster = "radio/raster";
constexpr auto kChannels = "radio/channels";

// A dongle's frequency error is a few tens of ppm; more is a typing slip.
constexpr int kMostPpm = 1000;

std::optional<double> Hz(const QString& text) {
    return radio::ParseFrequency(text.trimmed().toStdString());
}

// A channel line's frequency (its first word) and name (the rest).
std::pair<QString, QString> SplitChannel(const QString& line) {
    const QString trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(QRegularExpression("\\s"));
    if (space < 0) return {trimmed, QString()};
    return {trimmed.left(space), trimmed.mid(space + 1).trimmed()};
}

}  // namespace

RadioSettings RadioSettings::Load() {
    const QSettings settings = PelorandSettings();
    RadioSettings loaded;
    loaded.source = static_cast<Source>(
        std::clamp(settings.value(kSource, static_cast<int>(loaded.source)).toInt(), 0, 2));
    loaded.iqFile = settings.value(kIqFile, loaded.iqFile).toString();
    loaded.iqFormat = settings.value(kIqFormat, loaded.iqFormat).toString();
    loaded.rtlTcp = settings.value(kRtlTcp, loaded.rtlTcp).toString();
    loaded.dongle = settings.value(kDongle, loaded.dongle).toString();
    loaded.center = settings.value(kCenter, loaded.center).toString();
    loaded.sampleRate = settings.value(kSampleRate, loaded.sampleRate).toString();
    loaded.gain = settings.value(kGain, loaded.gain).toString();
    loaded.ppm = std::clamp(settings.value(kPpm, loaded.ppm).toInt(), -kMostPpm, kMostPpm);
    loaded.allChannels = settings.value(kAllChannels, loaded.allChannels).toBool();
    loaded.raster = settings.value(kRaster, loaded.raster).toString();
    loaded.channels = settings.value(kChannels, loaded.channels).toStringList();
    return loaded;
}

void RadioSettings::Save() const {
    QSettings settings = PelorandSettings();
    settings.setValue(kSource, static_cast<int>(source));
    settings.setValue(kIqFile, iqFile);
    settings.setValue(kIqFormat, iqFormat);
    settings.setValue(kRtlTcp, rtlTcp);
    settings.setValue(kDongle, dongle);
    settings.setValue(kCenter, center);
    settings.setValue(kSampleRate, sampleRate);
    settings.setValue(kGain, gain);
    settings.setValue(kPpm, ppm);
    settings.setValue(kAllChannels, allChannels);
    settings.setValue(kRaster, raster);
    settings.setValue(kChannels, channels);
}

std::variant<live::RadioRunSettings, std::string> RadioSettings::RunSettings() const {
    live::RadioRunSettings run;
    run.source = static_cast<live::RadioSource>(source);
    run.rateGivenBy = "the sample rate under Input > Radio";
    switch (source) {
        case Source::kIqFile:
            if (iqFile.trimmed().isEmpty()) return std::string("choose the IQ file to decode");
            run.iqPath = iqFile.trimmed().toStdString();
            if (!iqFormat.isEmpty()) {
                run.iqFormat = radio::ParseIqFormat(iqFormat.toStdString());
                if (!run.iqFormat)
                    return "the IQ format \"" + iqFormat.toStdString() +
                           "\" is not one of cu8, cs8, cs16, cf32 or wav";
            }
            break;
        case Source::kRtlTcp:
            if (auto address = radio::ParseRtlTcpAddress(rtlTcp.trimmed().toStdString())) {
                run.rtlTcp = *address;
            } else {
                return "the rtl_tcp server \"" + rtlTcp.toStdString() +
                       "\" is not HOST or HOST:PORT (127.0.0.1:1234)";
            }
            break;
        case Source::kDongle:
            run.dongle = dongle.trimmed().toStdString();
            break;
    }
    const auto centerHz = Hz(center);
    if (!centerHz || *centerHz > 4.0e9)
        return "the centre frequency \"" + center.toStdString() +
               "\" is not a frequency such as 466.05M";
    run.centerHz = std::llround(*centerHz);
    const bool fromHeader = source == Source::kIqFile && sampleRate.trimmed().isEmpty();
    if (!fromHeader) {
        const auto rate = Hz(sampleRate);
        if (!rate || *rate > 1.0e8)
            return "the sample rate \"" + sampleRate.toStdString() +
                   "\" is not a rate such as 2.4M";
        run.sampleRate = *rate;
    }
    if (source != Source::kIqFile && gain.trimmed() != "auto") {
        run.gainDb = Hz(gain);
        if (!run.gainDb || *run.gainDb > 100.0)
            return "the gain \"" + gain.toStdString() + "\" is not \"auto\" or dB such as 40";
    }
    if (ppm < -kMostPpm || ppm > kMostPpm)
        return "the frequency correction " + std::to_string(ppm) + " ppm is past ±1000";
    run.ppm = ppm;
    if (allChannels) {
        const auto step = Hz(raster);
        if (!step || *step < 1000.0 || *step > 1.0e6)
            return "the channel raster \"" + raster.toStdString() + "\" is not a step such as 25k";
        run.rasterHz = std::llround(*step);
        return run;
    }
    for (const QString& line : channels) {
        const auto [frequency, name] = SplitChannel(line);
        if (frequency.isEmpty()) continue;
        const auto hz = Hz(frequency);
        if (!hz)
            return "the channel \"" + frequency.toStdString() +
                   "\" is not a frequency such as 466.075M";
        run.channelsHz.push_back(std::llround(*hz));
    }
    if (run.channelsHz.empty()) return std::string("list the channels to decode, or choose all");
    return run;
}

QString RadioSettings::InputName() const {
    switch (source) {
        case Source::kIqFile:
            return "Radio: " + QFileInfo(iqFile).fileName();
        case Source::kRtlTcp:
            return "Radio: rtl_tcp " + rtlTcp.trimmed();
        case Source::kDongle:
            break;
    }
    return dongle.trimmed().isEmpty() ? QString("Radio: dongle")
                                      : "Radio: dongle " + dongle.trimmed();
}

QString RadioSettings::ChannelName(std::int64_t hz) const {
    for (const QString& line : channels) {
        const auto [frequency, name] = SplitChannel(line);
        if (const auto at = Hz(frequency); at && std::llround(*at) == hz) return name;
    }
    return QString();
}
