// pelorand-make-wave-seeds DIR: writes the seed corpus of the WAV reader's fuzzer: one short page
// in every sample format the reader takes, odd chunk layouts, and a few broken files. The rate
// of 3020 samples/s (5.9 samples per bit) keeps the files small and still decodable.
#include <iostream>
#include <string>

#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

namespace {

struct Seed {
    std::string name;
    wave::Bytes bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pelorand-make-wave-seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // RIC 1234560 sits in frame 0, so the page is over after six codewords: the batch stops there.
    const std::vector<pocsag::Page> pages = {{.ric = 1234560, .text = "Fuzz"}};
    auto bits = pocsag::TransmissionBits(pocsag::Batches(pages), 128);
    bits.resize(128 + 6 * 32);
    const auto levels = [&bits](double rate, bool inverted) {
        return pocsag::RenderLevels(bits, {.sampleRate = rate,
                                           .amplitude = 80,
                                           .inverted = inverted,
                                           .noiseSigma = 4,
                                           .seed = 3,
                                           .tailSamples = 1150});
    };
    const auto signal = levels(3020, false);
    const auto file = [&signal](const wave::Format& format) {
        return wave::File(format,
                          wave::EncodeLevels(format, {signal, std::vector<double>(signal.size())}));
    };
    using wave::kALaw, wave::kFloat, wave::kMuLaw, wave::kPcm;
    const wave::Format u8{.sampleRate = 3020};

    std::vector<Seed> seeds = {
        {"u8_mono", file(u8)},
        {"s16_mono", file({.sampleRate = 3020, .bitsPerSample = 16})},
        {"s16_stereo", file({.channels = 2, .sampleRate = 3020, .bitsPerSample = 16})},
        {"s24_mono", file({.sampleRate = 3020, .bitsPerSample = 24})},
        {"s32_mono", file({.sampleRate = 3020, .bitsPerSample = 32})},
        {"f32_mono", file({.formatTag = kFloat, .sampleRate = 3020, .bitsPerSample = 32})},
        {"f64_mono", file({.formatTag = kFloat, .sampleRate = 3020, .bitsPerSample = 64})},
        {"alaw_mono", file({.formatTag = kALaw, .sampleRate = 3020})},
        {"mulaw_stereo", file({.formatTag = kMuLaw, .channels = 2, .sampleRate = 3020})},
        {"ext_s16",
         file({.formatTag = kPcm, .sampleRate = 3020, .bitsPerSample = 16, .extensible = true})},
        {"ext_f32",
         file({.formatTag = kFloat, .sampleRate = 3020, .bitsPerSample = 32, .extensible = true})},
    };
    const wave::Bytes data = wave::EncodeLevels(u8, {signal});
    const wave::Bytes inverted = wave::EncodeLevels(u8, {levels(3020, true)});
    wave::Bytes fmt144 = wave::FmtBody(u8);
    fmt144.resize(144, 0);
    const auto riff = [](std::initializer_list<wave::Bytes> chunks) {
        wave::Bytes bytes = wave::RiffHeader();
        for (const auto& chunk : chunks) wave::Append(bytes, chunk);
        return bytes;
    };
    seeds.push_back({"odd_list_chunk",
                     riff({wave::Chunk("LIST", {'a', 'b', 'c'}),
                           wave::Chunk("fmt ", wave::FmtBody(u8)), wave::Chunk("data", data)})});
    seeds.push_back(
        {"fmt_144", riff({wave::Chunk("fmt ", fmt144), wave::Chunk("data", inverted)})});
    seeds.push_back({"no_fmt", riff({wave::Chunk("data", data, 0)})});
    seeds.push_back({"fmt_after_data",
                     riff({wave::Chunk("data", data), wave::Chunk("fmt ", wave::FmtBody(u8))})});
    seeds.push_back({"fmt_short", riff({wave::Chunk("fmt ", wave::Bytes(14)),
                                        wave::Chunk("data", wave::Bytes(64))})});
    seeds.push_back({"no_data", riff({wave::Chunk("fmt ", wave::FmtBody(u8))})});
    seeds.push_back({"huge_chunk", riff({wave::ChunkHeader("JUNK", 0xFFFFFFFF),
                                         wave::Chunk("data", wave::Bytes(64))})});

    std::filesystem::create_directories(dir);
    for (const Seed& seed : seeds) wave::WriteFile(dir / (seed.name + ".wav"), seed.bytes);
    return 0;
}
