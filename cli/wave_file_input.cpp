#include "cli/wave_file_input.h"

#include "sources/read_wave_file.h"

std::optional<std::string> WaveFileInput::Run(CliRunContext& run) {
    Decoder& decoder = run.decoder;
    WaveFileSource source(WaveFileFieldsOf(run.audioDev, decoder.slicer),
                          [&decoder](SampleBuffer block) { decoder.ProcessBuffer(block); }, run.stop,
                          fileName_);
    return source.ReadWaveFile();
}
