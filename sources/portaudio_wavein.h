// The wave-input layer on PortAudio: the default (or a chosen) input device, recorded on threads of
// the layer's own. One thread reads the device and fills the queued buffers; another delivers the
// completed ones to the notification function, so slow decoding never stalls the device.
#pragma once

#include <cstdint>
#include <memory>

#include "sources/wavein.h"

class PortAudioWaveIn final : public wavein::WaveIn {
public:
    PortAudioWaveIn();
    PortAudioWaveIn(const PortAudioWaveIn&) = delete;
    PortAudioWaveIn& operator=(const PortAudioWaveIn&) = delete;
    // Closes the device if it is open, without notifying.
    ~PortAudioWaveIn() override;

    wavein::Result QueryFormat(std::uint32_t deviceId, const wavein::Format& format) override;
    wavein::Result Open(std::uint32_t deviceId, const wavein::Format& format, wavein::Notify notify) override;
    wavein::Result PrepareHeader(wavein::Header& header) override;
    wavein::Result UnprepareHeader(wavein::Header& header) override;
    wavein::Result AddBuffer(wavein::Header& header) override;
    wavein::Result Start() override;
    wavein::Result Reset() override;
    wavein::Result Close() override;
    std::string ErrorText(wavein::Result code) const override;

    // Frames taken from the device per read: about 20 ms, short enough for a prompt reset.
    static unsigned long FramesPerRead(double deviceRate);
    // Samples that arrived while no buffer was queued, since the open.
    std::uint64_t DroppedSamples() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
