#include "cli/wave_file_input.h"

#include "sources/read_wave_file.h"

std::optional<std::string> WaveFileInput::Run(CliRunContext& run) {
    Decoder& decoder = run.decoder;
    TAudioDev& audioDev = run.audioDev;
    bool rateGiven = false;
    WaveFileSource source(WaveFileFieldsOf(run.audioDev, decoder.slicer),
                          [&decoder, &audioDev, &rateGiven](SampleBuffer block) {
                              // The header has been read: the chains learn the file's rate.
                              if (!rateGiven) decoder.SetSampleRate(audioDev.sampleRate);
                              rateGiven = true;
                              decoder.ProcessBuffer(block);
                          },
                          run.stop, fileName_);
    return source.ReadWaveFile();
}
