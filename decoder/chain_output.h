// What the decoding stages tell the user besides pages: trace lines and the reception line,
// straight to the view. Pages take the page path (decoder/page_record.h) instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/message_view.h"

class ChainOutput final {
  public:
    ChainOutput(MessageView& view, const DecoderOptions& options, const Timestamper& clock)
        : view_(view), options_(options), clock_(clock) {}

    bool tracing() const { return options_.trace; }
    // Shown only while trace is on.
    void Trace(std::string_view line);
    // A preamble was heard: the reception line and an empty line.
    void Reception(std::int32_t bitRate);
    // A radio channel's decoder: its reception lines name the channel, as its pages do.
    void SetFrequency(std::int64_t hz) { frequencyHz_ = hz; }

  private:
    MessageView& view_;
    const DecoderOptions& options_;
    const Timestamper& clock_;
    std::int64_t frequencyHz_ = 0;
};
