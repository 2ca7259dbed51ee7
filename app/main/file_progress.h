// Between a file run's reader and the decoder: how far into the recording the run is, handed to
// the window now and then. A file run keeps the GUI thread, so the window paints what it is given
// at once; updates come at most every kInterval, and only when the shown value changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/sample_sink_decorator.h"

class FileProgress final : public SampleSinkDecorator {
  public:
    static constexpr std::chrono::milliseconds kInterval{100};
    // seconds: the audio decoded so far; fraction: of the whole recording when its length is known.
    using Show = std::function<void(double seconds, std::optional<double> fraction)>;

    FileProgress(SampleSink& next, Show show, std::chrono::milliseconds interval = kInterval)
        : SampleSinkDecorator(next), show_(std::move(show)), interval_(interval) {}

    // Before each file run: the recording's length in seconds, when known.
    void StartFile(std::optional<double> lengthSeconds);

    void SetSampleRate(std::int32_t samplesPerSecond) override;
    void ProcessBuffer(SampleBuffer buffer) override;

    double seconds() const { return rate_ > 0 ? static_cast<double>(samples_) / rate_ : 0.0; }

  private:
    Show show_;
    std::chrono::milliseconds interval_;
    std::optional<double> length_;
    std::int32_t rate_ = 0;
    std::int64_t samples_ = 0;
    std::chrono::steady_clock::time_point lastShown_{};
};
