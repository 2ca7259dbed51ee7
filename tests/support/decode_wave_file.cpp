// Decodes a WAV file into a decoder through the window's WAV file source.
#include "tests/support/decode_wave_file.h"

#include "sources/read_wave_file.h"

std::optional<std::string> DecodeWaveFile(SampleSink& sink, const std::filesystem::path& path) {
    WaveFileSource source(sink, [] {}, path.string());
    return source.ReadWaveFile();
}
