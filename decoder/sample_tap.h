// A look at the input for the debug panel's wave view: after each buffer the decoder hands the
// buffer and the thresholds of its front end to the tap, on the thread that decodes.
#pragma once

#include "common/sample_buffer.h"

class SampleTap {
  public:
    virtual ~SampleTap() = default;
    // Must not block or allocate: it runs on the audio thread. low and high are the two
    // thresholds as 8-bit sample values (the robust receiver's bit levels when it is in use).
    virtual void Tap(SampleBuffer buffer, double low, double high) = 0;
};
