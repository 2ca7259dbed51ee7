// The noise ladder: the same 20 pages at each Eb/N0 from 20 dB down to 2 dB, three noise seeds a
// rung, written as 16-bit WAV files at 11025 and 22050 samples/s, decoded by the classic decoder
// and the enhanced one (both through the WAV file source, as pelorand-cli reads them), and by
// multimon-ng for comparison when it is installed. Then the same pages through a first-order
// high-pass (an AC-coupled sound card), and 10 minutes of noise and of idle batches under every
// combination of options. Usage: ladder [--quick] [--keep DIR] [--ladder-only | --rest-only]
// [--seeds N] [--top DB] [--enhanced-only]: N noise seeds a rung (3), rungs from DB down (20), the
// enhanced decoder alone. Its wrong pages shown clean go to stderr. Not part of the test command.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ladder_signal.h"
#include "decoder/decoder.h"
#include "decoder/page_format.h"
#include "tests/support/decode_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"
#include "tests/support/wave_writer.h"

namespace {

using pocsag::Coding;
using pocsag::Page;

using ladder::HighPass;
using ladder::kLowpassCorner;
using ladder::LadderPages;
using ladder::Render;
using ladder::SigmaFor;

struct Mode {
    const char* name;
    bool correct;
    bool robust;
    int baud;
};

constexpr Mode kClassic{"classic", false, false, 512};
constexpr Mode kEnhanced{"enhanced", true, true, DecoderOptions::kBaudAuto};

void WriteWave(const std::filesystem::path& path, const std::vector<double>& levels, int rate) {
    const wave::Format format{.sampleRate = static_cast<std::uint32_t>(rate), .bitsPerSample = 16};
    wave::WriteFile(path, wave::File(format, wave::EncodeLevels(format, {levels})));
}

// The found pages as the log shows them, decoded from the file as pelorand-cli does.
std::vector<std::string> Pelorand(const std::filesystem::path& path, const Mode& mode) {
    DecoderHarness harness;
    harness.options.correct = mode.correct;
    harness.options.robust = mode.robust;
    harness.options.baud = mode.baud;
    harness.ResetForRun();
    if (auto failure = DecodeWaveFile(harness.decoder, path)) std::cerr << *failure << "\n";
    return PagesInView(harness.view.lines);
}

// Trailing blanks go, and the padding characters of value 0 that multimon-ng shows as "<NUL>"
// (our decoder drops them).
std::string TrimRight(std::string text) {
    for (;;) {
        if (!text.empty() && text.back() == ' ') {
            text.pop_back();
        } else if (text.ends_with("<NUL>")) {
            text.resize(text.size() - 5);
        } else {
            return text;
        }
    }
}

// multimon-ng's pages in our log form (trailing blanks dropped), from the file made 22050 raw.
std::vector<std::string> Multimon(const std::filesystem::path& path, bool invert) {
    const std::filesystem::path raw = path.string() + ".raw";
    const std::string convert =
        "sox '" + path.string() + "' -t raw -r 22050 -e signed -b 16 -c 1 '" + raw.string() + "'";
    if (std::system(convert.c_str()) != 0) return {"sox failed"};
    const std::string command = std::string("multimon-ng -q -t raw -a POCSAG512 ") +
                                (invert ? "-i " : "") + "'" + raw.string() + "' 2>/dev/null";
    std::vector<std::string> pages;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            unsigned long ric = 0;
            int function = 0;
            if (std::sscanf(text.c_str(), "POCSAG512: Address: %lu Function: %d", &ric,
                            &function) != 2)
                continue;
            std::string label, data;
            if (auto at = text.find("Alpha:   "); at != std::string::npos) {
                label = "Alphanummeric";
                data = text.substr(at + 9);
            } else if (auto at2 = text.find("Numeric: "); at2 != std::string::npos) {
                label = "Nummeric";
                data = text.substr(at2 + 9);
            } else {
                continue;  // tone only
            }
            pages.push_back(label + "  RIC=" + std::to_string(ric) + "  Data: " + TrimRight(data));
        }
        ::pclose(out);
    }
    std::filesystem::remove(raw);
    return pages;
}

PageScore ScoreMultimon(const std::vector<std::string>& found, const std::vector<Page>& sent) {
    std::vector<std::string> expected;
    for (const Page& page : sent) expected.push_back(TrimRight(ExpectedPageLine(page)));
    PageScore score;
    for (const std::string& line : found) {
        const auto match = std::find(expected.begin(), expected.end(), line);
        if (match == expected.end()) {
            ++score.wrongClean;  // multimon-ng marks no page as doubtful
        } else {
            ++score.exact;
            expected.erase(match);
        }
    }
    return score;
}

void Add(PageScore& total, const PageScore& score) {
    total.exact += score.exact;
    total.wrongClean += score.wrongClean;
    total.marked += score.marked;
    total.invented += score.invented;
}

// "exact/sent  wrong-clean  invented (marked pages)"
std::string Cell(const PageScore& score, int sent) {
    char text[64];
    std::snprintf(text, sizeof text, "%2d/%d wc %d inv %d (m %d)", score.exact, sent,
                  score.wrongClean, score.invented, score.marked);
    return text;
}

// multimon-ng reads raw samples, which sox makes of our WAV files: without either there is no
// column.
bool HaveMultimon() {
    return std::system(
               "command -v multimon-ng >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0;
}

// The enhanced decoder's pages that are neither sent nor marked, on stderr: what to look into.
void ShowWrongClean(const std::vector<std::string>& found, const std::vector<Page>& sent, int rate,
                    int db, int seed) {
    std::vector<std::string> expected;
    for (const Page& page : sent) expected.push_back(ExpectedPageLine(page));
    for (const std::string& line : found) {
        if (line.find(kDamagedMark) != std::string::npos) continue;
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) continue;
        std::fprintf(stderr, "wrong clean at %d samples/s, %d dB, seed %d: %s\n", rate, db, seed,
                     line.c_str());
    }
}

void Ladder(const std::filesystem::path& dir, bool multimon, bool multimonInverts, bool quick,
            int seedCount, int top, bool enhancedOnly) {
    const std::vector<Page> pages = LadderPages();
    const auto bits = pocsag::TransmissionBits(pocsag::Batches(pages));
    const int seeds = quick ? 1 : seedCount;
    const int sent = 20 * seeds;
    std::printf("\nEb/N0 ladder, 512 bit/s, first-order low-pass %g Hz, %d seeds of 20 pages\n",
                kLowpassCorner, seeds);
    std::printf(
        "(wc: wrong pages shown clean; inv: pages of a RIC never sent; m: pages marked "
        "[damaged])\n");
    std::printf("%-6s %-5s | %-30s | %-30s | %s\n", "rate", "Eb/N0", "classic", "enhanced",
                multimon ? "multimon-ng" : "");
    for (int rate : {11025, 22050}) {
        for (int db = top; db >= 2; db -= 2) {
            if (quick && db % 4 != 0) continue;
            PageScore classic, enhanced, other;
            for (int seed = 0; seed < seeds; ++seed) {
                const auto path =
                    dir / ("ladder_" + std::to_string(rate) + "_" + std::to_string(db) + "dB.wav");
                const auto noiseSeed = static_cast<std::uint32_t>(rate + db + 1000 * seed);
                WriteWave(path, Render(bits, rate, SigmaFor(db, rate / 512.0), noiseSeed), rate);
                if (!enhancedOnly) Add(classic, ScorePages(Pelorand(path, kClassic), pages));
                const auto found = Pelorand(path, kEnhanced);
                ShowWrongClean(found, pages, rate, db, seed);
                Add(enhanced, ScorePages(found, pages));
                if (multimon && !enhancedOnly)
                    Add(other, ScoreMultimon(Multimon(path, multimonInverts), pages));
            }
            std::printf("%-6d %2d dB | %-30s | %-30s | %s\n", rate, db, Cell(classic, sent).c_str(),
                        Cell(enhanced, sent).c_str(), multimon ? Cell(other, sent).c_str() : "");
            std::fflush(stdout);
        }
    }
}

void HighPassTable(const std::filesystem::path& dir, bool quick) {
    const std::vector<Page> pages = LadderPages();
    const int seeds = quick ? 1 : 3;
    const int rate = 22050;
    std::printf(
        "\nFirst-order high-pass after the noise, Eb/N0 12 dB, %d Hz, %d seeds of 20 pages, "
        "enhanced\n",
        rate, seeds);
    std::printf("%-9s %-7s | %s\n", "bit rate", "corner", "enhanced");
    const struct {
        int baud;
        double corner;
    } rows[] = {{512, 5}, {512, 20}, {512, 50}, {512, 100}, {1200, 20}, {1200, 100}, {2400, 100}};
    for (const auto& row : rows) {
        const auto bits = pocsag::TransmissionBits(pocsag::Batches(pages));
        PageScore score;
        for (int seed = 0; seed < seeds; ++seed) {
            const auto path = dir / ("highpass_" + std::to_string(row.baud) + "_" +
                                     std::to_string(static_cast<int>(row.corner)) + "Hz_" +
                                     std::to_string(seed) + ".wav");
            const auto levels =
                Render(bits, rate, SigmaFor(12, rate / static_cast<double>(row.baud)),
                       static_cast<std::uint32_t>(7 + seed), row.baud);
            WriteWave(path, HighPass(levels, rate, row.corner), rate);
            Add(score, ScorePages(Pelorand(path, kEnhanced), pages));
        }
        std::printf("%-9d %4.0f Hz | %s\n", row.baud, row.corner, Cell(score, 20 * seeds).c_str());
        std::fflush(stdout);
    }
}

void NothingFrom(const std::filesystem::path& dir, bool quick) {
    const int rate = 11025;
    const int seconds = quick ? 60 : 600;
    // Pure noise, as strong as the 4 dB rung's.
    const std::vector<double> noise = pocsag::RenderLevels(
        std::vector<std::uint8_t>(static_cast<std::size_t>(seconds * 512), 0),
        {.sampleRate = rate, .amplitude = 0, .noiseSigma = SigmaFor(4, rate / 512.0), .seed = 99});
    // Idle batches: a preamble, then nothing but idle codewords, with some noise.
    std::vector<std::uint32_t> idle;
    for (int batch = 0; batch < seconds * 512 / 544; ++batch) {
        idle.push_back(pocsag::kSync);
        idle.insert(idle.end(), 16, pocsag::kIdle);
    }
    const std::vector<double> idleLevels =
        Render(pocsag::TransmissionBits(idle), rate, SigmaFor(10, rate / 512.0), 98);
    const auto noisePath = dir / "noise.wav";
    const auto idlePath = dir / "idle.wav";
    WriteWave(noisePath, noise, rate);
    WriteWave(idlePath, idleLevels, rate);
    std::printf(
        "\n%d s of noise (Eb/N0 4 dB's noise) and of noisy idle batches (10 dB), %d samples/s: "
        "pages found\n",
        seconds, rate);
    std::printf("%-8s %-7s %-5s | %5s | %5s\n", "correct", "robust", "baud", "noise", "idle");
    for (int baud : {512, 1200, 2400, DecoderOptions::kBaudAuto}) {
        for (bool correct : {false, true}) {
            for (bool robust : {false, true}) {
                const Mode mode{"", correct, robust, baud};
                std::printf(
                    "%-8s %-7s %-5s | %5zu | %5zu\n", correct ? "on" : "off", robust ? "on" : "off",
                    baud == DecoderOptions::kBaudAuto ? "auto" : std::to_string(baud).c_str(),
                    Pelorand(noisePath, mode).size(), Pelorand(idlePath, mode).size());
                std::fflush(stdout);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    int seeds = 3;
    int top = 20;
    bool enhancedOnly = false;
    // A folder of its own, so that runs side by side neither share nor remove each other's files.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelorand-ladder-" + std::to_string(::getpid()));
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") quick = true;
        if (arg == "--enhanced-only") enhancedOnly = true;
        if (arg == "--seeds" && i + 1 < argc) seeds = std::max(1, std::atoi(argv[++i]));
        if (arg == "--top" && i + 1 < argc) top = std::atoi(argv[++i]);
        if (arg == "--keep" && i + 1 < argc) {
            dir = argv[++i];
            keep = true;
        }
    }
    std::filesystem::create_directories(dir);
    const bool multimon = HaveMultimon();
    bool invert = false;
    if (multimon) {
        // multimon-ng takes the polarity opposite to our encoder's; check on a clean signal.
        const auto clean = dir / "clean.wav";
        const std::vector<Page> pages = LadderPages();
        WriteWave(clean, Render(pocsag::TransmissionBits(pocsag::Batches(pages)), 22050, 0, 1),
                  22050);
        invert = ScoreMultimon(Multimon(clean, true), pages).exact >
                 ScoreMultimon(Multimon(clean, false), pages).exact;
        std::printf("multimon-ng polarity: %s\n", invert ? "-i (inverted)" : "as written");
    } else {
        std::printf("multimon-ng or sox not installed: the multimon-ng column is left out\n");
    }
    bool only = false;
    for (int i = 1; i < argc; ++i)
        only = only || std::string(argv[i]) == "--ladder-only" ||
               std::string(argv[i]) == "--rest-only";
    const auto want = [&](const char* part) {
        if (!only) return true;
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]) == part) return true;
        return false;
    };
    if (want("--ladder-only")) Ladder(dir, multimon, invert, quick, seeds, top, enhancedOnly);
    if (want("--rest-only")) {
        HighPassTable(dir, quick);
        NothingFrom(dir, quick);
    }
    if (!keep) std::filesystem::remove_all(dir);
    return 0;
}
