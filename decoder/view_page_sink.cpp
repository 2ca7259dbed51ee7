#include "decoder/view_page_sink.h"

#include "decoder/page_format.h"

void ViewPageSink::Accept(const PageRecord& page) {
    for (const std::string& line : PageViewLines(page, clock_)) view_.AddLine(line);
}
