// Between the sound card and the capture buffers: whatever the device records (8-bit unsigned,
// 16-bit signed or float samples, one or more channels, its own rate) becomes 8-bit unsigned mono
// at the rate the capture object asked for, with, when asked, the samples at the device's own
// resolution beside them. Each frame goes through the same conversion as a file's (ConvertFrames),
// then the rate changes. Used by the PortAudio read loop, so it never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sources/sample_format.h"

class SampleConverter {
  public:
    SampleConverter() = default;
    // The device's rate may be fractional, so it is given apart from the encoding and channels.
    SampleConverter(SampleEncoding encoding, int channels, double inputRate, double outputRate);

    // Output samples that `frames` input frames can give at most.
    std::size_t MaxOutput(std::size_t frames) const;
    // Converts `frames` interleaved input frames; writes at most output.size() samples and
    // returns how many it wrote. The rate changes by linear interpolation between the converted
    // samples, rounded to the nearest; at the same rate every sample is the converted one.
    std::size_t Convert(const std::uint8_t* input, std::size_t frames,
                        std::span<std::uint8_t> output);
    // The same, writing beside each 8-bit sample the sample at the device's resolution (-1..1),
    // interpolated alike, into `full` (as long as output; empty: none). The 8-bit samples are
    // those of the call above.
    std::size_t Convert(const std::uint8_t* input, std::size_t frames,
                        std::span<std::uint8_t> output, std::span<float> full);

  private:
    SampleEncoding encoding_ = SampleEncoding::UnsignedPcm8;
    std::size_t frameBytes_ = 1;
    // Input frames per output sample.
    double step_ = 1.0;
    // Position of the next output sample, in input frames from the start of the next block.
    double position_ = 0.0;
    // The last converted frame of the previous block (128 the centre line).
    double previous_ = 128.0;
    double previousFull_ = 0.0;
};
