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
    std::int32_t lowest = runLevel == kLevelLow ? 0 : lowThreshold;
    std::int32_t highest = runLevel == kLevelHigh ? 255 : highThreshold;
    if (sampleLevel != runLevel || highest < lowest) return sample;
    const auto band = static_cast<std::uint32_t>(highest - lowest);
    std::int32_t room = std::min(samplesPerBit - runLength, 20 * samplesPerBit - blockSamples);
    if (room <= 0) return sample;
    const std::uint8_t* const stop = sample + std::min<std::ptrdiff_t>(room, end - sample);
    std::int32_t low = blockMin;
    std::int32_t high = blockMax;
    const std::uint8_t* at = ScanBlocks(sample, stop, lowest, band, low, high);
    for (; at != stop; ++at) {
        const std::int32_t value = *at;
        if (static_cast<std::uint32_t>(value - lowest) > band) break;
        low = value < low ? value : low;
        high = value > high ? value : high;
    }
    const auto skipped = static_cast<std::int32_t>(at - sample);
    runLength += skipped;
    blockSamples += skipped;
    blockMin = low;
    blockMax = high;
    return at;
}

void Slicer::ProcessSample(std::uint8_t sample) {
    ++runLength;
    ++blockSamples;
    if (sample < blockMin) blockMin = sample;
    if (sample > blockMax) blockMax = sample;
    if (blockSamples > 20 * samplesPerBit) UpdateThresholds();

    // A sample on a threshold does not cross it.
    if (sample < lowThreshold) {
        sampleLevel = kLevelLow;
    } else if (sample > highThreshold) {
        sampleLevel = kLevelHigh;
    }
    if (runLevel == sampleLevel && runLength <= samplesPerBit) return;
    CloseRun();
}

void Slicer::CloseRun() {
    // Runs of half a bit or less are noise spikes, not data: they give no bit.
    if (runLength > samplesPerBit / 2) {
        const std::uint8_t level = runLevel;
        bits_.ProcessBit(level);
        // A sync error inside ProcessBit has reset the timing; the levels read below are its zeros.
        lastBitLevel = runLevel;
    }
    runLength = 0;
    runLevel = sampleLevel;
}

void Slicer::UpdateThresholds() {
    // Each threshold sits at 40 % of the swing on its side of the centre line.
    lowThreshold = blockMin + ((128 - blockMin) * 60) / 100;
    highThreshold = blockMax - ((blockMax - 128) * 60) / 100;
    meter_.SetPosition(128 - blockMin);
    blockMin = 128;
    blockMax = 128;
    blockSamples = 0;
}

void Slicer::ResetSlicer() {
    ResetBitTiming();
    blockSamples = 0;
    blockMin = 128;
    blockMax = 128;
}

void Slicer::ResetBitTiming() {
    sampleLevel = kLevelNone;
    runLevel = kLevelNone;
    lastBitLevel = kLevelNone;
    runLength = 0;
}
