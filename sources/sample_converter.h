// Between the sound card and the capture buffers: whatever the device records (8-bit unsigned,
// 16-bit signed or float samples, one or more channels, its own rate) becomes 8-bit unsigned mono
// at the rate the capture object asked for. Used by the PortAudio read loop, so it never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class SampleConverter {
public:
    enum class Encoding { U8, S16, F32 };

    SampleConverter() = default;
    SampleConverter(Encoding encoding, int channels, double inputRate, double outputRate);

    static std::size_t BytesPerSample(Encoding encoding);
    // Output samples that `frames` input frames can give at most.
    std::size_t MaxOutput(std::size_t frames) const;
    // Converts `frames` interleaved input frames; writes at most output.size() samples and
    // returns how many it wrote. Channels are averaged; the rate changes by linear interpolation.
    std::size_t Convert(const void* input, std::size_t frames, std::span<std::uint8_t> output);

private:
    double Frame(const void* input, std::size_t index) const;

    Encoding encoding_ = Encoding::U8;
    int channels_ = 1;
    // Input frames per output sample.
    double step_ = 1.0;
    // Position of the next output sample, in input frames from the start of the next block.
    double position_ = 0.0;
    // The last input frame of the previous block, in 8-bit steps (128 the centre line).
    double previous_ = 128.0;
};
