#include "radio/fast_channelizer.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace radio {

namespace {

// Bins of the small transform each side of the centre that the filter leaves some of: the whole
// small band but its outer edge, where the channel's neighbours would fold in.
constexpr std::int64_t kHalfSmall = static_cast<std::int64_t>(FastChannelizer::kSmallSize / 2);

// -ln 0.9: where the lowest tenth of the noise's bin powers ends, over their mean.
constexpr float kTenthOfMean = 0.1053605f;

std::int64_t Modulo(std::int64_t value, std::int64_t modulus) {
    const std::int64_t rest = value % modulus;
    return rest < 0 ? rest + modulus : rest;
}

}  // namespace

struct FastChannelizer::Plans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    ~Plans() {
        if (forward) fftwf_destroy_plan(forward);
        if (inverse) fftwf_destroy_plan(inverse);
    }
};

FastChannelizer::FastChannelizer(double sampleRate)
    : sampleRate_(sampleRate),
      decimation_(std::max<std::size_t>(
          1, static_cast<std::size_t>(std::lround(sampleRate / kChannelRate)))),
      size_(kSmallSize * decimation_),
      hop_(size_ - size_ / 4),
      input_(size_),
      spectrum_(size_),
      binPower_(size_),
      filter_(kSmallSize),
      small_(kSmallSize),
      plans_(std::make_unique<Plans>()) {
    auto* in = reinterpret_cast<fftwf_complex*>(input_.data());
    auto* spectrum = reinterpret_cast<fftwf_complex*>(spectrum_.data());
    auto* small = reinterpret_cast<fftwf_complex*>(small_.data());
    plans_->forward =
        fftwf_plan_dft_1d(static_cast<int>(size_), in, spectrum, FFTW_FORWARD, FFTW_ESTIMATE);
    plans_->inverse =
        fftwf_plan_dft_1d(static_cast<int>(kSmallSize), small, small, FFTW_BACKWARD, FFTW_ESTIMATE);
    // Flat over the passband, then a raised-cosine edge down to nothing at the small band's edge:
    // a smooth response keeps the filter's impulse response within the overlap.
    const double binHz = sampleRate_ / static_cast<double>(size_);
    const std::int64_t flat =
        std::min<std::int64_t>(kHalfSmall - 8, static_cast<std::int64_t>(kPassbandHz / binHz));
    for (std::int64_t m = -kHalfSmall; m < kHalfSmall; ++m) {
        const std::int64_t distance = std::abs(m);
        double gain = 1.0;
        if (distance > flat) {
            const double x =
                static_cast<double>(distance - flat) / static_cast<double>(kHalfSmall - flat);
            gain = 0.5 * (1.0 + std::cos(std::numbers::pi * x));
        }
        filter_[static_cast<std::size_t>(m + kHalfSmall)] = static_cast<float>(gain);
    }
}

FastChannelizer::~FastChannelizer() = default;

std::size_t FastChannelizer::AddChannel(double offsetHz) {
    const double binHz = sampleRate_ / static_cast<double>(size_);
    Channel channel;
    channel.bin = std::llround(offsetHz / binHz);
    channel.residualHz = offsetHz - static_cast<double>(channel.bin) * binHz;
    channel.passbandBins =
        std::min<std::int64_t>(kHalfSmall - 8, static_cast<std::int64_t>(kPassbandHz / binHz));
    channels_.push_back(channel);
    return channels_.size() - 1;
}

void FastChannelizer::Transform(std::span<const Iq> samples) {
    const std::size_t overlap = size_ - hop_;
    std::copy(input_.end() - static_cast<std::ptrdiff_t>(overlap), input_.end(), input_.begin());
    std::copy_n(samples.begin(), hop_, input_.begin() + static_cast<std::ptrdiff_t>(overlap));
    fftwf_execute(plans_->forward);
    ++blocks_;
    for (std::size_t i = 0; i < size_; ++i) binPower_[i] = std::norm(spectrum_[i]);
    // A low tenth of a sample of the bins: even a band with a carrier on every channel leaves
    // the gaps between them to the noise, where the median would be carrier and would hide a weak
    // channel's carrier from its gate. The tenth of an exponential variable is its mean times
    // -ln 0.9.
    sortScratch_.clear();
    for (std::size_t i = 0; i < size_; i += 4) sortScratch_.push_back(binPower_[i]);
    auto tenth = sortScratch_.begin() + static_cast<std::ptrdiff_t>(sortScratch_.size() / 10);
    std::nth_element(sortScratch_.begin(), tenth, sortScratch_.end());
    noisePerBin_ = *tenth / kTenthOfMean;
}

float FastChannelizer::ChannelPower(std::size_t channel) const {
    const Channel& c = channels_[channel];
    const auto n = static_cast<std::int64_t>(size_);
    float sum = 0.0f;
    for (std::int64_t m = -c.passbandBins; m <= c.passbandBins; ++m)
        sum += binPower_[static_cast<std::size_t>(Modulo(c.bin + m, n))];
    return sum;
}

float FastChannelizer::NoisePower(std::size_t channel) const {
    return noisePerBin_ * static_cast<float>(2 * channels_[channel].passbandBins + 1);
}

void FastChannelizer::BandPower(std::span<float> out) const {
    if (out.empty()) return;
    // The transform's bins run from 0 up to half the rate, then from minus half the rate back to
    // 0: the upper half of the bins comes first.
    const std::size_t half = size_ / 2;
    for (std::size_t slice = 0; slice < out.size(); ++slice) {
        const std::size_t first = slice * size_ / out.size();
        const std::size_t end = std::max(first + 1, (slice + 1) * size_ / out.size());
        float sum = 0.0f;
        for (std::size_t i = first; i < end; ++i) sum += binPower_[(i + half) % size_];
        out[slice] = sum / static_cast<float>(end - first);
    }
}

void FastChannelizer::Extract(std::size_t channel, std::span<Iq> out) {
    const Channel& c = channels_[channel];
    const auto n = static_cast<std::int64_t>(size_);
    for (std::int64_t m = -kHalfSmall; m < kHalfSmall; ++m) {
        small_[static_cast<std::size_t>(Modulo(m, kHalfSmall * 2))] =
            spectrum_[static_cast<std::size_t>(Modulo(c.bin + m, n))] *
            filter_[static_cast<std::size_t>(m + kHalfSmall)];
    }
    fftwf_execute(plans_->inverse);
    // Taking bin `bin` to 0 mixes by exp(-j 2 pi bin t / N) from the block's own start; this
    // block starts (blocks - 1) hops minus the overlap into the input, and a continuous mix needs
    // that much more turn.
    const auto overlap = static_cast<std::int64_t>(size_ - hop_);
    const std::int64_t start =
        Modulo(Modulo(blocks_ - 1, n) * static_cast<std::int64_t>(hop_) - overlap, n);
    const std::int64_t turn = Modulo(Modulo(c.bin, n) * start, n);
    const double angle =
        -2.0 * std::numbers::pi * static_cast<double>(turn) / static_cast<double>(n);
    const Iq rotation = std::polar(1.0f / static_cast<float>(size_), static_cast<float>(angle));
    const std::size_t skip = kSmallSize / 4;
    for (std::size_t i = 0; i < outputPerBlock() && i < out.size(); ++i)
        out[i] = small_[skip + i] * rotation;
}

}  // namespace radio
