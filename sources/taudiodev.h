// The capture device object: the wave format of the input (also filled in by the WAV file
// source) and the sound-card device itself. It keeps three buffers queued with the wave-input
// layer and hands every buffer completed while recording, at its full length, to the decoder.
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

#include "common/error_reporter.h"
#include "common/sample_buffer.h"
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

    // Where completed buffers go: the window's or the command-line tool's Decoder.
    using BufferTarget = std::function<void(SampleBuffer)>;

    // Format fields only; a device needs the constructor below.
    TAudioDev() = default;
    TAudioDev(wavein::WaveIn& driver, ErrorReporter& errors, BufferTarget target = {});
    TAudioDev(const TAudioDev&) = delete;
    TAudioDev& operator=(const TAudioDev&) = delete;
    // Closes the device if it is still open.
    ~TAudioDev();

    // Set while no device is open.
    void SetTarget(BufferTarget target) { target_ = std::move(target); }
    // For an object made with format fields only (the command-line tool's): the driver and the
    // error reporter of a sound-card run, from before devOpen until after the close.
    void AttachDriver(wavein::WaveIn& driver, ErrorReporter& errors);
    // False, and nothing changes, while a device is open.
    bool DetachDriver();

    // One tenth of a second of samples.
    std::int32_t ComputeBufferSize() const { return sampleRate * channels * (bitsPerSample / 8) / 10; }

    // Builds waveFormat from the fields and asks the layer whether it can be recorded.
    void Initialize();
    // Direction 2 opens the recording device; there is no output device behind direction 1.
    void devOpen(std::uint8_t direction);
    // Queues three buffers, then starts recording.
    void waveInBegin();
    void AddInBuffer();
    wavein::Header* PrepareAudioHeaderIn();
    void InitHeader();
    // Stops recording (the returned buffers are not decoded) and closes the device; returns once
    // a buffer whose decoding had begun is finished. Not to be called from the decoding target.
    void devClose();
    // The layer's notification function.
    void waveInCallback(wavein::Message message, wavein::Header* header);

    // 1: no device is open; 0: a device is open.
    std::atomic<std::uint8_t> devClosed{1};
    // 2: input (recording). Never changed after construction.
    std::uint8_t devDirection = kInput;
    // Shared with the notification thread: kRecording, kStopping or kIdle.
    std::atomic<std::uint8_t> devState{kIdle};
    std::int32_t channels = 1;
    std::int32_t sampleRate = 5120;
    std::int32_t bitsPerSample = 8;
    std::int32_t bufferSize = 5120 * 1 * (8 / 8) / 10;
    std::optional<wavein::Format> waveFormat;

    // The last ten headers handed out; InitHeader fills slot ringIndex. Carried over between runs.
    std::array<wavein::Header*, kRingSlots> headerRing{};
    std::int32_t ringIndex = 0;

private:
    // A header and its data block, reused once the layer has given them back.
    struct Buffer {
        wavein::Header header;
        std::vector<std::uint8_t> data;
        bool withLayer = false;
    };

    void AddInBufferLocked();
    wavein::Header* PrepareAudioHeaderInLocked();
    void InitHeaderLocked();
    void ProcessCompleted(wavein::Header& header);
    void Decode(const wavein::Header& header);
    void GiveBack(const wavein::Header& header);
    void Closed();
    bool Failed(wavein::Result result, std::string_view prefix = {});

    wavein::WaveIn* driver_ = nullptr;
    ErrorReporter* errors_ = nullptr;
    BufferTarget target_;
    // Held around the handling of one notification and of the buffer bookkeeping, so that
    // devClose can wait for a buffer in decoding.
    std::mutex processing_;
    std::array<std::unique_ptr<Buffer>, kRingSlots> buffers_;
    // Buffers whose slot was reused while the layer still held them; freed after the close.
    std::vector<std::unique_ptr<Buffer>> retired_;
    bool decodeFailureShown_ = false;
};
