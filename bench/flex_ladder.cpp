// The FLEX noise ladder: 60 alphanumeric pages per mode at each Eb/N0 (per information bit, white
// noise on the discriminator output, no receiver filter), written as 16-bit samples at 22050/s,
// decoded by our FLEX receiver and, when installed, by multimon-ng -a FLEX on the same bytes. A
// page counts when its capcode and text are exactly those sent; a page shown clean that was not
// sent is counted as wrong. Then the CPU each took on all the rungs. Usage: flex_ladder [--quick].
// Not part of the test command.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flex/flex_decoder.h"
#include "tests/support/flex_encoder.h"

namespace {

constexpr int kRate = 22050;
constexpr double kAmplitude = 0.25;  // outer level: room for the noise of the lowest rung
constexpr int kPages = 60;

struct ModeRow {
    flex::Mode mode;
    const char* name;
};

const std::vector<ModeRow> kModes = {{flex::Mode::k1600x2, "1600/2"},
                                     {flex::Mode::k3200x2, "3200/2"},
                                     {flex::Mode::k3200x4, "3200/4"},
                                     {flex::Mode::k6400x4, "6400/4"}};

struct Sent {
    std::map<std::int64_t, std::string> pages;
    std::vector<flex::Frame> frames;
};

Sent Traffic(const ModeRow& row) {
    Sent sent;
    const int phases = flex::Phases(row.mode);
    for (int i = 0; i < kPages; ++i) {
        if (i % phases == 0) sent.frames.push_back({row.mode, 0, (i / phases) % 128, {}});
        const std::int64_t capcode = 100000 + 7919LL * i;
        const std::string text = "LADDER " + std::string(row.name) + " PAGE " + std::to_string(i) +
                                 " CALL STATION " + std::to_string(37 * i);
        sent.frames.back().pages.push_back({capcode, flex::Kind::Alphanumeric, text, i % phases});
        sent.pages[capcode] = text;
    }
    return sent;
}

// Sigma per sample for the wanted Eb/N0: Eb is the mean symbol energy over the bits per symbol.
double SigmaFor(const ModeRow& row, double ebN0Db) {
    const bool four = flex::FourLevel(row.mode);
    const double power = four ? kAmplitude * kAmplitude * 5.0 / 9.0 : kAmplitude * kAmplitude;
    const double samplesPerSymbol = static_cast<double>(kRate) / flex::SymbolRate(row.mode);
    const double eb = power * samplesPerSymbol / (four ? 2 : 1);
    return std::sqrt(eb / (2 * std::pow(10.0, ebN0Db / 10)));
}

struct Score {
    int found = 0;
    int damagedRight = 0;
    int wrongClean = 0;
};

class Scorer final : public PageSink {
  public:
    explicit Scorer(const Sent& sent) : sent_(sent) {}
    void Accept(const PageRecord& page) override {
        const auto it = sent_.pages.find(page.ric);
        const bool right = it != sent_.pages.end() && it->second == page.text;
        if (right && !page.damaged && seen_.insert(page.ric).second) ++score.found;
        if (right && page.damaged) ++score.damagedRight;
        if (!right && !page.damaged) ++score.wrongClean;
    }
    Score score;

  private:
    const Sent& sent_;
    std::set<std::int64_t> seen_;
};

double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// multimon-ng's pages: "FLEX|time|mode/levels/..|cycle.frame|capcode|ALN|text".
int Multimon(const std::filesystem::path& raw, const Sent& sent, int& wrong) {
    const std::string command = "multimon-ng -q -c -a FLEX -t raw " + raw.string() + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::set<std::int64_t> seen;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::vector<std::string> fields;
        std::stringstream stream(text);
        for (std::string field; std::getline(stream, field, '|');) fields.push_back(field);
        if (fields.size() < 7 || fields[0] != "FLEX") continue;
        std::string body = fields[6];
        for (std::size_t i = 7; i < fields.size(); ++i) body += "|" + fields[i];
        const std::int64_t capcode = std::strtoll(fields[4].c_str(), nullptr, 10);
        const auto it = sent.pages.find(capcode);
        if (it != sent.pages.end() && it->second == body) {
            seen.insert(capcode);
        } else {
            ++wrong;
        }
    }
    pclose(pipe);
    return static_cast<int>(seen.size());
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const bool haveMultimon = std::system("command -v multimon-ng >/dev/null 2>&1") == 0;
    const std::vector<double> rungs = quick ? std::vector<double>{12, 8, 5}
                                            : std::vector<double>{14, 12, 10, 9, 8, 7, 6, 5, 4, 3};
    const auto dir = std::filesystem::temp_directory_path() /
                     ("pelorand-flex-ladder-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto raw = dir / "rung.raw";

    double ourCpu = 0;
    double theirCpu = 0;
    double audioSeconds = 0;
    std::cout << "FLEX ladder: " << kPages << " pages per mode and rung, " << kRate
              << " samples/s, found clean (damaged right) [wrong clean]"
              << (haveMultimon ? "; multimon-ng found [wrong]" : "; multimon-ng not installed")
              << "\n\n";
    std::cout << "| Eb/N0 dB |";
    for (const ModeRow& row : kModes)
        std::cout << " " << row.name << " ours |"
                  << (haveMultimon ? std::string(" ") + row.name + " multimon |" : "");
    std::cout << "\n|---|";
    for (std::size_t i = 0; i < kModes.size(); ++i)
        std::cout << (haveMultimon ? "---|---|" : "---|");
    std::cout << "\n";

    for (double db : rungs) {
        std::cout << "| " << db << " |";
        for (const ModeRow& row : kModes) {
            const Sent sent = Traffic(row);
            flex::RenderOptions options;
            options.sampleRate = kRate;
            options.amplitude = kAmplitude;
            options.noiseSigma = SigmaFor(row, db);
            options.seed = static_cast<std::uint32_t>(db * 100) + 7;
            options.leadSeconds = 0.5;
            options.tailSeconds = 1.0;
            const std::vector<float> samples = flex::TransmitFloat(sent.frames, options);
            audioSeconds += static_cast<double>(samples.size()) / kRate;
            // The same 16-bit bytes for both decoders.
            std::vector<std::int16_t> pcm(samples.size());
            std::vector<float> asRead(samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
                pcm[i] = static_cast<std::int16_t>(std::lround(clamped * 32767));
                asRead[i] = static_cast<float>(pcm[i]) / 32768.0f;
            }
            {
                std::ofstream out(raw, std::ios::binary);
                out.write(reinterpret_cast<const char*>(pcm.data()),
                          static_cast<std::streamsize>(pcm.size() * sizeof(std::int16_t)));
            }
            Scorer scorer(sent);
            flex::FlexDecoder decoder(scorer);
            decoder.SetSampleRate(kRate);
            const double before = OwnCpuSeconds();
            for (std::size_t at = 0; at < asRead.size(); at += 2205) {
                SampleBuffer buffer;
                buffer.length = std::min<std::size_t>(2205, asRead.size() - at);
                buffer.full = asRead.data() + at;
                decoder.ProcessBuffer(buffer);
            }
            decoder.EndOfInput();
            ourCpu += OwnCpuSeconds() - before;
            std::cout << " " << scorer.score.found << " (" << scorer.score.damagedRight << ") ["
                      << scorer.score.wrongClean << "] |";
            if (haveMultimon) {
                const double childBefore = ChildCpuSeconds();
                int wrong = 0;
                const int found = Multimon(raw, sent, wrong);
                theirCpu += ChildCpuSeconds() - childBefore;
                std::cout << " " << found << " [" << wrong << "] |";
            }
            std::cout.flush();
        }
        std::cout << "\n";
    }
    std::cout << "\nCPU on " << audioSeconds << " s of audio: ours " << ourCpu << " s";
    if (haveMultimon)
        std::cout << ", multimon-ng " << theirCpu << " s (" << theirCpu / ourCpu << "x ours)";
    std::cout << "\n";
    std::filesystem::remove_all(dir);
    return 0;
}
