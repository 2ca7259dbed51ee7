#include "sources/top_bytes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace top_bytes {

void Portable(const std::uint8_t* samples, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(samples[2 * i + 1] ^ 0x80);
}

#if defined(__x86_64__)

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

void Sse2(const std::uint8_t* samples, std::size_t count, std::uint8_t* out) {
    const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(samples + 2 * i);
        // The top byte moved down, then two registers of 16-bit lanes packed into one of bytes.
        const __m128i first = _mm_srli_epi16(_mm_loadu_si128(in), 8);
        const __m128i second = _mm_srli_epi16(_mm_loadu_si128(in + 1), 8);
        const __m128i packed = _mm_xor_si128(_mm_packus_epi16(first, second), sign);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
    Portable(samples + 2 * i, count - i, out + i);
}

__attribute__((target("avx2"))) void Avx2(const std::uint8_t* samples, std::size_t count,
                                          std::uint8_t* out) {
    const __m256i sign = _mm256_set1_epi8(static_cast<char>(0x80));
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const auto* in = reinterpret_cast<const __m256i*>(samples + 2 * i);
        const __m256i first = _mm256_srli_epi16(_mm256_loadu_si256(in), 8);
        const __m256i second = _mm256_srli_epi16(_mm256_loadu_si256(in + 1), 8);
        // The 256-bit pack works within 128-bit halves; the permute puts the quarters in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(packed, sign));
    }
    Sse2(samples + 2 * i, count - i, out + i);
}

#else

bool HasAvx2() {
    return false;
}
void Sse2(const std::uint8_t* samples, std::size_t count, std::uint8_t* out) {
    Portable(samples, count, out);
}
void Avx2(const std::uint8_t* samples, std::size_t count, std::uint8_t* out) {
    Portable(samples, count, out);
}

#endif

}  // namespace top_bytes

void TopBytesOf16(const std::uint8_t* samples, std::size_t count, std::uint8_t* out) {
    if (top_bytes::HasAvx2()) {
        top_bytes::Avx2(samples, count, out);
    } else {
        top_bytes::Sse2(samples, count, out);
    }
}
