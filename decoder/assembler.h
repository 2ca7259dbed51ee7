// Third stage: codewords to pages. Sorts each codeword into idle, address or message codeword,
// builds numeric or alphanumeric text for the open RIC, and hands finished pages on the page path.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "decoder/bch.h"
#include "decoder/chain_output.h"
#include "decoder/page_record.h"

class Assembler {
  public:
    static constexpr std::uint32_t kIdleCodeword = 0x7A89C197;
    // Passed over without any action.
    static constexpr std::uint32_t kIgnoredCodeword = 0x5257106D;
    static constexpr std::size_t kMaxTextLength = 255;

    // Finished pages go to `pages`; trace lines to the output.
    Assembler(ChainOutput& output, PageSink& pages, const DecoderOptions& options,
              const Timestamper& clock)
        : output_(output), options_(options), clock_(clock), pages_(pages) {}

    // position: the codeword's place in its batch, 1 to 16. quality: what error correction found.
    void HandleCodeword(std::uint32_t codeword, std::int32_t position,
                        CodewordQuality quality = {});
    // Hands on the open message if it is pending.
    void FlushMessage();
    void ResetAssembler();
    // The synchroniser found the sync codeword: no message is open any more; nothing is printed.
    void SyncFound() { currentRic_ = 0; }
    // The sync codeword was missing at a batch end: the open message ends there, marked as
    // damaged when codewords are being checked, and nothing is pending afterwards.
    void SyncLost(bool markDamaged);
    // Latched by the decoding chain at Start: the bit rate of the reception line, and whether
    // message codewords after an address of function 1 or 2 are read as text too (networks send
    // text under every function; the classic decoder does not read it).
    // checkedCodewords: every codeword comes checked (all decoders but the classic one). Then an
    // address that is not valid opens no page, an address alone is a page with empty text (a
    // tone-only page), and a doubtful or broken codeword marks its page. A page ended by a mended
    // address waits for the next codeword, and is shown clean only if that one bears it out.
    void Configure(std::int32_t bitRate, bool textForEveryFunction, bool checkedCodewords = false) {
        bitRate_ = bitRate;
        textForEveryFunction_ = textForEveryFunction;
        checkedCodewords_ = checkedCodewords;
    }
    // The input has ended: the open page is shown, marked if its last codeword was cut short.
    void EndOfInput(bool cut);

    static std::int32_t ReverseBits(std::uint8_t value, std::int32_t count);

    // 0: no message open.
    std::int32_t currentRic() const { return currentRic_; }
    std::int32_t messageFunction() const { return messageFunction_; }
    std::string_view messageText() const { return {messageText_.data(), textLength_}; }
    bool messagePending() const { return messagePending_; }
    std::uint32_t alphaCarry() const { return alphaCarry_; }
    std::int32_t alphaBitCount() const { return alphaBitCount_; }

  private:
    void StartMessage(std::uint32_t codeword, std::int32_t position);
    bool HandleUntrusted(std::uint32_t codeword, CodewordQuality quality);
    void DecodeDataWord(std::uint32_t codeword);
    void DecodeNumeric(std::uint32_t codeword);
    void DecodeAlphanumeric(std::uint32_t codeword);
    void AppendCharacter(std::int32_t character);
    // The page ended by a mended address, until the next codeword tells whether it was one.
    void Hold(const PageRecord& page);
    void ReleaseHeld(bool markDamaged);
    void Trace(std::string_view line);

    ChainOutput& output_;
    const DecoderOptions& options_;
    const Timestamper& clock_;
    PageSink& pages_;

    // The RIC, function and text of an open message carry over from one run to the next.
    std::int32_t currentRic_ = 0;
    std::int32_t messageFunction_ = 0;
    // Characters past the 255th of one message are dropped.
    std::array<char, kMaxTextLength + 1> messageText_{};
    std::size_t textLength_ = 0;
    bool messagePending_ = false;
    std::uint32_t alphaBits_ = 0;
    std::uint32_t alphaCarry_ = 0;
    std::int32_t alphaBitCount_ = 0;
    std::int32_t bitRate_ = 512;
    bool textForEveryFunction_ = false;
    bool checkedCodewords_ = false;
    std::int32_t correctedBits_ = 0;
    bool messageDamaged_ = false;
    // The open page's address was mended and no message codeword has followed it yet.
    bool addressMended_ = false;
    bool holdPage_ = false;  // the page being finished waits (see Hold)
    bool held_ = false;
    PageRecord heldPage_{};
    std::array<char, kMaxTextLength + 1> heldText_{};
};
