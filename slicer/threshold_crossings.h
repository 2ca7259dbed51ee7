// The classic slicer's scan between two threshold updates: which samples of a chunk lie below the
// low threshold and which above the high one, as bit masks, with the extremes of all it scanned.
// SSE2 (every x86-64) takes 16 samples at a time; other machines take the portable loop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::int32_t kCrossingChunk = 64;

struct CrossingMasks {
    std::uint64_t below = 0;  // bit i: sample i < low
    std::uint64_t above = 0;  // bit i: sample i > high
    bool operator==(const CrossingMasks&) const = default;
};

class ThresholdCrossings {
  public:
    // low in 0..128 and high in 128..255, as the slicer's thresholds always are.
    ThresholdCrossings(std::int32_t low, std::int32_t high) : low_(low), high_(high) {
#if defined(__SSE2__)
        // Signed compares after flipping the sign bit stand for unsigned ones.
        lowLanes_ = _mm_set1_epi8(static_cast<char>(low - 128));
        highLanes_ = _mm_set1_epi8(static_cast<char>(high - 128));
#endif
    }

    // `count` samples, at most kCrossingChunk.
    CrossingMasks Find(const std::uint8_t* samples, std::int32_t count) {
#if defined(__SSE2__)
        if (count == kCrossingChunk) return FindSse2(samples);
        // A short chunk is padded with the centre line, which crosses neither threshold and
        // moves neither extreme.
        alignas(16) std::uint8_t padded[kCrossingChunk];
        std::memset(padded, 128, sizeof padded);
        std::memcpy(padded, samples, static_cast<std::size_t>(count));
        return FindSse2(padded);
#else
        return FindPortable(samples, count);
#endif
    }

    // The same masks one sample at a time; the reference for the vector path.
    CrossingMasks FindPortable(const std::uint8_t* samples, std::int32_t count) {
        CrossingMasks masks;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t value = samples[i];
            masks.below |= static_cast<std::uint64_t>(value < low_) << i;
            masks.above |= static_cast<std::uint64_t>(value > high_) << i;
            lowest_ = std::min(lowest_, value);
            highest_ = std::max(highest_, value);
        }
        return masks;
    }

    // The extremes of every sample scanned so far; 128 before the first.
    std::int32_t lowest() const {
#if defined(__SSE2__)
        return std::min(lowest_, Reduce(smallest_, true));
#else
        return lowest_;
#endif
    }
    std::int32_t highest() const {
#if defined(__SSE2__)
        return std::max(highest_, Reduce(largest_, false));
#else
        return highest_;
#endif
    }

  private:
#if defined(__SSE2__)
    CrossingMasks FindSse2(const std::uint8_t* samples) {
        const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
        CrossingMasks masks;
        for (int part = 0; part < 4; ++part) {
            const __m128i values =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 16 * part));
            smallest_ = _mm_min_epu8(smallest_, values);
            largest_ = _mm_max_epu8(largest_, values);
            const __m128i centred = _mm_xor_si128(values, sign);
            const auto below =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(centred, lowLanes_)));
            const auto above =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(centred, highLanes_)));
            masks.below |= static_cast<std::uint64_t>(below) << (16 * part);
            masks.above |= static_cast<std::uint64_t>(above) << (16 * part);
        }
        return masks;
    }

    static std::int32_t Reduce(__m128i lanes, bool smallest) {
        alignas(16) std::uint8_t values[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(values), lanes);
        return smallest ? *std::min_element(values, values + 16)
                        : *std::max_element(values, values + 16);
    }

    __m128i lowLanes_;
    __m128i highLanes_;
    __m128i smallest_ = _mm_set1_epi8(static_cast<char>(128));
    __m128i largest_ = _mm_set1_epi8(static_cast<char>(128));
#endif
    std::int32_t low_;
    std::int32_t high_;
    std::int32_t lowest_ = 128;
    std::int32_t highest_ = 128;
};
