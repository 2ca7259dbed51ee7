#include "decoder/log_page_sink.h"

#include "decoder/page_format.h"

void LogPageSink::Accept(const PageRecord& page) {
    // A log that could not be written must not cost the user the page on screen: say so once per
    // run and keep decoding.
    if (!log_.IsOpen()) return;
    if (auto reason = log_.WriteLine(PageLogLine(page)); reason && !errorShown_) {
        view_.AddLine("Log file error: " + *reason);
        errorShown_ = true;
        if (failure_) failure_(*reason);
    }
}
