// The one place where the text of a page is built, so that the view, the command-line tool and
// the log cannot drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/format_timestamp.h"
#include "decoder/page_record.h"

// "Nummeric", "Tone only", "Unknown", "Alphanummeric" by function bits 0 to 3.
std::string_view FunctionLabel(std::int32_t messageFunction);
// Follows the RIC of a page in which a codeword could not be corrected.
inline constexpr std::string_view kDamagedMark = "[damaged]";

// "<timestamp> 512 Bps", or the bit rate in use
std::string ReceptionLine(std::string_view timestamp, std::int32_t bitRate = 512);
// "<label>  RIC=<ric>", or "<label>  RIC=<ric>  [damaged]"
std::string PageHeaderLine(std::string_view label, std::int32_t ric, bool damaged = false);
// "Data: <text>"
std::string PageDataLine(std::string_view text);
// "<label>  RIC=<ric>  Data: <text>" (with the mark after the RIC if damaged), without the line
// end.
std::string PageLogLine(std::string_view label, std::int32_t ric, std::string_view text,
                        bool damaged = false);
// The view's four lines of a page: the reception line with the page's time, the header line, the
// data line and an empty line.
std::array<std::string, 4> PageViewLines(const PageRecord& page, const Timestamper& clock);
// The log's line of a page, without the line end.
std::string PageLogLine(const PageRecord& page);
// A channel's frequency in MHz with three to six decimals: "466.075 MHz", "466.0875 MHz".
std::string FrequencyText(std::int64_t hz);
// A FLEX capcode as peers print it: nine digits, zero-padded.
std::string CapcodeText(std::int64_t capcode);
// The 32 bits of a codeword as "0"/"1", bit 31 first.
std::string CodewordBits(std::uint32_t codeword);
