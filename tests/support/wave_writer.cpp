#include "tests/support/wave_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace wave {
namespace {

std::int64_t Scaled(double level, int bits) {
    const double full = std::ldexp(1.0, bits - 1);
    return std::clamp(static_cast<std::int64_t>(std::lround(level / 128.0 * full)),
                      static_cast<std::int64_t>(-full), static_cast<std::int64_t>(full - 1));
}

void AppendLittleEndian(Bytes& to, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendSample(Bytes& to, const Format& format, double level) {
    const int bits = format.bitsPerSample;
    switch (format.formatTag) {
        case kPcm:
            if (bits == 8) {
                to.push_back(
                    static_cast<std::uint8_t>(std::clamp(std::lround(128 + level), 0L, 255L)));
            } else {
                AppendLittleEndian(to, static_cast<std::uint64_t>(Scaled(level, bits)), bits / 8);
            }
            return;
        case kFloat:
            if (bits == 32) {
                AppendLittleEndian(
                    to, std::bit_cast<std::uint32_t>(static_cast<float>(level / 128)), 4);
            } else {
                AppendLittleEndian(to, std::bit_cast<std::uint64_t>(level / 128), 8);
            }
            return;
        case kALaw:
            to.push_back(LinearToALaw(static_cast<int>(Scaled(level, 16))));
            return;
        case kMuLaw:
            to.push_back(LinearToMuLaw(static_cast<int>(Scaled(level, 16))));
            return;
        default:
            throw std::invalid_argument("no encoder for this format tag");
    }
}

int Segment(int value, const int (&ends)[8]) {
    int segment = 0;
    while (segment < 8 && value > ends[segment]) ++segment;
    return segment;
}

}  // namespace

void Append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}
void Append16(Bytes& to, std::uint16_t value) {
    AppendLittleEndian(to, value, 2);
}
void Append32(Bytes& to, std::uint32_t value) {
    AppendLittleEndian(to, value, 4);
}

Bytes RiffHeader(std::uint32_t size) {
    Bytes bytes = {'R', 'I', 'F', 'F'};
    Append32(bytes, size);
    Append(bytes, {'W', 'A', 'V', 'E'});
    return bytes;
}

Bytes ChunkHeader(std::string_view id, std::uint32_t size) {
    Bytes bytes(id.begin(), id.end());
    bytes.resize(4, ' ');
    Append32(bytes, size);
    return bytes;
}

Bytes Chunk(std::string_view id, const Bytes& body) {
    return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

Bytes Chunk(std::string_view id, const Bytes& body, std::uint32_t declaredSize) {
    Bytes bytes = ChunkHeader(id, declaredSize);
    Append(bytes, body);
    return bytes;
}

Bytes FmtBody(const Format& format) {
    const std::uint16_t blockAlign =
        static_cast<std::uint16_t>(format.channels * ((format.bitsPerSample + 7) / 8));
    Bytes body;
    Append16(body, format.extensible ? kExtensible : format.formatTag);
    Append16(body, format.channels);
    Append32(body, format.sampleRate);
    Append32(body, format.sampleRate * blockAlign);
    Append16(body, blockAlign);
    Append16(body, format.bitsPerSample);
    if (format.extensible) {
        Append16(body, 22);                    // size of the extension
        Append16(body, format.bitsPerSample);  // valid bits
        Append32(body, 0);                     // channel mask
        Append16(body, format.formatTag);      // subformat GUID: the tag, then the common tail
        Append(body, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
                      0x71});
    }
    return body;
}

Bytes File(const Format& format, const Bytes& data) {
    const Bytes fmt = Chunk("fmt ", FmtBody(format));
    Bytes bytes = RiffHeader(static_cast<std::uint32_t>(4 + fmt.size() + 8 + data.size()));
    Append(bytes, fmt);
    Append(bytes, Chunk("data", data));
    return bytes;
}

Bytes EncodeLevels(const Format& format, const std::vector<std::vector<double>>& channels) {
    std::size_t frames = 0;
    for (const auto& channel : channels) frames = std::max(frames, channel.size());
    Bytes data;
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < format.channels; ++c) {
            const auto& levels = channels[c % channels.size()];
            AppendSample(data, format, i < levels.size() ? levels[i] : 0.0);
        }
    }
    return data;
}

std::uint8_t LinearToALaw(int sample) {
    static constexpr int kEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int value = sample >> 3;
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        value = -value - 1;
    }
    const int segment = Segment(value, kEnds);
    if (segment >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
    const int step = segment < 2 ? 1 : segment;
    return static_cast<std::uint8_t>(((segment << 4) | ((value >> step) & 0x0F)) ^ mask);
}

std::uint8_t LinearToMuLaw(int sample) {
    static constexpr int kEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int value = sample >> 2;
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    value = std::min(value, 8159) + (0x84 >> 2);
    const int segment = Segment(value, kEnds);
    if (segment >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
    return static_cast<std::uint8_t>(((segment << 4) | ((value >> (segment + 1)) & 0x0F)) ^ mask);
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace wave
