#include "decoder/page_format.h"

#include <array>

std::string_view FunctionLabel(std::int32_t messageFunction) {
    static constexpr std::array<std::string_view, 4> kLabels = {"Nummeric", "Tone only", "Unknown",
                                                                "Alphanummeric"};
    return kLabels[static_cast<std::size_t>(messageFunction & 3)];
}

std::string ReceptionLine(std::string_view timestamp, std::int32_t bitRate) {
    return std::string(timestamp).append(" ").append(std::to_string(bitRate)).append(" Bps");
}

std::string PageHeaderLine(std::string_view label, std::int32_t ric, bool damaged) {
    std::string line = std::string(label).append("  RIC=").append(std::to_string(ric));
    if (damaged) line.append("  ").append(kDamagedMark);
    return line;
}

std::string PageDataLine(std::string_view text) {
    return std::string("Data: ").append(text);
}

std::string PageLogLine(std::string_view label, std::int32_t ric, std::string_view text,
                        bool damaged) {
    return PageHeaderLine(label, ric, damaged).append("  ").append(PageDataLine(text));
}

std::string CapcodeText(std::int64_t capcode) {
    std::string digits = std::to_string(capcode);
    if (digits.size() < 9) digits.insert(0, 9 - digits.size(), '0');
    return digits;
}

namespace {

// "<type>  CAPCODE=<nine digits>", the temporary capcode of a group page after it, then the mark.
std::string FlexHeaderLine(const PageRecord& page) {
    std::string line = std::string(page.type).append("  CAPCODE=").append(CapcodeText(page.ric));
    if (page.group != 0) line.append("  GROUP=").append(CapcodeText(page.group));
    if (page.damaged) line.append("  ").append(kDamagedMark);
    if (page.incomplete) line.append("  [incomplete]");
    return line;
}

// "  <cycle>.<frame>" as two and three digits ("  04.010"), where the frame information word was
// read; nothing where it was not.
std::string FlexFrameText(const PageRecord& page) {
    if (page.cycle < 0 || page.frame < 0) return {};
    std::string cycle = std::to_string(page.cycle);
    std::string frame = std::to_string(page.frame);
    cycle.insert(0, cycle.size() < 2 ? 2 - cycle.size() : 0, '0');
    frame.insert(0, frame.size() < 3 ? 3 - frame.size() : 0, '0');
    return "  " + cycle + "." + frame;
}

// A FLEX message's line breaks and other control characters would break the one-line forms.
std::string OneLineText(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return line;
}

}  // namespace

std::string FrequencyText(std::int64_t hz) {
    std::string fraction = std::to_string(hz % 1000000);
    fraction.insert(0, 6 - fraction.size(), '0');
    while (fraction.size() > 3 && fraction.back() == '0') fraction.pop_back();
    return std::to_string(hz / 1000000).append(".").append(fraction).append(" MHz");
}

namespace {

// A radio page's channel after its reception line and before its log line; audio pages have
// none and keep their lines as they were.
std::string WithFrequency(std::string line, const PageRecord& page) {
    if (page.frequencyHz > 0) line.append("  ").append(FrequencyText(page.frequencyHz));
    return line;
}

}  // namespace

std::array<std::string, 4> PageViewLines(const PageRecord& page, const Timestamper& clock) {
    if (page.protocol == Protocol::kFlex) {
        return {WithFrequency(std::string(clock.FormatTimestamp(page.received))
                                  .append(" ")
                                  .append(page.mode)
                                  .append(FlexFrameText(page)),
                              page),
                FlexHeaderLine(page), PageDataLine(OneLineText(page.text)), ""};
    }
    return {WithFrequency(ReceptionLine(clock.FormatTimestamp(page.received), page.bitRate), page),
            PageHeaderLine(page.type, page.ric, page.damaged), PageDataLine(page.text), ""};
}

std::string PageLogLine(const PageRecord& page) {
    // The log holds the text as received, whatever variant it is shown in: the same bytes as
    // without one, and nothing a variant's letters could not be written as.
    const std::string_view text = page.charset.empty() ? page.text : page.receivedText;
    std::string line =
        page.frequencyHz > 0 ? FrequencyText(page.frequencyHz).append("  ") : std::string();
    if (page.protocol == Protocol::kFlex) {
        return line.append(page.mode)
            .append(FlexFrameText(page))
            .append("  ")
            .append(FlexHeaderLine(page))
            .append("  ")
            .append(PageDataLine(OneLineText(text)));
    }
    return line.append(PageLogLine(page.type, page.ric, text, page.damaged));
}

std::string CodewordBits(std::uint32_t codeword) {
    std::string bits(32, '0');
    for (int i = 0; i < 32; ++i) {
        if (codeword & (0x80000000u >> i)) bits[static_cast<std::size_t>(i)] = '1';
    }
    return bits;
}
