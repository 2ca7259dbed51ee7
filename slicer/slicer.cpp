#include "slicer/slicer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "slicer/threshold_crossings.h"

// Between two threshold updates the thresholds hold, so a stretch of samples is sliced from two
// bit masks (below the low threshold, above the high one) a chunk at a time: only the samples
// that change the level and those that end a bit take a step of their own. ProcessSample remains
// the rule; this path must give exactly its bits and state, wherever the buffers are cut.
void Slicer::ProcessBuffer(SampleBuffer buffer) {
    const std::uint8_t* sample = buffer.data;
    const std::uint8_t* const end = buffer.data + buffer.length;
    while (sample != end) {
        // The sample that ends a threshold block goes the full way.
        const std::int32_t room = 20 * samplesPerBit_ - blockSamples_;
        if (room <= 0 || !CanSliceSpan()) {
            ProcessSample(*sample++);
            continue;
        }
        const auto count = static_cast<std::int32_t>(std::min<std::ptrdiff_t>(room, end - sample));
        SliceSpan(sample, count);
        sample += count;
    }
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

// What the span walk takes for granted; anything else (a bit timing changed from outside, a
// samplesPerBit cut short while a run was open) goes through ProcessSample.
bool Slicer::CanSliceSpan() const {
    return samplesPerBit_ > 0 && sampleLevel_ == runLevel_ && runLength_ <= samplesPerBit_ &&
           lowThreshold_ >= 0 && lowThreshold_ <= 128 && highThreshold_ >= 128 &&
           highThreshold_ <= 255;
}

void Slicer::SliceSpan(const std::uint8_t* samples, std::int32_t count) {
    ThresholdCrossings crossings(lowThreshold_, highThreshold_);
    for (std::int32_t at = 0; at < count; at += kCrossingChunk) {
        const std::int32_t length = std::min(kCrossingChunk, count - at);
        const CrossingMasks masks = crossings.Find(samples + at, length);
        SliceChunk(length, masks.below, masks.above);
    }
    blockSamples_ += count;
    blockMin_ = std::min<std::int32_t>(blockMin_, crossings.lowest());
    blockMax_ = std::max<std::int32_t>(blockMax_, crossings.highest());
}

// One chunk of at most 64 samples, bit i of each mask for sample i. Spikes (runs of half a bit or
// less) only flip the level, so they are followed here with the run and its level in registers;
// the members are brought up to date where a run gives a bit.
void Slicer::SliceChunk(std::int32_t count, std::uint64_t below, std::uint64_t above) {
    const std::int32_t perBit = samplesPerBit_;
    const std::int32_t half = perBit / 2;
    std::int32_t run = runLength_;
    std::uint8_t level = runLevel_;
    std::int32_t at = 0;
    while (at < count) {
        // The crossings that end the level: the other threshold's, or either while there is none.
        std::uint64_t ends = level == kLevelHigh ? below : above;
        if (level == kLevelNone) ends = below | above;
        std::uint8_t next = level;
        while (at < count) {
            const std::uint64_t ahead = ends >> at;
            const std::int32_t change = ahead != 0 ? at + std::countr_zero(ahead) : count;
            if (run + change - at > perBit) {
                // The run fills a whole bit before the level changes.
                at += perBit + 1 - run;
                run = perBit + 1;
                break;
            }
            run += change - at;
            at = change;
            if (at == count) break;
            ++run;
            ++at;
            next = (below >> change) & 1 ? kLevelLow : kLevelHigh;
            if (run > half) break;
            run = 0;
            level = next;
            ends = next == kLevelHigh ? below : above;
        }
        if (at == count && next == level && run <= perBit) break;
        runLength_ = run;
        runLevel_ = level;
        sampleLevel_ = next;
        CloseRun();
        // Read back: a sync error inside ProcessBit drops the level to none.
        run = runLength_;
        level = runLevel_;
    }
    runLength_ = run;
    runLevel_ = level;
    sampleLevel_ = level;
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
