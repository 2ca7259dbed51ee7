#include "sources/audio_file.h"

#include "sources/sound_file_source.h"

std::optional<std::string> ReadAudioFile(WaveFileSource& wave, SampleSink& sink,
                                         const std::function<void()>& onEndOfFile) {
    if (!SoundFileSource::Handles(wave.fileName())) return wave.ReadWaveFile();
    SoundFileSource source(sink, onEndOfFile, wave.fileName());
    return source.ReadSoundFile();
}
