// Our own POCSAG transmitter for tests and benchmarks: codewords with BCH(31,21) check bits and
// even parity, numeric and alphanumeric packing, batches, preamble, and 8-bit audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pocsag {

constexpr std::uint32_t kSync = 0x7CD215D8;
constexpr std::uint32_t kIdle = 0x7A89C197;

enum class Coding { Numeric, Alphanumeric, ToneOnly };

struct Page {
    std::uint32_t ric = 0;
    Coding coding = Coding::Alphanumeric;
    std::string text;
    // Function bits; -1 picks the usual one for the coding (0 numeric, 3 alphanumeric, 1 tone).
    int function = -1;
};

// 21 data bits (bit 20 = flag, first sent) -> full 32-bit codeword with check bits and parity.
std::uint32_t EncodeCodeword(std::uint32_t data21);
std::uint32_t AddressCodeword(std::uint32_t ric, int function);
// 20 message bits, the first sent in bit 19.
std::uint32_t MessageCodeword(std::uint32_t bits20);
std::vector<std::uint32_t> NumericCodewords(const std::string& digits);
std::vector<std::uint32_t> AlphanumericCodewords(const std::string& text);
bool EvenParity(std::uint32_t codeword);
bool ChecksOut(std::uint32_t codeword);  // BCH check bits and parity both right

// Batches (sync + 16 codewords each) carrying the pages in order, each address codeword in the
// frame of its RIC, the rest filled with idle codewords. Every page ends at an idle or address.
std::vector<std::uint32_t> Batches(const std::vector<Page>& pages);

// Preamble of preambleBits alternating bits starting with 1, then the codewords, MSB first.
std::vector<std::uint8_t> TransmissionBits(const std::vector<std::uint32_t>& codewords,
                                           int preambleBits = 576);
void AppendCodeword(std::vector<std::uint8_t>& bits, std::uint32_t codeword);

struct RenderOptions {
    double sampleRate = 11025;
    double bitRate = 512;
    double amplitude = 100;  // in 8-bit sample steps around 128
    bool inverted = false;   // a 1 bit low instead of high
    double noiseSigma = 0;   // white Gaussian noise, in 8-bit steps
    std::uint32_t seed = 1;
    double lowpassAlpha = 0;  // first-order low-pass y += a (x - y); 0 is off
    int leadSamples = 0;      // silence (128) before the signal
    int tailSamples = 64;     // silence after it, so that the last bit closes
};

// The bit stream as signal levels around 0 (before quantisation), in 8-bit steps.
std::vector<double> RenderLevels(const std::vector<std::uint8_t>& bits,
                                 const RenderOptions& options);
std::vector<std::uint8_t> RenderU8(const std::vector<std::uint8_t>& bits,
                                   const RenderOptions& options);

// Pages -> batches -> bits -> 8-bit samples in one call.
std::vector<std::uint8_t> TransmitU8(const std::vector<Page>& pages,
                                     const RenderOptions& options = {}, int preambleBits = 576);

}  // namespace pocsag
