// A FLEX frame's codewords to pages: per phase the block information word, the address field
// (short and long addresses), the vector beside each address word and the message words it points
// at. Every word is checked and mended by the receiver's reliabilities: an address not trusted
// opens no page, and a page any of whose words is not trusted is shown damaged. Group assignments
// are kept for the frame they name, and a message to a temporary address goes to each member.
// Fragments of a long message are joined by capcode and message number; one whose fragments did
// not all arrive is shown marked, when its last part comes or when it times out.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decoder/page_record.h"
#include "flex/flex_demodulator.h"

namespace flex {

class FlexPages {
  public:
    explicit FlexPages(PageSink& sink) : sink_(sink) {}

    // `sampleRate`: the clock of the frame's end sample, for the pages' atSample.
    void Decode(const ReceivedFrame& frame, std::int32_t sampleRate);
    // The input has ended: messages still waiting for fragments are shown, marked.
    void Flush();
    void Reset();

    // A fragmented message waits this long, in seconds, for its next fragment: 32 frames (a
    // minute) and a little, so that a frame's end a sample late or early does not decide it.
    static constexpr double kFragmentTimeout = 61.0;

  private:
    struct Checked {
        std::uint32_t data = 0;
        bool usable = false;
        bool trusted = false;
        int corrected = 0;
    };
    struct Assignment {
        int frame = -1;
        std::vector<std::int64_t> members;
    };
    struct Message {
        std::string type;
        std::string text;
        bool damaged = false;
        int corrected = 0;
        bool assignment = false;
        bool ignored = false;
        int temporary = 0;
        int assignedFrame = 0;
        // Alphanumeric header: continuation bit, fragment number, message number.
        bool continued = false;
        int fragment = 3;
        int number = 0;
    };
    // Where a page was complete: its frame's mode, cycle and number, and the frame's end.
    struct Where {
        FlexMode mode = FlexMode::k1600x2;
        int cycle = -1;
        int frame = -1;
        std::int64_t atSample = 0;
    };
    struct Partial {
        Message message;
        Where where;
        int nextFragment = 0;
        bool incomplete = false;
    };

    static Checked Check(const SoftWord& word, bool address);
    void DecodePhase(const std::array<SoftWord, 88>& words);
    Message Read(const std::array<SoftWord, 88>& words, const Checked& vector);
    void Emit(std::int64_t capcode, const Message& message, bool damaged, int corrected,
              std::int64_t group, const Where& where, bool incomplete = false);
    // An alphanumeric message that is one of several fragments: kept until its last one.
    void Fragment(std::int64_t capcode, Message message, bool damaged, int corrected);
    void ExpireFragments();

    PageSink& sink_;
    std::array<Assignment, 16> assignments_{};
    std::map<std::pair<std::int64_t, int>, Partial> partials_;
    // The frame being decoded.
    Where where_;
    std::int32_t sampleRate_ = 0;
    int frameNumber_ = -1;
    // The frame was cut by a gap in the samples: none of its pages is shown clean.
    bool cut_ = false;
};

}  // namespace flex
