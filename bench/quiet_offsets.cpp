// Quiet inputs and every start over a bit: each recording in tests/data/recordings (and twenty
// synthetic pages at each rate) copied as 16-bit samples with its loudest sample at 0, -20, -40,
// -46 and -60 dBFS (and at -60 dBFS 100 steps off the centre line), then decoded by the enhanced
// decoder started 0, 1, ... samples late over a whole bit. Per row: the starts that give exactly
// the original's pages, and the pages found over all starts, once from the full samples and once
// from the 8-bit samples alone (as every source handed them over before the full ones). Usage:
// quiet_offsets [RECORDINGS_DIR] (default tests/data/recordings). Not run by the tests.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/sample_format.h"
#include "tests/support/decode_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/heard_samples.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

namespace {

struct Decoding {
    Decoding() {
        harness.options.correct = true;
        harness.options.robust = true;
        harness.options.baud = DecoderOptions::kBaudAuto;
    }
    std::vector<std::string> From(const HeardSamples& samples, std::size_t start) {
        harness.view.lines.clear();
        harness.pages.clear();
        harness.ResetForRun();
        FeedFrom(harness.decoder, samples, start);
        return PagesInView(harness.view.lines);
    }
    DecoderHarness harness;
};

// What the WAV source hands over for 16-bit samples of these levels.
HeardSamples As16Bit(const std::vector<double>& levels, std::int32_t sampleRate, bool full) {
    const wave::Format format{.sampleRate = static_cast<std::uint32_t>(sampleRate),
                              .bitsPerSample = 16};
    const wave::Bytes bytes = wave::EncodeLevels(format, {levels});
    HeardSamples samples;
    samples.sampleRate = sampleRate;
    samples.bytes.resize(levels.size());
    ConvertFrames(SampleEncoding::SignedPcm16, bytes.data(), 2, levels.size(),
                  samples.bytes.data());
    if (full) {
        samples.full.resize(levels.size());
        ConvertFramesFull(SampleEncoding::SignedPcm16, bytes.data(), 2, levels.size(),
                          samples.full.data());
    }
    return samples;
}

struct Sweep {
    int exactStarts = 0;
    int pages = 0;
};

Sweep SweepStarts(Decoding& decoding, const HeardSamples& samples,
                  const std::vector<std::string>& expected, std::size_t starts) {
    Sweep sweep;
    for (std::size_t start = 0; start < starts; ++start) {
        const std::vector<std::string> pages = decoding.From(samples, start);
        sweep.exactStarts += pages == expected ? 1 : 0;
        sweep.pages += static_cast<int>(
            std::count_if(pages.begin(), pages.end(), [&](const std::string& page) {
                return std::find(expected.begin(), expected.end(), page) != expected.end();
            }));
    }
    return sweep;
}

void Rows(const std::string& name, const HeardSamples& original,
          const std::vector<std::string>& expected, std::int32_t bitRate) {
    Decoding decoding;
    const auto starts =
        static_cast<std::size_t>(std::ceil(static_cast<double>(original.sampleRate) / bitRate)) + 1;
    // The last row: -60 dBFS 100 steps of 16 bits off the centre line (a sound card's offset).
    struct Level {
        double peak;
        double offset;
    };
    for (const Level level : {Level{0, 0}, Level{-20, 0}, Level{-40, 0}, Level{-46, 0},
                              Level{-60, 0}, Level{-60, 100}}) {
        std::vector<double> levels = LevelsAtPeak(original, level.peak);
        for (double& sample : levels) sample += level.offset / 256;
        const Sweep full =
            SweepStarts(decoding, As16Bit(levels, original.sampleRate, true), expected, starts);
        const Sweep coarse =
            SweepStarts(decoding, As16Bit(levels, original.sampleRate, false), expected, starts);
        const int pages = static_cast<int>(expected.size() * starts);
        std::printf("| %s | %.0f%s | %zu | %d | %d/%d | %d | %d/%d |\n", name.c_str(), level.peak,
                    level.offset != 0 ? " off centre" : "", starts, full.exactStarts, full.pages,
                    pages, coarse.exactStarts, coarse.pages, pages);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : "tests/data/recordings";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto extension = entry.path().extension();
        if (extension == ".wav" || extension == ".flac") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::printf(
        "| input | peak dBFS | starts | full: starts exact | full: pages | 8-bit: starts exact | "
        "8-bit: pages |\n|---|---|---|---|---|---|---|\n");
    for (const std::filesystem::path& file : files) {
        std::optional<std::string> failure;
        const HeardSamples original = HearFile(file, failure);
        if (failure) {
            std::fprintf(stderr, "%s\n", failure->c_str());
            continue;
        }
        Decoding decoding;
        const std::vector<std::string> expected = decoding.From(original, 0);
        if (expected.empty()) {
            std::fprintf(stderr, "%s: no page at all\n", file.c_str());
            continue;
        }
        Rows(std::filesystem::relative(file, folder).generic_string(), original, expected,
             decoding.harness.pages.front().bitRate);
    }
    // Twenty pages from our encoder at each rate, no noise.
    for (const auto& [bitRate, sampleRate] :
         {std::pair{512, 11025}, std::pair{1200, 22050}, std::pair{2400, 22050}}) {
        std::vector<pocsag::Page> sent;
        for (std::uint32_t i = 0; i < 20; ++i) {
            sent.push_back({.ric = 1000 + 37 * i, .text = "Quiet page " + std::to_string(i)});
        }
        const pocsag::RenderOptions render{.sampleRate = static_cast<double>(sampleRate),
                                           .bitRate = static_cast<double>(bitRate),
                                           .leadSamples = 300,
                                           .tailSamples = 300};
        HeardSamples original;
        original.sampleRate = sampleRate;
        for (const double level :
             pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(sent)), render)) {
            original.bytes.push_back(static_cast<std::uint8_t>(std::lround(128 + level)));
            original.full.push_back(static_cast<float>(level / 128));
        }
        std::vector<std::string> expected;
        for (const pocsag::Page& page : sent) expected.push_back(ExpectedPageLine(page));
        Rows("synthetic " + std::to_string(bitRate) + " bit/s at " + std::to_string(sampleRate),
             original, expected, bitRate);
    }
    return 0;
}
