#include "decoder/soft_decode.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Reliabilities are log-likelihood ratios: a candidate codeword costs the sum of those of the
// received bits it overturns, and one candidate is e^(difference) times likelier than another.

// How many of the least reliable bits the search flips in every combination.
constexpr int kSearchBits = 6;
// A codeword whose kept bits are all at least this sure had no noise to hide a third error in:
// its hard mend of one or two bits is taken however sure those bits looked (errors of the
// transmitter or of a burst, not of noise).
constexpr float kQuietBit = 8;
// A mend that overturns a bit this sure is refused unless it beats every rival by kSureMargin:
// a transmitter's error on a clean signal passes, a noisy codeword's doubtful mend does not.
constexpr float kSureBit = 12;
constexpr float kSureMargin = 20;
// The best mend must beat the other codewords by this much, their odds summed, to be shown clean
// (about one in 400 against it: a margin of 5 let one wrong text through in some 12,000 pages at
// 4 dB), and by kMinMargin to be taken at all (marked).
constexpr float kCleanMargin = 6;
constexpr float kMinMargin = 3;
// An address opens a page: a wrong one invents a page, so its mend must win by more.
constexpr float kAddressMargin = 7;
// A mend of more bits than this is never shown clean: past four, the noise that made it could as
// well have made another codeword out of reach of the search.
constexpr int kCleanBits = 4;
// What the hard decoder mends on its own.
constexpr int kHardBits = 2;
// The code's distance with its parity bit: two codewords differ in at least this many bits.
constexpr int kDistance = 6;

struct Candidate {
    std::uint32_t codeword = 0;
    float cost = 0;
    bool found = false;
};

float At(const std::array<float, 32>& reliability, int bit) {
    return reliability[static_cast<std::size_t>(bit)];
}

float Cost(std::uint32_t flips, const std::array<float, 32>& reliability) {
    float cost = 0;
    for (; flips != 0; flips &= flips - 1) cost += At(reliability, std::countr_zero(flips));
    return cost;
}

bool AllKeptAtLeast(std::uint32_t flips, const std::array<float, 32>& reliability, float floor) {
    for (int i = 0; i < 32; ++i) {
        if ((flips & (1u << i)) == 0 && At(reliability, i) < floor) return false;
    }
    return true;
}

bool AnyFlipAtLeast(std::uint32_t flips, const std::array<float, 32>& reliability, float ceiling) {
    for (; flips != 0; flips &= flips - 1) {
        if (At(reliability, std::countr_zero(flips)) >= ceiling) return true;
    }
    return false;
}

// No codeword other than best can cost less than this (a loose bound): it differs from best in kDistance bits
// or more, so it overturns at least kDistance minus best's flips of the bits best keeps.
float RivalFloor(std::uint32_t flips, const std::array<float, 32>& reliability) {
    std::array<float, 32> kept{};
    std::size_t count = 0;
    for (int i = 0; i < 32; ++i) {
        if ((flips & (1u << i)) == 0) kept[count++] = At(reliability, i);
    }
    const auto need = static_cast<std::size_t>(std::max(0, kDistance - std::popcount(flips)));
    std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(need), kept.begin() + static_cast<std::ptrdiff_t>(count));
    float floor = 0;
    for (std::size_t i = 0; i < need; ++i) floor += kept[i];
    return floor;
}

}  // namespace

CheckedCodeword SoftCorrectCodeword(std::uint32_t received, const std::array<float, 32>& reliability,
                                    bool correct) {
    if (CodewordSyndrome(received) == 0 && (std::popcount(received) & 1) == 0) return {received, {}};
    if (!correct) return {received, {0, true}};
    if (const CheckedCodeword hard = CorrectCodeword(received);
        !hard.quality.uncorrectable && AllKeptAtLeast(hard.codeword ^ received, reliability, kQuietBit)) {
        return hard;
    }

    std::array<int, 32> order{};
    for (int i = 0; i < 32; ++i) order[static_cast<std::size_t>(i)] = i;
    std::partial_sort(order.begin(), order.begin() + kSearchBits, order.end(),
                      [&](int a, int b) { return At(reliability, a) < At(reliability, b); });

    // Every distinct codeword the search reaches, with its cost.
    std::array<Candidate, 1u << kSearchBits> found{};
    std::size_t count = 0;
    for (std::uint32_t mask = 0; mask < (1u << kSearchBits); ++mask) {
        std::uint32_t trial = received;
        for (int k = 0; k < kSearchBits; ++k) {
            if (mask & (1u << k)) trial ^= 1u << order[static_cast<std::size_t>(k)];
        }
        const CheckedCodeword hard = CorrectCodeword(trial);
        if (hard.quality.uncorrectable) continue;
        const auto seen = std::find_if(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count),
                                       [&](const Candidate& c) { return c.codeword == hard.codeword; });
        if (seen != found.begin() + static_cast<std::ptrdiff_t>(count)) continue;
        found[count++] = {hard.codeword, Cost(hard.codeword ^ received, reliability), true};
    }
    if (count == 0) return {received, {0, true}};
    const Candidate best = *std::min_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count),
                                             [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    const std::uint32_t flips = best.codeword ^ received;
    // The odds against the best: every other codeword reached counts, each by how much likelier the
    // best is (a crowd of near rivals is as doubtful as one close rival); without any, the least
    // any other codeword could cost stands for them.
    double against = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (found[i].codeword != best.codeword) against += std::exp(static_cast<double>(best.cost - found[i].cost));
    }
    const float rivalCost = against > 0 ? best.cost - static_cast<float>(std::log(against)) : RivalFloor(flips, reliability);
    const float margin = rivalCost - best.cost;
    if (margin < kMinMargin || (margin < kSureMargin && AnyFlipAtLeast(flips, reliability, kSureBit))) {
        return {received, {0, true}};
    }
    // A mend that makes an address, or that changes what kind of codeword it is (an idle codeword
    // taken for text lengthens a page), must win by the address's margin.
    const bool weighty = (best.codeword & 0x80000000u) == 0 || (flips & 0x80000000u) != 0;
    const int bits = std::popcount(flips);
    // Past the hard decoder's two bits, a mend that overturns a sure bit is never shown clean: so
    // many errors beside a sure one are what the first bits of noise look like when a carrier drops
    // (the receiver still trusts them), not a transmitter's slip.
    const bool sureOverturned = bits > kHardBits && AnyFlipAtLeast(flips, reliability, kSureBit);
    return {best.codeword,
            {bits, false, bits > kCleanBits || sureOverturned || margin < (weighty ? kAddressMargin : kCleanMargin)}};
}
