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
};
