// The one choice between the file readers: RIFF/WAVE through our own WAV reader, any other audio
// format libsndfile knows through SoundFileSource. The window and the command-line tool both ask
// here.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/sample_sink.h"
#include "sources/read_wave_file.h"

// Reads wave.fileName() into sink; onEndOfFile as the WAV reader's. A pipe (or socket) named
// there is read as it arrives when it carries WAV; another format is first copied to an unlinked
// temporary file, as libsndfile seeks.
std::optional<std::string> ReadAudioFile(WaveFileSource& wave, SampleSink& sink,
                                         const std::function<void()>& onEndOfFile);
