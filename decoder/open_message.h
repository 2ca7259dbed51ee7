// The message being put together from codewords, shared by the assembler's classic rules and its
// checked ones: the open RIC, function and text, the decoding of message codewords into digits or
// characters, and the page a finished message makes. When a message ends is up to the rules.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "decoder/chain_output.h"
#include "decoder/page_record.h"

class OpenMessage {
  public:
    static constexpr std::size_t kMaxTextLength = 255;

    OpenMessage(ChainOutput& output, PageSink& pages, const DecoderOptions& options,
                const Timestamper& clock)
        : output_(output), options_(options), clock_(clock), pages_(pages) {}
    void Configure(std::int32_t bitRate, bool textForEveryFunction) {
        bitRate_ = bitRate;
        textForEveryFunction_ = textForEveryFunction;
    }

    // Opens a message for the address codeword's RIC and function; position gives the frame.
    void StartMessage(std::uint32_t codeword, std::int32_t position);
    // Appends the digits or characters of a message codeword to the open message.
    void DecodeDataWord(std::uint32_t codeword);

    // The open message as a page; its text stays valid until the next message starts.
    PageRecord Page(std::int32_t correctedBits, bool damaged) const;
    void HandOn(const PageRecord& page) { pages_.Accept(page); }
    void Trace(std::string_view line) { output_.Trace(line); }
    bool tracing() const { return output_.tracing(); }

    // No message is open any more; a pending text stays pending until it is cleared.
    void ForgetRic() { currentRic_ = 0; }
    void SetPending(bool pending) { messagePending_ = pending; }
    // Start of a run: nothing pending, no alphanumeric bits in hand. The RIC, function and text
    // carry over from one run to the next.
    void ResetAssembler();

    static std::int32_t ReverseBits(std::uint8_t value, std::int32_t count);

    // 0: no message open.
    std::int32_t currentRic() const { return currentRic_; }
    std::int32_t messageFunction() const { return messageFunction_; }
    std::string_view messageText() const { return {messageText_.data(), textLength_}; }
    bool messagePending() const { return messagePending_; }
    std::uint32_t alphaCarry() const { return alphaCarry_; }
    std::int32_t alphaBitCount() const { return alphaBitCount_; }
    bool textForEveryFunction() const { return textForEveryFunction_; }
    const DecoderOptions& options() const { return options_; }

  private:
    void DecodeNumeric(std::uint32_t codeword);
    void DecodeAlphanumeric(std::uint32_t codeword);
    void AppendCharacter(std::int32_t character);

    ChainOutput& output_;
    const DecoderOptions& options_;
    const Timestamper& clock_;
    PageSink& pages_;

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
    // Message codewords after an address of function 1 or 2 are read as text too.
    bool textForEveryFunction_ = false;
};
