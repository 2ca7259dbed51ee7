// The radio's sensitivity ladder, its inputs: for each rung of carrier-to-noise ratio (in the
// channel's 25 kHz), IQ at 240 kS/s with PAGES pages on one channel (a tuning error of 1 kHz),
// written as a cu8 file for pelorand-cli --iq, and that channel's discriminator audio from the
// radio's own channeliser and discriminator, resampled to 22050 samples/s 16-bit, for
// pelorand-cli on standard input and for multimon-ng: both then read the very audio the radio
// path's decoder reads. bench/radio_ladder.sh runs the three and prints the table.
//   radio_ladder DIR BITRATE PAGES CN_DB...
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "radio/fast_channelizer.h"
#include "radio/fm_discriminator.h"
#include "tests/support/iq_signal.h"
#include "tests/support/pocsag_encoder.h"

namespace {

constexpr double kRate = 240000;
constexpr double kOffset = 50000;
constexpr double kErrorHz = 1000;
constexpr double kLevel = 0.1;
constexpr double kAudioRate = 22050;

void Write(const std::string& path, const void* data, std::size_t bytes) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

// The channel's discriminator audio as the radio path makes it (channeliser, the exact shift,
// the discriminator), at the channel's audio rate.
std::vector<float> Discriminated(const std::vector<std::complex<float>>& iq, double& audioRate) {
    radio::FastChannelizer channelizer(kRate);
    const std::size_t channel = channelizer.AddChannel(kOffset);
    const double channelRate = channelizer.channelRate();
    audioRate = channelRate / 2;
    radio::FmDiscriminator discriminator(channelRate);
    const std::complex<double> step =
        std::polar(1.0, -2.0 * M_PI * channelizer.residualHz(channel) / channelRate);
    std::complex<double> shift{1.0, 0.0};
    std::vector<std::complex<float>> block(channelizer.outputPerBlock());
    std::vector<float> audio;
    for (std::size_t at = 0; at + channelizer.hop() <= iq.size(); at += channelizer.hop()) {
        channelizer.Transform(std::span(iq.data() + at, channelizer.hop()));
        channelizer.Extract(channel, block);
        for (auto& sample : block) {
            sample *= std::complex<float>(shift);
            shift *= step;
        }
        shift /= std::abs(shift);
        discriminator.Process(block, audio);
    }
    return audio;
}

std::vector<std::int16_t> Resampled(const std::vector<float>& audio, double from) {
    std::vector<std::int16_t> out;
    const double step = from / kAudioRate;
    for (double t = 0; t + 1 < static_cast<double>(audio.size()); t += step) {
        const auto i = static_cast<std::size_t>(t);
        const double f = t - static_cast<double>(i);
        const double v = (1 - f) * audio[i] + f * audio[i + 1];
        out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000)));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: radio_ladder DIR BITRATE PAGES CN_DB...\n");
        return 2;
    }
    const std::string dir = argv[1];
    const double bitRate = std::atof(argv[2]);
    const int pages = std::atoi(argv[3]);
    std::vector<pocsag::Page> sent;
    std::ofstream expected(dir + "/expected.txt");
    for (int i = 0; i < pages; ++i) {
        const auto ric = static_cast<std::uint32_t>(1500000 + 8 * i);
        sent.push_back({ric, pocsag::Coding::Alphanumeric, "LADDER PAGE " + std::to_string(i)});
        expected << ric << ' ' << sent.back().text << '\n';
    }
    iqsignal::Carrier carrier;
    carrier.offsetHz = kOffset + kErrorHz;
    carrier.level = kLevel;
    carrier.bitRate = bitRate;
    carrier.startSeconds = 0.2;
    carrier.bits = pocsag::TransmissionBits(pocsag::Batches(sent));
    const double seconds = 0.2 + static_cast<double>(carrier.bits.size()) / bitRate + 1.0;
    for (int a = 4; a < argc; ++a) {
        const double cn = std::atof(argv[a]);
        // Carrier power level^2 against the noise in 25 kHz of the 240 kHz band (sigma^2 each of
        // I and Q).
        const double noiseIn25k = kLevel * kLevel / std::pow(10.0, cn / 10.0);
        const double sigma = std::sqrt(noiseIn25k * (kRate / 25000.0) / 2.0);
        const auto iq = iqsignal::Generate({kRate, seconds, sigma, 11}, {carrier});
        const std::string name = dir + "/cn" + argv[a];
        const auto bytes = iqsignal::Encode(iq, "cu8");
        Write(name + ".cu8", bytes.data(), bytes.size());
        double audioRate = 0;
        const std::vector<float> discriminated = Discriminated(iq, audioRate);
        const auto audio = Resampled(discriminated, audioRate);
        Write(name + ".s16", audio.data(), audio.size() * sizeof(std::int16_t));
    }
    return 0;
}
