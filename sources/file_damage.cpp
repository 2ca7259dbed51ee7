#include "sources/file_damage.h"

#include <array>
#include <cstdio>

namespace {

// Seconds with one decimal; the frames themselves where the rate is not a usable one.
std::string Duration(std::int64_t frames, std::int32_t sampleRate) {
    if (sampleRate <= 0) return std::to_string(frames) + " samples";
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f s",
                  static_cast<double>(frames) / static_cast<double>(sampleRate));
    return text.data();
}

}  // namespace

std::string FileDamage::Describe(std::int32_t sampleRate) const {
    std::string sentence;
    if (damagedPlaces > 0) {
        sentence = "damaged in " + std::to_string(damagedPlaces) +
                   (damagedPlaces == 1 ? " place (" : " places (") +
                   Duration(skippedFrames, sampleRate) + " could not be read)";
    }
    if (missingFrames > 0) {
        if (!sentence.empty()) sentence += " and ";
        sentence +=
            "cut short (" + Duration(missingFrames, sampleRate) + " less than its header gives)";
    }
    return sentence + "; the rest was decoded";
}
