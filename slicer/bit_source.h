// What the synchroniser asks of the stage that delivers its bits (the classic Slicer or the
// RobustReceiver): the level of the previous bit for the preamble count, and a restart of the
// bit timing after a sync error.
#pragma once

#include <cstdint>

class BitSource {
  public:
    virtual ~BitSource() = default;
    // While ProcessBit runs: the level code of the bit before the one being delivered.
    virtual std::uint8_t LastBitLevel() const = 0;
    virtual void ResetBitTiming() = 0;
};
