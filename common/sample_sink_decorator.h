// The base of the stages that sit between a source and the decoder (the file run's progress, the
// log created with the first samples): every call goes on to the next sink; a stage overrides the
// calls it has something to add to.
#pragma once

#include <cstdint>

#include "common/sample_sink.h"

class SampleSinkDecorator : public SampleSink {
  public:
    explicit SampleSinkDecorator(SampleSink& next) : next_(next) {}

    void SetSampleRate(std::int32_t samplesPerSecond) override {
        next_.SetSampleRate(samplesPerSecond);
    }
    void ProcessBuffer(SampleBuffer buffer) override { next_.ProcessBuffer(buffer); }
    bool decodesWholeInput() const override { return next_.decodesWholeInput(); }
    bool readsFullSamples() const override { return next_.readsFullSamples(); }
    void EndOfInput() override { next_.EndOfInput(); }

  private:
    SampleSink& next_;
};
