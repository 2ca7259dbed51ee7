#include "sources/audio_length.h"

#include "sources/sndfile_library.h"

std::optional<double> AudioFileSeconds(const std::string& fileName) {
    const SndfileLibrary* sndfile = LoadSndfile();
    if (sndfile == nullptr) return std::nullopt;
    SF_INFO info{};
    SNDFILE* file = sndfile->open(fileName.c_str(), SFM_READ, &info);
    if (file == nullptr) return std::nullopt;
    sndfile->close(file);
    if (info.samplerate <= 0 || info.frames <= 0) return std::nullopt;
    return static_cast<double>(info.frames) / info.samplerate;
}
