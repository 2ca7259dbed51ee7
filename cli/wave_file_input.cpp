// A WAV file run of pelorand-cli: the window's WAV file source, straight into the decoder.
#include "cli/wave_file_input.h"

#include "sources/read_wave_file.h"

std::optional<std::string> WaveFileInput::Run(CliRunContext& run) {
    WaveFileSource source(run.sink, run.stop, fileName_);
    return source.ReadWaveFile();
}
