// WAV files for tests, fuzz seeds and benchmarks, built byte by byte, so that a test can also
// build the broken files that the reader must survive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace wave {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kALaw = 6;
constexpr std::uint16_t kMuLaw = 7;
constexpr std::uint16_t kExtensible = 0xFFFE;

struct Format {
    std::uint16_t formatTag = kPcm;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 11025;
    std::uint16_t bitsPerSample = 8;
    // Written as WAVE_FORMAT_EXTENSIBLE with formatTag as its subformat (a 40-byte body).
    bool extensible = false;
};

void Append(Bytes& to, const Bytes& bytes);
void Append16(Bytes& to, std::uint16_t value);
void Append32(Bytes& to, std::uint32_t value);

// "RIFF", size, "WAVE".
Bytes RiffHeader(std::uint32_t size = 0);
Bytes ChunkHeader(std::string_view id, std::uint32_t size);
// Header and body; the size is the body's unless `declaredSize` says otherwise.
Bytes Chunk(std::string_view id, const Bytes& body);
Bytes Chunk(std::string_view id, const Bytes& body, std::uint32_t declaredSize);
// The "fmt " body: 16 bytes, or 40 for an extensible format.
Bytes FmtBody(const Format& format);

// RIFF header, "fmt " chunk, "data" chunk with `data`.
Bytes File(const Format& format, const Bytes& data);

// Signal levels in 8-bit steps around 0 (as pocsag::RenderLevels gives them) as sample data in
// `format`, frame by frame: channel c takes its levels from channels[c % channels.size()].
Bytes EncodeLevels(const Format& format, const std::vector<std::vector<double>>& channels);

// G.711 compression of a 16-bit linear sample.
std::uint8_t LinearToALaw(int sample);
std::uint8_t LinearToMuLaw(int sample);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace wave
