// The stress ladder: the noise ladder's 20 pages under what a real receiver adds at once (a sound
// card's high-pass, a DC offset, a transmitter's clock error, 8-bit input, a low-pass near the bit
// rate), at every bit rate down to 0 dB, decoded by the enhanced decoder (all three rates) through
// the WAV file source, as pelorand-cli reads them. Then idle batches of each rate, decoded in auto
// mode and at the rate alone: auto must find no page of another rate and print what the rate alone
// prints. Usage: stress_ladder [--seeds N] [--idle-seconds S] [--rows all | 2400-low] [--only TEXT]
// [--pages-only | --idle-only] [--first-seed F] [--trace-seed K] [--keep DIR]: N transmissions of
// 20 pages a row and N idle recordings of S seconds a row (3, 60), from seed F (0) on, so that
// seeds never used to choose a rule can check it; 2400-low: only the rows at 2400 bit/s below 4 dB;
// only the rows whose name holds TEXT; the view and trace of transmission K to stderr. Wrong pages
// shown clean go to stderr with their row and seed. Not run by the tests. The figures:
//   nice build/bench/stress_ladder --seeds 100 --idle-seconds 20      (a few minutes)
//   nice build/bench/stress_ladder --rows 2400-low --seeds 500 --pages-only  (10,000 pages a row)
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/ladder_signal.h"
#include "decoder/decoder.h"
#include "decoder/page_format.h"
#include "tests/support/decode_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/wave_writer.h"

namespace {

using pocsag::Page;

// One row: how the transmission is made and what the channel does to it.
struct Row {
    int baud = 512;
    int sampleRate = 22050;
    int bits = 16;           // of the WAV file's samples
    double lowpass = 0;      // Hz, first-order, before the noise; 0: twice the bit rate
    double highpass = 0;     // Hz, first-order, after the noise; 0: none
    double dc = 0;           // offset as a share of the swing (twice the amplitude)
    double ppm = 0;          // the transmitter's clock error
    double ebN0 = 10;        // dB
    std::uint32_t salt = 0;  // keeps the rows' noise apart
};

std::string Name(const Row& row) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%4d %5d %2d-bit lp %4.0f hp %3.0f dc %2.0f%% %+5.0f ppm %4.1f dB", row.baud,
                  row.sampleRate, row.bits, row.lowpass > 0 ? row.lowpass : 2.0 * row.baud,
                  row.highpass, 100 * row.dc, row.ppm, row.ebN0);
    return text;
}

std::vector<double> Channel(const std::vector<std::uint8_t>& bits, const Row& row,
                            std::uint32_t seed) {
    const double samplesPerBit = row.sampleRate / static_cast<double>(row.baud);
    std::vector<double> levels = ladder::Render(
        bits, row.sampleRate, ladder::SigmaFor(row.ebN0, samplesPerBit), seed,
        row.baud * (1 + row.ppm * 1e-6), row.lowpass > 0 ? row.lowpass : 2.0 * row.baud);
    if (row.highpass > 0) levels = ladder::HighPass(levels, row.sampleRate, row.highpass);
    for (double& level : levels) level += row.dc * 2 * ladder::kAmplitude;
    return levels;
}

void WriteWave(const std::filesystem::path& path, const std::vector<double>& levels, int rate,
               int bits) {
    const wave::Format format{.sampleRate = static_cast<std::uint32_t>(rate),
                              .bitsPerSample = static_cast<std::uint16_t>(bits)};
    wave::WriteFile(path, wave::File(format, wave::EncodeLevels(format, {levels})));
}

struct Decoded {
    std::vector<std::string> lines;
    std::vector<KeptPage> pages;  // in the same order
};

Decoded Decode(const std::filesystem::path& path, int baud, bool trace = false) {
    DecoderHarness harness;
    harness.options.trace = trace;
    harness.options.correct = true;
    harness.options.robust = true;
    harness.options.baud = baud;
    harness.ResetForRun();
    if (auto failure = DecodeWaveFile(harness.decoder, path)) std::cerr << *failure << "\n";
    if (trace) {
        for (const std::string& line : harness.view.lines)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    return {PagesInView(harness.view.lines), harness.pages};
}

struct Counts {
    int sent = 0;
    int exact = 0;
    int marked = 0;
    int wrongClean = 0;
    int invented = 0;  // pages of a RIC never sent, marked or not
    int inventedClean = 0;
    // Exact pages shown clean by their corrected bits (the last slot: that many or more), to weigh
    // a bound on a page's corrections against the pages it would mark.
    std::array<int, 25> exactByCorrected{};
};

bool Marked(const std::string& line) {
    return line.find(kDamagedMark) != std::string::npos;
}

void Score(Counts& counts, const Decoded& decoded, const std::vector<Page>& sent,
           const std::string& row, int seed) {
    const std::vector<std::string>& found = decoded.lines;
    const PageScore score = ScorePages(found, sent);
    counts.exact += score.exact;
    counts.marked += score.marked;
    counts.wrongClean += score.wrongClean;
    counts.invented += score.invented;
    std::vector<std::string> expected;
    for (const Page& page : sent) expected.push_back(ExpectedPageLine(page));
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string& line = found[i];
        if (Marked(line)) continue;
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) {
            if (i < decoded.pages.size()) {
                const auto slot =
                    std::min<std::size_t>(static_cast<std::size_t>(decoded.pages[i].correctedBits),
                                          counts.exactByCorrected.size() - 1);
                ++counts.exactByCorrected[slot];
            }
            continue;
        }
        const bool known = std::any_of(sent.begin(), sent.end(), [&](const Page& page) {
            return line.find("RIC=" + std::to_string(page.ric) + " ") != std::string::npos;
        });
        if (!known) ++counts.inventedClean;
        const int bitRate = i < decoded.pages.size() ? decoded.pages[i].bitRate : 0;
        const int corrected = i < decoded.pages.size() ? decoded.pages[i].correctedBits : 0;
        std::fprintf(stderr, "wrong clean [%s] seed %d: %d bit/s, %d corrected: %s\n", row.c_str(),
                     seed, bitRate, corrected, line.c_str());
    }
}

void PagesTable(const std::vector<Row>& rows, int firstSeed, int seeds, const std::string& only,
                const std::filesystem::path& dir, int traceSeed) {
    const std::vector<Page> pages = ladder::LadderPages();
    const auto bits = pocsag::TransmissionBits(pocsag::Batches(pages));
    std::printf("\nPages, enhanced decoder (auto rate), %d transmissions of 20 pages a row\n",
                seeds);
    std::printf("%-62s | %6s %6s %6s %11s %8s\n", "row", "sent", "exact", "marked", "wrong-clean",
                "invented");
    for (const Row& row : rows) {
        const std::string name = Name(row);
        if (!only.empty() && name.find(only) == std::string::npos) continue;
        Counts counts;
        for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
            const auto path = dir / "pages.wav";
            const auto noiseSeed = static_cast<std::uint32_t>(row.salt * 7919 + 1000 * seed + 17);
            WriteWave(path, Channel(bits, row, noiseSeed), row.sampleRate, row.bits);
            counts.sent += static_cast<int>(pages.size());
            Score(counts, Decode(path, DecoderOptions::kBaudAuto, seed == traceSeed), pages, name,
                  seed);
        }
        std::printf("%-62s | %6d %6d %6d %11d %4d (%d)\n", name.c_str(), counts.sent, counts.exact,
                    counts.marked, counts.wrongClean, counts.invented, counts.inventedClean);
        std::fprintf(stderr, "exact pages by corrected bits [%s]:", name.c_str());
        for (const int n : counts.exactByCorrected) std::fprintf(stderr, " %d", n);
        std::fprintf(stderr, "\n");
        std::fflush(stdout);
    }
    std::printf("(invented: pages of a RIC never sent, in brackets those shown clean)\n");
}

// Idle batches of each rate, `seeds` recordings a row: pages found in auto mode and at the rate
// alone, and in how many recordings auto printed other than the rate alone.
void IdleTable(const std::vector<Row>& rows, int firstSeed, int seeds, int seconds,
               const std::string& only, const std::filesystem::path& dir) {
    std::printf("\n%d recordings of %d s of idle batches a row: pages found (any, marked or not)\n",
                seeds, seconds);
    std::printf("%-62s | %6s %6s %12s\n", "row", "auto", "alone", "auto != alone");
    for (const Row& row : rows) {
        const std::string name = Name(row);
        if (!only.empty() && name.find(only) == std::string::npos) continue;
        std::vector<std::uint32_t> idle;
        for (int batch = 0; batch < seconds * row.baud / 544; ++batch) {
            idle.push_back(pocsag::kSync);
            idle.insert(idle.end(), 16, pocsag::kIdle);
        }
        const auto bits = pocsag::TransmissionBits(idle);
        std::size_t automaticPages = 0;
        std::size_t alonePages = 0;
        int differing = 0;
        for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
            const auto path = dir / "idle.wav";
            WriteWave(path, Channel(bits, row, 98 + row.salt + 1000 * seed), row.sampleRate,
                      row.bits);
            const auto automatic = Decode(path, DecoderOptions::kBaudAuto).lines;
            const auto alone = Decode(path, row.baud).lines;
            for (const std::string& line : automatic)
                std::fprintf(stderr, "idle [%s] seed %d: %s\n", name.c_str(), seed, line.c_str());
            automaticPages += automatic.size();
            alonePages += alone.size();
            if (automatic != alone) ++differing;
        }
        std::printf("%-62s | %6zu %6zu %12d\n", name.c_str(), automaticPages, alonePages,
                    differing);
        std::fflush(stdout);
    }
}

std::vector<Row> PageRows() {
    std::vector<Row> rows;
    std::uint32_t salt = 1;
    // Near the limit of 2400 bit/s, low-passed at twice the bit rate.
    for (double db : {4.0, 3.0, 2.0, 1.0, 0.0})
        rows.push_back({.baud = 2400, .ebN0 = db, .salt = salt++});
    // A steep high-pass at a comfortable level.
    rows.push_back({.baud = 512, .highpass = 300, .ebN0 = 12, .salt = salt++});
    // Everything at once, inside what a receiver is promised to cope with, at every rate.
    for (int baud : {512, 1200, 2400}) {
        for (double highpass : {50.0, 300.0}) {
            for (double ppm : {-1000.0, 1000.0}) {
                for (double db : {12.0, 8.0, 6.0, 4.0, 2.0, 0.0}) {
                    rows.push_back({.baud = baud,
                                    .bits = 8,
                                    .highpass = highpass,
                                    .dc = 0.2,
                                    .ppm = ppm,
                                    .ebN0 = db,
                                    .salt = salt++});
                }
            }
        }
    }
    return rows;
}

std::vector<Row> IdleRows() {
    std::vector<Row> rows;
    std::uint32_t salt = 500;
    for (int baud : {512, 1200, 2400}) {
        for (double db : {8.0, 7.0, 6.0, 4.0, 2.0, 0.0})
            rows.push_back({.baud = baud, .ebN0 = db, .salt = salt++});
        rows.push_back({.baud = baud,
                        .bits = 8,
                        .highpass = 50,
                        .dc = 0.2,
                        .ppm = -1000,
                        .ebN0 = 6,
                        .salt = salt++});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    int seeds = 3;
    int firstSeed = 0;
    int idleSeconds = 60;
    std::string only;
    std::string rows = "all";
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelorand-stress-" + std::to_string(::getpid()));
    bool keep = false;
    bool pagesOnly = false;
    bool idleOnly = false;
    int traceSeed = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seeds" && i + 1 < argc) seeds = std::max(1, std::atoi(argv[++i]));
        if (arg == "--first-seed" && i + 1 < argc) firstSeed = std::max(0, std::atoi(argv[++i]));
        if (arg == "--idle-seconds" && i + 1 < argc)
            idleSeconds = std::max(1, std::atoi(argv[++i]));
        if (arg == "--only" && i + 1 < argc) only = argv[++i];
        if (arg == "--rows" && i + 1 < argc) rows = argv[++i];
        if (arg == "--pages-only") pagesOnly = true;
        if (arg == "--idle-only") idleOnly = true;
        if (arg == "--trace-seed" && i + 1 < argc) traceSeed = std::atoi(argv[++i]);
        if (arg == "--keep" && i + 1 < argc) {
            dir = argv[++i];
            keep = true;
        }
    }
    std::filesystem::create_directories(dir);
    std::vector<Row> pageRows = PageRows();
    if (rows == "2400-low") {
        std::erase_if(pageRows, [](const Row& row) { return row.baud != 2400 || row.ebN0 >= 4; });
    } else if (rows != "all") {
        std::cerr << "stress_ladder: --rows all or 2400-low\n";
        return 2;
    }
    if (!idleOnly) PagesTable(pageRows, firstSeed, seeds, only, dir, traceSeed);
    if (!pagesOnly && rows == "all")
        IdleTable(IdleRows(), firstSeed, seeds, idleSeconds, only, dir);
    if (!keep) std::filesystem::remove_all(dir);
    return 0;
}
