#include "tests/support/decode_wave_file.h"

#include "sources/read_wave_file.h"
#include "sources/taudiodev.h"

std::optional<std::string> DecodeWaveFile(Decoder& decoder, const std::filesystem::path& path) {
    TAudioDev audioDev;
    audioDev.sampleRate = 11025;
    audioDev.bufferSize = audioDev.ComputeBufferSize();
    bool rateGiven = false;
    WaveFileSource source(WaveFileFieldsOf(audioDev, decoder.slicer),
                          [&](SampleBuffer block) {
                              if (!rateGiven) decoder.SetSampleRate(audioDev.sampleRate);
                              rateGiven = true;
                              decoder.ProcessBuffer(block);
                          },
                          [] {}, path.string());
    return source.ReadWaveFile();
}
