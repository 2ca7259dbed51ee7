// Frequencies and rates as people write them on a command line ("466.075M", "2.4M", "12.5k",
// "466075000"). The view's form of a channel is decoder/page_format.h's FrequencyText.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace radio {

// Hz from a number with an optional k, M or G; nullopt for anything else, for a value that is not
// positive, and past 100 GHz.
std::optional<double> ParseFrequency(std::string_view text);

}  // namespace radio
