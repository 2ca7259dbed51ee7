// The FLEX receiver's CPU against multimon-ng -a FLEX on the same 16-bit bytes: each mode's ladder
// traffic at 12 dB Eb/N0, and a minute of white noise (the air between transmissions, where only
// the search for Sync 1 runs). Ours decodes each input several times and takes the mean; multimon-
// ng is run as a program, its CPU taken from the children's usage. Usage: flex_speed [RUNS]. Not
// part of the test command.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>

#include "bench/flex_traffic.h"
#include "flex/flex_decoder.h"

namespace {

using namespace flexbench;

struct Discard final : public PageSink {
    void Accept(const PageRecord&) override { ++pages; }
    int pages = 0;
};

double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Our CPU seconds for one decoding, the mean of `runs`; the pages of the last.
double OurCpu(const std::vector<float>& samples, int runs, int& pages) {
    const std::clock_t before = std::clock();
    for (int run = 0; run < runs; ++run) {
        Discard sink;
        flex::FlexDecoder decoder(sink);
        decoder.SetSampleRate(kRate);
        for (std::size_t at = 0; at < samples.size(); at += 2205) {
            SampleBuffer buffer;
            buffer.length = std::min<std::size_t>(2205, samples.size() - at);
            buffer.full = samples.data() + at;
            decoder.ProcessBuffer(buffer);
        }
        decoder.EndOfInput();
        pages = sink.pages;
    }
    return static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC / runs;
}

double TheirCpu(const std::filesystem::path& raw, int runs) {
    const std::string command =
        "multimon-ng -q -c -a FLEX -t raw " + raw.string() + " >/dev/null 2>&1";
    const double before = ChildCpuSeconds();
    for (int run = 0; run < runs; ++run) {
        if (std::system(command.c_str()) != 0) return -1;
    }
    return (ChildCpuSeconds() - before) / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const bool haveMultimon = std::system("command -v multimon-ng >/dev/null 2>&1") == 0;
    const auto raw = std::filesystem::temp_directory_path() /
                     ("pelorand-flex-speed-" + std::to_string(getpid()) + ".raw");
    std::cout << "FLEX CPU on the same bytes (" << kRate << " samples/s, 16-bit), mean of " << runs
              << " runs\n\n| input | audio s | pages | ours ms | multimon-ng ms | "
              << "multimon-ng / ours |\n|---|---|---|---|---|---|\n";
    std::cout << std::fixed << std::setprecision(1);
    double ourTotal = 0;
    double theirTotal = 0;
    auto row = [&](const std::string& name, const std::vector<std::int16_t>& pcm,
                   const std::vector<float>& asRead) {
        {
            std::ofstream out(raw, std::ios::binary);
            out.write(reinterpret_cast<const char*>(pcm.data()),
                      static_cast<std::streamsize>(pcm.size() * sizeof(std::int16_t)));
        }
        int pages = 0;
        const double ours = OurCpu(asRead, runs, pages);
        const double theirs = haveMultimon ? TheirCpu(raw, std::max(1, runs / 3)) : -1;
        ourTotal += ours;
        theirTotal += theirs;
        std::cout << "| " << name << " | " << static_cast<double>(pcm.size()) / kRate << " | "
                  << pages << " | " << ours * 1000 << " | " << theirs * 1000 << " | "
                  << std::setprecision(2) << theirs / ours << std::setprecision(1) << " |\n";
    };
    for (const ModeRow& mode : kModes) {
        const Audio audio = Render(Traffic(mode), mode, 12);
        row(std::string(mode.name) + " at 12 dB", audio.pcm, audio.asRead);
    }
    Audio noise;
    std::mt19937 random(5);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    for (int i = 0; i < 60 * kRate; ++i) {
        const float sample = std::clamp(gauss(random), -1.0f, 1.0f);
        noise.pcm.push_back(static_cast<std::int16_t>(std::lround(sample * 32767)));
        noise.asRead.push_back(static_cast<float>(noise.pcm.back()) / 32768.0f);
    }
    row("white noise", noise.pcm, noise.asRead);
    std::cout << "| all | | | " << ourTotal * 1000 << " | " << theirTotal * 1000 << " | "
              << std::setprecision(2) << theirTotal / ourTotal << " |\n";
    std::filesystem::remove(raw);
    return 0;
}
