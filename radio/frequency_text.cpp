#include "radio/frequency_text.h"

#include <charconv>
#include <cmath>

namespace radio {

std::optional<double> ParseFrequency(std::string_view text) {
    double scale = 1.0;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
            case 'K':
                scale = 1e3;
                break;
            case 'M':
                scale = 1e6;
                break;
            case 'G':
                scale = 1e9;
                break;
            default:
                break;
        }
        if (scale != 1.0) text.remove_suffix(1);
    }
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    value *= scale;
    if (!std::isfinite(value) || value <= 0.0 || value > 100e9) return std::nullopt;
    return value;
}

}  // namespace radio
