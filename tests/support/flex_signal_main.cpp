// Writes FLEX traffic from our encoder as raw 16-bit little-endian samples on stdout, for trying
// the command-line tool and for comparisons with other decoders on the same bytes.
//   pelorand-flex-signal MODE RATE FRAMES [NOISE_SIGMA] [SEED] [POCSAG_FIRST]
// MODE: 1600/2, 3200/2, 3200/4 or 6400/4. Each frame carries one alphanumeric page per phase,
// capcode 1000 + page number, text "FLEX PAGE <n> ..." (the pages listed on stderr).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/support/flex_encoder.h"
#include "tests/support/pocsag_encoder.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: pelorand-flex-signal MODE RATE FRAMES [NOISE] [SEED] [POCSAG_FIRST]\n";
        return 2;
    }
    const std::string modeText = argv[1];
    flex::Mode mode = flex::Mode::k1600x2;
    if (modeText == "3200/2") mode = flex::Mode::k3200x2;
    if (modeText == "3200/4") mode = flex::Mode::k3200x4;
    if (modeText == "6400/4") mode = flex::Mode::k6400x4;
    flex::RenderOptions options;
    options.sampleRate = std::stod(argv[2]);
    const int frames = std::stoi(argv[3]);
    options.noiseSigma = argc > 4 ? std::stod(argv[4]) : 0.0;
    options.seed = argc > 5 ? static_cast<std::uint32_t>(std::stoul(argv[5])) : 1u;
    const bool pocsagFirst = argc > 6 && std::string(argv[6]) == "1";

    std::vector<flex::Frame> list;
    int n = 0;
    for (int f = 0; f < frames; ++f) {
        list.push_back({mode, 0, f % 128, {}});
        if (std::getenv("FLEX_SIGNAL_TYPES") != nullptr) {
            // One page of every kind in phase A, for comparing how decoders show each.
            auto& pages = list.back().pages;
            pages.push_back({1001, flex::Kind::Numeric, "0123456789"});
            pages.push_back({1002, flex::Kind::ToneOnly, ""});
            pages.push_back({1003, flex::Kind::Binary, "\x12\x34\xAB"});
            pages.push_back({2101249, flex::Kind::Alphanumeric, "LONG ADDRESS"});
            pages.push_back({1075843072, flex::Kind::Alphanumeric, "LAST LONG"});
            continue;
        }
        for (int p = 0; p < flex::Phases(mode); ++p, ++n) {
            const std::string text = "FLEX PAGE " + std::to_string(n) + " THE QUICK BROWN FOX";
            list.back().pages.push_back({1000 + n, flex::Kind::Alphanumeric, text, p});
            std::cerr << 1000 + n << ' ' << text << '\n';
        }
    }
    std::vector<float> samples;
    if (pocsagFirst) {
        pocsag::RenderOptions po;
        po.sampleRate = options.sampleRate;
        po.bitRate = 1200;
        const auto levels = pocsag::RenderLevels(
            pocsag::TransmissionBits(
                pocsag::Batches({{123456, pocsag::Coding::Alphanumeric, "POCSAG BEFORE FLEX"}})),
            po);
        for (double level : levels) samples.push_back(static_cast<float>(level / 100 * 0.5));
    }
    const auto flexSamples = flex::TransmitFloat(list, options);
    samples.insert(samples.end(), flexSamples.begin(), flexSamples.end());
    for (float s : samples) {
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767);
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        std::putchar(u & 0xFF);
        std::putchar(u >> 8);
    }
    return 0;
}
