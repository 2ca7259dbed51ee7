#include "slicer/sample_integral.h"

#include <algorithm>
#include <cmath>

namespace {
// One 8-bit step in the fixed point of the sums; -1..1 of the full samples spans the 8-bit range,
// 0 lies on the centre line (which is also counted for instants before the first sample).
constexpr int kStepBits = 23;
constexpr double kStep = 1 << kStepBits;
constexpr float kFullScale = 128.0F * (1 << kStepBits);  // 2^30, exact in a float
constexpr std::uint64_t kFullCentre = std::uint64_t{128} << kStepBits;

std::uint64_t Fixed(float sample) {
    // Clipped as the 8-bit conversion clips; NaN (which no source hands over) on the centre line.
    const float x = std::isnan(sample) ? 0.0F : std::clamp(sample, -1.0F, 1.0F);
    return kFullCentre + static_cast<std::uint64_t>(static_cast<std::int32_t>(x * kFullScale));
}
}  // namespace

void SampleIntegral::Configure(double historySamples) {
    history_ = static_cast<std::size_t>(std::ceil(std::max(historySamples, 0.0))) + 2;
    sums_.reserve(history_ + 1);
    Reset();
}

void SampleIntegral::Reset() {
    sums_.assign(1, 0);
    first_ = 0;
}

void SampleIntegral::Append(SampleBuffer buffer) {
    if (sums_.size() > history_ + 1) {
        const std::size_t drop = sums_.size() - history_ - 1;
        sums_.erase(sums_.begin(), sums_.begin() + static_cast<std::ptrdiff_t>(drop));
        first_ += static_cast<std::int64_t>(drop);
    }
    const std::size_t at = sums_.size();
    sums_.resize(at + buffer.length);
    std::uint64_t sum = sums_[at - 1];
    std::uint64_t* out = sums_.data() + at;
    if (buffer.full != nullptr) {
        for (std::size_t i = 0; i < buffer.length; ++i) {
            sum += Fixed(buffer.full[i]);
            out[i] = sum;
        }
        return;
    }
    for (std::size_t i = 0; i < buffer.length; ++i) {
        sum += static_cast<std::uint64_t>(buffer.data[i]) << kStepBits;
        out[i] = sum;
    }
}

SampleIntegral::Point SampleIntegral::At(double instant) const {
    // Rounded down by hand: std::floor is a library call on the baseline x86-64 instruction set.
    auto sample = static_cast<std::int64_t>(instant);
    if (static_cast<double>(sample) > instant) --sample;
    const auto floor = static_cast<double>(sample);
    if (sample < first_) {
        // Before the first sample of the run (never later: the history covers a bit).
        return {sums_[0],
                (instant - static_cast<double>(first_)) * static_cast<double>(kFullCentre)};
    }
    const auto k = static_cast<std::size_t>(sample - first_);
    const double part = instant - floor;
    if (part == 0 || k + 1 >= sums_.size()) return {sums_[std::min(k, sums_.size() - 1)], 0};
    return {sums_[k], part * static_cast<double>(sums_[k + 1] - sums_[k])};
}

double SampleIntegral::Sum(double from, double to) const {
    const Point a = At(from);
    const Point b = At(to);
    return (static_cast<double>(b.whole - a.whole) + (b.part - a.part)) / kStep;
}
