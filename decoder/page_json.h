// Pages for other programs: one JSON object per page, on one line. The command-line tool's --json
// output; the writer is a PageSink so it sees each page once, as the view does.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "decoder/page_event.h"

// "2026-12-15T22:30:05Z": UTC, so that the record means the same wherever it is read.
std::string IsoTimestamp(std::chrono::system_clock::time_point when);
// The text as a JSON string with its quotes; control characters and bytes outside ASCII are
// written as \u escapes, so the line is plain ASCII whatever the page holds.
std::string JsonString(std::string_view text);
// {"time":...,"baud":...,"ric":...,"function":...,"type":...,"text":...,"corrected_bits":...,
//  "uncorrectable":...}
std::string PageJson(const PageEvent& page);

class JsonPageWriter final : public PageSink {
  public:
    explicit JsonPageWriter(std::ostream& out) : out_(out) {}
    bool Accept(const PageEvent& page) override;

  private:
    std::ostream& out_;
};
