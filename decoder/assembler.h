// Third stage: codewords to pages. Sorts each codeword into idle, address or message codeword,
// builds numeric or alphanumeric text for the open RIC, and hands finished pages on the page path
// (by default straight to the chain's output, which shows and logs them). The classic rules are
// here; when every codeword comes checked, the checked rules (decoder/checked_rules.h) decide
// instead, so the two cannot change each other.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "decoder/bch.h"
#include "decoder/chain_output.h"
#include "decoder/checked_rules.h"
#include "decoder/open_message.h"
#include "decoder/page_record.h"

class Assembler {
  public:
    static constexpr std::uint32_t kIdleCodeword = 0x7A89C197;
    // Passed over without any action.
    static constexpr std::uint32_t kIgnoredCodeword = 0x5257106D;
    static constexpr std::size_t kMaxTextLength = OpenMessage::kMaxTextLength;

    // Finished pages go to `pages`; trace lines to the output.
    Assembler(ChainOutput& output, PageSink& pages, const DecoderOptions& options,
              const Timestamper& clock)
        : message_(output, pages, options, clock) {}
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    // position: the codeword's place in its batch, 1 to 16. quality: what error correction found
    // (read by the checked rules only).
    void HandleCodeword(std::uint32_t codeword, std::int32_t position,
                        CodewordQuality quality = {}) {
        if (checkedCodewords_) {
            checked_.HandleCodeword(codeword, position, quality);
        } else {
            HandleClassic(codeword, position);
        }
    }
    // Hands on the open message if it is pending.
    void FlushMessage();
    void ResetAssembler();
    // The synchroniser found the sync codeword: no message is open any more; nothing is printed.
    void SyncFound() { message_.ForgetRic(); }
    // A sync codeword, found or checked at a batch end, had this many wrong bits (read by the
    // checked rules only).
    void SyncSeen(int wrongBits) {
        if (checkedCodewords_) checked_.SyncSeen(wrongBits);
    }
    // The sync codeword was missing at a batch end: the open message ends there, marked as
    // damaged when codewords are being checked, and nothing is pending afterwards.
    void SyncLost(bool markDamaged);
    // Latched by the decoding chain at Start: the bit rate of the reception line, and whether
    // message codewords after an address of function 1 or 2 are read as text too (networks send
    // text under every function; the classic decoder does not read it).
    // checkedCodewords: every codeword comes checked (all decoders but the classic one), and the
    // checked rules assemble the pages.
    void Configure(std::int32_t bitRate, bool textForEveryFunction, bool checkedCodewords = false) {
        message_.Configure(bitRate, textForEveryFunction);
        checkedCodewords_ = checkedCodewords;
    }
    // The input has ended: the open page is shown, marked if its batch was cut short.
    void EndOfInput(bool cut);

    static std::int32_t ReverseBits(std::uint8_t value, std::int32_t count) {
        return OpenMessage::ReverseBits(value, count);
    }

    // 0: no message open.
    std::int32_t currentRic() const { return message_.currentRic(); }
    std::int32_t messageFunction() const { return message_.messageFunction(); }
    std::string_view messageText() const { return message_.messageText(); }
    bool messagePending() const { return message_.messagePending(); }
    std::uint32_t alphaCarry() const { return message_.alphaCarry(); }
    std::int32_t alphaBitCount() const { return message_.alphaBitCount(); }

  private:
    void HandleClassic(std::uint32_t codeword, std::int32_t position);
    void FlushClassic(bool damaged);

    OpenMessage message_;
    CheckedRules checked_{message_};
    bool checkedCodewords_ = false;
};
