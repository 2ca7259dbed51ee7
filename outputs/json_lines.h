// pelorand-cli --json: one JSON record per page on one line, with its source and position, and one
// per later copy of a page when dedupe is on.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "decoder/page_json.h"
#include "decoder/page_record.h"

class JsonLines final : public PageSink {
  public:
    // Each record, with its newline, to `write`, which checks and flushes it.
    using Writer = std::function<void(const std::string& line)>;

    explicit JsonLines(Writer write) : write_(std::move(write)) {}
    void Accept(const PageRecord& page) override { write_(PageJson(page) + '\n'); }
    // A later copy of a page (with dedupe on): one more record, with "repeat" and "channels".
    void AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) override {
        write_(RepeatJson(copy, repeat) + '\n');
    }

  private:
    Writer write_;
};
