#include "slicer/robust_receiver.h"

#include <algorithm>
#include <cmath>

namespace {

// How fast the tracked bit levels follow, per bit of their kind.
constexpr double kLevelWeight = 1.0 / 16;
// The clock loop: phase and rate corrections per transition, for a timing error in bits.
constexpr double kPhaseGain = 0.06;
constexpr double kRateGain = 0.001;
// The rate correction stays within 2 % of the nominal bit rate.
constexpr double kMaxRateTrim = 0.02;
// How fast the noise variance around the bit levels is followed, per bit.
constexpr double kNoiseWeight = 1.0 / 64;
// Reliabilities are capped: beyond this a bit is as sure as can be.
constexpr double kMaxReliability = 100;
// Baseline restoration: how fast the droop share is learnt, and its ceiling (a 100 Hz coupling
// at 512 bit/s takes about 0.7 a bit).
constexpr double kDroopGain = 0.003;
constexpr double kMaxDroopRate = 0.9;
// Below this share (a coupling under about 5 Hz at 512 bit/s) nothing is given back: on a
// DC-coupled input the learnt share only wanders, and a restored baseline would hold a silent
// input at the last bit's level.
constexpr double kMinDroopRate = 0.05;
// The DC remover forgets over about this many bits: slow enough to pass long runs of equal bits.
constexpr double kDcBits = 300;

}  // namespace

bool RobustReceiver::Configure(double sampleRate, double bitRate) {
    if (!(bitRate > 0) || sampleRate / bitRate < kMinSamplesPerBit) return false;
    samplesPerBit_ = sampleRate / bitRate;
    nominalStep_ = 1.0 / samplesPerBit_;
    dcWeight_ = 1.0 / (kDcBits * samplesPerBit_);
    window_.assign(static_cast<std::size_t>(std::lround(samplesPerBit_)), 0.0);
    ResetReceiver();
    return true;
}

void RobustReceiver::ResetReceiver() {
    std::fill(window_.begin(), window_.end(), 0.0);
    windowAt_ = 0;
    dc_ = 0;
    windowSum_ = 0;
    previousOutput_ = 0;
    phase_ = 0;
    stepTrim_ = 0;
    midValue_ = 0;
    midTaken_ = false;
    high_ = 0;
    low_ = 0;
    noiseVariance_ = kStartNoiseVariance;
    droop_ = 0;
    droopRate_ = 0;
    previousDrive_ = 0;
    previousBit_ = false;
    lastBitLevel_ = kLevelNone;
    meterSamples_ = 0;
    meterMin_ = 128;
}

void RobustReceiver::ProcessBuffer(SampleBuffer buffer) {
    for (std::size_t i = 0; i < buffer.length; ++i) ProcessSample(buffer.data[i]);
}

void RobustReceiver::ProcessSample(std::uint8_t sample) {
    UpdateMeter(sample);
    const double centred = static_cast<double>(sample) - 128.0;
    dc_ += dcWeight_ * (centred - dc_);
    const double value = centred - dc_;

    // Running sum over one bit: the matched filter for square bits.
    windowSum_ += value - window_[windowAt_];
    window_[windowAt_] = value;
    if (++windowAt_ == window_.size()) windowAt_ = 0;
    const double output = windowSum_ / static_cast<double>(window_.size());

    const double step = nominalStep_ + stepTrim_;
    phase_ += step;
    // Both instants fall between two samples: interpolate back to them.
    if (!midTaken_ && phase_ >= 0.5) {
        const double back = (phase_ - 0.5) / step;
        midValue_ = output - back * (output - previousOutput_);
        midTaken_ = true;
    }
    if (phase_ >= 1.0) {
        phase_ -= 1.0;
        const double back = phase_ / step;
        midTaken_ = false;
        DecideBit(output - back * (output - previousOutput_));
    }
    previousOutput_ = output;
}

void RobustReceiver::EndOfInput() {
    if (phase_ >= 0.5) DecideBit(previousOutput_);
    phase_ = 0;
    midTaken_ = false;
}

void RobustReceiver::DecideBit(double filtered) {
    // Baseline restoration: what an AC-coupled input took away from this bit is given back.
    const double value = filtered + Droop();
    const double threshold = (high_ + low_) / 2;
    const bool bit = value > threshold;
    // The bit's reliability as a log-likelihood ratio: its distance from the threshold in
    // half-swings, over the variance of the noise seen around the two levels.
    const double halfSwing = (high_ - low_) / 2;
    float reliability = 0;
    if (halfSwing > 0) {
        const double soft = (value - threshold) / halfSwing;
        const double deviation = soft - (bit ? 1.0 : -1.0);
        noiseVariance_ += kNoiseWeight * (std::min(deviation * deviation, 4.0) - noiseVariance_);
        reliability = static_cast<float>(std::min(kMaxReliability, 2 * std::abs(soft) / std::max(noiseVariance_, 1e-3)));
    }
    TrackTiming(bit);
    if (bit) {
        high_ += kLevelWeight * (value - high_);
    } else {
        low_ += kLevelWeight * (value - low_);
    }
    RestoreBaseline(value, bit ? high_ : low_);
    const std::uint8_t level = bit ? kLevelHigh : kLevelLow;
    bits_.ProcessSoftBit(level, reliability);
    lastBitLevel_ = level;
}

// A first-order high-pass before us takes away a low-passed copy of the signal: after each bit that
// copy moves a share (droopRate_) of the way from where it was towards the bit's level. Knowing the
// decided levels, the receiver follows the copy and adds it back; the share is learnt from the
// errors that remain (least mean squares), and stays near 0 on a DC-coupled input.
void RobustReceiver::RestoreBaseline(double restored, double decidedLevel) {
    const double swing = high_ - low_;
    if (swing <= 0) return;
    const double error = restored - decidedLevel;
    droopRate_ = std::clamp(droopRate_ - kDroopGain * error * previousDrive_ / (swing * swing), 0.0, kMaxDroopRate);
    const double drive = decidedLevel - droop_;
    droop_ += droopRate_ * drive;
    previousDrive_ = drive;
}

double RobustReceiver::Droop() const { return droopRate_ >= kMinDroopRate ? droop_ : 0.0; }

// At a transition the filter output half a bit before the decision lies on the threshold when the
// clock is right; how far it has passed it tells how late the decision is, in parts of a bit.
void RobustReceiver::TrackTiming(bool bit) {
    const double swing = high_ - low_;
    if (bit != previousBit_ && swing > 0) {
        const double threshold = (high_ + low_) / 2;
        const double late = std::clamp((midValue_ + Droop() - threshold) / swing * (bit ? 1.0 : -1.0), -0.5, 0.5);
        phase_ += kPhaseGain * late;
        const double limit = kMaxRateTrim * nominalStep_;
        stepTrim_ = std::clamp(stepTrim_ + kRateGain * late * nominalStep_, -limit, limit);
    }
    previousBit_ = bit;
}

void RobustReceiver::UpdateMeter(std::uint8_t sample) {
    meterMin_ = std::min<std::int32_t>(meterMin_, sample);
    if (++meterSamples_ <= 20 * samplesPerBit_) return;
    meter_.SetPosition(128 - meterMin_);
    meterSamples_ = 0;
    meterMin_ = 128;
}

double RobustReceiver::threshold() const { return 128 + dc_ + (high_ + low_) / 2; }
double RobustReceiver::highLevel() const { return 128 + dc_ + high_; }
double RobustReceiver::lowLevel() const { return 128 + dc_ + low_; }
