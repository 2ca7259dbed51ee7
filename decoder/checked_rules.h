// The assembler's rules when every codeword comes checked (all decoders but the classic one). An
// address that is not valid opens no page, an address alone is a page with empty text (a tone-only
// page), and a doubtful or broken codeword marks its page. A page ended by a mended address waits
// for the next codeword, and is shown clean only if that one bears it out.
// A page is shown clean only when every codeword of it and both its ends can be trusted: it opens
// where the stream was in step (no cluster of broken codewords just before its address), it
// ends at an address received exact or mended by no more than the hard decoder would and
// plausibly at the channel's error rate (an idle codeword mended further waits for the next
// codeword to bear it out), and the odds against its mends, summed over the page, stay below one
// in 500. Its mends must also be plausible on the channel: the transmission's measured bit error
// rate bounds how many of its codewords may have taken errors enough to be mended wrongly, and on
// a noisy channel, where the receiver's reliabilities understate the errors, the odds against its
// mends must be far smaller, and a page opened by a mended address inside another is marked.
#pragma once

#include <array>
#include <cstdint>

#include "decoder/bch.h"
#include "decoder/channel_errors.h"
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
    // A sync codeword was found or checked with this many wrong bits: few enough, and the stream
    // is in step again after an untrusted codeword.
    void SyncSeen(int wrongBits);
    // A page still held at the end of a run is handed on, marked: nothing bore it out.
    void ReleaseHeld() {
        if (held_) Release(true);
    }

  private:
    bool HandleUntrusted(std::uint32_t codeword, CodewordQuality quality);
    void StartPage(std::uint32_t codeword, std::int32_t position, CodewordQuality quality);
    // hold: the page waits for the next codeword instead of going on at once (untilNextPageEnds:
    // for the whole next page).
    void Finish(bool hold, bool untilNextPageEnds = false);
    void Hold(const PageRecord& page, bool untilNextPageEnds);
    void Release(bool markDamaged);
    // Whether the codeword that ends the open page leaves its end in doubt.
    bool EndInDoubt(CodewordQuality quality) const;
    // The chance, at the measured error rate, that a mend took the codeword to the wrong one.
    double MendRisk(CodewordQuality quality) const;
    // Whether a mend of three bits or more has rivals too near for the page to be shown clean.
    static bool FarMendInDoubt(CodewordQuality quality);
    void Remember(bool broken);
    // Whether an address read now is where the transmission put one.
    bool InStep() const;
    // Whether the open page's mends are more than the channel's error rate makes plausible.
    bool Implausible() const;
    void CountMend(CodewordQuality quality);

    OpenMessage& message_;
    std::int32_t correctedBits_ = 0;
    bool messageDamaged_ = false;
    // The open page's address was mended and no message codeword has followed it yet.
    bool addressMended_ = false;
    // The summed odds against the open page's mends.
    float pageOdds_ = 0;
    // The open page's codewords by the bits mended in each (the last slot: that many or more).
    std::array<std::int32_t, 6> pageMends_{};
    ChannelErrors channel_;
    // One bit for each of the latest codewords, sync codewords included (bit 0 the latest): set
    // when it was broken.
    std::uint32_t recent_ = 0;
    bool held_ = false;
    // The held page ended at an idle codeword, not at a mended address.
    bool heldAtIdle_ = false;
    // The held page ended at an address mended out of a message codeword: it waits for the page
    // that address opened to end.
    bool heldForNextPage_ = false;
    PageRecord heldPage_{};
    std::array<char, OpenMessage::kMaxTextLength + 1> heldText_{};
};
