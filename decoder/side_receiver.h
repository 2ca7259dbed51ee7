// A receiver of another protocol that the Decoder feeds beside its POCSAG chains, on the same
// samples, when the run asks for it. Its pages go to the PageSink the Decoder gives out.
#pragma once

#include <cstdint>

#include "common/sample_buffer.h"

class SideReceiver {
  public:
    virtual ~SideReceiver() = default;
    virtual void ResetForRun() = 0;
    virtual void SetSampleRate(std::int32_t samplesPerSecond) = 0;
    virtual void ProcessBuffer(SampleBuffer buffer) = 0;
    virtual void EndOfInput() = 0;
    // The samples stop here and resume later: nothing is read across the gap.
    virtual void Interrupt() = 0;
};
