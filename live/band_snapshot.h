// The band as a display shows it, handed from the run's thread to whoever shows it: the
// channeliser's power across the band, the channels' places in it and which of them carry a
// transmission. Taken a few times a second of IQ, not every block, so that watching costs nothing
// the decoding would notice.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "radio/radio_receiver.h"

namespace live {

struct Band {
    // Power in dB (relative), lowest frequency first, one value a column.
    std::vector<float> powerDb;
    // Each channel's place across the band, 0 at its lowest edge and 1 at its highest.
    std::vector<double> channelPlaces;
    std::vector<std::int64_t> channelsHz;
    std::vector<bool> carrying;
    // A channel's passband, as a share of the band.
    double channelWidth = 0.0;
    // Counts the snapshots taken: unchanged, nothing new to draw.
    std::uint64_t serial = 0;
};

class BandSnapshot final : public radio::BlockObserver {
  public:
    // columns: the display's resolution; takesPerSecond: how often the band is taken, in seconds
    // of IQ.
    explicit BandSnapshot(std::size_t columns, double takesPerSecond = 5.0)
        : columns_(columns), takesPerSecond_(takesPerSecond) {}

    // The run's thread.
    void BlockDone(const radio::RadioReceiver& receiver) override;
    // Any thread: the latest band (empty before the first).
    Band Latest() const;
    // Before a run, while no thread feeds it: the last run's band goes.
    void Reset();

  private:
    void Take(const radio::RadioReceiver& receiver);

    std::size_t columns_;
    double takesPerSecond_;
    // The run's thread only.
    std::uint64_t blocks_ = 0;
    std::vector<float> scratch_;
    mutable std::mutex mutex_;
    Band band_;
};

}  // namespace live
