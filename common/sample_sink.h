// The one way in for samples: every source (WAV file, raw input, sound card) reports the rate of
// its input once it knows it, then hands over blocks of unsigned 8-bit mono samples. The decoder
// is the sink; what the rate means for the bit timing is its business alone.
#pragma once

#include <cstdint>

#include "common/sample_buffer.h"

class SampleSink {
  public:
    virtual ~SampleSink() = default;
    // Samples per second of the blocks that follow; a source that knows its rate gives it before
    // its first block and may give it again (cheap when unchanged).
    virtual void SetSampleRate(std::int32_t samplesPerSecond) = 0;
    virtual void ProcessBuffer(SampleBuffer buffer) = 0;
    // Whether a file source should hand over its last samples too (the classic rule leaves the
    // last block and a bit undecoded); asked once a run, after the sink's Start.
    virtual bool decodesWholeInput() const { return false; }
    // Whether the sink reads the samples at their own resolution (SampleBuffer::full), which a
    // source may then skip making; asked once a run, after the sink's Start. A sink that does not
    // say gets them.
    virtual bool readsFullSamples() const { return true; }
    // The input has ended (end of file or of the pipe): nothing more will come this run.
    virtual void EndOfInput() {}
};
