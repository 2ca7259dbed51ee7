// The view's page lines as a sink behind the fan-out: each page as the reception line with the
// page's time, its header line, its data line and an empty line.
#pragma once

#include "common/format_timestamp.h"
#include "common/message_view.h"
#include "decoder/page_record.h"

class ViewPageSink final : public PageSink {
  public:
    ViewPageSink(MessageView& view, const Timestamper& clock) : view_(view), clock_(clock) {}
    void Accept(const PageRecord& page) override;

  private:
    MessageView& view_;
    const Timestamper& clock_;
};
