// A recording as its source hands it to the decoder (the 8-bit samples and, where the file has
// them, the full ones), kept in memory so that it can be decoded again from any start, or copied
// at another level, without reading the file each time. For the quiet-input and start-offset
// tests and their benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/sample_sink.h"
#include "tests/support/wave_writer.h"

struct HeardSamples {
    std::int32_t sampleRate = 0;
    std::vector<std::uint8_t> bytes;
    // Empty when the source had nothing finer than the 8-bit samples.
    std::vector<float> full;

    // The samples scaled to -1..1: the full ones, or the 8-bit ones.
    float At(std::size_t i) const;
};

// Every sample of the file, through the same readers as a file run (WAV, or libsndfile); the
// reader's failure, if any, in `failure`.
HeardSamples HearFile(const std::filesystem::path& path, std::optional<std::string>& failure);

// Into the sink from sample `from` on, in blocks of a capture buffer, as a file source would: the
// rate, the blocks, the end of the input.
void FeedFrom(SampleSink& sink, const HeardSamples& samples, std::size_t from);

// The signal levels (in 8-bit steps around 0, as wave::EncodeLevels takes them) of a copy whose
// largest sample lies at `peakDbfs` (0: full scale). The copy's centre line is the original's
// mean, so that a recording's DC offset does not eat into the headroom.
std::vector<double> LevelsAtPeak(const HeardSamples& samples, double peakDbfs);
