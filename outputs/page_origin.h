// What the decoder does not know about a page: where it came from (a file's path, the recording
// device) and how far into the recording it was heard. The fan-out adds it; the sinks behind the
// fan-out (JSON, archive, MQTT) take both.
#pragma once

#include <string>
#include <string_view>

#include "decoder/page_event.h"

struct PageOrigin {
    std::string_view source;
    // Seconds into the recording at which the page was complete (file input); negative: unknown.
    double position = -1.0;
};

class MarkedPageSink {
  public:
    virtual ~MarkedPageSink() = default;
    virtual void Accept(const PageEvent& page, const PageOrigin& origin) = 0;
};

// The decoder's JSON record with "source" and "position" (seconds, three decimals) added at its
// end when known: only added, so that readers of the first fields stay right.
std::string MarkedPageJson(const PageEvent& page, const PageOrigin& origin);
