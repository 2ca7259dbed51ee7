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
// Baseline restoration: how fast the droop share is learnt, and its ceiling (a 100 Hz coupling
// at 512 bit/s takes about 0.7 a bit).
constexpr double kDroopGain = 0.003;
constexpr double kMaxDroopRate = 0.9;
// Below this share (a coupling under about 5 Hz at 512 bit/s) nothing is given back: on a
// DC-coupled input the learnt share only wanders, and a restored baseline would hold a silent
// input at the last bit's level.
constexpr double kMinDroopRate = 0.05;
// Nor while the input is quiet: the restored baseline would decide its noise as a run of the last
// bit's level, with full confidence, through the preamble of the next transmission. Quiet is a
// signal power (over about 32 bits) below this share of the half-swing squared, or a run of equal
// decisions longer than any transmission holds.
constexpr double kPowerWeight = 1.0 / 32;
constexpr double kQuietPower = 0.1;
constexpr int kLongestRun = 64;
// The DC remover forgets over about 300 bits: slow enough to pass long runs of equal bits.
constexpr int kDcBits = 300;

}  // namespace

bool RobustReceiver::Configure(double sampleRate, double bitRate) {
    if (!(bitRate > 0) || sampleRate / bitRate < kMinSamplesPerBit) return false;
    samplesPerBit_ = sampleRate / bitRate;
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
    droop_ = 0;
    droopRate_ = 0;
    previousDrive_ = 0;
    previousBit_ = false;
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
        DecideBit(filtered);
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

void RobustReceiver::EndOfInput() {
    if (integral_ == nullptr) return;
    // A bit more than half heard is decided, from what the filter holds at the last sample.
    const double end = integral_->end();
    const double period = 1.0 / (nominalStep_ + stepTrim_);
    if (decisionAt_ - end <= period / 2) DecideBit(Filter(*integral_, end));
    decisionAt_ = end + period;
    midAt_ = decisionAt_ - period / 2;
}

void RobustReceiver::DecideBit(double filtered) {
    const double halfSwing = (high_ - low_) / 2;
    power_ += kPowerWeight * (filtered * filtered - power_);
    restoring_ = droopRate_ >= kMinDroopRate && runLength_ < kLongestRun &&
                 power_ >= kQuietPower * halfSwing * halfSwing;
    // Baseline restoration: what an AC-coupled input took away from this bit is given back.
    const double value = filtered + Droop();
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
    RestoreBaseline(value, bit ? high_ : low_);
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

// A first-order high-pass before us takes away a low-passed copy of the signal: after each bit that
// copy moves a share (droopRate_) of the way from where it was towards the bit's level. Knowing the
// decided levels, the receiver follows the copy and adds it back; the share is learnt from the
// errors that remain (least mean squares), and stays near 0 on a DC-coupled input.
void RobustReceiver::RestoreBaseline(double restored, double decidedLevel) {
    const double swing = high_ - low_;
    if (swing <= 0) return;
    if (droopRate_ >= kMinDroopRate && !restoring_) {
        // A quiet input: what was taken away has long been given back, and it starts afresh.
        droop_ = 0;
        previousDrive_ = 0;
        return;
    }
    const double error = restored - decidedLevel;
    droopRate_ = std::clamp(droopRate_ - kDroopGain * error * previousDrive_ / (swing * swing), 0.0,
                            kMaxDroopRate);
    const double drive = decidedLevel - droop_;
    droop_ += droopRate_ * drive;
    previousDrive_ = drive;
}

double RobustReceiver::Droop() const {
    return restoring_ ? droop_ : 0.0;
}

// At a transition the filter output half a bit before the decision lies on the threshold when the
// clock is right; how far it has passed it tells how late the decision is, in parts of a bit.
void RobustReceiver::TrackTiming(bool bit) {
    const double swing = high_ - low_;
    if (bit != previousBit_ && swing > 0 && integral_ != nullptr) {
        const double threshold = (high_ + low_) / 2;
        const double midValue = Filter(*integral_, midAt_);
        const double late =
            std::clamp((midValue + Droop() - threshold) / swing * (bit ? 1.0 : -1.0), -0.5, 0.5);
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
