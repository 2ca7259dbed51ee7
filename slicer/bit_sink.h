// What the slicer hands its bits to: the frame synchroniser, wired at construction.
#pragma once

#include <cstdint>

// Level codes: which threshold the signal last crossed.
enum : std::uint8_t {
    kLevelNone = 0,  // nothing crossed since the last reset; taken as a 0 bit
    kLevelHigh = 1,  // above highThreshold: a 1 bit
    kLevelLow = 2,   // below lowThreshold: a 0 bit
};

class BitSink {
  public:
    virtual ~BitSink() = default;
    virtual void ProcessBit(std::uint8_t level) = 0;
    // A bit with how sure the receiver is of it, as a log-likelihood ratio (0: a toss-up; 10: about
    // one in 20,000 wrong). A sink that has no use for it takes the bit alone.
    virtual void ProcessSoftBit(std::uint8_t level, float reliability) {
        static_cast<void>(reliability);
        ProcessBit(level);
    }
};
