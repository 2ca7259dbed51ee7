// The FLEX receiver as one piece: samples in (the input's full resolution when it has it, else
// the 8-bit samples), pages out to a PageSink. Free of threads and devices, as the POCSAG chains.
#pragma once

#include <cstdint>
#include <vector>

#include "common/sample_buffer.h"
#include "decoder/page_record.h"
#include "decoder/side_receiver.h"
#include "flex/flex_demodulator.h"
#include "flex/flex_pages.h"

namespace flex {

class FlexDecoder final : public SideReceiver {
  public:
    explicit FlexDecoder(PageSink& sink);

    void SetSampleRate(std::int32_t sampleRate) override;
    void ProcessBuffer(SampleBuffer buffer) override;
    void EndOfInput() override;
    void Interrupt() override { demodulator_.Interrupt(); }
    void ResetForRun() override { Reset(); }
    void Reset();

    std::int64_t frames() const { return frames_; }

  private:
    FlexPages pages_;
    FlexDemodulator demodulator_;
    std::vector<float> scratch_;
    std::int32_t sampleRate_ = 0;
    std::int64_t frames_ = 0;
};

}  // namespace flex
