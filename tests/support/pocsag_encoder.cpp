#include "tests/support/pocsag_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <stdexcept>

namespace pocsag {
namespace {

constexpr std::uint32_t kGenerator = 0x769;  // x^10+x^9+x^8+x^6+x^5+x^3+1

int DigitValue(char digit) {
    static const std::string kDigits = "0123456789*U -[]";
    const auto at = kDigits.find(digit);
    if (at == std::string::npos) throw std::invalid_argument("not a numeric page character");
    return static_cast<int>(at);
}

// Packs a stream of bits, first bit first, into message codewords; the last is padded with 0.
std::vector<std::uint32_t> PackBits(const std::vector<std::uint8_t>& bits) {
    std::vector<std::uint32_t> words;
    for (std::size_t at = 0; at < bits.size(); at += 20) {
        std::uint32_t chunk = 0;
        for (std::size_t i = 0; i < 20; ++i) {
            chunk = (chunk << 1) | (at + i < bits.size() ? bits[at + i] : 0u);
        }
        words.push_back(MessageCodeword(chunk));
    }
    return words;
}

int DefaultFunction(const Page& page) {
    if (page.function >= 0) return page.function;
    switch (page.coding) {
        case Coding::Numeric:
            return 0;
        case Coding::Alphanumeric:
            return 3;
        case Coding::ToneOnly:
            return 1;
    }
    return 3;
}

}  // namespace

std::uint32_t EncodeCodeword(std::uint32_t data21) {
    std::uint32_t remainder = (data21 & 0x1FFFFF) << 10;
    for (int bit = 30; bit >= 10; --bit) {
        if (remainder & (1u << bit)) remainder ^= kGenerator << (bit - 10);
    }
    const std::uint32_t code31 = ((data21 & 0x1FFFFF) << 10) | remainder;
    const std::uint32_t codeword = code31 << 1;
    return codeword | (EvenParity(codeword) ? 0u : 1u);
}

bool EvenParity(std::uint32_t codeword) {
    return (std::popcount(codeword) & 1) == 0;
}

bool ChecksOut(std::uint32_t codeword) {
    return EncodeCodeword(codeword >> 11) == codeword;
}

std::uint32_t AddressCodeword(std::uint32_t ric, int function) {
    return EncodeCodeword(((ric >> 3) & 0x3FFFF) << 2 | (static_cast<std::uint32_t>(function) & 3));
}

std::uint32_t MessageCodeword(std::uint32_t bits20) {
    return EncodeCodeword(0x100000 | (bits20 & 0xFFFFF));
}

std::vector<std::uint32_t> NumericCodewords(const std::string& digits) {
    std::string padded = digits;
    while (padded.empty() || padded.size() % 5 != 0) padded += ' ';
    std::vector<std::uint8_t> bits;
    for (char digit : padded) {
        const int value = DigitValue(digit);
        for (int i = 0; i < 4; ++i) bits.push_back(static_cast<std::uint8_t>((value >> i) & 1));
    }
    return PackBits(bits);
}

std::vector<std::uint32_t> AlphanumericCodewords(const std::string& text) {
    std::vector<std::uint8_t> bits;
    for (char character : text) {
        for (int i = 0; i < 7; ++i) {
            bits.push_back(
                static_cast<std::uint8_t>((static_cast<unsigned char>(character) >> i) & 1));
        }
    }
    if (bits.empty()) bits.assign(20, 0);
    return PackBits(bits);
}

std::vector<std::uint32_t> Batches(const std::vector<Page>& pages) {
    std::vector<std::uint32_t> slots;  // codewords without the syncs, batch by batch
    for (const Page& page : pages) {
        const auto frame = static_cast<std::size_t>(page.ric & 7);
        while (slots.size() % 16 / 2 != frame) slots.push_back(kIdle);
        slots.push_back(AddressCodeword(page.ric, DefaultFunction(page)));
        std::vector<std::uint32_t> message;
        if (page.coding == Coding::Numeric) message = NumericCodewords(page.text);
        if (page.coding == Coding::Alphanumeric) message = AlphanumericCodewords(page.text);
        slots.insert(slots.end(), message.begin(), message.end());
        slots.push_back(kIdle);  // ends the page even when the next one starts a batch later
    }
    while (slots.empty() || slots.size() % 16 != 0) slots.push_back(kIdle);
    std::vector<std::uint32_t> codewords;
    for (std::size_t at = 0; at < slots.size(); ++at) {
        if (at % 16 == 0) codewords.push_back(kSync);
        codewords.push_back(slots[at]);
    }
    return codewords;
}

void AppendCodeword(std::vector<std::uint8_t>& bits, std::uint32_t codeword) {
    for (int bit = 31; bit >= 0; --bit)
        bits.push_back(static_cast<std::uint8_t>((codeword >> bit) & 1));
}

std::vector<std::uint8_t> TransmissionBits(const std::vector<std::uint32_t>& codewords,
                                           int preambleBits) {
    std::vector<std::uint8_t> bits;
    for (int i = 0; i < preambleBits; ++i) bits.push_back(static_cast<std::uint8_t>((i + 1) & 1));
    for (std::uint32_t codeword : codewords) AppendCodeword(bits, codeword);
    return bits;
}

std::vector<double> RenderLevels(const std::vector<std::uint8_t>& bits,
                                 const RenderOptions& options) {
    const double samplesPerBit = options.sampleRate / options.bitRate;
    const auto signalSamples = static_cast<std::size_t>(std::ceil(bits.size() * samplesPerBit));
    std::vector<double> levels(static_cast<std::size_t>(options.leadSamples), 0.0);
    levels.reserve(levels.size() + signalSamples + static_cast<std::size_t>(options.tailSamples));
    double filtered = 0;
    for (std::size_t i = 0; i < signalSamples; ++i) {
        const auto bit = std::min(bits.size() - 1, static_cast<std::size_t>(i / samplesPerBit));
        const bool high = (bits[bit] != 0) != options.inverted;
        const double level = high ? options.amplitude : -options.amplitude;
        filtered =
            options.lowpassAlpha > 0 ? filtered + options.lowpassAlpha * (level - filtered) : level;
        levels.push_back(filtered);
    }
    levels.resize(levels.size() + static_cast<std::size_t>(options.tailSamples), 0.0);
    if (options.noiseSigma > 0) {
        std::mt19937 random(options.seed);
        std::normal_distribution<double> noise(0.0, options.noiseSigma);
        for (double& level : levels) level += noise(random);
    }
    return levels;
}

std::vector<std::uint8_t> RenderU8(const std::vector<std::uint8_t>& bits,
                                   const RenderOptions& options) {
    const std::vector<double> levels = RenderLevels(bits, options);
    std::vector<std::uint8_t> samples(levels.size());
    std::transform(levels.begin(), levels.end(), samples.begin(), [](double level) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(128 + level), 0L, 255L));
    });
    return samples;
}

std::vector<std::uint8_t> TransmitU8(const std::vector<Page>& pages, const RenderOptions& options,
                                     int preambleBits) {
    return RenderU8(TransmissionBits(Batches(pages), preambleBits), options);
}

}  // namespace pocsag
