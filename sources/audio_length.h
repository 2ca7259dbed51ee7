// How long a recording lasts, for a file run's progress: asked of libsndfile, which knows WAV and
// the other formats the file readers take. Nothing when it cannot tell.
#pragma once

#include <optional>
#include <string>

std::optional<double> AudioFileSeconds(const std::string& fileName);
