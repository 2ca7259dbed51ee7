#include "decoder/soft_decode.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Reliabilities are log-likelihood ratios: a candidate codeword costs the sum of those of the
// received bits it overturns, and one candidate is e^(difference) times likelier than another.

// How many of the least reliable bits the search flips in every combination.
constexpr int kSearchBits = 6;
// The wider search that a mend of five bits may need (rarely: its work is four times the first's).
constexpr int kWideSearchBits = 8;
// A codeword whose kept bits are all at least this sure had no noise to hide a third error in:
// its hard mend of one or two bits is taken however sure those bits looked (errors of the
// transmitter or of a burst, not of noise).
constexpr float kQuietBit = 8;
// A mend that overturns a bit this sure is refused unless it beats every rival by kSureMargin:
// a transmitter's error on a clean signal passes, a noisy codeword's doubtful mend does not.
constexpr float kSureBit = 12;
constexpr float kSureMargin = 20;
// The best mend must beat the other codewords by this much, their odds summed, to be shown clean
// (about one in 150 against it), and by kMinMargin to be taken at all (marked). The receiver's
// reliabilities match the real error rates down to 2 dB; when they were too sure at low Eb/N0,
// the margin had to be 6 (and 7 for addresses), and even so some wrong text passed at 2 dB. A
// margin of 4.5 lets a wrong text through at 4 dB within 600 pages.
constexpr float kCleanMargin = 5;
constexpr float kMinMargin = 3;
// An address opens a page: a wrong one invents a page, so its mend must win by more.
constexpr float kAddressMargin = 6;
// A mend of more bits than this is never shown clean: past four, the noise that made it could as
// well have made another codeword out of reach of the search. One bit more passes when even the
// codewords the search cannot reach would cost kCleanMargin more than it.
constexpr int kCleanBits = 4;
// A mend whose overturned bits were this sure, summed (odds of e^-18, one in 66 million, that noise
// made them all), is not what noise does: a filter's ringing or droop made errors the receiver's
// reliabilities do not see, and then its margin over the rivals, reckoned from the same
// reliabilities, means little. Such a mend is taken, marked. Under a 300 Hz high-pass, wrong mends
// costing 21 to 27 were shown clean; on the noise ladder no right mend costs that much, on the
// stress ladder one page in about 4,000 is marked for it.
constexpr float kPlausibleCost = 18;
// What the hard decoder mends on its own.
constexpr int kHardBits = 2;
// The code's distance with its parity bit: two codewords differ in at least this many bits.
constexpr int kDistance = 6;

// Left uninitialised in a search's table until the search fills it.
struct Candidate {
    std::uint32_t codeword;
    float cost;
    bool found;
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

// No codeword other than best can cost less than this (a loose bound): it differs from best in
// kDistance bits or more, so it overturns at least kDistance minus best's flips of the bits best
// keeps.
float RivalFloor(std::uint32_t flips, const std::array<float, 32>& reliability) {
    std::array<float, 32> kept{};
    std::size_t count = 0;
    for (int i = 0; i < 32; ++i) {
        if ((flips & (1u << i)) == 0) kept[count++] = At(reliability, i);
    }
    const auto need = static_cast<std::size_t>(std::max(0, kDistance - std::popcount(flips)));
    std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(need),
                      kept.begin() + static_cast<std::ptrdiff_t>(count));
    float floor = 0;
    for (std::size_t i = 0; i < need; ++i) floor += kept[i];
    return floor;
}

// No codeword a search of the `searched` least reliable bits cannot reach costs less than this:
// such a codeword differs from the received word in at least three bits besides those.
float UnreachedFloor(const std::array<int, 32>& order, int searched,
                     const std::array<float, 32>& reliability) {
    std::uint32_t inSearch = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(searched); ++k) inSearch |= 1u << order[k];
    std::array<float, 32> rest{};
    std::size_t count = 0;
    for (int i = 0; i < 32; ++i) {
        if ((inSearch & (1u << i)) == 0) rest[count++] = At(reliability, i);
    }
    std::partial_sort(rest.begin(), rest.begin() + 3,
                      rest.begin() + static_cast<std::ptrdiff_t>(count));
    return rest[0] + rest[1] + rest[2];
}

// The bits by reliability, the `searched` least reliable first.
std::array<int, 32> Order(const std::array<float, 32>& reliability, int searched) {
    std::array<int, 32> order{};
    for (int i = 0; i < 32; ++i) order[static_cast<std::size_t>(i)] = i;
    std::partial_sort(order.begin(), order.begin() + searched, order.end(),
                      [&](int a, int b) { return At(reliability, a) < At(reliability, b); });
    return order;
}

// Every distinct codeword a search of `searched` bits reaches, with its cost.
template <int searched>
struct Reach {
    std::array<Candidate, 1u << searched> found;
    std::size_t count = 0;
    const Candidate* begin() const { return found.data(); }
    const Candidate* end() const { return found.data() + count; }
};

// Flips every combination of the `searched` least reliable bits before the hard two-bit mend.
template <int searched>
Reach<searched> Search(std::uint32_t received, const std::array<float, 32>& reliability,
                       const std::array<int, 32>& order) {
    Reach<searched> reach;
    for (std::uint32_t mask = 0; mask < (1u << searched); ++mask) {
        std::uint32_t trial = received;
        for (int k = 0; k < searched; ++k) {
            if (mask & (1u << k)) trial ^= 1u << order[static_cast<std::size_t>(k)];
        }
        const CheckedCodeword hard = CorrectCodeword(trial);
        if (hard.quality.uncorrectable) continue;
        if (std::any_of(reach.begin(), reach.end(),
                        [&](const Candidate& c) { return c.codeword == hard.codeword; })) {
            continue;
        }
        reach.found[reach.count++] = {hard.codeword, Cost(hard.codeword ^ received, reliability),
                                      true};
    }
    return reach;
}

template <int searched>
Candidate Best(const Reach<searched>& reach) {
    return *std::min_element(
        reach.begin(), reach.end(),
        [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
}

// The odds against the best, as a margin: every other codeword reached counts, each by how much
// likelier the best is (a crowd of near rivals is as doubtful as one close rival); without any,
// the least any other codeword could cost stands for them.
template <int searched>
float Margin(const Reach<searched>& reach, const Candidate& best, std::uint32_t flips,
             const std::array<float, 32>& reliability) {
    double against = 0;
    for (const Candidate& c : reach) {
        if (c.codeword != best.codeword)
            against += std::exp(static_cast<double>(best.cost - c.cost));
    }
    const float rivalCost = against > 0 ? best.cost - static_cast<float>(std::log(against))
                                        : RivalFloor(flips, reliability);
    return rivalCost - best.cost;
}

// For a mend of one bit more than kCleanBits whose unreached rivals the first search cannot rule
// out: a wider search must find it again as the best, by `needed`, with nothing out of its own
// reach near.
bool WiderSearchConfirms(std::uint32_t received, const std::array<float, 32>& reliability,
                         const Candidate& best, float needed) {
    const std::array<int, 32> order = Order(reliability, kWideSearchBits);
    const Reach wide = Search<kWideSearchBits>(received, reliability, order);
    if (wide.count == 0 || Best(wide).codeword != best.codeword) return false;
    return Margin(wide, best, best.codeword ^ received, reliability) >= needed &&
           UnreachedFloor(order, kWideSearchBits, reliability) - best.cost >= kCleanMargin;
}

}  // namespace

CheckedCodeword SoftCorrectCodeword(std::uint32_t received,
                                    const std::array<float, 32>& reliability, bool correct) {
    if (CodewordSyndrome(received) == 0 && (std::popcount(received) & 1) == 0)
        return {received, {}};
    if (!correct) return {received, {0, true}};
    if (const CheckedCodeword hard = CorrectCodeword(received);
        !hard.quality.uncorrectable &&
        AllKeptAtLeast(hard.codeword ^ received, reliability, kQuietBit)) {
        CheckedCodeword quiet = hard;
        quiet.quality.quiet = true;
        quiet.quality.kindChanged = ((hard.codeword ^ received) & 0x80000000u) != 0;
        return quiet;
    }

    const std::array<int, 32> order = Order(reliability, kSearchBits);
    const Reach reach = Search<kSearchBits>(received, reliability, order);
    if (reach.count == 0) return {received, {0, true}};
    const Candidate best = Best(reach);
    const std::uint32_t flips = best.codeword ^ received;
    const float margin = Margin(reach, best, flips, reliability);
    if (margin < kMinMargin ||
        (margin < kSureMargin && AnyFlipAtLeast(flips, reliability, kSureBit))) {
        return {received, {0, true}};
    }
    // A mend that makes an address, or that changes what kind of codeword it is (an idle codeword
    // taken for text lengthens a page), must win by the address's margin.
    const bool weighty = (best.codeword & 0x80000000u) == 0 || (flips & 0x80000000u) != 0;
    const float needed = weighty ? kAddressMargin : kCleanMargin;
    const int bits = std::popcount(flips);
    // Past the hard decoder's two bits, a mend that overturns a sure bit is never shown clean: so
    // many errors beside a sure one are what the first bits of noise look like when a carrier drops
    // (the receiver still trusts them), not a transmitter's slip.
    const bool sureOverturned = bits > kHardBits && AnyFlipAtLeast(flips, reliability, kSureBit);
    bool doubtful =
        bits > kCleanBits + 1 || sureOverturned || margin < needed || best.cost > kPlausibleCost;
    // A codeword out of the search's reach might cost less than the best: the search cannot tell
    // that the best is the best.
    if (UnreachedFloor(order, kSearchBits, reliability) < best.cost) doubtful = true;
    if (!doubtful && bits == kCleanBits + 1 &&
        UnreachedFloor(order, kSearchBits, reliability) - best.cost < kCleanMargin) {
        doubtful = !WiderSearchConfirms(received, reliability, best, needed);
    }
    return {best.codeword,
            {bits, false, doubtful, std::exp(-margin), false, (flips & 0x80000000u) != 0}};
}
