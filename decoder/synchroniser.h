// Second stage: bits to codewords. Finds the preamble of alternating bits, the batch sync codeword
// (either polarity), cuts the 16 codewords of each batch and checks the sync at every batch end.
// With correctErrors set it also accepts sync codewords with up to two wrong bits and mends
// codewords (decoder/bch.h) before the assembler sees them.
#pragma once

#include <cstdint>
#include <string>

#include "common/decoder_options.h"
#include "common/format_timestamp.h"
#include "common/message_view.h"
#include "decoder/assembler.h"
#include "slicer/bit_sink.h"
#include "slicer/bit_source.h"

enum class SyncState : std::uint8_t {
    SeekPreamble = 0,
    SeekSync = 1,
    CheckSync = 2,
    ReadCodewords = 3,
};

class Synchroniser final : public BitSink {
public:
    static constexpr std::uint32_t kSyncCodeword = 0x7CD215D8;
    static constexpr std::uint32_t kInvertedSyncCodeword = ~kSyncCodeword;
    static constexpr std::int32_t kCodewordsPerBatch = 16;
    static constexpr std::int32_t kPreambleChanges = 100;
    // Wrong bits still accepted in a sync codeword when correcting errors: up to 2 while searching,
    // up to 4 at a batch end, where the sync is known to be due.
    static constexpr int kSyncErrorsAccepted = 2;
    static constexpr int kSyncCheckErrorsAccepted = 4;
    // When correcting errors, a pair of equal bits in the preamble costs this many changes
    // instead of all of them, so that a bit error does not hide a weak preamble.
    static constexpr std::int32_t kPreamblePairPenalty = 8;

    Synchroniser(BitSource& bits, Assembler& assembler, MessageView& view,
                 const DecoderOptions& options, const Timestamper& clock)
        : bits_(&bits), assembler_(assembler), view_(view), options_(options), clock_(clock) {}

    // The stage whose bits arrive here; chosen by the decoder at Start.
    void SetBitSource(BitSource& bits) { bits_ = &bits; }

    void ProcessBit(std::uint8_t level) override;
    void ResetSynchroniser();
    // The latest 32 bits as "0"/"1", oldest first.
    std::string bitText() const;

    SyncState syncState = SyncState::SeekPreamble;
    std::uint32_t bitRegister = 0;
    std::uint32_t expectedSync = kSyncCodeword;
    std::int32_t alternationCount = 0;
    std::int32_t codewordBitCount = 0;
    std::uint8_t codewordParity = 0;
    std::int32_t codewordNumber = 0;
    // Set by the decoder at Start from its options.
    bool correctErrors = false;
    std::int32_t bitRate = 512;

private:
    void DetectPreamble(std::uint8_t level);
    void SeekSyncBit();
    void CheckSyncBit();
    void CollectCodewordBit(std::uint8_t level);
    void Trace(std::string_view line);
    bool IsSync(std::uint32_t word, std::uint32_t sync, int errorsAccepted) const;
    void HandOn(std::uint32_t codeword);

    BitSource* bits_;
    Assembler& assembler_;
    MessageView& view_;
    const DecoderOptions& options_;
    const Timestamper& clock_;
};
