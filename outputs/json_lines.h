// pelorand-cli --json: one JSON record per page on one line, with its source and position.
#pragma once

#include <ostream>

#include "outputs/page_origin.h"

class JsonLines final : public MarkedPageSink {
  public:
    explicit JsonLines(std::ostream& out) : out_(out) {}
    void Accept(const PageEvent& page, const PageOrigin& origin) override {
        out_ << MarkedPageJson(page, origin) << '\n' << std::flush;
    }

  private:
    std::ostream& out_;
};
