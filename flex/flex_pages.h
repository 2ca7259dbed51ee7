// A FLEX frame's codewords to pages: per phase the block information word, the address field
// (short and long addresses), the vector beside each address word and the message words it points
// at. Every word is checked and mended by the receiver's reliabilities: an address not trusted
// opens no page, and a page any of whose words is not trusted is shown damaged. Group assignments
// are kept for the frame they name, and a message to a temporary address goes to each member.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/page_record.h"
#include "flex/flex_demodulator.h"

namespace flex {

class FlexPages {
  public:
    explicit FlexPages(PageSink& sink) : sink_(sink) {}

    // `sampleRate`: the clock of the frame's end sample, for the pages' atSample.
    void Decode(const ReceivedFrame& frame, std::int32_t sampleRate);
    void Reset();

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
        int temporary = 0;
        int assignedFrame = 0;
    };

    static Checked Check(const SoftWord& word, bool address);
    void DecodePhase(const std::array<SoftWord, 88>& words);
    Message Read(const std::array<SoftWord, 88>& words, const Checked& vector);
    void Emit(std::int64_t capcode, const Message& message, bool damaged, int corrected,
              std::int64_t group);

    PageSink& sink_;
    std::array<Assignment, 16> assignments_{};
    // The frame being decoded.
    const ReceivedFrame* frame_ = nullptr;
    std::int32_t sampleRate_ = 0;
    int cycle_ = -1;
    int frameNumber_ = -1;
};

}  // namespace flex
