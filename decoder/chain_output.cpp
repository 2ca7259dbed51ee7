#include "decoder/chain_output.h"

#include "decoder/page_format.h"

void ChainOutput::Trace(std::string_view line) {
    if (options_.trace) view_.AddLine(line);
}

void ChainOutput::Reception(std::int32_t bitRate) {
    std::string line = ReceptionLine(clock_.FormatTimestamp(), bitRate);
    if (frequencyHz_ > 0) line.append("  ").append(FrequencyText(frequencyHz_));
    view_.AddLine(line);
    view_.AddLine("");
}
