#include "app/debug/wave_snapshot.h"

#include <algorithm>

WaveSnapshot::WaveSnapshot(std::size_t capacity) : capacity_(capacity), ring_(capacity, 128) {
    for (WaveFrame& frame : frames_) frame.samples.reserve(capacity);
}

void WaveSnapshot::Tap(SampleBuffer buffer, double low, double high) {
    for (std::size_t i = 0; i < buffer.length; ++i) {
        ring_[ringAt_] = buffer.data[i];
        ringAt_ = (ringAt_ + 1) % capacity_;
    }
    ringFilled_ = std::min(capacity_, ringFilled_ + buffer.length);

    WaveFrame& frame = frames_[back_];
    // Within the reserved capacity: no allocation here.
    frame.samples.resize(ringFilled_);
    const std::size_t start = (ringAt_ + capacity_ - ringFilled_) % capacity_;
    for (std::size_t i = 0; i < ringFilled_; ++i) frame.samples[i] = ring_[(start + i) % capacity_];
    frame.low = low;
    frame.high = high;
    frame.serial = ++serial_;
    back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

const WaveFrame& WaveSnapshot::Latest() {
    if (middle_.load(std::memory_order_acquire) & kFresh) {
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & ~kFresh;
    }
    return frames_[front_];
}
