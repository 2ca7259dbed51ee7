// The radio benchmarks' capture: 2.4 MS/s around 466 MHz, as an RTL2832U dongle gives it, with
// `carrying` of the 25 kHz channels sending pages (spread over the band, rates 512/1200/2400,
// levels 20 dB apart, tuning errors up to 2 kHz) in noise. The same capture every time.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/iq_signal.h"
#include "tests/support/pocsag_encoder.h"

namespace bench {

constexpr double kIqRate = 2.4e6;
constexpr std::int64_t kIqCenter = 466000000;
constexpr std::int64_t kRaster = 25000;

// The 96 channels of 25 kHz of the band, lowest first (the lowest at its very edge).
inline std::vector<std::int64_t> AllChannels() {
    std::vector<std::int64_t> channels;
    for (int k = -48; k < 48; ++k) channels.push_back(kIqCenter + k * kRaster);
    return channels;
}

struct CarryingChannel {
    std::int64_t channelHz;
    std::vector<pocsag::Page> pages;
};

// The channels that carry traffic and their pages: `count` of them, spread over the band.
inline std::vector<CarryingChannel> Traffic(int count) {
    std::vector<CarryingChannel> traffic;
    const std::vector<std::int64_t> all = AllChannels();
    for (int i = 0; i < count; ++i) {
        const int index = count >= 48 ? i : 3 + i * 89 / std::max(1, count - 1);
        const std::int64_t channel = all[static_cast<std::size_t>(index) % all.size()];
        std::vector<pocsag::Page> pages;
        for (int p = 0; p < 3; ++p) {
            const auto ric = static_cast<std::uint32_t>(100000 + i * 10 + p);
            pages.push_back({ric, pocsag::Coding::Alphanumeric,
                             "CH " + std::to_string(channel) + " PAGE " + std::to_string(p)});
        }
        traffic.push_back({channel, pages});
    }
    return traffic;
}

// `weakLevel`: the level of every other carrier, 20 dB under the strong ones by default.
inline std::vector<std::complex<float>> Capture(int carrying, double seconds,
                                                double weakLevel = 0.005) {
    constexpr double kRates[] = {512.0, 1200.0, 2400.0};
    std::vector<iqsignal::Carrier> carriers;
    const std::vector<CarryingChannel> traffic = Traffic(carrying);
    for (std::size_t i = 0; i < traffic.size(); ++i) {
        iqsignal::Carrier carrier;
        carrier.offsetHz = static_cast<double>(traffic[i].channelHz - kIqCenter) +
                           static_cast<double>(static_cast<int>(i % 5) - 2) * 1000.0;
        carrier.level = (i % 2 == 0) ? 0.05 : weakLevel;
        carrier.bitRate = kRates[i % 3];
        carrier.startSeconds = 0.2 + 0.05 * static_cast<double>(i % 20);
        carrier.bits = pocsag::TransmissionBits(pocsag::Batches(traffic[i].pages));
        carriers.push_back(std::move(carrier));
    }
    return iqsignal::Generate({kIqRate, seconds, 0.004, 11}, carriers);
}

}  // namespace bench
