#include "tests/support/flex_encoder.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "tests/support/pocsag_encoder.h"

namespace flex {
namespace {

constexpr std::int64_t kLongBase = 2068480;
constexpr std::int64_t kShortOffset = 32768;
constexpr std::int64_t kFirstLong = kLongBase + 32768 + 1;
constexpr std::int64_t kLastLong = kLongBase + 32768LL * 32769;
constexpr std::int64_t kLastShort = 1933312;
constexpr std::int64_t kFirstTemporary = 2029568;

std::uint32_t Reverse21(std::uint32_t value) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < 21; ++i) reversed |= ((value >> i) & 1u) << (20 - i);
    return reversed;
}

int NibbleSum(std::uint32_t data21) {
    int sum = 0;
    for (int shift = 0; shift < 21; shift += 4) sum += static_cast<int>((data21 >> shift) & 0xF);
    return sum;
}

int DigitValue(char digit) {
    static const std::string kDigits = "0123456789*U -[]";
    const auto at = kDigits.find(digit);
    if (at == std::string::npos) throw std::invalid_argument("not a numeric page character");
    return static_cast<int>(at);
}

std::vector<std::uint32_t> AddressWords(std::int64_t capcode) {
    if (capcode >= kFirstLong) {
        if (capcode > kLastLong) throw std::invalid_argument("capcode out of range");
        const std::int64_t rest = capcode - kLongBase;
        const std::int64_t high = (rest - 1) / 32768;
        const auto low = static_cast<std::uint32_t>(rest - high * 32768);  // 1..32768
        return {low, static_cast<std::uint32_t>(~high) & 0x1FFFFF};
    }
    const bool temporary = capcode >= kFirstTemporary && capcode < kFirstTemporary + 16;
    if (capcode < 1 || (capcode > kLastShort && !temporary))
        throw std::invalid_argument("capcode out of range");
    return {static_cast<std::uint32_t>(capcode + kShortOffset)};
}

// Packs bits (first first) into 21-bit words from bit 0 up.
std::vector<std::uint32_t> PackBits(const std::vector<std::uint8_t>& bits) {
    std::vector<std::uint32_t> words((bits.size() + 20) / 21, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        words[i / 21] |= static_cast<std::uint32_t>(bits[i]) << (i % 21);
    return words;
}

// The digits as one stream of 4-bit values (least significant bit first) from bit 2 of the first
// word on, across the words, the last filled out with spaces.
std::vector<std::uint32_t> NumericWords(const std::string& digits) {
    std::vector<std::uint8_t> bits(2, 0);
    auto push = [&](int value, bool untilWordEnd) {
        for (int i = 0; i < 4 && (!untilWordEnd || bits.size() % 21 != 0); ++i)
            bits.push_back(static_cast<std::uint8_t>((value >> i) & 1));
    };
    for (char digit : digits) push(DigitValue(digit), false);
    while (bits.size() % 21 != 0) push(DigitValue(' '), true);
    return PackBits(bits);
}

// Header word, signature word with two characters, then three characters a word.
std::vector<std::uint32_t> AlphaWords(const Page& page) {
    std::vector<std::uint32_t> chars;
    for (char c : page.text) chars.push_back(static_cast<std::uint32_t>(c) & 0x7F);
    while ((chars.size() + 1) % 3 != 0 || chars.size() < 2) chars.push_back(0x03);
    std::uint32_t sum = 0;
    for (std::uint32_t c : chars) sum += c;
    std::vector<std::uint32_t> words{0};
    words.push_back((~sum & 0x7F) | chars[0] << 7 | chars[1] << 14);
    for (std::size_t at = 2; at < chars.size(); at += 3)
        words.push_back(chars[at] | chars[at + 1] << 7 | chars[at + 2] << 14);
    return words;
}

std::vector<std::uint32_t> BinaryWords(const Page& page) {
    std::vector<std::uint8_t> bits;
    auto push = [&](std::uint32_t value) {
        for (int i = 0; i < 8; ++i) bits.push_back(static_cast<std::uint8_t>((value >> i) & 1));
    };
    push(static_cast<std::uint32_t>(page.text.size()));
    for (char c : page.text) push(static_cast<unsigned char>(c));
    std::vector<std::uint32_t> words{0};
    for (std::uint32_t w : PackBits(bits)) words.push_back(w);
    return words;
}

// The header word leads alphanumeric, binary and secure messages: its 10-bit checksum makes the
// sum of the message's words (the header's own bits above the checksum included) all ones.
void SetHeader(std::vector<std::uint32_t>& words, const Page& page) {
    std::uint32_t upper = (page.continued ? 1u : 0u) |
                          static_cast<std::uint32_t>(page.fragment & 3) << 1 |
                          static_cast<std::uint32_t>(page.messageNumber & 0x3F) << 3;
    std::uint32_t sum = upper;
    for (std::size_t i = 1; i < words.size(); ++i) sum += words[i];
    words[0] = (~sum & 0x3FF) | upper << 10;
}

int VectorType(Kind kind) {
    switch (kind) {
        case Kind::Secure:
            return 0;
        case Kind::GroupAssignment:
            return 1;
        case Kind::ToneOnly:
            return 2;
        case Kind::Numeric:
            return 3;
        case Kind::Alphanumeric:
            return 5;
        case Kind::Binary:
            return 6;
    }
    return 5;
}

std::vector<std::uint32_t> MessageWords(const Page& page) {
    std::vector<std::uint32_t> words;
    switch (page.kind) {
        case Kind::Numeric:
            return NumericWords(page.text);
        case Kind::Alphanumeric:
        case Kind::Secure:
            words = AlphaWords(page);
            break;
        case Kind::Binary:
            words = BinaryWords(page);
            break;
        case Kind::ToneOnly:
        case Kind::GroupAssignment:
            return {};
    }
    SetHeader(words, page);
    return words;
}

void AppendBits(Symbols& symbols, std::uint32_t word, int bits, int rate) {
    for (int bit = bits - 1; bit >= 0; --bit) {
        symbols.values.push_back(static_cast<std::uint8_t>((word >> bit) & 1));
        symbols.fourLevel.push_back(0);
        symbols.rate.push_back(rate);
    }
}

void AppendSymbol(Symbols& symbols, int value, bool fourLevel, int rate) {
    symbols.values.push_back(static_cast<std::uint8_t>(value));
    symbols.fourLevel.push_back(fourLevel ? 1 : 0);
    symbols.rate.push_back(rate);
}

// Bit j (0 first sent) of block bit k = 8j + i of codeword i.
std::uint8_t BlockBit(const PhaseWords& words, int block, int k) {
    const std::uint32_t word = words[static_cast<std::size_t>(block * 8 + k % 8)];
    return static_cast<std::uint8_t>((word >> (31 - k / 8)) & 1);
}

}  // namespace

int Phases(Mode mode) {
    switch (mode) {
        case Mode::k1600x2:
            return 1;
        case Mode::k3200x2:
        case Mode::k3200x4:
            return 2;
        case Mode::k6400x4:
            return 4;
    }
    return 1;
}

int SymbolRate(Mode mode) {
    return mode == Mode::k3200x2 || mode == Mode::k6400x4 ? 3200 : 1600;
}

bool FourLevel(Mode mode) {
    return mode == Mode::k3200x4 || mode == Mode::k6400x4;
}

std::uint16_t SyncCode(Mode mode) {
    switch (mode) {
        case Mode::k1600x2:
            return 0x870C;
        case Mode::k3200x2:
            return 0x7B18;
        case Mode::k3200x4:
            return 0xB068;
        case Mode::k6400x4:
            return 0xDEA0;
    }
    return 0x870C;
}

std::uint32_t Codeword(std::uint32_t data21) {
    return pocsag::EncodeCodeword(Reverse21(data21 & 0x1FFFFF));
}

std::uint32_t WithNibbleChecksum(std::uint32_t data21) {
    data21 &= 0x1FFFF0;
    return data21 | static_cast<std::uint32_t>((0xF - NibbleSum(data21)) & 0xF);
}

std::uint32_t FrameInfoWord(int cycle, int frame) {
    return Codeword(WithNibbleChecksum(static_cast<std::uint32_t>(cycle & 0xF) << 4 |
                                       static_cast<std::uint32_t>(frame & 0x7F) << 8));
}

PhaseWords BuildPhase(const std::vector<Page>& pages, int phase) {
    std::vector<const Page*> mine;
    for (const Page& page : pages) {
        if (page.phase == phase) mine.push_back(&page);
    }
    std::vector<std::uint32_t> addresses;
    for (const Page* page : mine) {
        for (std::uint32_t word : AddressWords(page->capcode)) addresses.push_back(word);
    }
    const std::size_t vectorStart = 1 + addresses.size();
    std::size_t messageAt = vectorStart + addresses.size();
    std::vector<std::uint32_t> vectors;
    std::vector<std::uint32_t> messages;
    for (const Page* page : mine) {
        const std::vector<std::uint32_t> words = MessageWords(*page);
        auto vector = static_cast<std::uint32_t>(VectorType(page->kind)) << 4;
        if (page->kind == Kind::GroupAssignment) {
            vector |= static_cast<std::uint32_t>(page->assignedFrame & 0x7F) << 10 |
                      static_cast<std::uint32_t>(page->temporary & 0xF) << 17;
        } else if (page->kind == Kind::Numeric) {
            vector |= static_cast<std::uint32_t>(messageAt) << 7 |
                      static_cast<std::uint32_t>(words.size() - 1) << 14;
        } else if (!words.empty()) {
            vector |= static_cast<std::uint32_t>(messageAt) << 7 |
                      static_cast<std::uint32_t>(words.size()) << 14;
        }
        vectors.push_back(WithNibbleChecksum(vector));
        // A vector word stands beside each address word: a long address's second one is idle.
        if (page->capcode >= kFirstLong) vectors.push_back(kIdleData);
        messages.insert(messages.end(), words.begin(), words.end());
        messageAt += words.size();
    }
    if (messageAt > 88) throw std::invalid_argument("the pages do not fit the phase");
    PhaseWords out{};
    out.fill(Codeword(kIdleData));
    std::size_t at = 0;
    out[at++] = Codeword(WithNibbleChecksum(static_cast<std::uint32_t>(vectorStart) << 10));
    for (std::uint32_t w : addresses) out[at++] = Codeword(w);
    for (std::uint32_t w : vectors) out[at++] = Codeword(w);
    for (std::uint32_t w : messages) out[at++] = Codeword(w);
    return out;
}

std::vector<PhaseWords> FramePhases(const Frame& frame) {
    std::vector<PhaseWords> phases;
    for (int p = 0; p < Phases(frame.mode); ++p) phases.push_back(BuildPhase(frame.pages, p));
    return phases;
}

void AppendFrameSymbols(Symbols& symbols, const Frame& frame,
                        const std::vector<PhaseWords>& phases) {
    for (int i = 0; i < kBitSyncSymbols; ++i) AppendSymbol(symbols, (i + 1) & 1, false, 1600);
    // The pattern goes out complemented against the data's polarity.
    const std::uint32_t a = static_cast<std::uint32_t>(SyncCode(frame.mode)) << 16 | 0xA6C6;
    AppendBits(symbols, ~a, 32, 1600);
    AppendBits(symbols, static_cast<std::uint16_t>(~0xAAAAu), 16, 1600);
    AppendBits(symbols, a, 32, 1600);
    AppendBits(symbols, FrameInfoWord(frame.cycle, frame.frame), 32, 1600);
    const int rate = SymbolRate(frame.mode);
    const bool four = FourLevel(frame.mode);
    const int sync2 = rate / 40;  // 25 ms
    for (int i = 0; i < sync2; ++i)
        AppendSymbol(symbols, four ? ((i + 1) & 1) * 2 : (i + 1) & 1, four, rate);
    for (int block = 0; block < 11; ++block) {
        for (int k = 0; k < 256; ++k) {
            switch (frame.mode) {
                case Mode::k1600x2:
                    AppendSymbol(symbols, BlockBit(phases[0], block, k), false, rate);
                    break;
                case Mode::k3200x2:
                    AppendSymbol(symbols, BlockBit(phases[0], block, k), false, rate);
                    AppendSymbol(symbols, BlockBit(phases[1], block, k), false, rate);
                    break;
                case Mode::k3200x4:
                    AppendSymbol(symbols,
                                 BlockBit(phases[0], block, k) * 2 + BlockBit(phases[1], block, k),
                                 true, rate);
                    break;
                case Mode::k6400x4:
                    AppendSymbol(symbols,
                                 BlockBit(phases[0], block, k) * 2 + BlockBit(phases[1], block, k),
                                 true, rate);
                    AppendSymbol(symbols,
                                 BlockBit(phases[2], block, k) * 2 + BlockBit(phases[3], block, k),
                                 true, rate);
                    break;
            }
        }
    }
}

void AppendFrame(Symbols& symbols, const Frame& frame) {
    AppendFrameSymbols(symbols, frame, FramePhases(frame));
}

std::vector<float> RenderFloat(const Symbols& symbols, const RenderOptions& options) {
    const double fs = options.sampleRate;
    std::vector<float> out(static_cast<std::size_t>(options.leadSeconds * fs), 0.0f);
    double start = static_cast<double>(out.size());  // the current symbol's start, in samples
    double a = options.amplitude * (options.inverted ? -1 : 1);
    for (std::size_t k = 0; k < symbols.values.size(); ++k) {
        const double length = fs / (symbols.rate[k] * options.clockRatio);
        const double end = start + length;
        double level = 0;
        const int v = symbols.values[k];
        if (symbols.fourLevel[k]) {
            static constexpr std::array<double, 4> kLevels{-1.0, -1.0 / 3, 1.0, 1.0 / 3};
            level = a * kLevels[static_cast<std::size_t>(v)];
        } else {
            level = v ? a : -a;
        }
        // Each sample takes the level at its centre.
        while (static_cast<double>(out.size()) + 0.5 < end)
            out.push_back(static_cast<float>(level));
        start = end;
    }
    out.resize(out.size() + static_cast<std::size_t>(options.tailSeconds * fs), 0.0f);
    if (options.noiseSigma > 0) {
        std::mt19937 random(options.seed);
        std::normal_distribution<double> noise(0.0, options.noiseSigma);
        for (float& s : out) s = static_cast<float>(s + noise(random));
    }
    return out;
}

std::vector<std::uint8_t> ToU8(const std::vector<float>& samples) {
    std::vector<std::uint8_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](float s) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(128 + 127.0 * s), 0L, 255L));
    });
    return out;
}

std::vector<float> TransmitFloat(const std::vector<Frame>& frames, const RenderOptions& options) {
    Symbols symbols;
    for (const Frame& frame : frames) AppendFrame(symbols, frame);
    return RenderFloat(symbols, options);
}

}  // namespace flex
