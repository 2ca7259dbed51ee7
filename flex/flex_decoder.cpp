#include "flex/flex_decoder.h"

namespace flex {

FlexDecoder::FlexDecoder(PageSink& sink)
    : pages_(sink), demodulator_([this](const ReceivedFrame& frame) {
          ++frames_;
          pages_.Decode(frame, sampleRate_);
      }) {}

void FlexDecoder::SetSampleRate(std::int32_t sampleRate) {
    sampleRate_ = sampleRate;
    demodulator_.SetSampleRate(sampleRate);
}

void FlexDecoder::ProcessBuffer(SampleBuffer buffer) {
    if (buffer.full != nullptr) {
        demodulator_.Process(buffer.full, buffer.length);
        return;
    }
    scratch_.resize(buffer.length);
    for (std::size_t i = 0; i < buffer.length; ++i)
        scratch_[i] = (static_cast<float>(buffer.data[i]) - 128.0f) / 128.0f;
    demodulator_.Process(scratch_.data(), scratch_.size());
}

void FlexDecoder::EndOfInput() {
    demodulator_.Finish();
    pages_.Flush();
}

void FlexDecoder::Reset() {
    demodulator_.Reset();
    pages_.Reset();
    frames_ = 0;
}

}  // namespace flex
