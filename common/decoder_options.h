// The user's decoding switches. The GUI thread sets them while the audio thread decodes,
// and the decoder reads each one at the moment it needs it.
#pragma once

#include <atomic>

struct DecoderOptions {
    std::atomic<bool> trace{false};
    std::atomic<bool> numeric{true};
    std::atomic<bool> alphanumeric{true};
};
