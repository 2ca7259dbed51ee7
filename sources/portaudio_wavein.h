// The wave-input layer on PortAudio: the default (or a chosen) input device, recorded on threads of
// the layer's own. One thread reads the device and fills the queued buffers; another delivers the
// completed ones to the notification function, so slow decoding never stalls the device.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/wavein.h"

class PortAudioWaveIn final : public wavein::WaveIn {
  public:
    // With a bound, a device that has not answered the open (or handed its buffers back at a
    // reset or close) within it is given up: the call returns kNotResponding, and the PortAudio
    // call that hangs is left behind on a thread of its own, with state that nobody frees. A
    // device given up in its open stays given up for the life of the layer (PortAudio cannot be
    // called again while one of its calls is under way); one given up in a read is replaced by a
    // fresh start at the next open. Without a bound every call waits as long as the device takes.
    explicit PortAudioWaveIn(std::optional<std::chrono::milliseconds> bound = std::nullopt);
    PortAudioWaveIn(const PortAudioWaveIn&) = delete;
    PortAudioWaveIn& operator=(const PortAudioWaveIn&) = delete;
    // Closes the device if it is open, without notifying.
    ~PortAudioWaveIn() override;

    wavein::Result QueryFormat(std::uint32_t deviceId, const wavein::Format& format) override;
    wavein::Result Open(std::uint32_t deviceId, const wavein::Format& format,
                        wavein::Notify notify) override;
    wavein::Result PrepareHeader(wavein::Header& header) override;
    wavein::Result UnprepareHeader(wavein::Header& header) override;
    wavein::Result AddBuffer(wavein::Header& header) override;
    wavein::Result Start() override;
    wavein::Result Reset() override;
    wavein::Result Close() override;
    std::string ErrorText(wavein::Result code) const override;
    std::vector<wavein::DeviceInfo> InputDevices() override;
    // At full resolution the device is asked for 16-bit or float samples first, and each header's
    // full block is filled; the 8-bit samples are converted from them as always.
    bool SetFullResolution(bool wanted) override;

    // Frames taken from the device per read: about 20 ms, short enough for a prompt reset.
    static unsigned long FramesPerRead(double deviceRate);
    // Samples that arrived while no buffer was queued, since the open.
    std::uint64_t DroppedSamples() const;

  private:
    struct Impl;
    // Runs a call that may hang in PortAudio within the bound.
    template <typename Call>
    wavein::Result Bounded(Call call);
    void GiveUpReader();

    const std::optional<std::chrono::milliseconds> bound_;
    // Shared with the layer's threads, so that a thread left hanging keeps what it uses.
    std::shared_ptr<Impl> impl_;
    bool openGivenUp_ = false;
    bool readerGivenUp_ = false;
    // Of the device last queried or opened, for the texts.
    std::string deviceName_;
};
