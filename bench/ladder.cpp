// The noise ladder: the same 20 pages at each Eb/N0 from 20 dB down to 4 dB, written as 16-bit
// WAV files at 11025 and 22050 samples/s, decoded by the classic decoder and by Pelorand with
// correction and robust bit timing (both through the WAV file source, as pelorand-cli reads
// them), and by multimon-ng for comparison. Then 10 minutes of noise and of idle batches.
// Usage: ladder [--quick] [--keep DIR]. Prints one row per rung; not part of the test command.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/decoder.h"
#include "tests/support/decode_wave_file.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"
#include "tests/support/wave_writer.h"

namespace {

using pocsag::Coding;
using pocsag::Page;

constexpr double kAmplitude = 12;        // in 8-bit steps: room for the noise of the lowest rung
constexpr double kLowpassCorner = 1000;  // Hz, the receiver's first-order low-pass

std::vector<Page> LadderPages() {
    std::vector<Page> pages;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const std::uint32_t ric = 10000 + 104729 * i % 2000000;
        if (i % 2 == 0) {
            pages.push_back({.ric = ric, .coding = Coding::Numeric,
                             .text = std::to_string(5550000 + 1237 * i) + " " + std::to_string(i)});
        } else {
            pages.push_back({.ric = ric, .coding = Coding::Alphanumeric,
                             .text = "Ladder page " + std::to_string(i) + ": call the station"});
        }
    }
    return pages;
}

double SigmaFor(double ebN0Db, double samplesPerBit) {
    return kAmplitude * std::sqrt(samplesPerBit / (2 * std::pow(10.0, ebN0Db / 10)));
}

std::vector<double> Render(const std::vector<std::uint8_t>& bits, int rate, double sigma, std::uint32_t seed) {
    const double alpha = 1 - std::exp(-2 * M_PI * kLowpassCorner / rate);
    return pocsag::RenderLevels(bits, {.sampleRate = static_cast<double>(rate), .amplitude = kAmplitude,
                                       .noiseSigma = sigma, .seed = seed, .lowpassAlpha = alpha,
                                       .leadSamples = rate / 2, .tailSamples = rate});
}

void WriteWave(const std::filesystem::path& path, const std::vector<double>& levels, int rate) {
    const wave::Format format{.sampleRate = static_cast<std::uint32_t>(rate), .bitsPerSample = 16};
    wave::WriteFile(path, wave::File(format, wave::EncodeLevels(format, {levels})));
}

// The found pages as the log shows them, decoded from the file as pelorand-cli does.
std::vector<std::string> Pelorand(const std::filesystem::path& path, bool improved) {
    RecordingView view;
    NullLevelMeter meter;
    DecoderOptions options;
    options.correct = improved;
    options.robust = improved;
    LogFile log;
    Decoder decoder{view, meter, options, log, FixedClock()};
    decoder.ResetForRun();
    if (auto failure = DecodeWaveFile(decoder, path)) std::cerr << *failure << "\n";
    return PagesInView(view.lines);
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
    const std::string convert = "sox '" + path.string() + "' -t raw -r 22050 -e signed -b 16 -c 1 '" +
                                raw.string() + "'";
    if (std::system(convert.c_str()) != 0) return {"sox failed"};
    const std::string command =
        std::string("multimon-ng -q -t raw -a POCSAG512 ") + (invert ? "-i " : "") + "'" + raw.string() + "' 2>/dev/null";
    std::vector<std::string> pages;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            unsigned long ric = 0;
            int function = 0;
            if (std::sscanf(text.c_str(), "POCSAG512: Address: %lu Function: %d", &ric, &function) != 2) continue;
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

std::string Cell(const PageScore& score) {
    std::ostringstream text;
    text << score.exact << "/20";
    text << " wrong " << score.wrongClean;
    if (score.marked > 0) text << " (+" << score.marked << " marked)";
    return text.str();
}

void Ladder(const std::filesystem::path& dir, bool multimonInverts, bool quick) {
    const std::vector<Page> pages = LadderPages();
    const auto bits = pocsag::TransmissionBits(pocsag::Batches(pages));
    std::printf("%-6s %-5s | %-26s | %-26s | %-26s\n", "rate", "Eb/N0", "classic", "correct+robust",
                "multimon-ng");
    for (int rate : {11025, 22050}) {
        for (int db = 20; db >= 4; db -= 2) {
            if (quick && db % 4 != 0) continue;
            const double samplesPerBit = rate / 512.0;
            const auto path = dir / ("ladder_" + std::to_string(rate) + "_" + std::to_string(db) + "dB.wav");
            WriteWave(path, Render(bits, rate, SigmaFor(db, samplesPerBit), static_cast<std::uint32_t>(rate + db)), rate);
            const PageScore classic = ScorePages(Pelorand(path, false), pages);
            const PageScore improved = ScorePages(Pelorand(path, true), pages);
            const PageScore multimon = ScoreMultimon(Multimon(path, multimonInverts), pages);
            std::printf("%-6d %2d dB | %-26s | %-26s | %-26s\n", rate, db, Cell(classic).c_str(),
                        Cell(improved).c_str(), Cell(multimon).c_str());
            std::fflush(stdout);
        }
    }
}

void NothingFrom(const std::filesystem::path& dir, bool quick) {
    const int rate = 11025;
    const int seconds = quick ? 60 : 600;
    // Pure noise, as strong as the lowest rung's.
    const std::vector<double> noise = pocsag::RenderLevels(
        std::vector<std::uint8_t>(static_cast<std::size_t>(seconds * 512), 0),
        {.sampleRate = rate, .amplitude = 0, .noiseSigma = SigmaFor(4, rate / 512.0), .seed = 99});
    // Idle batches: a preamble, then nothing but idle codewords, with some noise.
    std::vector<std::uint32_t> idle;
    for (int batch = 0; batch < seconds * 512 / 544; ++batch) {
        idle.push_back(pocsag::kSync);
        idle.insert(idle.end(), 16, pocsag::kIdle);
    }
    const std::vector<double> idleLevels = Render(pocsag::TransmissionBits(idle), rate, SigmaFor(10, rate / 512.0), 98);
    for (const auto& [name, levels] : {std::pair{"noise", noise}, {"idle batches", idleLevels}}) {
        const auto path = dir / (std::string(name) == "noise" ? "noise.wav" : "idle.wav");
        WriteWave(path, levels, rate);
        std::printf("%d s of %-12s: classic %zu pages, correct+robust %zu pages\n", seconds, name,
                    Pelorand(path, false).size(), Pelorand(path, true).size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "pelorand-ladder";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") quick = true;
        if (arg == "--keep" && i + 1 < argc) {
            dir = argv[++i];
            keep = true;
        }
    }
    std::filesystem::create_directories(dir);
    // multimon-ng takes the polarity opposite to our encoder's; check on a clean signal.
    const auto clean = dir / "clean.wav";
    const std::vector<Page> pages = LadderPages();
    WriteWave(clean, Render(pocsag::TransmissionBits(pocsag::Batches(pages)), 22050, 0, 1), 22050);
    const bool invert = ScoreMultimon(Multimon(clean, true), pages).exact >
                        ScoreMultimon(Multimon(clean, false), pages).exact;
    std::printf("multimon-ng polarity: %s\n", invert ? "-i (inverted)" : "as written");
    Ladder(dir, invert, quick);
    NothingFrom(dir, quick);
    if (!keep) std::filesystem::remove_all(dir);
    return 0;
}
