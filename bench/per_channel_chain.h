// The way users decode several channels now, for comparison: per channel its own chain over
// the whole IQ stream (a mixer to the channel, a decimating low-pass to 24 kS/s, an FM
// discriminator), as one rtl_fm or one GNU Radio frequency-translating filter per frequency does.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <vector>

#include "radio/fm_discriminator.h"

namespace bench {

class PerChannelChain {
  public:
    // A windowed-sinc low-pass of 8 taps per output sample's worth of input, cut at 10 kHz.
    PerChannelChain(double sampleRate, double offsetHz, std::size_t decimation)
        : step_(std::polar(1.0f,
                           static_cast<float>(-2.0 * std::numbers::pi * offsetHz / sampleRate))),
          decimation_(decimation),
          taps_(8 * decimation + 1),
          history_(2 * taps_.size()),
          discriminator_(sampleRate / static_cast<double>(decimation)) {
        const double cutoff = 10000.0 / sampleRate;
        const double middle = static_cast<double>(taps_.size() - 1) / 2.0;
        for (std::size_t i = 0; i < taps_.size(); ++i) {
            const double t = static_cast<double>(i) - middle;
            const double sinc =
                t == 0.0 ? 2.0 * cutoff
                         : std::sin(2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
            const double window =
                0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                       static_cast<double>(taps_.size() - 1));
            taps_[i] = static_cast<float>(sinc * window);
        }
    }

    // The channel's audio for these IQ samples, appended.
    void Process(std::span<const std::complex<float>> samples, std::vector<float>& audio) {
        const std::size_t n = taps_.size();
        for (const std::complex<float> sample : samples) {
            // Each sample twice in the history, so that the newest n are always contiguous.
            const std::complex<float> mixed = sample * oscillator_;
            oscillator_ *= step_;
            history_[at_] = mixed;
            history_[at_ + n] = mixed;
            at_ = (at_ + 1) % n;
            if (++phase_ < decimation_) continue;
            phase_ = 0;
            std::complex<float> out{};
            for (std::size_t k = 0; k < n; ++k) out += history_[at_ + k] * taps_[k];
            baseband_.push_back(out);
        }
        oscillator_ /= std::abs(oscillator_);
        discriminator_.Process(baseband_, audio);
        baseband_.clear();
    }

  private:
    std::complex<float> step_;
    std::complex<float> oscillator_{1.0f, 0.0f};
    std::size_t decimation_;
    std::vector<float> taps_;
    std::vector<std::complex<float>> history_;
    std::size_t at_ = 0;
    std::size_t phase_ = 0;
    std::vector<std::complex<float>> baseband_;
    radio::FmDiscriminator discriminator_;
};

}  // namespace bench
