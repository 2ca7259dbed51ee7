// The log's line of each page as a sink behind the fan-out, after the view's lines. A log that is
// not open takes nothing; one that cannot be written says so in the view once per run, and tells
// its owner.
#pragma once

#include <functional>
#include <string>

#include "common/log_file.h"
#include "common/message_view.h"
#include "decoder/page_record.h"

class LogPageSink final : public PageSink {
  public:
    // Told the reason of the run's first failed write.
    using Failure = std::function<void(const std::string& reason)>;

    LogPageSink(LogFile& log, MessageView& view, Failure failure = nullptr)
        : log_(log), view_(view), failure_(std::move(failure)) {}
    void Accept(const PageRecord& page) override;
    // A new run may say once more that the log cannot be written.
    void ResetForRun() { errorShown_ = false; }

  private:
    LogFile& log_;
    MessageView& view_;
    Failure failure_;
    bool errorShown_ = false;
};
