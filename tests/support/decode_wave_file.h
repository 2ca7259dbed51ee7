// Decodes a WAV file into a decoder as pelorand-cli does, for the recordings tests and the ladder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/sample_sink.h"

// The sink (a Decoder) learns the file's rate from its "fmt " chunk. Returns the source's failure.
std::optional<std::string> DecodeWaveFile(SampleSink& sink, const std::filesystem::path& path);
