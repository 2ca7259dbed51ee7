#include "sources/sample_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SampleConverter::SampleConverter(Encoding encoding, int channels, double inputRate, double outputRate)
    : encoding_(encoding), channels_(std::max(channels, 1)), step_(inputRate / outputRate) {}

std::size_t SampleConverter::BytesPerSample(Encoding encoding) {
    switch (encoding) {
        case Encoding::U8: return 1;
        case Encoding::S16: return 2;
        case Encoding::F32: return 4;
    }
    return 1;
}

std::size_t SampleConverter::MaxOutput(std::size_t frames) const {
    return static_cast<std::size_t>(std::ceil(static_cast<double>(frames) / step_)) + 2;
}

double SampleConverter::Frame(const void* input, std::size_t index) const {
    double sum = 0;
    const std::size_t first = index * static_cast<std::size_t>(channels_);
    for (int channel = 0; channel < channels_; ++channel) {
        const std::size_t at = first + static_cast<std::size_t>(channel);
        switch (encoding_) {
            case Encoding::U8:
                sum += static_cast<const std::uint8_t*>(input)[at];
                break;
            case Encoding::S16: {
                std::int16_t value;
                std::memcpy(&value, static_cast<const std::uint8_t*>(input) + 2 * at, sizeof value);
                sum += value / 256.0 + 128.0;
                break;
            }
            case Encoding::F32: {
                float value;
                std::memcpy(&value, static_cast<const std::uint8_t*>(input) + 4 * at, sizeof value);
                sum += value * 128.0 + 128.0;
                break;
            }
        }
    }
    return sum / channels_;
}

std::size_t SampleConverter::Convert(const void* input, std::size_t frames, std::span<std::uint8_t> output) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double current = Frame(input, i);
        const double at = static_cast<double>(i);
        // Output positions in (i - 1, i] lie between the previous frame and this one.
        while (position_ <= at && written < output.size()) {
            const double fraction = position_ - (at - 1.0);
            const double value = previous_ + (current - previous_) * fraction;
            output[written++] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            position_ += step_;
        }
        previous_ = current;
    }
    position_ -= static_cast<double>(frames);
    // Output that found no room is skipped rather than carried, so the timing stays right.
    if (position_ < 0) position_ = std::fmod(position_, step_) + step_;
    return written;
}
