// The log's line of each page as a sink behind the fan-out, after the view's lines. A log that is
// not open takes nothing; one that cannot be written says so in the view once per run.
#pragma once

#include "common/log_file.h"
#include "common/message_view.h"
#include "decoder/page_record.h"

class LogPageSink final : public PageSink {
  public:
    LogPageSink(LogFile& log, MessageView& view) : log_(log), view_(view) {}
    void Accept(const PageRecord& page) override;
    // A new run may say once more that the log cannot be written.
    void ResetForRun() { errorShown_ = false; }

  private:
    LogFile& log_;
    MessageView& view_;
    bool errorShown_ = false;
};
