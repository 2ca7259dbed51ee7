// First stage of the chain when "Robust bit timing" is on, in place of the classic Slicer:
// 8-bit samples in, bits out to the same synchroniser. A matched filter (the sum over one bit,
// integrate-and-dump, read from the shared SampleIntegral at two instants a bit), a slow DC
// remover, decision levels that follow the two bit levels, and a clock-recovery loop that times
// the bits from the transitions and holds its rate through long runs of equal bits, the inverse of
// the coupling of an AC-coupled input (its corner learnt), and a reliability for each bit. Its work
// is per bit, not per sample. Any sample rate with 4 or more samples per bit.
#pragma once

#include <cstdint>

#include "common/capture_format.h"
#include "common/level_meter.h"
#include "common/sample_buffer.h"
#include "slicer/bit_sink.h"
#include "slicer/bit_source.h"
#include "slicer/sample_integral.h"

class RobustReceiver final : public BitSource {
  public:
    static constexpr double kMinSamplesPerBit = 4.0;

    RobustReceiver(BitSink& bits, LevelMeter& meter) : bits_(bits), meter_(meter) {}

    // Sizes the filter for the rates and starts afresh. Allocates: call it before the samples,
    // never from the sample path. Returns false when there are fewer than 4 samples per bit.
    bool Configure(double sampleRate, double bitRate);
    // A block on its own, through the receiver's own integral.
    void ProcessBuffer(SampleBuffer buffer);
    // A block that has just been appended to a shared integral (configured for at least one bit
    // of this receiver and reset with it): every bit whose instant it reaches is decided.
    void Process(const SampleIntegral& integral, SampleBuffer buffer);
    // The input has ended: a bit more than half heard is decided.
    void EndOfInput();
    // Start of a run: everything the receiver has learnt is forgotten.
    void ResetReceiver();
    // After a sync error the levels and the clock still hold; only the previous bit is forgotten,
    // so that the preamble count starts afresh.
    void ResetBitTiming() override { lastBitLevel_ = kLevelNone; }
    std::uint8_t LastBitLevel() const override { return lastBitLevel_; }

    double samplesPerBit() const { return samplesPerBit_; }
    // How many samples before the newest a shared integral must keep for this receiver.
    double HistoryNeeded() const;
    // The decision threshold and the two tracked bit levels, as 8-bit sample values.
    double threshold() const;
    double highLevel() const;
    double lowLevel() const;

  private:
    // The matched filter's output at an instant: the mean over the bit that ends there, around
    // the centre line, less the DC.
    double Filter(const SampleIntegral& integral, double instant) const;
    // Undoing a high-pass before us: the input's running integral (less the DC) at an instant, its
    // mean over the bit that ends there, and bringing it up to a decision.
    double MeanIntegral(const SampleIntegral& integral, double instant) const;
    double RunningIntegral(const SampleIntegral& integral, double instant) const;
    void AdvanceIntegral(const SampleIntegral& integral, double instant);
    void LearnCorner(double error);
    // The corner given back: the learnt one once it is clearly more than a wander around 0.
    double Coupling() const;
    void DecideBit(double value);
    void TrackTiming(bool bit);
    double ReliabilityScale() const;
    void UpdateMeter(SampleBuffer buffer);

    BitSink& bits_;
    LevelMeter& meter_;

    double samplesPerBit_ = capture::kSampleRate / 512.0;
    double nominalStep_ = 512.0 / capture::kSampleRate;  // clock phase per sample, in bits
    SampleIntegral own_;                                 // for blocks handed to the receiver alone

    double dc_ = 0;
    int dcBits_ = 0;  // bits the DC remover has followed, up to its memory
    // The next decision instant and the one half a bit before it (read at transitions only), in
    // samples since the start.
    double decisionAt_ = 0;
    double midAt_ = 0;
    double phaseBump_ = 0;  // the loop's phase correction at the last transition, in bits
    double stepTrim_ = 0;   // the loop's correction of the bit rate, in bits per sample
    const SampleIntegral* integral_ = nullptr;  // of the last block, for the end of the input
    double high_ = 0;                           // tracked filter output of 1 bits and of 0 bits
    double low_ = 0;
    // The noise at the start, in half-swings squared: as for a poor signal. Then the second and
    // fourth moments of the values (in half-swings) tell the level and the noise.
    static constexpr double kStartNoiseVariance = 0.25;
    double softSquare_ = 1 + kStartNoiseVariance;
    double softFourth_ =
        1 + 6 * kStartNoiseVariance + 3 * kStartNoiseVariance * kStartNoiseVariance;
    // What a value's distance from the threshold (in half-swings) is multiplied by to give its
    // reliability, and the bits since it was worked out.
    double reliabilityScale_ = 2 / kStartNoiseVariance;
    int scaleAge_ = 0;
    // The inverse of the input's coupling: the running integral of the input less the DC (in
    // sample units times samples, leaking slowly) at the instant it was last brought up to, the
    // mean of that integral over the bit in hand, the corner it is scaled by (per sample, learnt)
    // and the power of those means.
    double runningSum_ = 0;
    double integralAt_ = 0;
    double integralMean_ = 0;
    double corner_ = 0;
    double minCornerPerBit_ = 0.1;  // below it the learnt corner is not given back
    double meanPower_ = 0;
    bool previousBit_ = false;
    double power_ = 0;   // of the filter output over about 32 bits, around the DC
    int runLength_ = 0;  // equal decisions before the bit in hand
    std::uint8_t lastBitLevel_ = kLevelNone;

    std::int64_t meterPeriod_ = 0;  // samples per level reading: a little over 20 bits
    std::int64_t meterSamples_ = 0;
    std::uint8_t meterMin_ = 128;
};
