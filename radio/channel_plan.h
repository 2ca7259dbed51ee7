// The channels a run decodes: the ones the user names, or every channel of a raster inside the
// passband. A channel outside the passband is refused in one sentence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace radio {

struct ChannelRequest {
    double sampleRate = 0.0;
    std::int64_t centerHz = 0;
    // Named channels, in the user's order.
    std::vector<std::int64_t> channelsHz;
    // Every multiple of this inside the passband instead; 0 for none.
    std::int64_t rasterHz = 0;
};

// How far from the centre a channel may lie: its passband must fit inside the IQ's band.
double PassbandHalfWidth(double sampleRate);
// The channels, lowest first, without repeats; or the sentence that refuses them.
std::optional<std::string> PlanChannels(const ChannelRequest& request,
                                        std::vector<std::int64_t>& channels);

}  // namespace radio
