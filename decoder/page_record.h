// A finished page as data, whatever decoded it: the one record that travels from the decoders
// through the filter stages and the fan-out to every sink. Its texts are views: a record lives for
// one synchronous Accept call, and a sink that keeps a page copies it (outputs/archived_page.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class Protocol { kPocsag, kFlex };

struct PageRecord {
    std::chrono::system_clock::time_point received{};
    // The file's path, the recording device, "-" for raw input; empty when not known.
    std::string_view source{};
    // Seconds into the recording at which the page was complete; negative when not known (live
    // input has no position).
    double position = -1.0;
    Protocol protocol = Protocol::kPocsag;
    // The mode: 512, 1200 or 2400 bit/s; for FLEX 1600, 3200 or 6400.
    std::int32_t bitRate = 512;
    // FLEX only: the mode as shown ("FLEX 3200/4"), the frame's cycle and number (-1 when its
    // frame information word was unreadable), and the temporary capcode a group page came
    // through (0: sent to the capcode itself).
    std::string_view mode{};
    std::int32_t cycle = -1;
    std::int32_t frame = -1;
    std::int32_t group = 0;
    // FLEX only: a message sent in fragments some of which did not arrive (shown damaged too).
    bool incomplete = false;
    // The channel's frequency; 0 when not known.
    std::int64_t frequencyHz = 0;
    std::int32_t ric = 0;
    std::int32_t function = 0;
    // The label the view shows for the kind of page: "Nummeric", "Alphanummeric", "Tone only"...
    std::string_view type{};
    std::string_view text{};
    std::int32_t correctedBits = 0;
    // The page may be wrong: a codeword of it (or the sync codeword inside it) could not be
    // mended, was mended against doubt, or was cut short.
    bool damaged = false;
    // Where in the audio decoded this run the page was complete, and that audio's rate: the clock
    // by which stages compare pages in time, known for live input too.
    std::int64_t atSample = 0;
    std::int32_t sampleRate = 0;
    // Set by the charset stage when a national variant of the 7-bit code applies to the page: its
    // code ("de"), and the text as the decoder read it (the log keeps it) while `text` holds the
    // variant's reading as UTF-8. Empty otherwise.
    std::string_view charset{};
    std::string_view receivedText{};
    // The RIC's alias from the alias book; empty when it has none.
    std::string_view alias{};
    // Set by the alert stage: the names of the rules the page matched, and the background colour
    // ("#rrggbb") of the first of them that has one; empty when no rule matched.
    std::span<const std::string> alerts{};
    std::string_view highlight{};
    // The receiving station's name (--station); empty when not known. A page the archive merged
    // from several stations lists them all in `stations`, comma-separated, the kept copy's first.
    std::string_view station{};
    std::string_view stations{};
};

// A page passed on already, heard again (decoder/page_dedupe.h): the copies so far beyond the
// first, this one included, and every channel the page came on, the first one's first (0: the
// audio input).
struct PageRepeat {
    std::int32_t count = 0;
    std::span<const std::int64_t> channelsHz{};
};

// Every consumer of pages: filter stages, the fan-out and the sinks behind it.
class PageSink {
  public:
    virtual ~PageSink() = default;
    virtual void Accept(const PageRecord& page) = 0;
    // A later copy of a page accepted already. A page is shown, logged and archived once, so most
    // sinks let it go; those that tell other programs (JSON, MQTT) pass the count on.
    virtual void AcceptRepeat(const PageRecord& /*copy*/, const PageRepeat& /*repeat*/) {}
};
