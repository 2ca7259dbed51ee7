#include "outputs/page_fan_out.h"

bool PageFanOut::Accept(const PageEvent& page) {
    const PageOrigin origin{source_, counter_ != nullptr ? counter_->seconds() : -1.0};
    for (MarkedPageSink* sink : sinks_) sink->Accept(page, origin);
    return true;
}
