#include "radio/fm_discriminator.h"

#include <algorithm>
#include <numbers>

namespace radio {

FmDiscriminator::FmDiscriminator(double channelRate)
    : scale_(static_cast<float>(channelRate / (2.0 * std::numbers::pi * kFullScaleHz))) {}

void FmDiscriminator::Process(std::span<const std::complex<float>> samples,
                              std::vector<float>& audio) {
    for (const std::complex<float> sample : samples) {
        const float step = haveLast_ ? std::arg(sample * std::conj(last_)) * scale_ : 0.0f;
        last_ = sample;
        haveLast_ = true;
        if (havePending_) {
            audio.push_back(std::clamp(0.5f * (pending_ + step), -1.0f, 1.0f));
            havePending_ = false;
        } else {
            pending_ = step;
            havePending_ = true;
        }
    }
}

void FmDiscriminator::Reset() {
    haveLast_ = false;
    havePending_ = false;
}

}  // namespace radio
