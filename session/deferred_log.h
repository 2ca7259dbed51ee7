// Between the source and the decoder of a run that creates its log with the first samples, so that
// an input that cannot be opened leaves an existing log as it was. A log that cannot be created is
// reported once; the pages still reach the view.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/log_file.h"
#include "common/sample_sink_decorator.h"

class DeferredLog final : public SampleSinkDecorator {
  public:
    // Told the path and the reason when the log cannot be created.
    using Failure = std::function<void(const std::string& path, const std::string& reason)>;

    DeferredLog(SampleSink& next, LogFile& log, Failure failure)
        : SampleSinkDecorator(next), log_(log), failure_(std::move(failure)) {}

    // A run with a log at `path` (none when empty) that must not be any of `kept`; nothing is
    // created yet.
    void StartRun(std::optional<std::string> path, std::vector<KeptFile> kept = {});
    // Creates the log if no samples have come: an input that opened but held none still leaves one.
    void EnsureCreated();

    void ProcessBuffer(SampleBuffer buffer) override {
        EnsureCreated();
        SampleSinkDecorator::ProcessBuffer(buffer);
    }

  private:
    LogFile& log_;
    Failure failure_;
    std::optional<std::string> path_;
    std::vector<KeptFile> kept_;
};
