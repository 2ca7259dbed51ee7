// A finished page as data, handed from the assembler to whoever wants it besides the view and the
// log: the JSON writer of the command-line tool, and the decoder's check for pages already reported
// by another bit-rate chain.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

struct PageEvent {
    std::chrono::system_clock::time_point received;
    std::int32_t bitRate = 512;
    std::int32_t ric = 0;
    std::int32_t function = 0;
    std::string_view type;  // the label the view shows: "Nummeric", "Alphanummeric", ...
    std::string_view text;
    std::int32_t correctedBits = 0;
    // A codeword of the page (or the sync codeword inside it) could not be mended.
    bool uncorrectable = false;
};

class PageSink {
  public:
    virtual ~PageSink() = default;
    // Called before the page is printed and logged; false when it must not be, because it was
    // reported already.
    virtual bool Accept(const PageEvent& page) = 0;
};
