// First stage of the chain: 8-bit samples in, bits out. Two adaptive thresholds with hysteresis
// give a level per sample; every change of level restarts the bit timing, and a level that lasts
// is cut into bits of samplesPerBit + 1 samples.
#pragma once

#include <cstdint>

#include "common/level_meter.h"
#include "common/sample_buffer.h"
#include "slicer/bit_sink.h"
#include "slicer/bit_source.h"

class Slicer final : public BitSource {
public:
    Slicer(BitSink& bits, LevelMeter& meter) : bits_(bits), meter_(meter) {}

    void ProcessBuffer(SampleBuffer buffer);
    void ProcessSample(std::uint8_t sample);
    // Start of a run: timing and threshold block restart; thresholds and samplesPerBit carry over.
    void ResetSlicer();
    // After a sync error: only the bit timing restarts.
    void ResetBitTiming() override;
    std::uint8_t LastBitLevel() const override { return lastBitLevel; }

    // Set when the main window is created; carried over between runs.
    std::int32_t lowThreshold = 128 - 42;
    std::int32_t highThreshold = 128 + 42;
    std::int32_t samplesPerBit = 11025 / 512;

    std::int32_t blockSamples = 0;
    std::int32_t blockMin = 128;
    std::int32_t blockMax = 128;
    std::uint8_t sampleLevel = kLevelNone;
    std::uint8_t runLevel = kLevelNone;
    // Read by the preamble detector: the level of the bit before the one being delivered.
    std::uint8_t lastBitLevel = kLevelNone;
    std::int32_t runLength = 0;

private:
    const std::uint8_t* SkipQuietSamples(const std::uint8_t* sample, const std::uint8_t* end);
    void UpdateThresholds();
    void CloseRun();

    BitSink& bits_;
    LevelMeter& meter_;
};
