// The sample formats that reach the sources (WAV files, raw input, the sound card) and the one
// conversion to the chain's unsigned 8-bit samples, 128 the centre line. Of a frame of several
// channels only the first channel is taken: a receiver's discriminator output is mono.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/capture_format.h"

enum class SampleEncoding : std::uint8_t {
    UnsignedPcm8,
    SignedPcm16,  // little-endian, like all the multi-byte encodings
    SignedPcm24,
    SignedPcm32,
    Float32,
    Float64,
    ALaw,
    MuLaw,
};

// Bytes of one sample of one channel.
std::size_t SampleBytes(SampleEncoding encoding);

// What a source reports about its input. The default is the capture format.
struct SampleFormat {
    std::int32_t sampleRate = capture::kSampleRate;
    std::int32_t channels = capture::kChannels;
    SampleEncoding encoding = SampleEncoding::UnsignedPcm8;

    std::size_t FrameBytes() const {
        return SampleBytes(encoding) * static_cast<std::size_t>(channels);
    }
    bool operator==(const SampleFormat&) const = default;
};

// Converts `count` frames of `frameBytes` bytes each, the first channel at the start of a frame,
// into `count` samples at `out`. Integer samples keep their top 8 bits (so full scale maps to 0 and
// 255 and silence to 128); floats are scaled the same way from -1..1 and clamped, NaN gives 128.
void ConvertFrames(SampleEncoding encoding, const std::uint8_t* frames, std::size_t frameBytes,
                   std::size_t count, std::uint8_t* out);

// Whether the encoding holds more than the 8-bit samples keep: all but 8-bit PCM.
bool HasFinerSamples(SampleEncoding encoding);
// The same frames at their own resolution, scaled to -1..1 (full scale of an integer encoding is
// 1, the most negative sample -1; floats as they are, NaN as 0; A-law and mu-law as their 16-bit
// linear values), for the checked receivers.
void ConvertFramesFull(SampleEncoding encoding, const std::uint8_t* frames, std::size_t frameBytes,
                       std::size_t count, float* out);
