// First stage of the chain: 8-bit samples in, bits out. Two adaptive thresholds with hysteresis
// give a level per sample; every change of level restarts the bit timing, and a level that lasts
// is cut into bits of samplesPerBit + 1 samples.
#pragma once

#include <cstdint>

#include "common/capture_format.h"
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
    std::uint8_t LastBitLevel() const override { return lastBitLevel_; }

    // The start thresholds sit this far either side of the centre line.
    static constexpr std::int32_t kHysteresis = 42;

    // Set by the decoding chain from the input's sample rate and the bit rate.
    void SetSamplesPerBit(std::int32_t samplesPerBit) { samplesPerBit_ = samplesPerBit; }

    std::int32_t lowThreshold() const { return lowThreshold_; }
    std::int32_t highThreshold() const { return highThreshold_; }
    std::int32_t samplesPerBit() const { return samplesPerBit_; }
    std::int32_t blockSamples() const { return blockSamples_; }
    std::int32_t blockMin() const { return blockMin_; }
    std::int32_t blockMax() const { return blockMax_; }
    std::uint8_t sampleLevel() const { return sampleLevel_; }
    std::uint8_t runLevel() const { return runLevel_; }
    std::int32_t runLength() const { return runLength_; }

  private:
    bool CanSliceSpan() const;
    void SliceSpan(const std::uint8_t* samples, std::int32_t count);
    void SliceChunk(std::int32_t count, std::uint64_t below, std::uint64_t above);
    void UpdateThresholds();
    void CloseRun();

    BitSink& bits_;
    LevelMeter& meter_;

    // The thresholds and samplesPerBit carry over from one run to the next.
    std::int32_t lowThreshold_ = 128 - kHysteresis;
    std::int32_t highThreshold_ = 128 + kHysteresis;
    std::int32_t samplesPerBit_ = capture::kSampleRate / 512;

    std::int32_t blockSamples_ = 0;
    std::int32_t blockMin_ = 128;
    std::int32_t blockMax_ = 128;
    std::uint8_t sampleLevel_ = kLevelNone;
    std::uint8_t runLevel_ = kLevelNone;
    // Read by the preamble detector: the level of the bit before the one being delivered.
    std::uint8_t lastBitLevel_ = kLevelNone;
    std::int32_t runLength_ = 0;
};
