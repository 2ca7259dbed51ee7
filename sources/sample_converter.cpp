// The capture path's rate change: each device frame through the one conversion, then linear
// interpolation to the capture rate.
#include "sources/sample_converter.h"

#include <algorithm>
#include <cmath>

SampleConverter::SampleConverter(SampleEncoding encoding, int channels, double inputRate,
                                 double outputRate)
    : encoding_(encoding),
      frameBytes_(SampleBytes(encoding) * static_cast<std::size_t>(std::max(channels, 1))),
      step_(inputRate / outputRate) {}

std::size_t SampleConverter::MaxOutput(std::size_t frames) const {
    return static_cast<std::size_t>(std::ceil(static_cast<double>(frames) / step_)) + 2;
}

std::size_t SampleConverter::Convert(const std::uint8_t* input, std::size_t frames,
                                     std::span<std::uint8_t> output) {
    return Convert(input, frames, output, {});
}

std::size_t SampleConverter::Convert(const std::uint8_t* input, std::size_t frames,
                                     std::span<std::uint8_t> output, std::span<float> full) {
    const bool withFull = !full.empty();
    std::size_t written = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        std::uint8_t sample = 0;
        ConvertFrames(encoding_, input + i * frameBytes_, frameBytes_, 1, &sample);
        const double current = sample;
        float fine = 0;
        if (withFull) ConvertFramesFull(encoding_, input + i * frameBytes_, frameBytes_, 1, &fine);
        const double at = static_cast<double>(i);
        // Output positions in (i - 1, i] lie between the previous frame and this one.
        while (position_ <= at && written < output.size()) {
            const double fraction = position_ - (at - 1.0);
            if (withFull && written < full.size()) {
                full[written] =
                    static_cast<float>(previousFull_ + (fine - previousFull_) * fraction);
            }
            output[written++] = static_cast<std::uint8_t>(
                std::lround(previous_ + (current - previous_) * fraction));
            position_ += step_;
        }
        previous_ = current;
        previousFull_ = fine;
    }
    position_ -= static_cast<double>(frames);
    // Output that found no room is skipped rather than carried, so the timing stays right.
    if (position_ < 0) position_ = std::fmod(position_, step_) + step_;
    return written;
}
