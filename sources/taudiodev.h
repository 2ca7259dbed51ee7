// The capture device object: the sound card, recording in the capture format. It keeps three
// buffers queued with the wave-input layer, reports the capture rate to its sink when a run
// opens and hands every buffer completed while recording, at its full length, to the sink.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/capture_format.h"
#include "common/error_reporter.h"
#include "common/sample_sink.h"
#include "sources/sample_format.h"
#include "sources/wavein.h"

class TAudioDev {
  public:
    static constexpr std::uint8_t kRecording = 0;
    static constexpr std::uint8_t kStopping = 1;
    static constexpr std::uint8_t kIdle = 3;
    static constexpr std::uint8_t kInput = 2;
    static constexpr int kRingSlots = 10;
    static constexpr int kQueuedBuffers = 3;
    // The system's error text goes into a buffer of this size, terminating zero included.
    static constexpr std::size_t kErrorTextSize = 256;

    // The sink is the window's or the command-line tool's Decoder; completed buffers are handed
    // to it on the layer's notification thread.
    TAudioDev(wavein::WaveIn& driver, ErrorReporter& errors, SampleSink& sink);
    TAudioDev(const TAudioDev&) = delete;
    TAudioDev& operator=(const TAudioDev&) = delete;
    // Closes the device if it is still open.
    ~TAudioDev();

    // Builds waveFormat from the capture format and asks the layer whether it can be recorded;
    // returns the layer's answer.
    wavein::Result Initialize();
    // Direction 2 reports the capture rate to the sink and opens the recording device (at the
    // device's own resolution as well when the sink reads full samples and the layer can); there is
    // no output device behind direction 1. A device that did not answer the format query is not
    // opened: the layer has given it up, and one box says so.
    void devOpen(std::uint8_t direction);
    // Queues three buffers, then starts recording.
    void waveInBegin();
    void AddInBuffer();
    wavein::Header* PrepareAudioHeaderIn();
    void InitHeader();
    // Stops recording (the returned buffers are not decoded), tells the sink that the input has
    // ended when it was recording, and closes the device; returns once a buffer whose decoding
    // had begun is finished. Not to be called from the sink.
    void devClose();
    // The layer's notification function.
    void waveInCallback(wavein::Message message, wavein::Header* header);
    // The device the next open records from (the layer's id; the default device unless chosen).
    void SetDevice(std::uint32_t deviceId) { deviceId_ = deviceId; }
    std::uint32_t device() const { return deviceId_; }

    // 1: no device is open; 0: a device is open.
    std::uint8_t devClosed() const { return devClosed_; }
    // 2: input (recording). Never changed after construction.
    std::uint8_t devDirection() const { return devDirection_; }
    // Shared with the notification thread: kRecording, kStopping or kIdle.
    std::uint8_t devState() const { return devState_; }
    // What the device records: the capture format.
    SampleFormat format() const { return {sampleRate_, channels_, SampleEncoding::UnsignedPcm8}; }
    std::int32_t sampleRate() const { return sampleRate_; }
    std::int32_t bufferSize() const { return bufferSize_; }
    // Set by the first Initialize.
    const std::optional<wavein::Format>& waveFormat() const { return waveFormat_; }
    // The last ten headers handed out; InitHeader fills slot ringIndex. Carried over between runs.
    const std::array<wavein::Header*, kRingSlots>& headerRing() const { return headerRing_; }
    std::int32_t ringIndex() const { return ringIndex_; }

  private:
    // A header and its data block, reused once the layer has given them back.
    struct Buffer {
        wavein::Header header;
        std::vector<std::uint8_t> data;
        // The same samples at the device's resolution, when the layer records them.
        std::vector<float> full;
        bool withLayer = false;
    };

    void AddInBufferLocked();
    wavein::Header* PrepareAudioHeaderInLocked();
    void InitHeaderLocked();
    void ProcessCompleted(wavein::Header& header);
    void Decode(const wavein::Header& header);
    // Runs a step of the sink; a failure in it is shown once per run and goes no further.
    void Guarded(const std::function<void()>& decode);
    void GiveBack(const wavein::Header& header);
    void Closed();
    bool Failed(wavein::Result result, std::string_view prefix = {});

    std::atomic<std::uint8_t> devClosed_{1};
    const std::uint8_t devDirection_ = kInput;
    std::atomic<std::uint8_t> devState_{kIdle};
    const std::int32_t channels_ = capture::kChannels;
    const std::int32_t sampleRate_ = capture::kSampleRate;
    const std::int32_t bitsPerSample_ = capture::kBitsPerSample;
    const std::int32_t bufferSize_ = capture::kBufferSize;
    std::optional<wavein::Format> waveFormat_;
    std::uint32_t deviceId_ = wavein::kDefaultDevice;
    std::array<wavein::Header*, kRingSlots> headerRing_{};
    std::int32_t ringIndex_ = 0;

    wavein::WaveIn& driver_;
    ErrorReporter& errors_;
    SampleSink& sink_;
    // Held around the handling of one notification and of the buffer bookkeeping, so that
    // devClose can wait for a buffer in decoding.
    std::mutex processing_;
    std::array<std::unique_ptr<Buffer>, kRingSlots> buffers_;
    // Buffers whose slot was reused while the layer still held them; freed after the close.
    std::vector<std::unique_ptr<Buffer>> retired_;
    bool decodeFailureShown_ = false;
    // Set at each open: the sink reads full samples and the layer records them.
    bool fullSamples_ = false;
};
