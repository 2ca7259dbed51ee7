// The run's side of a live radio source: the ring's IQ channelised and decoded on the run's thread
// until a stop or until the source gives up. Each gap in the IQ (an overrun, a dropped connection)
// ends the channels' open pages, marked; the source's notes and the first overrun are said as they
// come, the samples lost in a summary at the end.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "live/iq_ring.h"
#include "radio/radio_receiver.h"

namespace live {

struct LiveRun {
    IqRing& ring;
    radio::RadioReceiver& receiver;
    double sampleRate = 0.0;
    // Polled between reads (each waits a fifth of a second at most).
    std::function<bool()> stopAsked;
    // One line to the user.
    std::function<void(const std::string&)> say;
};

// Until a stop (nullopt) or the ring closes (its problem).
std::optional<std::string> RunLiveRadio(const LiveRun& run);

// "lost 2400 samples of IQ (0.001 s) in 1 overrun: the decoding fell behind the input";
// nullopt when nothing was lost.
std::optional<std::string> LostSummary(std::int64_t lostSamples, std::int64_t overruns,
                                       double sampleRate);

}  // namespace live
