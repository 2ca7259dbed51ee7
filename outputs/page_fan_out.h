// The page path's last fork: each page the decoder accepts goes, with its source and its position
// in the recording, to every sink added here (JSON on stdout, the archive, MQTT), in the order
// they were added. The view and the log are not sinks: the decoder prints after this.
#pragma once

#include <string>
#include <vector>

#include "decoder/page_event.h"
#include "outputs/page_origin.h"
#include "outputs/sample_counter.h"

class PageFanOut final : public PageSink {
  public:
    void AddSink(MarkedPageSink& sink) { sinks_.push_back(&sink); }
    bool empty() const { return sinks_.empty(); }
    // The source every page is marked with ("" for none).
    void SetSource(std::string source) { source_ = std::move(source); }
    // Where the position in the recording is read; nullptr for live input, which has none.
    void SetPositionClock(const SampleCounter* counter) { counter_ = counter; }
    // Every sink sees every page; the page is shown whatever they do, for nothing a sink meets
    // (a full queue, a locked archive) may cost the user the page on screen.
    bool Accept(const PageEvent& page) override;

  private:
    std::vector<MarkedPageSink*> sinks_;
    std::string source_;
    const SampleCounter* counter_ = nullptr;
};
