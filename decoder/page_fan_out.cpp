#include "decoder/page_fan_out.h"

void PageFanOut::Accept(const PageRecord& page) {
    for (PageSink* sink : sinks_) sink->Accept(page);
}

void PageFanOut::AcceptRepeat(const PageRecord& copy, const PageRepeat& repeat) {
    for (PageSink* sink : sinks_) sink->AcceptRepeat(copy, repeat);
}
