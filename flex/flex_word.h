// One FLEX codeword's content: the 21 data bits go out least significant first, so a received word
// read as POCSAG's codeword carries them bit-reversed; the nibble checksum that frame information,
// block information and vector words carry; what an address word's value means.
#pragma once

#include <cstdint>

namespace flex {

// The 21 data bits, bit 0 the first sent, of a codeword as received (bit 31 first).
std::uint32_t DataBits(std::uint32_t codeword);

// The 4-bit nibbles of the 21 bits (the last one a single bit) sum to 0xF.
bool NibbleChecksumOk(std::uint32_t data21);

constexpr std::int64_t kLongBase = 2068480;
constexpr std::int64_t kFirstTemporary = 2029568;
constexpr int kTemporaries = 16;
constexpr std::int64_t kLastShort = 1933312;

enum class AddressKind {
    kShort,      // a capcode of its own (temporary ones included)
    kLongFirst,  // the first word of two
    kNone,       // reserved values and long addresses' second words open nothing alone
};
AddressKind ClassifyAddress(std::uint32_t data21);
std::int64_t ShortCapcode(std::uint32_t data21);
std::int64_t LongCapcode(std::uint32_t first21, std::uint32_t second21);
bool IsTemporary(std::int64_t capcode);

}  // namespace flex
