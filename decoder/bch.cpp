#include "decoder/bch.h"

#include <array>
#include <bit>

namespace {

constexpr std::uint32_t kGenerator = 0x769;  // x^10+x^9+x^8+x^6+x^5+x^3+1

// Remainder of one 31-bit word (bit 30 highest) by long division; used only to build the tables.
constexpr std::uint32_t Remainder(std::uint32_t code31) {
    for (int bit = 30; bit >= 10; --bit) {
        if (code31 & (1u << bit)) code31 ^= kGenerator << (bit - 10);
    }
    return code31 & 0x3FF;
}

// The syndrome is linear in the bits, so it is the XOR of one table entry per byte of the word.
struct SyndromeTables {
    std::array<std::array<std::uint16_t, 256>, 4> byByte{};
};

constexpr SyndromeTables MakeSyndromeTables() {
    SyndromeTables tables;
    for (int byte = 0; byte < 4; ++byte) {
        for (std::uint32_t value = 0; value < 256; ++value) {
            const std::uint32_t code31 = (value << (8 * byte)) >> 1;
            tables.byByte[static_cast<std::size_t>(byte)][value] =
                static_cast<std::uint16_t>(Remainder(code31));
        }
    }
    return tables;
}

constexpr SyndromeTables kSyndromeTables = MakeSyndromeTables();

// For each syndrome, the one- or two-bit error among bits 31..1 that causes it (0: none such).
constexpr std::array<std::uint32_t, 1024> MakeErrorTable() {
    std::array<std::uint32_t, 1024> table{};
    for (int first = 1; first < 32; ++first) {
        const std::uint32_t one = 1u << first;
        table[Remainder(one >> 1)] = one;
        for (int second = first + 1; second < 32; ++second) {
            const std::uint32_t two = one | (1u << second);
            table[Remainder(two >> 1)] = two;
        }
    }
    return table;
}

constexpr std::array<std::uint32_t, 1024> kErrorTable = MakeErrorTable();

}  // namespace

std::uint32_t CodewordSyndrome(std::uint32_t codeword) {
    const auto& t = kSyndromeTables.byByte;
    return t[0][codeword & 0xFE] ^ t[1][(codeword >> 8) & 0xFF] ^ t[2][(codeword >> 16) & 0xFF] ^
           t[3][codeword >> 24];
}

int BitDistance(std::uint32_t a, std::uint32_t b) {
    return std::popcount(a ^ b);
}

CheckedCodeword CorrectCodeword(std::uint32_t received) {
    const std::uint32_t syndrome = CodewordSyndrome(received);
    const bool parityWrong = (std::popcount(received) & 1) != 0;
    if (syndrome == 0) {
        if (!parityWrong) return {received, {}};
        return {received ^ 1u, {1, false}};  // only the parity bit was wrong
    }
    const std::uint32_t error = kErrorTable[syndrome];
    if (error == 0) return {received, {0, true}};
    const int weight = std::popcount(error);
    const bool parityExplained = (weight & 1) != 0;
    if (parityExplained == parityWrong) return {received ^ error, {weight, false}};
    // One wrong check-protected bit and a wrong parity bit: still two errors in all.
    if (weight == 1) return {received ^ error ^ 1u, {2, false}};
    return {received, {0, true}};
}
