#include "decoder/channel_errors.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kCodewordBits = 32;
// The code's distance with its parity bit.
constexpr int kDistance = 6;
// A codeword beyond mending took at least three errors (two are always mended).
constexpr int kUncorrectableErrors = 3;
// As if two codewords with one wrong bit between them had been read before the first.
constexpr double kPriorErrors = 1;
constexpr double kPriorBits = 2 * kCodewordBits;
}  // namespace

void ChannelErrors::Codeword(std::int32_t mendedBits, bool uncorrectable) {
    errors_ += uncorrectable ? kUncorrectableErrors : mendedBits;
    bits_ += kCodewordBits;
}

void ChannelErrors::Sync(int wrongBits) {
    errors_ += wrongBits;
    bits_ += kCodewordBits;
}

void ChannelErrors::Reset() {
    errors_ = 0;
    bits_ = 0;
}

std::int64_t ChannelErrors::codewords() const {
    return bits_ / kCodewordBits;
}

double ChannelErrors::Rate() const {
    return (static_cast<double>(errors_) + kPriorErrors) /
           (static_cast<double>(bits_) + kPriorBits);
}

double ChannelErrors::MendRisk(std::int32_t mendedBits, double rate) {
    return AtLeast(std::max(1, kDistance - std::max(0, mendedBits)), rate);
}

double ChannelErrors::AtLeast(int needed, double rate) {
    // One less the chance of fewer than `needed` errors in 32 bits.
    double below = 0;
    double term = std::pow(1 - rate, kCodewordBits);  // no error at all
    for (int errors = 0; errors < needed; ++errors) {
        below += term;
        term *= (kCodewordBits - errors) / static_cast<double>(errors + 1) * rate / (1 - rate);
    }
    return std::max(0.0, 1 - below);
}
