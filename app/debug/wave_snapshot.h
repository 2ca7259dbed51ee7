// The hand-over of the latest input samples from the audio thread to the wave view on the GUI
// thread: a lock-free triple buffer, so neither side ever waits for the other. The decoder writes
// through SampleTap; the view takes the newest complete picture when it repaints.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "decoder/sample_tap.h"

struct WaveFrame {
    // The latest samples, oldest first; fewer than the capacity until the input has filled it.
    std::vector<std::uint8_t> samples;
    double low = 128;
    double high = 128;
    std::uint64_t serial = 0;  // 0: nothing received yet
};

class WaveSnapshot final : public SampleTap {
  public:
    // Allocates the three frames once; the audio thread never allocates.
    explicit WaveSnapshot(std::size_t capacity);

    void Tap(SampleBuffer buffer, double low, double high) override;
    // GUI thread: the newest published frame (the same one again when nothing new came).
    const WaveFrame& Latest();
    std::size_t capacity() const { return capacity_; }

  private:
    static constexpr unsigned kFresh = 4;  // flag bit beside the slot index in middle_

    std::size_t capacity_;
    std::array<WaveFrame, 3> frames_;
    // Writer's own history of the latest samples, as a ring.
    std::vector<std::uint8_t> ring_;
    std::size_t ringAt_ = 0;
    std::size_t ringFilled_ = 0;
    std::uint64_t serial_ = 0;
    unsigned back_ = 0;                // writer's slot
    std::atomic<unsigned> middle_{1};  // the slot handed over, with kFresh when unread
    unsigned front_ = 2;               // reader's slot
};
