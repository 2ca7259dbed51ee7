// Decodes a WAV file into a decoder as pelorand-cli does, for the recordings tests and the ladder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "decoder/decoder.h"

// The decoder learns the file's sample rate at its first block. Returns the source's failure.
std::optional<std::string> DecodeWaveFile(Decoder& decoder, const std::filesystem::path& path);
