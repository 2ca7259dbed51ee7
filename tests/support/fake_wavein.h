// A scripted wave-input driver for tests: the test decides when each queued buffer completes and
// what it holds, and can make any call fail with a chosen code. Notifications are sent on the
// thread that causes them (Complete, Reset, Close, Open).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "sources/wavein.h"

class FakeWaveIn final : public wavein::WaveIn {
  public:
    enum class Call {
        QueryFormat,
        Open,
        PrepareHeader,
        UnprepareHeader,
        AddBuffer,
        Start,
        Reset,
        Close
    };
    static constexpr std::size_t kCallKinds = 8;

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
    // What InputDevices answers from now on.
    void SetInputDevices(std::vector<wavein::DeviceInfo> devices);

    // Every later call of this kind fails with code; kNoError makes it succeed again.
    void Fail(Call call, wavein::Result code);
    void SetErrorText(wavein::Result code, std::string text);
    // How often each call was made, failed ones included.
    int Calls(Call call) const;

    // Completes the oldest queued buffer with these samples (as many as fit; bytesRecorded says
    // how many) and sends its data notification. False when recording has not started or nothing
    // is queued.
    bool Complete(std::span<const std::uint8_t> samples);
    bool CompleteFilled(std::uint8_t value);

    std::size_t Queued() const;
    // How many buffers were queued when Start last succeeded.
    std::size_t QueuedAtStart() const;
    std::vector<wavein::Header*> QueuedHeaders() const;
    bool IsOpen() const;
    bool IsStarted() const;
    std::optional<wavein::Format> QueriedFormat() const;
    std::optional<wavein::Format> OpenedFormat() const;
    std::uint32_t OpenedDevice() const;
    // Distinct header and data addresses ever queued: stays small when buffers are reused.
    std::size_t DistinctHeaders() const;
    std::size_t DistinctDataBlocks() const;

  private:
    // Counts the call and returns its scripted failure, if any.
    wavein::Result Enter(Call call);
    std::vector<wavein::Header*> TakeQueued();
    static void NotifyReturned(const wavein::Notify& notify,
                               const std::vector<wavein::Header*>& headers);

    mutable std::mutex mutex_;
    std::array<int, kCallKinds> calls_{};
    std::array<wavein::Result, kCallKinds> failures_{};
    std::map<wavein::Result, std::string> texts_;
    wavein::Notify notify_;
    bool open_ = false;
    bool started_ = false;
    std::size_t queuedAtStart_ = 0;
    std::deque<wavein::Header*> queue_;
    std::optional<wavein::Format> queried_;
    std::optional<wavein::Format> opened_;
    std::uint32_t openedDevice_ = 0;
    std::vector<wavein::DeviceInfo> devices_;
    std::unordered_set<const void*> headersSeen_;
    std::unordered_set<const void*> dataSeen_;
};
