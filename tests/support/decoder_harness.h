// A decoder wired as a front end wires it, for the tests and the benchmarks: the recording view,
// meter and log, the options, the decoder, once-per-page and one fan-out to the view's lines, the
// log's line and a copy of every page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/log_file.h"
#include "decoder/chain_output.h"
#include "decoder/decoder.h"
#include "decoder/log_page_sink.h"
#include "decoder/once_per_page.h"
#include "decoder/page_fan_out.h"
#include "decoder/view_page_sink.h"
#include "tests/support/recording_view.h"

// A page as the harness keeps it, with its own copies of the texts.
struct KeptPage {
    std::int32_t bitRate = 0;
    std::int32_t ric = 0;
    std::int32_t function = 0;
    std::string type;
    std::string text;
    std::int32_t correctedBits = 0;
    bool damaged = false;
    double position = -1.0;
};

// The view's lines and the log's line of each page, for tests and benchmarks that bring their own
// view (one that counts, or one shared with another thread) and need no filter.
class ViewAndLog final : public PageSink {
  public:
    ViewAndLog(MessageView& view, LogFile& log, const Timestamper& clock)
        : viewPages_(view, clock), logPages_(log, view) {}
    void Accept(const PageRecord& page) override {
        viewPages_.Accept(page);
        logPages_.Accept(page);
    }
    // A new run may say once more that the log cannot be written.
    void ResetForRun() { logPages_.ResetForRun(); }

  private:
    ViewPageSink viewPages_;
    LogPageSink logPages_;
};

// What one stage of the chain is tested against: the view and the log its trace and pages reach,
// with the options it reads and a fixed clock. Fixtures derive from it, so these come first.
struct StageEnds {
    RecordingView view;
    DecoderOptions options;
    LogFile log;
    Timestamper clock = FixedClock();
    ChainOutput output{view, options, clock};
    ViewAndLog pages{view, log, clock};
};

class DecoderHarness {
  public:
    // A capture buffer's worth of samples at 11025/s, the block the tests feed by default.
    static constexpr std::size_t kBlock = 1102;

    explicit DecoderHarness(Timestamper clock = FixedClock());
    DecoderHarness(const DecoderHarness&) = delete;
    DecoderHarness& operator=(const DecoderHarness&) = delete;

    // Start of a run: the page path's resets, then the decoder's (the options are read here).
    void ResetForRun();
    // The samples in blocks of `block`, the last one shorter.
    void FeedInBlocks(const std::vector<std::uint8_t>& samples, std::size_t block = kBlock);
    // One more sink behind the fan-out, after the view and the log.
    void AddSink(PageSink& sink) { fanOut_.AddSink(sink); }

    const Timestamper clock;
    RecordingView view;
    RecordingMeter meter;
    DecoderOptions options;
    LogFile log;
    // Every page that passed once-per-page, in order.
    std::vector<KeptPage> pages;

  private:
    class Keeper final : public PageSink {
      public:
        explicit Keeper(std::vector<KeptPage>& pages) : pages_(pages) {}
        void Accept(const PageRecord& page) override;

      private:
        std::vector<KeptPage>& pages_;
    };

    Keeper keeper_{pages};
    PageFanOut fanOut_;
    OncePerPage once_{fanOut_};
    ViewPageSink viewPages_{view, clock};
    LogPageSink logPages_{log, view};

  public:
    Decoder decoder{view, meter, options, once_, clock};
};
