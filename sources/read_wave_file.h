// The second input of the chain: a recorded transmission from a WAV file, read block by block
// into the same sink that the sound card feeds, as fast as the file can be read. The file's
// header tells the sink its rate; what the rate means for the bit timing is the sink's business.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/capture_format.h"
#include "common/sample_sink.h"
#include "sources/sample_format.h"

class WaveFileSource {
  public:
    static constexpr const char* kDefaultName = "test.wav";
    // Samples per block: as many as a capture buffer holds.
    static constexpr std::int32_t kBlockSize = capture::kBufferSize;
    // The largest "fmt " body taken; the rest of a longer one is skipped.
    static constexpr std::uint32_t kFmtAreaSize = 144;
    static constexpr std::uint16_t kFormatPcm = 1;
    static constexpr std::uint16_t kFormatFloat = 3;
    static constexpr std::uint16_t kFormatALaw = 6;
    static constexpr std::uint16_t kFormatMuLaw = 7;
    static constexpr std::uint16_t kFormatExtensible = 0xFFFE;

    // onEndOfFile is the Start/Stop command of whoever runs the file: called once the whole file
    // has been handed over and closed (a file cut short too), never after a failure.
    WaveFileSource(SampleSink& sink, std::function<void()> onEndOfFile,
                   std::string fileName = kDefaultName);

    // One file run, from the first sample: the chunks up to "data" are scanned, each "fmt " chunk
    // giving its sample rate to the sink as the header holds it (0 and values above the int32
    // range included), then every block of kBlockSize samples goes to the sink while more than
    // kBlockSize + 10 samples remain. Returns "<file>: <reason>" when the file cannot be read or
    // its samples cannot be used, or, after every sample has been decoded and the file ended as
    // usual, when the "data" chunk's size says the file was cut short. A failure thrown by the
    // sink passes through; the file is closed on every path.
    std::optional<std::string> ReadWaveFile();
    // The same from a stream (a pipe) already open, whose first bytes are `head`: the samples are
    // decoded as they arrive. Takes `fd` over and closes it.
    std::optional<std::string> ReadWaveStream(int fd, const std::vector<std::uint8_t>& head);

    const std::string& fileName() const { return fileName_; }
    void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
    // 1 while no file run has the file open.
    std::uint8_t mustOpenWaveFile() const { return mustOpenWaveFile_; }
    // The format of the samples of the last run that got as far as them; the capture format
    // before. A file without a "fmt " chunk is read in the format of the last one this source read.
    SampleFormat format() const { return format_; }

  private:
    class OpenFile;
    std::optional<std::string> Read(std::optional<int> stream,
                                    const std::vector<std::uint8_t>& head);
    void ScanChunks(OpenFile& file);
    void ReadFmt(OpenFile& file, std::uint32_t bodySize);
    void DecodeBlocks(OpenFile& file, std::vector<std::uint8_t>& block);
    std::int64_t MissingFrames(std::int64_t fileSize) const;

    // A "data" chunk size from this on stands for "not known".
    static constexpr std::uint32_t kUnknownDataSize = 0x7FFF0000;

    SampleSink& sink_;
    std::function<void()> onEndOfFile_;
    std::string fileName_;
    std::uint8_t mustOpenWaveFile_ = 1;
    // From the last "fmt " chunk read; they carry over to a file without one.
    std::uint16_t formatTag_ = kFormatPcm;
    std::uint16_t subFormat_ = 0;  // of an extensible format; 0 when its GUID is not a known one
    std::int32_t channels_ = capture::kChannels;
    std::int32_t sampleRate_ = capture::kSampleRate;
    std::int32_t bitsPerSample_ = capture::kBitsPerSample;
    SampleFormat format_;
    // Where the "data" chunk says its samples end; -1 when it does not say.
    std::int64_t dataEnd_ = -1;
};
