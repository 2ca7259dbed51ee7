// Third stage: codewords to pages. Sorts each codeword into idle, address or message codeword,
// builds numeric or alphanumeric text for the open RIC, and prints and logs finished pages.
#pragma once

#include <array>
#include <cstdint>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/log_file.h"
#include "common/message_view.h"
#include "decoder/bch.h"
#include "decoder/page_event.h"

class Assembler {
public:
    static constexpr std::uint32_t kIdleCodeword = 0x7A89C197;
    // Passed over without any action.
    static constexpr std::uint32_t kIgnoredCodeword = 0x5257106D;
    static constexpr std::size_t kMaxTextLength = 255;

    Assembler(MessageView& view, const DecoderOptions& options, LogFile& log,
              const Timestamper& clock)
        : view_(view), options_(options), log_(log), clock_(clock) {}

    // position: the codeword's place in its batch, 1 to 16. quality: what error correction found.
    void HandleCodeword(std::uint32_t codeword, std::int32_t position, CodewordQuality quality = {});
    // The open message lost a codeword that could not be mended; it will carry the mark.
    void MarkDamaged() { messageDamaged_ = true; }
    // Pages go to the sink before they are printed; it may hold a page back (nullptr: none).
    void SetPageSink(PageSink* sink) { pageSink_ = sink; }
    // Prints and logs the open message if it is pending.
    void FlushMessage();
    void ResetAssembler();

    static std::int32_t ReverseBits(std::uint8_t value, std::int32_t count);

    // 0: no message open.
    std::int32_t currentRic = 0;
    std::int32_t messageFunction = 0;
    // Zero-terminated; characters past the 255th of one message are dropped.
    std::array<char, kMaxTextLength + 1> messageText{};
    bool messagePending = false;
    std::uint32_t alphaBits = 0;
    std::uint32_t alphaCarry = 0;
    std::int32_t alphaBitCount = 0;
    // Set by the decoder at Start; the rate of this chain, for the reception line.
    std::int32_t bitRate = 512;
    // Beyond the classic decoder: networks send text under every function, so message codewords
    // after an address of function 1 or 2 are read as alphanumeric text too.
    bool textForEveryFunction = false;

private:
    void StartMessage(std::uint32_t codeword, std::int32_t position);
    void DecodeDataWord(std::uint32_t codeword);
    void DecodeNumeric(std::uint32_t codeword);
    void DecodeAlphanumeric(std::uint32_t codeword);
    void AppendCharacter(std::int32_t character);
    void Trace(std::string_view line);
    void PrintPage(const PageEvent& page);

    MessageView& view_;
    const DecoderOptions& options_;
    LogFile& log_;
    const Timestamper& clock_;
    std::size_t textLength_ = 0;
    bool logErrorShown_ = false;
    PageSink* pageSink_ = nullptr;
    std::int32_t correctedBits_ = 0;
    bool messageDamaged_ = false;
};
