#include "radio/channel_plan.h"

#include <algorithm>
#include <cmath>

#include "decoder/page_format.h"
#include "radio/fast_channelizer.h"

namespace radio {

double PassbandHalfWidth(double sampleRate) {
    return sampleRate / 2.0 - FastChannelizer::kChannelRate / 2.0;
}

std::optional<std::string> PlanChannels(const ChannelRequest& request,
                                        std::vector<std::int64_t>& channels) {
    channels.clear();
    const double half = PassbandHalfWidth(request.sampleRate);
    const auto low =
        static_cast<std::int64_t>(std::ceil(static_cast<double>(request.centerHz) - half));
    const auto high =
        static_cast<std::int64_t>(std::floor(static_cast<double>(request.centerHz) + half));
    if (half <= 0.0) return "the sample rate is too low for a channel of 25 kHz";
    if (request.rasterHz > 0) {
        const std::int64_t raster = request.rasterHz;
        for (std::int64_t f = (low + raster - 1) / raster * raster; f <= high; f += raster)
            channels.push_back(f);
        if (channels.empty()) return "no channel of the raster lies inside the passband";
        return std::nullopt;
    }
    for (const std::int64_t f : request.channelsHz) {
        if (f < low || f > high)
            return "the channel " + FrequencyText(f) + " lies outside the passband (" +
                   FrequencyText(low) + " to " + FrequencyText(high) + ")";
        channels.push_back(f);
    }
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    if (channels.empty()) return "no channel to decode: give --channel or --channels all";
    return std::nullopt;
}

}  // namespace radio
