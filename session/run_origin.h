// The first stage behind the decoder: marks each page with the run's source and the station's
// name, and keeps its position in the recording only when the input is one (live input has no
// position).
#pragma once

#include <string>

#include "decoder/page_record.h"

class RunOrigin final : public PageSink {
  public:
    explicit RunOrigin(PageSink& next) : next_(next) {}

    // Set by Start, before the source runs.
    void SetSource(std::string source, bool recording, std::string station = std::string()) {
        source_ = std::move(source);
        recording_ = recording;
        station_ = std::move(station);
    }
    void Accept(const PageRecord& page) override {
        PageRecord marked = page;
        marked.source = source_;
        marked.station = station_;
        if (!recording_) marked.position = -1.0;
        next_.Accept(marked);
    }

  private:
    PageSink& next_;
    std::string source_;
    std::string station_;
    bool recording_ = false;
};
