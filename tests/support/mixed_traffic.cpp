#include "tests/support/mixed_traffic.h"

#include <string>

#include "tests/support/pocsag_encoder.h"

std::vector<std::uint8_t> MixedPocsagAndFlex(int sampleRate,
                                             const std::vector<flex::Frame>& frames) {
    const auto pocsagAt = [sampleRate](double bitRate, std::uint32_t ric, const std::string& text) {
        pocsag::RenderOptions options;
        options.sampleRate = sampleRate;
        options.bitRate = bitRate;
        options.amplitude = 60;
        return pocsag::TransmitU8({{ric, pocsag::Coding::Alphanumeric, text}}, options);
    };
    flex::RenderOptions options;
    options.sampleRate = sampleRate;
    std::vector<std::uint8_t> samples = pocsagAt(1200, 1200000, "POCSAG AT 1200");
    const auto flexBytes = flex::ToU8(flex::TransmitFloat(frames, options));
    samples.insert(samples.end(), flexBytes.begin(), flexBytes.end());
    const auto last = pocsagAt(512, 512000, "POCSAG AT 512");
    samples.insert(samples.end(), last.begin(), last.end());
    return samples;
}
