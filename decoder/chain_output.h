// The end of the chain: everything the decoding stages tell the user goes through here. Trace
// lines and the reception line go to the view; finished pages go to the optional page sink (the
// JSON writer), then to the view and the log, each line built by decoder/page_format.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/log_file.h"
#include "common/message_view.h"
#include "decoder/page_event.h"

class ChainOutput final : public PageSink {
  public:
    ChainOutput(MessageView& view, const DecoderOptions& options, LogFile& log,
                const Timestamper& clock)
        : view_(view), options_(options), log_(log), clock_(clock) {}

    bool tracing() const { return options_.trace; }
    // Shown only while trace is on.
    void Trace(std::string_view line);
    // A preamble was heard: the reception line and an empty line.
    void Reception(std::int32_t bitRate);
    // Every page also goes to this sink first; it may hold the page back (nullptr: none).
    void SetPageSink(PageSink* sink) { sink_ = sink; }
    // Shows and logs the page unless the page sink holds it back.
    bool Accept(const PageEvent& page) override;
    // A new run may say once more that the log cannot be written.
    void ResetForRun() { logErrorShown_ = false; }

  private:
    void PrintPage(const PageEvent& page);

    MessageView& view_;
    const DecoderOptions& options_;
    LogFile& log_;
    const Timestamper& clock_;
    PageSink* sink_ = nullptr;
    bool logErrorShown_ = false;
};
