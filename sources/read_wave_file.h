// The second input of the chain: a recorded transmission from a WAV file, read block by block
// into the same ProcessBuffer that the sound card feeds, as fast as the file can be read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/sample_buffer.h"
#include "slicer/slicer.h"
#include "sources/taudiodev.h"

// The values of the other components that a file run reads (bufferSize) and writes (the format
// of the file, and the slicer's timing for its sample rate).
struct WaveFileFields {
    std::int32_t& sampleRate;
    std::int32_t& channels;
    std::int32_t& bitsPerSample;
    const std::int32_t& bufferSize;
    std::int32_t& samplesPerBit;
};

inline WaveFileFields WaveFileFieldsOf(TAudioDev& audioDev, Slicer& slicer) {
    return {audioDev.sampleRate, audioDev.channels, audioDev.bitsPerSample, audioDev.bufferSize,
            slicer.samplesPerBit};
}

class WaveFileSource {
public:
    static constexpr const char* kDefaultName = "test.wav";
    // The largest "fmt " body taken; the rest of a longer one is skipped.
    static constexpr std::uint32_t kFmtAreaSize = 144;
    static constexpr std::uint16_t kFormatPcm = 1;
    static constexpr std::uint16_t kFormatFloat = 3;
    static constexpr std::uint16_t kFormatALaw = 6;
    static constexpr std::uint16_t kFormatMuLaw = 7;
    static constexpr std::uint16_t kFormatExtensible = 0xFFFE;

    // onEndOfFile is the Start/Stop command of whoever runs the file: called once the whole file
    // has been handed over and closed, never after a failure.
    WaveFileSource(WaveFileFields fields, std::function<void(SampleBuffer)> processBuffer,
                   std::function<void()> onEndOfFile, std::string fileName = kDefaultName);

    // One file run, from the first sample: the chunks up to "data" are scanned, then every block of
    // bufferSize samples goes to ProcessBuffer while more than bufferSize + 10 samples remain.
    // Returns "<file>: <reason>" when the file cannot be read or its samples cannot be used.
    // A failure thrown by ProcessBuffer passes through; the file is closed on every path.
    std::optional<std::string> ReadWaveFile();

    std::string fileName;
    // 1 while no file run has the file open.
    std::uint8_t mustOpenWaveFile = 1;

private:
    class OpenFile;
    void ScanChunks(OpenFile& file);
    void ReadFmt(OpenFile& file, std::uint32_t bodySize);
    void DecodeBlocks(OpenFile& file, std::vector<std::uint8_t>& block);

    WaveFileFields fields_;
    std::function<void(SampleBuffer)> processBuffer_;
    std::function<void()> onEndOfFile_;
    // From the last "fmt " chunk read; like the fields, they carry over to a file without one.
    std::uint16_t formatTag_ = kFormatPcm;
    std::uint16_t subFormat_ = 0;  // of an extensible format; 0 when its GUID is not a known one
};
