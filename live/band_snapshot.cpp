#include "live/band_snapshot.h"

#include <algorithm>
#include <cmath>

namespace live {

void BandSnapshot::BlockDone(const radio::RadioReceiver& receiver) {
    const radio::FastChannelizer& channelizer = receiver.channelizer();
    const double blocksPerSecond =
        channelizer.sampleRate() / static_cast<double>(channelizer.hop());
    const auto every = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::lround(blocksPerSecond / takesPerSecond_)));
    if (blocks_++ % every == 0) Take(receiver);
}

void BandSnapshot::Take(const radio::RadioReceiver& receiver) {
    const radio::FastChannelizer& channelizer = receiver.channelizer();
    scratch_.resize(columns_);
    channelizer.BandPower(scratch_);
    // A floor far under any noise keeps an all-zero band (silence, a test's clean signal) finite.
    for (float& power : scratch_) power = 10.0f * std::log10(std::max(power, 1e-20f));
    const double rate = channelizer.sampleRate();
    std::lock_guard lock(mutex_);
    band_.powerDb = scratch_;
    band_.channelWidth = 2.0 * radio::FastChannelizer::kPassbandHz / rate;
    band_.channelPlaces.resize(receiver.channelCount());
    band_.channelsHz.resize(receiver.channelCount());
    band_.carrying.resize(receiver.channelCount());
    for (std::size_t i = 0; i < receiver.channelCount(); ++i) {
        band_.channelsHz[i] = receiver.channelHz(i);
        band_.channelPlaces[i] =
            0.5 + static_cast<double>(receiver.channelHz(i) - receiver.centerHz()) / rate;
        band_.carrying[i] = receiver.carrierUp(i);
    }
    ++band_.serial;
}

void BandSnapshot::Reset() {
    std::lock_guard lock(mutex_);
    blocks_ = 0;
    band_ = Band();
}

Band BandSnapshot::Latest() const {
    std::lock_guard lock(mutex_);
    return band_;
}

}  // namespace live
