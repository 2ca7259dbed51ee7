// Second stage: bits to codewords. Finds the preamble of alternating bits, the batch sync codeword
// (either polarity), cuts the 16 codewords of each batch and checks the sync at every batch end.
// With correctErrors set it also accepts sync codewords with up to two wrong bits and mends
// codewords (decoder/bch.h) before the assembler sees them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/decoder_options.h"
#include "decoder/assembler.h"
#include "decoder/chain_output.h"
#include "decoder/rate_lanes.h"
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
    // With soft decisions every codeword of the next batch is checked on its own, so the due sync
    // may be weaker still: noise after a transmission's end comes this close one time in a
    // thousand.
    static constexpr int kSoftSyncCheckErrorsAccepted = 7;
    // When correcting errors, a pair of equal bits in the preamble costs this many changes
    // instead of all of them, so that a bit error does not hide a weak preamble.
    static constexpr std::int32_t kPreamblePairPenalty = 8;

    Synchroniser(BitSource& bits, Assembler& assembler, ChainOutput& output)
        : bits_(&bits), assembler_(assembler), output_(output) {}

    // The stage whose bits arrive here; chosen by the decoder at Start.
    void SetBitSource(BitSource& bits) { bits_ = &bits; }
    // Auto-rate listening: the lanes this chain shares with the other rates' chains, as chain
    // `index` (nullptr: a chain alone).
    void SetLanes(RateLanes* lanes, std::size_t index) {
        lanes_ = lanes;
        laneIndex_ = index;
    }

    void ProcessBit(std::uint8_t level) override;
    void ProcessSoftBit(std::uint8_t level, float reliability) override;
    // The input has ended: the open page is shown (checked codewords only), marked when the
    // batch in hand was cut short.
    void EndOfInput();
    // The samples stop for a while and resume later: the codewords cannot be counted across the
    // gap, so the open page is cut as at a lost sync and the next batch is searched for afresh.
    void Interrupt();
    void ResetSynchroniser();
    // The latest 32 bits as "0"/"1", oldest first.
    std::string bitText() const;

    // Latched by the decoding chain at Start: BCH correction and lenient sync, the bit rate of
    // the reception line, and whether every codeword is checked (mended only with correction).
    void Configure(bool correctErrors, std::int32_t bitRate, bool checkCodewords = false) {
        correctErrors_ = correctErrors;
        bitRate_ = bitRate;
        checkCodewords_ = checkCodewords || correctErrors;
    }

    SyncState syncState() const { return syncState_; }
    std::uint32_t bitRegister() const { return bitRegister_; }
    std::uint32_t expectedSync() const { return expectedSync_; }
    std::int32_t alternationCount() const { return alternationCount_; }
    std::int32_t codewordBitCount() const { return codewordBitCount_; }
    std::int32_t codewordNumber() const { return codewordNumber_; }

  private:
    void Step(std::uint8_t level);
    void DetectPreamble(std::uint8_t level);
    void SeekSyncBit();
    void CheckSyncBit();
    void CollectCodewordBit(std::uint8_t level);
    void Trace(std::string_view line);
    bool IsSync(std::uint32_t word, std::uint32_t sync, int errorsAccepted) const;
    void HandOn(std::uint32_t codeword);
    // Whether a chain of another rate holds the lane: this one may then synchronise only on a
    // preamble of its own.
    bool LaneHeldByAnother() const;
    void SyncSeen(int wrongBits);

    BitSource* bits_;
    Assembler& assembler_;
    ChainOutput& output_;

    SyncState syncState_ = SyncState::SeekPreamble;
    std::uint32_t bitRegister_ = 0;
    // The polarity found by the last search; carries over from one run to the next, as does
    // the preamble count.
    std::uint32_t expectedSync_ = kSyncCodeword;
    std::int32_t alternationCount_ = 0;
    std::int32_t codewordBitCount_ = 0;
    std::uint8_t codewordParity_ = 0;
    std::int32_t codewordNumber_ = 0;
    bool correctErrors_ = false;
    bool checkCodewords_ = false;
    bool softDecisions_ = false;  // the bits come with reliabilities (the robust receiver)
    std::int32_t bitRate_ = 512;
    RateLanes* lanes_ = nullptr;
    std::size_t laneIndex_ = 0;
    // The reception began with a preamble (not at a sync codeword alone).
    bool preambleSeen_ = false;
    // The reliability of each of the latest 32 bits, by its place in bitRegister_ (0: newest).
    std::array<float, 32> reliability_{};
};
