// The FLEX benches' traffic: 60 alphanumeric pages per mode, spread over the mode's phases, and
// the noise for a wanted Eb/N0 (per information bit, white noise on the discriminator output).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/flex_encoder.h"

namespace flexbench {

inline constexpr int kRate = 22050;
inline constexpr double kAmplitude = 0.25;  // outer level: room for the noise of the lowest rung
inline constexpr int kPages = 60;

struct ModeRow {
    flex::Mode mode;
    const char* name;
};

inline const std::vector<ModeRow> kModes = {{flex::Mode::k1600x2, "1600/2"},
                                            {flex::Mode::k3200x2, "3200/2"},
                                            {flex::Mode::k3200x4, "3200/4"},
                                            {flex::Mode::k6400x4, "6400/4"}};

struct Sent {
    std::map<std::int64_t, std::string> pages;
    std::vector<flex::Frame> frames;
};

inline Sent Traffic(const ModeRow& row) {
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
inline double SigmaFor(const ModeRow& row, double ebN0Db) {
    const bool four = flex::FourLevel(row.mode);
    const double power = four ? kAmplitude * kAmplitude * 5.0 / 9.0 : kAmplitude * kAmplitude;
    const double samplesPerSymbol = static_cast<double>(kRate) / flex::SymbolRate(row.mode);
    const double eb = power * samplesPerSymbol / (four ? 2 : 1);
    return std::sqrt(eb / (2 * std::pow(10.0, ebN0Db / 10)));
}

// A rung's audio as the 16-bit samples both decoders read, and as our reader turns them back into
// full-scale floats.
struct Audio {
    std::vector<std::int16_t> pcm;
    std::vector<float> asRead;
};

inline Audio Render(const Sent& sent, const ModeRow& row, double ebN0Db) {
    flex::RenderOptions options;
    options.sampleRate = kRate;
    options.amplitude = kAmplitude;
    options.noiseSigma = SigmaFor(row, ebN0Db);
    options.seed = static_cast<std::uint32_t>(ebN0Db * 100) + 7;
    options.leadSeconds = 0.5;
    options.tailSeconds = 1.0;
    const std::vector<float> samples = flex::TransmitFloat(sent.frames, options);
    Audio audio;
    audio.pcm.resize(samples.size());
    audio.asRead.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        audio.pcm[i] = static_cast<std::int16_t>(std::lround(clamped * 32767));
        audio.asRead[i] = static_cast<float>(audio.pcm[i]) / 32768.0f;
    }
    return audio;
}

}  // namespace flexbench
