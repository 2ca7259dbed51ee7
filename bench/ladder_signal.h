// The noise ladder's pages and signal, shared by the ladder and by ladder_misses, which must see
// the very transmissions the ladder scores.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pocsag_encoder.h"

namespace ladder {

constexpr double kAmplitude = 12;        // in 8-bit steps: room for the noise of the lowest rung
constexpr double kLowpassCorner = 1000;  // Hz, the receiver's first-order low-pass

inline std::vector<pocsag::Page> LadderPages() {
    std::vector<pocsag::Page> pages;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const std::uint32_t ric = 10000 + 104729 * i % 2000000;
        if (i % 2 == 0) {
            pages.push_back({.ric = ric,
                             .coding = pocsag::Coding::Numeric,
                             .text = std::to_string(5550000 + 1237 * i) + " " + std::to_string(i)});
        } else {
            pages.push_back({.ric = ric,
                             .coding = pocsag::Coding::Alphanumeric,
                             .text = "Ladder page " + std::to_string(i) + ": call the station"});
        }
    }
    return pages;
}

// Noise sigma (in 8-bit steps) that gives the wanted Eb/N0 in dB.
inline double SigmaFor(double ebN0Db, double samplesPerBit) {
    return kAmplitude * std::sqrt(samplesPerBit / (2 * std::pow(10.0, ebN0Db / 10)));
}

// The transmission through a first-order low-pass of corner Hz (0: none), with white noise, half a
// second of noise before it and a second after.
inline std::vector<double> Render(const std::vector<std::uint8_t>& bits, int rate, double sigma,
                                  std::uint32_t seed, double bitRate = 512,
                                  double corner = kLowpassCorner) {
    const double alpha = corner > 0 ? 1 - std::exp(-2 * M_PI * corner / rate) : 0.0;
    return pocsag::RenderLevels(bits, {.sampleRate = static_cast<double>(rate),
                                       .bitRate = bitRate,
                                       .amplitude = kAmplitude,
                                       .noiseSigma = sigma,
                                       .seed = seed,
                                       .lowpassAlpha = alpha,
                                       .leadSamples = rate / 2,
                                       .tailSamples = rate});
}

// A first-order high-pass (RC) over the levels, as a sound card's input coupling.
inline std::vector<double> HighPass(const std::vector<double>& levels, int rate, double corner) {
    const double a = 1 / (1 + 2 * M_PI * corner / rate);
    std::vector<double> out(levels.size());
    double previousIn = 0;
    double previousOut = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        previousOut = a * (previousOut + levels[i] - previousIn);
        previousIn = levels[i];
        out[i] = previousOut;
    }
    return out;
}

}  // namespace ladder
