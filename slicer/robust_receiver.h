// First stage of the chain when "Robust bit timing" is on, in place of the classic Slicer:
// 8-bit samples in, bits out to the same synchroniser. A slow DC remover, a matched filter
// (a running sum over one bit, i.e. integrate-and-dump), decision levels that follow the two bit
// levels, and a clock-recovery loop that times the bits from the transitions and holds its
// rate through long runs of equal bits, baseline restoration for AC-coupled input, and a
// reliability for each bit. Any sample rate with 4 or more samples per bit.
#pragma once

#include <cstdint>
#include <vector>

#include "common/capture_format.h"
#include "common/level_meter.h"
#include "common/sample_buffer.h"
#include "slicer/bit_sink.h"
#include "slicer/bit_source.h"

class RobustReceiver final : public BitSource {
public:
    static constexpr double kMinSamplesPerBit = 4.0;

    RobustReceiver(BitSink& bits, LevelMeter& meter) : bits_(bits), meter_(meter) {}

    // Sizes the filter for the rates and starts afresh. Allocates: call it before the samples,
    // never from the sample path. Returns false when there are fewer than 4 samples per bit.
    bool Configure(double sampleRate, double bitRate);
    void ProcessBuffer(SampleBuffer buffer);
    void ProcessSample(std::uint8_t sample);
    // The input has ended: a bit more than half heard is decided.
    void EndOfInput();
    // Start of a run: everything the receiver has learnt is forgotten.
    void ResetReceiver();
    // After a sync error the levels and the clock still hold; only the previous bit is forgotten,
    // so that the preamble count starts afresh.
    void ResetBitTiming() override { lastBitLevel_ = kLevelNone; }
    std::uint8_t LastBitLevel() const override { return lastBitLevel_; }

    double samplesPerBit() const { return samplesPerBit_; }
    // The decision threshold and the two tracked bit levels, as 8-bit sample values.
    double threshold() const;
    double highLevel() const;
    double lowLevel() const;

private:
    void DecideBit(double value);
    void TrackTiming(bool bit);
    void RestoreBaseline(double restored, double decidedLevel);
    double Droop() const;
    void UpdateMeter(std::uint8_t sample);

    BitSink& bits_;
    LevelMeter& meter_;

    double samplesPerBit_ = capture::kSampleRate / 512.0;
    double nominalStep_ = 512.0 / capture::kSampleRate;  // clock phase per sample, in bits
    double dcWeight_ = 0;                   // of the DC remover, per sample
    std::vector<double> window_;            // the last samples, for the running sum
    std::size_t windowAt_ = 0;

    double dc_ = 0;
    double windowSum_ = 0;
    double previousOutput_ = 0;  // filter output one sample back, for interpolation
    double phase_ = 0;           // 0 to 1 over a bit; the bit is decided when it wraps
    double stepTrim_ = 0;        // the loop's correction of the bit rate, in bits per sample
    double midValue_ = 0;        // filter output half a bit before the decision
    bool midTaken_ = false;
    double high_ = 0;            // tracked filter output of 1 bits and of 0 bits
    double low_ = 0;
    // Of the decided values around their level, in half-swings squared; starts as for a poor signal.
    static constexpr double kStartNoiseVariance = 0.25;
    double noiseVariance_ = kStartNoiseVariance;
    // What an AC-coupled input has taken away (in filter output units), the share of the way it
    // moves towards each bit's level, and the last such move before scaling.
    double droop_ = 0;
    double droopRate_ = 0;
    double previousDrive_ = 0;
    bool previousBit_ = false;
    std::uint8_t lastBitLevel_ = kLevelNone;

    std::int32_t meterSamples_ = 0;
    std::int32_t meterMin_ = 128;
};
