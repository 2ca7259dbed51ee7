// The assembler's rules when every codeword comes checked (all decoders but the classic one). An
// address that is not valid opens no page, an address alone is a page with empty text (a tone-only
// page), and a doubtful or broken codeword marks its page. A page ended by a mended address waits
// for the next codeword, and is shown clean only if that one bears it out.
#pragma once

#include <array>
#include <cstdint>

#include "decoder/bch.h"
#include "decoder/open_message.h"
#include "decoder/page_record.h"

class CheckedRules {
  public:
    explicit CheckedRules(OpenMessage& message) : message_(message) {}

    void HandleCodeword(std::uint32_t codeword, std::int32_t position, CodewordQuality quality);
    // Hands on the open message if it is pending.
    void FlushMessage() { Finish(false); }
    // The open page ends at a missing sync codeword, marked if asked to be.
    void SyncLost(bool markDamaged);
    // The open page is shown, marked if its last codeword was cut short.
    void EndOfInput(bool cut);
    // Start of a checked run: no page open, nothing marked.
    void ResetAssembler();
    // A page still held at the end of a run is handed on, marked: nothing bore it out.
    void ReleaseHeld() {
        if (held_) Release(true);
    }

  private:
    bool HandleUntrusted(std::uint32_t codeword, CodewordQuality quality);
    void StartPage(std::uint32_t codeword, std::int32_t position, CodewordQuality quality);
    // hold: the page waits for the next codeword instead of going on at once.
    void Finish(bool hold);
    void Hold(const PageRecord& page);
    void Release(bool markDamaged);

    OpenMessage& message_;
    std::int32_t correctedBits_ = 0;
    bool messageDamaged_ = false;
    // The open page's address was mended and no message codeword has followed it yet.
    bool addressMended_ = false;
    bool held_ = false;
    PageRecord heldPage_{};
    std::array<char, OpenMessage::kMaxTextLength + 1> heldText_{};
};
