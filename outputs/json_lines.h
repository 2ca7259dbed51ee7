// pelorand-cli --json: one JSON record per page on one line, with its source and position.
#pragma once

#include <ostream>

#include "decoder/page_json.h"
#include "decoder/page_record.h"

class JsonLines final : public PageSink {
  public:
    explicit JsonLines(std::ostream& out) : out_(out) {}
    void Accept(const PageRecord& page) override { out_ << PageJson(page) << '\n' << std::flush; }

  private:
    std::ostream& out_;
};
