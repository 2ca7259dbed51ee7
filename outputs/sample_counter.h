// Between a recording's source and the decoder: counts the samples handed over, so that a page can
// say where in the recording it was heard. A page is complete while its last block is decoded, so
// its position is the start of that block: within a tenth of a second of the page's end.
#pragma once

#include <cstdint>

#include "common/sample_sink.h"

class SampleCounter final : public SampleSink {
  public:
    explicit SampleCounter(SampleSink& next) : next_(next) {}

    void SetSampleRate(std::int32_t samplesPerSecond) override {
        rate_ = samplesPerSecond;
        next_.SetSampleRate(samplesPerSecond);
    }
    void ProcessBuffer(SampleBuffer buffer) override {
        next_.ProcessBuffer(buffer);
        samples_ += static_cast<std::int64_t>(buffer.length);
    }
    bool decodesWholeInput() const override { return next_.decodesWholeInput(); }
    void EndOfInput() override { next_.EndOfInput(); }
    // Seconds of audio before the block being decoded; 0 before a rate is known.
    double seconds() const { return rate_ > 0 ? static_cast<double>(samples_) / rate_ : 0.0; }
    void Reset() { samples_ = 0; }

  private:
    SampleSink& next_;
    std::int32_t rate_ = 0;
    std::int64_t samples_ = 0;
};
