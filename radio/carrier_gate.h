// Carrier detection for one channel, block by block: the channel is decoded while its power
// stands clearly above the band's noise, and for a while after it falls, so that the decoder
// hears a transmission's end and closes its last page.
#pragma once

#include <cstddef>

namespace radio {

class CarrierGate {
  public:
    // Power over expected noise that opens the gate (about 4 dB; a block's noise estimate over a
    // hundred bins varies by well under 1 dB, so noise alone never opens it).
    static constexpr float kOpenRatio = 2.5f;

    explicit CarrierGate(std::size_t hangBlocks) : hangBlocks_(hangBlocks) {}

    // The block's power in the channel and the noise expected there; whether to decode it.
    bool Update(float power, float noise) {
        if (power > kOpenRatio * noise) {
            left_ = hangBlocks_;
            return true;
        }
        if (left_ == 0) return false;
        --left_;
        return true;
    }
    bool open() const { return left_ > 0; }
    void Reset() { left_ = 0; }

  private:
    std::size_t hangBlocks_;
    std::size_t left_ = 0;
};

}  // namespace radio
