// The one place where the text of a page is built, so that the view, the command-line tool and
// the log cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "Nummeric", "Tone only", "Unknown", "Alphanummeric" by function bits 0 to 3.
std::string_view FunctionLabel(std::int32_t messageFunction);
// "<timestamp> 512 Bps"
std::string ReceptionLine(std::string_view timestamp);
// "<label>  RIC=<ric>"
std::string PageHeaderLine(std::string_view label, std::int32_t ric);
// "Data: <text>"
std::string PageDataLine(std::string_view text);
// "<label>  RIC=<ric>  Data: <text>", without the line end.
std::string PageLogLine(std::string_view label, std::int32_t ric, std::string_view text);
// The 32 bits of a codeword as "0"/"1", bit 31 first.
std::string CodewordBits(std::uint32_t codeword);
