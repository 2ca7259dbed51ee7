// A block of unsigned 8-bit samples (128 is the centre line), as the sources hand it to the slicer.
#pragma once

#include <cstddef>
#include <cstdint>

struct SampleBuffer {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
};
