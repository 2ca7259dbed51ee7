// The wave-input layer: how the capture object (TAudioDev) talks to a recording device. A small
// API of our own, shaped by what the capture object needs; PortAudio and the test fake implement
// it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wavein {

// Every call returns kNoError on success and one of the other codes otherwise.
using Result = std::uint32_t;
inline constexpr Result kNoError = 0;
inline constexpr Result kError = 1;
inline constexpr Result kBadDeviceId = 2;
inline constexpr Result kAllocated = 4;
inline constexpr Result kInvalidHandle = 5;
inline constexpr Result kNoDriver = 6;
inline constexpr Result kNoMemory = 7;
inline constexpr Result kInvalidParam = 11;
inline constexpr Result kBadFormat = 32;
inline constexpr Result kStillRecording = 33;
inline constexpr Result kUnprepared = 34;
// The device did not answer within the layer's bound; the layer has given up on the call.
inline constexpr Result kNotResponding = 0x100;

// The default recording device.
inline constexpr std::uint32_t kDefaultDevice = 0xFFFF;

// A recording device as the layer names it; Open and QueryFormat take its id.
struct DeviceInfo {
    std::uint32_t id = kDefaultDevice;
    std::string name;
    bool operator==(const DeviceInfo&) const = default;
};

enum class Message : std::uint32_t {
    Open = 0x3BE,
    Close = 0x3BF,
    Data = 0x3C0,
};

struct Format {
    static constexpr std::uint16_t kPcm = 1;
    std::uint16_t formatTag = kPcm;
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 1;
    std::uint16_t bitsPerSample = 8;
};

// Header flags, kept by the layer.
inline constexpr std::uint32_t kHeaderDone = 0x01;
inline constexpr std::uint32_t kHeaderPrepared = 0x02;
inline constexpr std::uint32_t kHeaderInQueue = 0x10;

// One capture buffer. The caller owns the header and its data; from AddBuffer until its data
// notification the layer holds both, and the caller must not touch or free them.
struct Header {
    std::uint8_t* data = nullptr;
    std::uint32_t bufferLength = 0;
    // Filled in by the layer: how many bytes of data were recorded.
    std::uint32_t bytesRecorded = 0;
    // Optional, owned by the caller like data: bufferLength samples that a layer recording at full
    // resolution fills with the same samples as data, scaled to -1..1. Others leave it alone.
    float* full = nullptr;
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;
    std::uint32_t loops = 0;
    // The layer's own link while the header is queued.
    Header* next = nullptr;
};

// Called by the layer: Open (param null) during Open; Data with the completed header, once per
// queued buffer, one at a time, in the order of completion; Close (param null) after Close.
using Notify = std::function<void(Message message, Header* header)>;

// One recording device of a backend; open at most once at a time.
class WaveIn {
  public:
    virtual ~WaveIn() = default;

    // Whether the device could record this format; opens nothing.
    virtual Result QueryFormat(std::uint32_t deviceId, const Format& format) = 0;
    virtual Result Open(std::uint32_t deviceId, const Format& format, Notify notify) = 0;
    virtual Result PrepareHeader(Header& header) = 0;
    virtual Result UnprepareHeader(Header& header) = 0;
    virtual Result AddBuffer(Header& header) = 0;
    virtual Result Start() = 0;
    // Stops recording and returns every queued buffer through its data notification,
    // the partly filled one with what it holds.
    virtual Result Reset() = 0;
    // Returns what is still queued, closes the device, then sends the close notification.
    // Must not be called from inside a notification.
    virtual Result Close() = 0;
    // The system's text for a result code.
    virtual std::string ErrorText(Result code) const { return DefaultErrorText(code); }
    // The devices that can record, in the layer's order; none when it cannot tell. Not while a
    // device of this layer is open.
    virtual std::vector<DeviceInfo> InputDevices() { return {}; }
    // Asks the next open to record at the device's own resolution as well, filling each header's
    // full block; returns whether this layer does. Without it the 8-bit recording is unchanged.
    virtual bool SetFullResolution(bool /*wanted*/) { return false; }

    static std::string DefaultErrorText(Result code);
};

}  // namespace wavein
