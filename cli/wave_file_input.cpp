// A file run of pelorand-cli: the window's file readers (WAV, or libsndfile for other audio
// files), straight into the decoder.
#include "cli/wave_file_input.h"

#include "sources/audio_file.h"
#include "sources/read_wave_file.h"

std::optional<std::string> WaveFileInput::Run(CliRunContext& run) {
    WaveFileSource source(run.sink, run.stop, fileName_);
    return ReadAudioFile(source, run.sink, run.stop);
}
