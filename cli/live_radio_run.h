// What the command line's live radio sources share: the channels planned, a ring of two seconds of
// IQ, the source's reader started into it, the channels decoded on the run's thread until a stop,
// and the samples lost said at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_source.h"
#include "live/iq_ring.h"

struct LiveRadioPlan {
    double sampleRate = 0.0;
    std::int64_t centerHz = 0;
    std::vector<std::int64_t> channelsHz;
    std::int64_t rasterHz = 0;
};

struct LiveReaderHooks {
    // Starts reading into the ring: nullopt, or why not in one sentence.
    std::function<std::optional<std::string>(live::IqRing&)> start;
    // Stops reading (bounded); the ring is read no more after it.
    std::function<void()> stop;
    // Said at the end, after the samples lost: what else went wrong on the way (nullopt: nothing).
    std::function<std::optional<std::string>()> summary;
};

std::optional<std::string> RunLiveRadio(CliRunContext& run, const LiveRadioPlan& plan,
                                        const LiveReaderHooks& reader);
