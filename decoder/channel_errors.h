// The bit error rate of the transmission being read, for the checked rules: measured from what the
// decoder mends in every codeword and from the wrong bits of its sync codewords. It says how
// plausible a page's mends are on this channel: a mend can only be wrong if its codeword took
// enough errors to come nearer another codeword than the one sent.
#pragma once

#include <cstdint>

class ChannelErrors {
  public:
    // A codeword checked: mended by this many bits, or beyond mending.
    void Codeword(std::int32_t mendedBits, bool uncorrectable);
    // A sync codeword, found or checked, with this many wrong bits.
    void Sync(int wrongBits);
    // A new transmission: nothing measured yet.
    void Reset();

    // The measured rate, starting from a small prior so that a transmission's first codewords do
    // not make it 0.
    double Rate() const;

    // The chance that a codeword took enough errors at `rate` for a mend of `mendedBits` to be
    // wrong: the code's distance of six less the bits mended, or more (for an exact codeword, six).
    static double MendRisk(std::int32_t mendedBits, double rate);
    // The chance that a codeword takes at least `errors` errors at `rate`.
    static double AtLeast(int errors, double rate);
    // The codewords measured so far in this transmission, sync codewords included.
    std::int64_t codewords() const;

  private:
    std::int64_t errors_ = 0;
    std::int64_t bits_ = 0;
};
