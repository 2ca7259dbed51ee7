// A block of unsigned 8-bit samples (128 is the centre line), as the sources hand it to the slicer;
// with it, when the source has them, the same samples at the source's own resolution.
#pragma once

#include <cstddef>
#include <cstdint>

struct SampleBuffer {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    // The same `length` samples scaled to -1..1 (0 is the centre line), as fine as the input
    // gives them (16-bit, 24-bit, float), or null. The classic decoder never reads them: its 8-bit
    // samples stay what they always were; the checked receivers prefer them, so that a quiet
    // input keeps its shape.
    const float* full = nullptr;
};
