#include "decoder/page_fan_out.h"

void PageFanOut::Accept(const PageRecord& page) {
    for (PageSink* sink : sinks_) sink->Accept(page);
}
