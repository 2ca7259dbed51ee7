// What the FLEX receiver makes of input that holds no FLEX: 600 s of white noise at two levels and
// 600 s of POCSAG traffic (512, 1200 and 2400 bit/s, both polarities, clean and noisy), at two
// sample rates. It must show no FLEX page at all, clean or damaged; the frames it started to read
// (a Sync 1 found by chance, then refused page by page) are counted beside. Usage: flex_quiet
// [SECONDS]. Not part of the test command.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "flex/flex_decoder.h"
#include "tests/support/pocsag_encoder.h"

namespace {

struct Count final : public PageSink {
    void Accept(const PageRecord& page) override { ++(page.damaged ? damaged : clean); }
    int clean = 0;
    int damaged = 0;
};

// Feeds blocks of a tenth of a second; `fill` writes the next block's samples (full scale ±1).
template <typename Fill>
void Run(flex::FlexDecoder& decoder, int rate, double seconds, Fill fill) {
    std::vector<float> block(static_cast<std::size_t>(rate / 10));
    for (double done = 0; done < seconds; done += 0.1) {
        fill(block);
        SampleBuffer buffer;
        buffer.length = block.size();
        buffer.full = block.data();
        decoder.ProcessBuffer(buffer);
    }
    decoder.EndOfInput();
}

// Transmissions of one to four random pages at a random POCSAG rate and polarity, each followed by
// up to two seconds of noise, one after another.
class PocsagTraffic {
  public:
    PocsagTraffic(int rate, double noiseSigma, std::uint32_t seed)
        : rate_(rate), noise_(noiseSigma), random_(seed) {}

    void Fill(std::vector<float>& block) {
        std::normal_distribution<float> gauss(0.0f, static_cast<float>(noise_));
        for (float& sample : block) {
            if (at_ >= levels_.size()) Next();
            sample = static_cast<float>(levels_[at_++] / 128.0) + gauss(random_);
        }
    }

  private:
    void Next() {
        static constexpr double kRates[] = {512, 1200, 2400};
        std::vector<pocsag::Page> pages;
        const int count = std::uniform_int_distribution<int>(1, 4)(random_);
        for (int i = 0; i < count; ++i) {
            const auto ric = static_cast<std::uint32_t>(random_() % 2097152);
            std::string text = "PAGE " + std::to_string(random_() % 100000) + " CALL THE OFFICE";
            pages.push_back({ric, i % 2 ? pocsag::Coding::Numeric : pocsag::Coding::Alphanumeric,
                             i % 2 ? std::to_string(random_() % 1000000) : text});
        }
        pocsag::RenderOptions options;
        options.sampleRate = rate_;
        options.bitRate = kRates[random_() % 3];
        options.amplitude = 60;
        options.inverted = random_() % 2 == 1;
        options.tailSamples = static_cast<int>(random_() % static_cast<unsigned>(2 * rate_));
        levels_ = pocsag::RenderLevels(pocsag::TransmissionBits(pocsag::Batches(pages)), options);
        at_ = 0;
        ++transmissions;
    }

  public:
    int transmissions = 0;

  private:
    int rate_;
    double noise_;
    std::mt19937 random_;
    std::vector<double> levels_;
    std::size_t at_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    std::cout << "FLEX receiver on input without FLEX, " << seconds
              << " s each: FLEX pages shown (goal 0) and frames started by a chance Sync 1\n\n";
    std::cout << "| input | samples/s | frames started | FLEX pages clean | FLEX pages damaged | "
                 "CPU s, making the input included |\n|---|---|---|---|---|---|\n";
    int total = 0;
    for (const int rate : {22050, 48000}) {
        for (const double sigma : {0.05, 0.3}) {
            Count count;
            flex::FlexDecoder decoder(count);
            decoder.SetSampleRate(rate);
            std::mt19937 random(static_cast<std::uint32_t>(rate + sigma * 1000));
            std::normal_distribution<float> gauss(0.0f, static_cast<float>(sigma));
            const std::clock_t before = std::clock();
            Run(decoder, rate, seconds, [&](std::vector<float>& block) {
                for (float& sample : block) sample = gauss(random);
            });
            const double cpu = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
            std::cout << "| white noise, sigma " << sigma << " of full scale | " << rate << " | "
                      << decoder.frames() << " | " << count.clean << " | " << count.damaged << " | "
                      << cpu << " |\n";
            total += count.clean + count.damaged;
        }
        for (const double sigma : {0.0, 0.08}) {
            Count count;
            flex::FlexDecoder decoder(count);
            decoder.SetSampleRate(rate);
            PocsagTraffic traffic(rate, sigma, static_cast<std::uint32_t>(rate + 7));
            const std::clock_t before = std::clock();
            Run(decoder, rate, seconds, [&](std::vector<float>& block) { traffic.Fill(block); });
            const double cpu = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
            std::cout << "| POCSAG traffic (" << traffic.transmissions << " transmissions), noise "
                      << sigma << " | " << rate << " | " << decoder.frames() << " | " << count.clean
                      << " | " << count.damaged << " | " << cpu << " |\n";
            total += count.clean + count.damaged;
        }
    }
    std::cout << "\n"
              << (total == 0 ? "goal met: no FLEX page" : "GOAL MISSED: FLEX pages shown") << "\n";
    return total == 0 ? 0 : 1;
}
