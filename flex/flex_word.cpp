#include "flex/flex_word.h"

namespace flex {

std::uint32_t DataBits(std::uint32_t codeword) {
    const std::uint32_t sent = codeword >> 11;  // first sent in bit 20
    std::uint32_t data = 0;
    for (int i = 0; i < 21; ++i) data |= ((sent >> (20 - i)) & 1u) << i;
    return data;
}

bool NibbleChecksumOk(std::uint32_t data21) {
    std::uint32_t sum = 0;
    for (int shift = 0; shift < 21; shift += 4) sum += (data21 >> shift) & 0xF;
    return (sum & 0xF) == 0xF;
}

AddressKind ClassifyAddress(std::uint32_t data21) {
    if (data21 >= 1 && data21 <= 0x8000) return AddressKind::kLongFirst;
    const std::int64_t capcode = ShortCapcode(data21);
    if ((capcode >= 1 && capcode <= kLastShort) || IsTemporary(capcode)) return AddressKind::kShort;
    return AddressKind::kNone;
}

std::int64_t ShortCapcode(std::uint32_t data21) {
    return static_cast<std::int64_t>(data21) - 32768;
}

std::int64_t LongCapcode(std::uint32_t first21, std::uint32_t second21) {
    return (static_cast<std::int64_t>(~second21 & 0x1FFFFF) << 15) + kLongBase + first21;
}

bool IsTemporary(std::int64_t capcode) {
    return capcode >= kFirstTemporary && capcode < kFirstTemporary + kTemporaries;
}

}  // namespace flex
