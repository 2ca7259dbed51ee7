#include "tests/support/iq_signal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace iqsignal {

std::vector<std::complex<float>> Generate(const Capture& capture,
                                          const std::vector<Carrier>& carriers) {
    const auto total = static_cast<std::size_t>(capture.seconds * capture.sampleRate);
    std::vector<std::complex<double>> sum(total);
    for (const Carrier& carrier : carriers) {
        const auto start = static_cast<std::size_t>(carrier.startSeconds * capture.sampleRate);
        const double samplesPerBit = capture.sampleRate / carrier.bitRate;
        const auto length =
            static_cast<std::size_t>(static_cast<double>(carrier.bits.size()) * samplesPerBit);
        double phase = 0.0;
        for (std::size_t n = 0; n < length && start + n < total; ++n) {
            const auto bit = static_cast<std::size_t>(static_cast<double>(n) / samplesPerBit);
            const double frequency =
                carrier.offsetHz + (carrier.bits[bit] ? carrier.deviationHz : -carrier.deviationHz);
            phase += 2.0 * std::numbers::pi * frequency / capture.sampleRate;
            if (phase > std::numbers::pi) phase -= 2.0 * std::numbers::pi;
            if (phase < -std::numbers::pi) phase += 2.0 * std::numbers::pi;
            sum[start + n] += std::polar(carrier.level, phase);
        }
    }
    std::mt19937 random(capture.seed);
    std::normal_distribution<double> noise(0.0, capture.noiseSigma);
    std::vector<std::complex<float>> out(total);
    for (std::size_t n = 0; n < total; ++n) {
        std::complex<double> value = sum[n];
        if (capture.noiseSigma > 0.0) value += std::complex<double>(noise(random), noise(random));
        out[n] = std::complex<float>(value);
    }
    return out;
}

namespace {

template <typename T>
void Append(std::vector<std::uint8_t>& bytes, T value) {
    std::uint8_t raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);  // the machine is little-endian, as the formats are
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

double Clamp(double value) {
    return std::clamp(value, -1.0, 1.0);
}

}  // namespace

std::vector<std::uint8_t> Encode(const std::vector<std::complex<float>>& samples,
                                 const std::string& format) {
    std::vector<std::uint8_t> bytes;
    for (const std::complex<float> sample : samples) {
        for (const double value :
             {static_cast<double>(sample.real()), static_cast<double>(sample.imag())}) {
            if (format == "cu8") {
                Append(bytes, static_cast<std::uint8_t>(std::lround(127.5 + 127.5 * Clamp(value))));
            } else if (format == "cs8") {
                Append(bytes, static_cast<std::int8_t>(std::lround(127.0 * Clamp(value))));
            } else if (format == "cs16") {
                Append(bytes, static_cast<std::int16_t>(std::lround(32767.0 * Clamp(value))));
            } else {
                Append(bytes, static_cast<float>(value));
            }
        }
    }
    return bytes;
}

}  // namespace iqsignal
