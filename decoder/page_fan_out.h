// The page path's one fork: each page that passes the filter stages goes to every sink added
// here, in the order they were added (the front end's own, the archive, MQTT, the view, the log).
#pragma once

#include <vector>

#include "decoder/page_record.h"

class PageFanOut final : public PageSink {
  public:
    void AddSink(PageSink& sink) { sinks_.push_back(&sink); }
    // Every sink sees every page, whatever the others meet (a full queue, a locked archive): none
    // may cost the user the page on screen.
    void Accept(const PageRecord& page) override;
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override;

  private:
    std::vector<PageSink*> sinks_;
};
