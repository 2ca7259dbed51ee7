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

std::array<std::string, 4> PageViewLines(const PageRecord& page, const Timestamper& clock) {
    return {ReceptionLine(clock.FormatTimestamp(page.received), page.bitRate),
            PageHeaderLine(page.type, page.ric, page.damaged), PageDataLine(page.text), ""};
}

std::string PageLogLine(const PageRecord& page) {
    return PageLogLine(page.type, page.ric, page.text, page.damaged);
}

std::string CodewordBits(std::uint32_t codeword) {
    std::string bits(32, '0');
    for (int i = 0; i < 32; ++i) {
        if (codeword & (0x80000000u >> i)) bits[static_cast<std::size_t>(i)] = '1';
    }
    return bits;
}
