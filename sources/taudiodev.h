// The capture device object: the wave format of the input (also filled in by the WAV file
// source) and, with the capture layer, the sound-card device itself.
#pragma once

#include <atomic>
#include <cstdint>

class TAudioDev {
public:
    static constexpr std::uint8_t kRecording = 0;
    static constexpr std::uint8_t kStopping = 1;
    static constexpr std::uint8_t kIdle = 3;

    TAudioDev() = default;

    // One tenth of a second of samples.
    std::int32_t ComputeBufferSize() const { return sampleRate * channels * (bitsPerSample / 8) / 10; }

    // 1: no device is open; 0: a device is open.
    std::atomic<std::uint8_t> devClosed{1};
    // 2: input (recording). Never changed after construction.
    std::uint8_t devDirection = 2;
    // Shared with the notification thread: kRecording, kStopping or kIdle.
    std::atomic<std::uint8_t> devState{kIdle};
    std::int32_t channels = 1;
    std::int32_t sampleRate = 5120;
    std::int32_t bitsPerSample = 8;
    std::int32_t bufferSize = 5120 * 1 * (8 / 8) / 10;
};
