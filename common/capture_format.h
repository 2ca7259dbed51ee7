// The format the decoder is built around and the sound card records in: unsigned 8-bit mono at
// 11025 samples per second, handed over a tenth of a second (1102 samples) at a time. WAV files
// are read in blocks of the same size.
#pragma once

#include <cstdint>

namespace capture {
inline constexpr std::int32_t kSampleRate = 11025;
inline constexpr std::int32_t kChannels = 1;
inline constexpr std::int32_t kBitsPerSample = 8;
inline constexpr std::int32_t kBufferSize = kSampleRate * kChannels * (kBitsPerSample / 8) / 10;
}  // namespace capture
