#include "sources/sample_format.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "sources/top_bytes.h"

namespace {

// G.711 expansion to 16-bit linear.
constexpr int ALawToLinear(std::uint8_t code) {
    code ^= 0x55;
    int magnitude = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    if (segment == 0) {
        magnitude += 8;
    } else {
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    return (code & 0x80) ? magnitude : -magnitude;
}

constexpr int MuLawToLinear(std::uint8_t code) {
    code = static_cast<std::uint8_t>(~code);
    const int magnitude = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return (code & 0x80) ? 0x84 - magnitude : magnitude - 0x84;
}

using Table = std::array<std::uint8_t, 256>;

template <int (*Expand)(std::uint8_t)>
constexpr Table CompandTable() {
    Table table{};
    for (int code = 0; code < 256; ++code) {
        table[static_cast<std::size_t>(code)] =
            static_cast<std::uint8_t>((Expand(static_cast<std::uint8_t>(code)) >> 8) + 128);
    }
    return table;
}

constexpr Table kALaw = CompandTable<ALawToLinear>();
constexpr Table kMuLaw = CompandTable<MuLawToLinear>();

template <typename Unsigned>
Unsigned LittleEndian(const std::uint8_t* bytes) {
    Unsigned value = 0;
    for (std::size_t i = sizeof(Unsigned); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// floor(x * 128) + 128 within 0..255: the float counterpart of keeping an integer's top 8 bits.
std::uint8_t FloatToU8(double x) {
    if (std::isnan(x)) return 128;
    const double scaled = std::floor(x * 128.0) + 128.0;
    if (scaled <= 0.0) return 0;
    if (scaled >= 255.0) return 255;
    return static_cast<std::uint8_t>(scaled);
}

template <typename Out, typename Convert>
void EachFrame(const std::uint8_t* frames, std::size_t frameBytes, std::size_t count, Out* out,
               Convert convert) {
    for (std::size_t i = 0; i < count; ++i, frames += frameBytes) out[i] = convert(frames);
}

}  // namespace

std::size_t SampleBytes(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::UnsignedPcm8:
        case SampleEncoding::ALaw:
        case SampleEncoding::MuLaw:
            return 1;
        case SampleEncoding::SignedPcm16:
            return 2;
        case SampleEncoding::SignedPcm24:
            return 3;
        case SampleEncoding::SignedPcm32:
        case SampleEncoding::Float32:
            return 4;
        case SampleEncoding::Float64:
            return 8;
    }
    return 1;
}

void ConvertFrames(SampleEncoding encoding, const std::uint8_t* frames, std::size_t frameBytes,
                   std::size_t count, std::uint8_t* out) {
    switch (encoding) {
        case SampleEncoding::UnsignedPcm8:
            // Mono 8-bit input is already in the chain's format.
            if (frameBytes == 1) {
                if (count > 0) std::memcpy(out, frames, count);
                break;
            }
            EachFrame(frames, frameBytes, count, out, [](const std::uint8_t* f) { return f[0]; });
            break;
        case SampleEncoding::SignedPcm16:
            if (frameBytes == 2) {
                TopBytesOf16(frames, count, out);
                break;
            }
            [[fallthrough]];
        case SampleEncoding::SignedPcm24:
        case SampleEncoding::SignedPcm32: {
            // The most significant byte comes last; flipping its sign bit makes it unsigned.
            const std::size_t top = SampleBytes(encoding) - 1;
            EachFrame(frames, frameBytes, count, out, [top](const std::uint8_t* f) {
                return static_cast<std::uint8_t>(f[top] ^ 0x80);
            });
            break;
        }
        case SampleEncoding::Float32:
            EachFrame(frames, frameBytes, count, out, [](const std::uint8_t* f) {
                return FloatToU8(std::bit_cast<float>(LittleEndian<std::uint32_t>(f)));
            });
            break;
        case SampleEncoding::Float64:
            EachFrame(frames, frameBytes, count, out, [](const std::uint8_t* f) {
                return FloatToU8(std::bit_cast<double>(LittleEndian<std::uint64_t>(f)));
            });
            break;
        case SampleEncoding::ALaw:
            EachFrame(frames, frameBytes, count, out,
                      [](const std::uint8_t* f) { return kALaw[f[0]]; });
            break;
        case SampleEncoding::MuLaw:
            EachFrame(frames, frameBytes, count, out,
                      [](const std::uint8_t* f) { return kMuLaw[f[0]]; });
            break;
    }
}

bool HasFinerSamples(SampleEncoding encoding) {
    return encoding != SampleEncoding::UnsignedPcm8;
}

void ConvertFramesFull(SampleEncoding encoding, const std::uint8_t* frames, std::size_t frameBytes,
                       std::size_t count, float* out) {
    // Integer samples keep every bit: a float's 24-bit mantissa holds 24-bit samples exactly, and
    // 32-bit ones to far below any receiver's noise.
    const auto integer = [&](float scale, auto read) {
        EachFrame(frames, frameBytes, count, out, [scale, read](const std::uint8_t* f) {
            return static_cast<float>(read(f)) * scale;
        });
    };
    switch (encoding) {
        case SampleEncoding::UnsignedPcm8:
            integer(1.0F / 128, [](const std::uint8_t* f) { return f[0] - 128; });
            break;
        case SampleEncoding::SignedPcm16:
            if (frameBytes == 2) {
                // The input of nearly every run, in a loop the compiler can vectorise.
                for (std::size_t i = 0; i < count; ++i) {
                    const auto value =
                        static_cast<std::int16_t>(frames[2 * i] | frames[2 * i + 1] << 8);
                    out[i] = static_cast<float>(value) * (1.0F / 32768);
                }
                break;
            }
            integer(1.0F / 32768, [](const std::uint8_t* f) {
                return static_cast<std::int16_t>(LittleEndian<std::uint16_t>(f));
            });
            break;
        case SampleEncoding::SignedPcm24:
            integer(1.0F / 8388608, [](const std::uint8_t* f) {
                // Into the top of a 32-bit word and back down, which brings the sign along.
                const auto word = static_cast<std::uint32_t>(f[0] << 8 | f[1] << 16) |
                                  static_cast<std::uint32_t>(f[2]) << 24;
                return static_cast<std::int32_t>(word) >> 8;
            });
            break;
        case SampleEncoding::SignedPcm32:
            integer(1.0F / 2147483648.0F, [](const std::uint8_t* f) {
                return static_cast<std::int32_t>(LittleEndian<std::uint32_t>(f));
            });
            break;
        case SampleEncoding::Float32:
            EachFrame(frames, frameBytes, count, out, [](const std::uint8_t* f) {
                const float x = std::bit_cast<float>(LittleEndian<std::uint32_t>(f));
                return std::isnan(x) ? 0.0F : x;
            });
            break;
        case SampleEncoding::Float64:
            EachFrame(frames, frameBytes, count, out, [](const std::uint8_t* f) {
                const double x = std::bit_cast<double>(LittleEndian<std::uint64_t>(f));
                return std::isnan(x) ? 0.0F : static_cast<float>(x);
            });
            break;
        case SampleEncoding::ALaw:
            integer(1.0F / 32768, [](const std::uint8_t* f) { return ALawToLinear(f[0]); });
            break;
        case SampleEncoding::MuLaw:
            integer(1.0F / 32768, [](const std::uint8_t* f) { return MuLawToLinear(f[0]); });
            break;
    }
}
