// What a file run could not read, said in one sentence at the end of the run: a recording cut
// short (its header promises more than it holds) or frames that could not be decoded and were
// skipped. Every sample that could be read has been decoded by then.
#pragma once

#include <cstdint>
#include <string>

struct FileDamage {
    // Frames the header promises beyond the end of the file.
    std::int64_t missingFrames = 0;
    // Places where frames could not be decoded, and the frames skipped there.
    std::int32_t damagedPlaces = 0;
    std::int64_t skippedFrames = 0;

    bool any() const { return missingFrames > 0 || damagedPlaces > 0; }
    // "damaged in 1 place (0.4 s could not be read); the rest was decoded", "cut short (2.5 s
    // less than its header gives); the rest was decoded", or both joined by "and".
    std::string Describe(std::int32_t sampleRate) const;
};
