// Between the source and the decoder of a pelorand-cli run: creates the log when the first samples
// arrive, so that an input that cannot be opened leaves an existing log as it was. A log that
// cannot be created costs one warning line; the pages still reach stdout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/error_reporter.h"
#include "common/log_file.h"
#include "common/sample_sink.h"

class DeferredLog final : public SampleSink {
  public:
    DeferredLog(SampleSink& next, LogFile& log, ErrorReporter& errors)
        : next_(next), log_(log), errors_(errors) {}

    // A run with a log at `path` (none when empty); nothing is created yet.
    void StartRun(std::optional<std::string> path);
    // Creates the log if no samples have come: an input that opened but held none still leaves one.
    void EnsureCreated();

    void SetSampleRate(std::int32_t samplesPerSecond) override {
        next_.SetSampleRate(samplesPerSecond);
    }
    void ProcessBuffer(SampleBuffer buffer) override {
        EnsureCreated();
        next_.ProcessBuffer(buffer);
    }
    bool decodesWholeInput() const override { return next_.decodesWholeInput(); }
    void EndOfInput() override { next_.EndOfInput(); }

  private:
    SampleSink& next_;
    LogFile& log_;
    ErrorReporter& errors_;
    std::optional<std::string> path_;
};
