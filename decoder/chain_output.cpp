#include "decoder/chain_output.h"

#include "decoder/page_format.h"

void ChainOutput::Trace(std::string_view line) {
    if (options_.trace) view_.AddLine(line);
}

void ChainOutput::Reception(std::int32_t bitRate) {
    view_.AddLine(ReceptionLine(clock_.FormatTimestamp(), bitRate));
    view_.AddLine("");
}
