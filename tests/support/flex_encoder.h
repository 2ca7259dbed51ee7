// Our own FLEX transmitter for tests and benchmarks: frames of Sync 1, frame information word,
// Sync 2 and 11 interleaved blocks in any of the four modes, with the pages of each phase laid out
// as block information word, addresses, vectors and message words; rendered as discriminator
// audio (2- or 4-level baseband) with noise, polarity and clock error.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace flex {

enum class Mode { k1600x2, k3200x2, k3200x4, k6400x4 };

enum class Kind { Alphanumeric, Numeric, ToneOnly, Binary, Secure, GroupAssignment };

struct Page {
    std::int64_t capcode = 0;
    Kind kind = Kind::Alphanumeric;
    // Alphanumeric text, numeric digits ("0123456789*U -[]"), or binary bytes.
    std::string text;
    int phase = 0;  // 0..3 for A..D; must exist in the mode
    int messageNumber = 0;
    // Fragments of one long alphanumeric message: the continuation bit and fragment number as sent.
    bool continued = false;
    int fragment = 3;
    // GroupAssignment: the temporary address (0..15) the capcode joins, for the frame given.
    int temporary = 0;
    int assignedFrame = 0;
};

struct Frame {
    Mode mode = Mode::k1600x2;
    int cycle = 0;
    int frame = 0;
    std::vector<Page> pages;
};

// A phase's 88 codewords, each as sent: bit 31 first, the 21 data bits least significant first,
// then the 10 check bits and the even parity bit (the data bit-reversed makes a POCSAG codeword).
using PhaseWords = std::array<std::uint32_t, 88>;

int Phases(Mode mode);
int SymbolRate(Mode mode);
bool FourLevel(Mode mode);
std::uint16_t SyncCode(Mode mode);

// The 21 data bits (bit 0 first sent) as a full codeword.
std::uint32_t Codeword(std::uint32_t data21);
// Sets the 4-bit nibble checksum in bits 0..3 so that the nibbles of the 21 bits sum to 0xF.
std::uint32_t WithNibbleChecksum(std::uint32_t data21);
std::uint32_t FrameInfoWord(int cycle, int frame);
// The idle data pattern of unused words.
constexpr std::uint32_t kIdleData = 0x155555;

// The phase's words for its pages (those with this phase number).
PhaseWords BuildPhase(const std::vector<Page>& pages, int phase);

// The frame's symbols in order: for 2-level modes 0/1, for 4-level 0..3 as bit pairs (the high
// bit the first phase of the pair). Sync 1 and the FIW come first at 1600/2.
struct Symbols {
    std::vector<std::uint8_t> values;
    std::vector<std::uint8_t> fourLevel;  // per symbol: 1 when it is a 4-level symbol
    std::vector<int> rate;                // per symbol: its symbol rate
};
void AppendFrameSymbols(Symbols& symbols, const Frame& frame,
                        const std::vector<PhaseWords>& phases);
void AppendFrame(Symbols& symbols, const Frame& frame);
// The frame's phases as words, for tests that damage words before they are interleaved.
std::vector<PhaseWords> FramePhases(const Frame& frame);
// Sync 1 starts each frame's symbols: this many bit-sync symbols, then the 80-bit pattern (the
// 32-bit word A, 16 bits B, A's complement), A of the mode's code and a fixed half.
constexpr int kBitSyncSymbols = 32;
constexpr int kSyncPatternSymbols = 80;

struct RenderOptions {
    double sampleRate = 48000;
    double amplitude = 0.5;  // outer level, full scale 1
    bool inverted = false;
    double noiseSigma = 0;
    std::uint32_t seed = 1;
    // The transmitter's clock against the sample clock: 1.0001 sends 100 ppm fast.
    double clockRatio = 1.0;
    double leadSeconds = 0.05;
    double tailSeconds = 0.05;
};

std::vector<float> RenderFloat(const Symbols& symbols, const RenderOptions& options);
std::vector<std::uint8_t> ToU8(const std::vector<float>& samples);

// Frames -> symbols -> samples.
std::vector<float> TransmitFloat(const std::vector<Frame>& frames, const RenderOptions& options);

}  // namespace flex
