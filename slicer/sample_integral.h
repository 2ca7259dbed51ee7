// The robust receivers' shared front end: the running sum of the input samples over the latest
// block and enough of the blocks before it for the longest bit. The samples are summed at the
// input's own resolution where the block carries it, so that a quiet input keeps its shape; the
// sums still read in 8-bit sample units (128 the centre line). A receiver reads its matched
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
    // Appends a block, its full samples where it has them (clipped to -1..1), else its 8-bit
    // ones; allocates only when a block is longer than every one before it.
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
        std::uint64_t whole = 0;
        double part = 0;
    };
    Point At(double instant) const;

    // sums_[k]: the samples before sample first_ + k, in fixed point (an 8-bit step is 2^23, so
    // a sample is at most 2^31) added up modulo 2^64: every difference stays exact, and an 8-bit
    // sample adds exactly what it did when it was all there was.
    std::vector<std::uint64_t> sums_ = {0};
    std::int64_t first_ = 0;
    std::size_t history_ = 0;
};
