#include "slicer/slicer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void Slicer::ProcessBuffer(SampleBuffer buffer) {
    const std::uint8_t* sample = buffer.data;
    const std::uint8_t* const end = buffer.data + buffer.length;
    while (sample != end) {
        sample = SkipQuietSamples(sample, end);
        if (sample != end) ProcessSample(*sample++);
    }
}

namespace {

using Lanes = std::uint8_t __attribute__((vector_size(16)));

// 16 samples at a time while all of them lie in the band; extremes folded into low and high.
const std::uint8_t* ScanBlocks(const std::uint8_t* at, const std::uint8_t* stop, std::int32_t lowest,
                               std::uint32_t band, std::int32_t& low, std::int32_t& high) {
    if (stop - at < 16) return at;
    const Lanes offset = Lanes{} + static_cast<std::uint8_t>(lowest);
    const Lanes width = Lanes{} + static_cast<std::uint8_t>(band);
    Lanes smallest = Lanes{} + static_cast<std::uint8_t>(low);
    Lanes largest = Lanes{} + static_cast<std::uint8_t>(high);
    for (; stop - at >= 16; at += 16) {
        Lanes values;
        std::memcpy(&values, at, sizeof values);
        // Below lowest wraps round to more than the band, so one unsigned compare tests both ends.
        const auto outside = (values - offset) > width;
        std::uint64_t halves[2];
        std::memcpy(halves, &outside, sizeof halves);
        if ((halves[0] | halves[1]) != 0) break;
        smallest = values < smallest ? values : smallest;
        largest = values > largest ? values : largest;
    }
    for (int lane = 0; lane < 16; ++lane) {
        low = std::min<std::int32_t>(low, smallest[lane]);
        high = std::max<std::int32_t>(high, largest[lane]);
    }
    return at;
}

}  // namespace

// Most samples neither change the level, nor end a bit, nor end a threshold block: for those
// ProcessSample only counts and tracks the extremes. This loop does just that, with the state in
// registers, and stops at the first sample that needs the full step.
const std::uint8_t* Slicer::SkipQuietSamples(const std::uint8_t* sample, const std::uint8_t* end) {
    // Samples in [lowest, highest] keep the level of the current run.
    std::int32_t lowest = runLevel_ == kLevelLow ? 0 : lowThreshold_;
    std::int32_t highest = runLevel_ == kLevelHigh ? 255 : highThreshold_;
    if (sampleLevel_ != runLevel_ || highest < lowest) return sample;
    const auto band = static_cast<std::uint32_t>(highest - lowest);
    std::int32_t room = std::min(samplesPerBit_ - runLength_, 20 * samplesPerBit_ - blockSamples_);
    if (room <= 0) return sample;
    const std::uint8_t* const stop = sample + std::min<std::ptrdiff_t>(room, end - sample);
    std::int32_t low = blockMin_;
    std::int32_t high = blockMax_;
    const std::uint8_t* at = ScanBlocks(sample, stop, lowest, band, low, high);
    for (; at != stop; ++at) {
        const std::int32_t value = *at;
        if (static_cast<std::uint32_t>(value - lowest) > band) break;
        low = value < low ? value : low;
        high = value > high ? value : high;
    }
    const auto skipped = static_cast<std::int32_t>(at - sample);
    runLength_ += skipped;
    blockSamples_ += skipped;
    blockMin_ = low;
    blockMax_ = high;
    return at;
}

void Slicer::ProcessSample(std::uint8_t sample) {
    ++runLength_;
    ++blockSamples_;
    if (sample < blockMin_) blockMin_ = sample;
    if (sample > blockMax_) blockMax_ = sample;
    if (blockSamples_ > 20 * samplesPerBit_) UpdateThresholds();

    // A sample on a threshold does not cross it.
    if (sample < lowThreshold_) {
        sampleLevel_ = kLevelLow;
    } else if (sample > highThreshold_) {
        sampleLevel_ = kLevelHigh;
    }
    if (runLevel_ == sampleLevel_ && runLength_ <= samplesPerBit_) return;
    CloseRun();
}

void Slicer::CloseRun() {
    // Runs of half a bit or less are noise spikes, not data: they give no bit.
    if (runLength_ > samplesPerBit_ / 2) {
        const std::uint8_t level = runLevel_;
        bits_.ProcessBit(level);
        // A sync error inside ProcessBit has reset the timing; the levels read below are its zeros.
        lastBitLevel_ = runLevel_;
    }
    runLength_ = 0;
    runLevel_ = sampleLevel_;
}

void Slicer::UpdateThresholds() {
    // Each threshold sits at 40 % of the swing on its side of the centre line.
    lowThreshold_ = blockMin_ + ((128 - blockMin_) * 60) / 100;
    highThreshold_ = blockMax_ - ((blockMax_ - 128) * 60) / 100;
    meter_.SetPosition(128 - blockMin_);
    blockMin_ = 128;
    blockMax_ = 128;
    blockSamples_ = 0;
}

void Slicer::ResetSlicer() {
    ResetBitTiming();
    blockSamples_ = 0;
    blockMin_ = 128;
    blockMax_ = 128;
}

void Slicer::ResetBitTiming() {
    sampleLevel_ = kLevelNone;
    runLevel_ = kLevelNone;
    lastBitLevel_ = kLevelNone;
    runLength_ = 0;
}
