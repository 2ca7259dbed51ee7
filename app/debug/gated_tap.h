// A sample tap that passes the decoder's samples on only while it is open: the wave view opens it
// while it is shown, so a closed view costs the decoding thread one flag read per block.
#pragma once

#include <atomic>

#include "decoder/sample_tap.h"

class GatedTap final : public SampleTap {
  public:
    explicit GatedTap(SampleTap& next) : next_(next) {}

    void Tap(SampleBuffer buffer, double low, double high) override {
        if (open_.load(std::memory_order_relaxed)) next_.Tap(buffer, low, high);
    }
    // From any thread.
    void SetOpen(bool open) { open_.store(open, std::memory_order_relaxed); }
    bool open() const { return open_.load(std::memory_order_relaxed); }

  private:
    SampleTap& next_;
    std::atomic<bool> open_{false};
};
