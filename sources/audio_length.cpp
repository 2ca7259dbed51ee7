#include "sources/audio_length.h"

#include <sndfile.h>

std::optional<double> AudioFileSeconds(const std::string& fileName) {
    SF_INFO info{};
    SNDFILE* file = sf_open(fileName.c_str(), SFM_READ, &info);
    if (file == nullptr) return std::nullopt;
    sf_close(file);
    if (info.samplerate <= 0 || info.frames <= 0) return std::nullopt;
    return static_cast<double>(info.frames) / info.samplerate;
}
