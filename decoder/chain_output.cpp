#include "decoder/chain_output.h"

#include "decoder/page_format.h"

void ChainOutput::Trace(std::string_view line) {
    if (options_.trace) view_.AddLine(line);
}

void ChainOutput::Reception(std::int32_t bitRate) {
    view_.AddLine(ReceptionLine(clock_.FormatTimestamp(), bitRate));
    view_.AddLine("");
}

bool ChainOutput::Accept(const PageEvent& page) {
    if (sink_ != nullptr && !sink_->Accept(page)) return false;
    PrintPage(page);
    return true;
}

void ChainOutput::PrintPage(const PageEvent& page) {
    view_.AddLine(ReceptionLine(clock_.FormatTimestamp(page.received), page.bitRate));
    view_.AddLine(PageHeaderLine(page.type, page.ric, page.uncorrectable));
    view_.AddLine(PageDataLine(page.text));
    view_.AddLine("");
    // A log that could not be written must not cost the user the page on screen:
    // say so once per run and keep decoding.
    if (!log_.IsOpen()) return;
    if (auto reason =
            log_.WriteLine(PageLogLine(page.type, page.ric, page.text, page.uncorrectable));
        reason && !logErrorShown_) {
        view_.AddLine("Log file error: " + *reason);
        logErrorShown_ = true;
    }
}
