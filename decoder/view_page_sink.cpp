#include "decoder/view_page_sink.h"

#include "decoder/page_format.h"

void ViewPageSink::Accept(const PageRecord& page) {
    if (page.highlight.empty()) {
        for (const std::string& line : PageViewLines(page, clock_)) view_.AddLine(line);
        return;
    }
    for (const std::string& line : PageViewLines(page, clock_))
        view_.AddMarkedLine(line, page.highlight);
}
