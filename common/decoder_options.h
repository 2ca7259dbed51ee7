// The user's decoding switches. The GUI thread sets them while the audio thread decodes,
// and the decoder reads each one at the moment it needs it.
#pragma once

#include <atomic>

struct DecoderOptions {
    std::atomic<bool> trace{false};
    std::atomic<bool> numeric{true};
    std::atomic<bool> alphanumeric{true};

    // Read once at each Start: they choose the chain the run is built with.
    static constexpr int kBaudAuto = 0;  // 512, 1200 and 2400 side by side
    std::atomic<bool> correct{false};    // BCH correction of codewords, lenient sync
    std::atomic<bool> robust{false};     // the robust receiver in place of the classic slicer
    std::atomic<int> baud{512};          // 512, 1200, 2400 or kBaudAuto
    // Which protocols the run decodes. FLEX needs the checked chains: the classic decoder stays
    // POCSAG alone.
    static constexpr int kProtocolPocsag = 0;
    static constexpr int kProtocolFlex = 1;
    static constexpr int kProtocolAuto = 2;  // POCSAG and FLEX side by side on the same samples
    std::atomic<int> protocol{kProtocolPocsag};
};
