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

#include "bench/flex_traffic.h"
#include "flex/flex_decoder.h"
#include "tests/support/flex_encoder.h"

namespace {

using namespace flexbench;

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
            const Audio audio = Render(sent, row, db);
            const std::vector<std::int16_t>& pcm = audio.pcm;
            const std::vector<float>& asRead = audio.asRead;
            audioSeconds += static_cast<double>(pcm.size()) / kRate;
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
