// IQ as a dongle would hear it, for the radio's tests and benchmarks: POCSAG bit streams
// FM-modulated (a 1 bit above the carrier by the deviation), each on its own carrier at its own
// offset, level and bit rate, keyed only while it sends, with white noise over the whole band.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace iqsignal {

struct Carrier {
    // From the IQ's centre; a tuning error is simply part of it.
    double offsetHz = 0.0;
    // Amplitude, full scale 1.
    double level = 0.2;
    double bitRate = 1200.0;
    double deviationHz = 4500.0;
    // The carrier comes up this far into the IQ and goes down after its last bit.
    double startSeconds = 0.1;
    std::vector<std::uint8_t> bits;
};

struct Capture {
    double sampleRate = 240000.0;
    double seconds = 2.0;
    // Each of I and Q, full scale 1.
    double noiseSigma = 0.0;
    std::uint32_t seed = 1;
};

std::vector<std::complex<float>> Generate(const Capture& capture,
                                          const std::vector<Carrier>& carriers);

// The samples as a raw file's bytes: "cu8", "cs8", "cs16" or "cf32" (little-endian).
std::vector<std::uint8_t> Encode(const std::vector<std::complex<float>>& samples,
                                 const std::string& format);

}  // namespace iqsignal
