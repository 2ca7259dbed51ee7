#include "slicer/robust_receiver.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// How fast the tracked bit levels follow, per bit of their kind, and how fast the other level leans
// towards the mirror image of the one decided (slow: a run of 20 equal bits moves it 8 %).
constexpr double kLevelWeight = 1.0 / 16;
constexpr double kMirrorWeight = 1.0 / 256;
// The clock loop: phase and rate corrections per transition, for a timing error in bits.
constexpr double kPhaseGain = 0.06;
constexpr double kRateGain = 0.001;
// The rate correction stays within 2 % of the nominal bit rate.
constexpr double kMaxRateTrim = 0.02;
// How fast the noise variance around the bit levels is followed, per bit.
constexpr double kNoiseWeight = 1.0 / 128;
// The reliability's scale is worked out afresh every this many bits (the moments change slowly).
constexpr int kScaleBits = 8;
// A value farther than this from the threshold (squared, in half-swings) counts as this far: one
// spike must not swamp the fourth moment.
constexpr double kMaxSoftSquare = 9;
// Reliabilities are capped: beyond this a bit is as sure as can be.
constexpr double kMaxReliability = 100;
// The coupling's corner is not learnt while the input is quiet: its decisions are noise, and a
// long run of them would teach a corner that holds the noise at the last bit's level. Quiet is a
// signal power (over about 32 bits) below this share of the half-swing squared, or a run of equal
// decisions longer than any transmission holds.
constexpr double kPowerWeight = 1.0 / 32;
constexpr double kQuietPower = 0.1;
constexpr int kLongestRun = 64;
// The inverse of a high-pass: its running integral leaks over about 128 bits (so that what the DC
// remover misses stays bounded; the levels follow what is left of a slower coupling), its corner is
// learnt at this normalised rate, and stays below a corner of 0.8 of the bit rate.
constexpr double kIntegralLeak = 1.0 / 128;
constexpr double kCornerGain = 0.05;
constexpr double kMaxCornerPerBit = 2 * M_PI * 0.8;
// Below this corner (0.1 of a bit, or 16 Hz if that is less) nothing is given back: on a
// DC-coupled input the learnt corner only wanders near 0, and times an integral of the whole signal
// it would add a slow error of its own. At 2400 bit/s a 50 Hz coupling is only 0.13 of a bit: a
// floor of 0.1 gave its droop back part of the time, and over long runs of equal bits the droop
// then decided bits the reliabilities called sure (wrong pages shown clean on the stress ladder).
// At 1200 bit/s a floor below about 0.08 of a bit lets the wander of a short clean recording be
// given back.
constexpr double kMinCornerPerBit = 0.1;
constexpr double kMinCornerHz = 16;
// Nor is it learnt before the DC remover has its whole memory: an offset it has not yet found
// would integrate into a corner of its own.
constexpr int kSettleBits = 300;
// The DC remover forgets over about 300 bits: slow enough to pass long runs of equal bits.
constexpr int kDcBits = 300;

}  // namespace

bool RobustReceiver::Configure(double sampleRate, double bitRate) {
    if (!(bitRate > 0) || sampleRate / bitRate < kMinSamplesPerBit) return false;
    samplesPerBit_ = sampleRate / bitRate;
    minCornerPerBit_ = std::min(kMinCornerPerBit, 2 * M_PI * kMinCornerHz / bitRate);
    nominalStep_ = 1.0 / samplesPerBit_;
    meterPeriod_ = static_cast<std::int64_t>(std::floor(20 * samplesPerBit_)) + 1;
    own_.Configure(HistoryNeeded());
    ResetReceiver();
    return true;
}

// The filter is read up to a bit and a half before the next decision (at the instant half a bit
// before it, for the clock loop), and decisions come up to a slowed bit apart.
double RobustReceiver::HistoryNeeded() const {
    return 2 * samplesPerBit_ * (1 + kMaxRateTrim) + 2;
}

void RobustReceiver::ResetReceiver() {
    own_.Reset();
    dc_ = 0;
    dcBits_ = 0;
    // The first bit is decided once a whole bit has been heard.
    decisionAt_ = samplesPerBit_;
    midAt_ = samplesPerBit_ / 2;
    phaseBump_ = 0;
    stepTrim_ = 0;
    integral_ = nullptr;
    high_ = 0;
    low_ = 0;
    softSquare_ = 1 + kStartNoiseVariance;
    softFourth_ = 1 + 6 * kStartNoiseVariance + 3 * kStartNoiseVariance * kStartNoiseVariance;
    reliabilityScale_ = ReliabilityScale();
    scaleAge_ = 0;
    previousBit_ = false;
    runningSum_ = 0;
    integralAt_ = 0;
    integralMean_ = 0;
    corner_ = 0;
    meanPower_ = 0;
    power_ = 0;
    runLength_ = 0;
    lastBitLevel_ = kLevelNone;
    meterSamples_ = 0;
    meterMin_ = 128;
}

void RobustReceiver::ProcessBuffer(SampleBuffer buffer) {
    own_.Append(buffer);
    Process(own_, buffer);
}

void RobustReceiver::Process(const SampleIntegral& integral, SampleBuffer buffer) {
    UpdateMeter(buffer);
    integral_ = &integral;
    const double end = integral.end();
    while (decisionAt_ <= end) {
        const double filtered = Filter(integral, decisionAt_);
        // The DC remover follows the mean of each bit: over all bits so far while they are fewer
        // than its memory, so that an input off the centre line by more than its own swing (a
        // quiet one on a sound card with a small offset) is centred within its preamble.
        dcBits_ = std::min(dcBits_ + 1, kDcBits);
        dc_ += filtered / dcBits_;
        phaseBump_ = 0;
        integralMean_ = MeanIntegral(integral, decisionAt_);
        DecideBit(filtered + Coupling() * integralMean_);
        AdvanceIntegral(integral, decisionAt_);
        // The loop's corrections hold from the next bit on: a phase correction brings its decision
        // nearer by that share of a bit.
        const double period = 1.0 / (nominalStep_ + stepTrim_);
        decisionAt_ += period * (1 - phaseBump_);
        midAt_ = decisionAt_ - period / 2;
    }
}

double RobustReceiver::Filter(const SampleIntegral& integral, double instant) const {
    return integral.Sum(instant - samplesPerBit_, instant) / samplesPerBit_ - 128.0 - dc_;
}

// A first-order high-pass of corner w leaves y = x - l, where l, the low-passed input, grows by
// w y: so x = y + w times the integral of y, exactly, the noise that came before the coupling
// included. The receiver keeps that integral (less the DC) and adds back the corner times its
// mean over the bit, which gives the matched filter the whole bit where the coupling had left
// only its first part.
double RobustReceiver::RunningIntegral(const SampleIntegral& integral, double instant) const {
    const double span = instant - integralAt_;
    const double sum =
        span >= 0 ? integral.Sum(integralAt_, instant) : -integral.Sum(instant, integralAt_);
    return runningSum_ + sum - (128.0 + dc_) * span;
}

// The mean over the bit that ends at the instant, by Simpson's rule (the integral curves
// smoothly within a bit).
double RobustReceiver::MeanIntegral(const SampleIntegral& integral, double instant) const {
    const double start = instant - samplesPerBit_;
    return (RunningIntegral(integral, start) +
            4 * RunningIntegral(integral, start + samplesPerBit_ / 2) +
            RunningIntegral(integral, instant)) /
           6;
}

double RobustReceiver::Coupling() const {
    return corner_ * samplesPerBit_ >= minCornerPerBit_ ? corner_ : 0.0;
}

void RobustReceiver::AdvanceIntegral(const SampleIntegral& integral, double instant) {
    runningSum_ = (1 - kIntegralLeak) * RunningIntegral(integral, instant);
    integralAt_ = instant;
}

// The corner is learnt from what the decided bits leave over (normalised least mean squares): on
// a DC-coupled input it stays near 0.
void RobustReceiver::LearnCorner(double error) {
    const double square = integralMean_ * integralMean_;
    meanPower_ += kPowerWeight * (square - meanPower_);
    if (meanPower_ + square <= 0) return;
    corner_ = std::clamp(corner_ - kCornerGain * error * integralMean_ / (meanPower_ + square), 0.0,
                         kMaxCornerPerBit / samplesPerBit_);
}

void RobustReceiver::EndOfInput() {
    if (integral_ == nullptr) return;
    // A bit more than half heard is decided, from what the filter holds at the last sample.
    const double end = integral_->end();
    const double period = 1.0 / (nominalStep_ + stepTrim_);
    if (decisionAt_ - end <= period / 2) {
        integralMean_ = MeanIntegral(*integral_, end);
        DecideBit(Filter(*integral_, end) + Coupling() * integralMean_);
    }
    decisionAt_ = end + period;
    midAt_ = decisionAt_ - period / 2;
}

void RobustReceiver::DecideBit(double filtered) {
    const double halfSwing = (high_ - low_) / 2;
    power_ += kPowerWeight * (filtered * filtered - power_);
    const double value = filtered;
    const double threshold = (high_ + low_) / 2;
    const bool bit = value > threshold;
    runLength_ = bit == previousBit_ ? runLength_ + 1 : 0;
    // The bit's reliability as a log-likelihood ratio: its distance from the threshold in
    // half-swings, over the variance of the noise seen around the two levels.
    float reliability = 0;
    if (halfSwing > 0) {
        const double soft = (value - threshold) / halfSwing;
        // The second and fourth moments of the values give the bit level and the noise without
        // going by the decisions, whose errors would hide noise where it is strongest.
        const double square = std::min(soft * soft, kMaxSoftSquare);
        softSquare_ += kNoiseWeight * (square - softSquare_);
        softFourth_ += kNoiseWeight * (square * square - softFourth_);
        if (++scaleAge_ == kScaleBits) {
            scaleAge_ = 0;
            reliabilityScale_ = ReliabilityScale();
        }
        reliability =
            static_cast<float>(std::min(kMaxReliability, reliabilityScale_ * std::abs(soft)));
    }
    TrackTiming(bit);
    // The level of the bit decided follows it; the other one leans slowly towards its mirror
    // image, so that a long stretch of one decision (a quiet input, whose bits all fall on one side
    // of a stale threshold) cannot keep the threshold away from the middle for good.
    if (bit) {
        high_ += kLevelWeight * (value - high_);
        low_ += kMirrorWeight * (-high_ - low_);
    } else {
        low_ += kLevelWeight * (value - low_);
        high_ += kMirrorWeight * (-low_ - high_);
    }
    // The corner is learnt from the value it would have given, given back or not, once the levels
    // have had a few bits to settle.
    if (dcBits_ >= kSettleBits && runLength_ < kLongestRun &&
        power_ >= kQuietPower * halfSwing * halfSwing)
        LearnCorner(value + (corner_ - Coupling()) * integralMean_ - (bit ? high_ : low_));
    const std::uint8_t level = bit ? kLevelHigh : kLevelLow;
    bits_.ProcessSoftBit(level, reliability);
    lastBitLevel_ = level;
}

// For values of unit level in Gaussian noise the second moment is 1 + N and the fourth 1 + 6N +
// 3N^2 (in the level's units): the level and the noise N follow, and the log-likelihood ratio of a
// value x is 2 level x / N.
double RobustReceiver::ReliabilityScale() const {
    const double level =
        std::sqrt(std::sqrt(std::max(0.0, (3 * softSquare_ * softSquare_ - softFourth_) / 2)));
    return 2 * level / std::max(softSquare_ - level * level, 1e-3);
}

// At a transition the filter output half a bit before the decision lies on the threshold when the
// clock is right; how far it has passed it tells how late the decision is, in parts of a bit.
void RobustReceiver::TrackTiming(bool bit) {
    const double swing = high_ - low_;
    if (bit != previousBit_ && swing > 0 && integral_ != nullptr) {
        const double threshold = (high_ + low_) / 2;
        const double midValue =
            Filter(*integral_, midAt_) + Coupling() * MeanIntegral(*integral_, midAt_);
        const double late =
            std::clamp((midValue - threshold) / swing * (bit ? 1.0 : -1.0), -0.5, 0.5);
        phaseBump_ = kPhaseGain * late;
        const double limit = kMaxRateTrim * nominalStep_;
        stepTrim_ = std::clamp(stepTrim_ + kRateGain * late * nominalStep_, -limit, limit);
    }
    previousBit_ = bit;
}

namespace {

// The lowest sample of a stretch; 16 at a time where the processor has SSE2.
std::uint8_t Lowest(const std::uint8_t* data, std::size_t length, std::uint8_t lowest) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (length >= 16) {
        __m128i low = _mm_set1_epi8(static_cast<char>(lowest));
        for (; i + 16 <= length; i += 16) {
            low = _mm_min_epu8(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)));
        }
        alignas(16) std::uint8_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), low);
        for (const std::uint8_t lane : lanes) lowest = std::min(lowest, lane);
    }
#endif
    for (; i < length; ++i) lowest = std::min(lowest, data[i]);
    return lowest;
}

}  // namespace

// The level bar shows the downward swing of the signal over a little more than 20 bits.
void RobustReceiver::UpdateMeter(SampleBuffer buffer) {
    std::size_t at = 0;
    while (at < buffer.length) {
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(
            meterPeriod_ - meterSamples_, static_cast<std::int64_t>(buffer.length - at)));
        meterMin_ = Lowest(buffer.data + at, take, meterMin_);
        meterSamples_ += static_cast<std::int64_t>(take);
        at += take;
        if (meterSamples_ < meterPeriod_) return;
        meter_.SetPosition(128 - meterMin_);
        meterSamples_ = 0;
        meterMin_ = 128;
    }
}

double RobustReceiver::threshold() const {
    return 128 + dc_ + (high_ + low_) / 2;
}
double RobustReceiver::highLevel() const {
    return 128 + dc_ + high_;
}
double RobustReceiver::lowLevel() const {
    return 128 + dc_ + low_;
}
