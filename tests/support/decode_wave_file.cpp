// Decodes a recording into a decoder through the window's file readers (WAV, or libsndfile).
#include "tests/support/decode_wave_file.h"

#include "sources/audio_file.h"
#include "sources/read_wave_file.h"

std::optional<std::string> DecodeWaveFile(SampleSink& sink, const std::filesystem::path& path) {
    WaveFileSource source(
        sink, [] {}, path.string());
    return ReadAudioFile(source, sink, [] {});
}
