// The robust receivers' shared front end: the running sum of the input samples over the latest
// block and enough of the blocks before it for the longest bit. A receiver reads its matched
// filter (the sum over one bit, integrate-and-dump) at any instant from two entries, so it works
// per bit, not per sample, and the three bit rates share one pass over the samples.
#pragma once

#include <cstdint>
#include <vector>

#include "common/sample_buffer.h"

class SampleIntegral {
  public:
    // Keeps at least this many samples before each new block, and starts afresh. Allocates:
    // call it before the samples.
    void Configure(double historySamples);
    // Sample 0 comes next; the signal before it counts as the centre line.
    void Reset();
    // Appends a block; allocates only when a block is longer than every one before it.
    void Append(SampleBuffer buffer);

    // One past the last sample held, counted from the first sample of the run.
    double end() const {
        return static_cast<double>(first_ + static_cast<std::int64_t>(sums_.size()) - 1);
    }
    // The sum of the signal from instant from to instant to (to - from no longer than the history),
    // sample k holding from k to k + 1; to must not lie beyond end().
    double Sum(double from, double to) const;

  private:
    // What the signal has added up to at an instant: whole samples from the table, and the part
    // of the sample it falls in. Kept apart so that the difference of two stays exact.
    struct Point {
        std::uint32_t whole = 0;
        double part = 0;
    };
    Point At(double instant) const;

    // sums_[k]: the samples before sample first_ + k, added up modulo 2^32; differences of up to
    // 16 million samples stay exact.
    std::vector<std::uint32_t> sums_ = {0};
    std::int64_t first_ = 0;
    std::size_t history_ = 0;
};
