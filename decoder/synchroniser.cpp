#include "decoder/synchroniser.h"

#include <algorithm>

#include "decoder/bch.h"
#include "decoder/page_format.h"
#include "decoder/soft_decode.h"

namespace {
// A bit from a receiver that gives no reliability (the classic slicer, at rates too low for the
// robust receiver): moderately sure, so that a mend of such bits is taken but shown marked.
constexpr float kUnknownReliability = 4.0F;
}  // namespace

void Synchroniser::ProcessBit(std::uint8_t level) {
    softDecisions_ = false;
    if (checkCodewords_) {
        std::copy_backward(reliability_.begin(), reliability_.end() - 1, reliability_.end());
        reliability_[0] = kUnknownReliability;
    }
    Step(level);
}

void Synchroniser::ProcessSoftBit(std::uint8_t level, float reliability) {
    softDecisions_ = true;
    if (checkCodewords_) {
        std::copy_backward(reliability_.begin(), reliability_.end() - 1, reliability_.end());
        reliability_[0] = reliability;
    }
    Step(level);
}

void Synchroniser::Step(std::uint8_t level) {
    bitRegister_ = (bitRegister_ << 1) | (level == kLevelHigh ? 1u : 0u);
    switch (syncState_) {
        case SyncState::SeekPreamble:
            DetectPreamble(level);
            break;
        case SyncState::SeekSync:
            SeekSyncBit();
            break;
        case SyncState::CheckSync:
            CheckSyncBit();
            break;
        case SyncState::ReadCodewords:
            CollectCodewordBit(level);
            break;
    }
}

void Synchroniser::DetectPreamble(std::uint8_t level) {
    // A checked decoder also joins a transmission whose preamble it missed (the input began
    // after it) at an exact sync codeword: what follows is checked codeword by codeword anyway.
    if (checkCodewords_ &&
        (bitRegister_ == kSyncCodeword || bitRegister_ == kInvertedSyncCodeword) &&
        !LaneHeldByAnother()) {
        output_.Reception(bitRate_);
        alternationCount_ = 0;
        preambleSeen_ = false;
        SeekSyncBit();
        return;
    }
    // Level codes are compared, not bit values: code 0 after code 2 counts as a change.
    if (level == bits_->LastBitLevel()) {
        alternationCount_ =
            correctErrors_ ? std::max(0, alternationCount_ - kPreamblePairPenalty) : 0;
    } else {
        ++alternationCount_;
    }
    if (alternationCount_ <= kPreambleChanges) return;
    Trace("PREAMBLE");
    output_.Reception(bitRate_);
    syncState_ = SyncState::SeekSync;
    alternationCount_ = 0;
    preambleSeen_ = true;
}

bool Synchroniser::IsSync(std::uint32_t word, std::uint32_t sync, int errorsAccepted) const {
    if (!correctErrors_) return word == sync;
    return BitDistance(word, sync) <= errorsAccepted;
}

void Synchroniser::SeekSyncBit() {
    // A sync codeword searched for after a lost one, inside another rate's transmission, is one
    // read by chance.
    if (!preambleSeen_ && LaneHeldByAnother()) return;
    // The polarity found here is required at every batch end until the next search.
    if (IsSync(bitRegister_, kSyncCodeword, kSyncErrorsAccepted)) {
        expectedSync_ = kSyncCodeword;
    } else if (IsSync(bitRegister_, kInvertedSyncCodeword, kSyncErrorsAccepted)) {
        expectedSync_ = kInvertedSyncCodeword;
    } else {
        return;
    }
    Trace("SYNCWORD");
    codewordBitCount_ = 0;
    codewordNumber_ = 0;
    codewordParity_ = 0;
    syncState_ = SyncState::ReadCodewords;
    assembler_.SyncFound();
    SyncSeen(BitDistance(bitRegister_, expectedSync_));
}

void Synchroniser::CheckSyncBit() {
    if (++codewordBitCount_ < 32) return;
    codewordBitCount_ = 0;
    const int accepted = softDecisions_ ? kSoftSyncCheckErrorsAccepted : kSyncCheckErrorsAccepted;
    if (IsSync(bitRegister_, expectedSync_, accepted)) {
        Trace("SYNCWORD");
        SyncSeen(BitDistance(bitRegister_, expectedSync_));
        codewordNumber_ = 0;
        codewordParity_ = 0;
        syncState_ = SyncState::ReadCodewords;
        return;
    }
    // When codewords are checked, the lost sync codeword is one that could not be mended: the
    // page may be cut short.
    assembler_.SyncLost(checkCodewords_);
    if (lanes_ != nullptr) lanes_->SyncLost(laneIndex_);
    preambleSeen_ = false;
    Trace("SYNCWORD ERROR");
    bits_->ResetBitTiming();
    syncState_ = SyncState::SeekSync;
}

void Synchroniser::CollectCodewordBit(std::uint8_t level) {
    ++codewordBitCount_;
    if (level == kLevelHigh) codewordParity_ ^= 1;
    if (codewordBitCount_ < 32) return;
    if (codewordParity_ == 1) Trace("PARITY ERROR");
    codewordBitCount_ = 0;
    codewordParity_ = 0;
    ++codewordNumber_;
    if (output_.tracing()) Trace(std::to_string(codewordNumber_));
    // A receiver of the other polarity sees every bit inverted: hand the codewords on as sent.
    HandOn(expectedSync_ == kInvertedSyncCodeword ? ~bitRegister_ : bitRegister_);
    if (codewordNumber_ == kCodewordsPerBatch) {
        codewordNumber_ = 0;
        syncState_ = SyncState::CheckSync;
    }
}

void Synchroniser::HandOn(std::uint32_t codeword) {
    if (!checkCodewords_) {
        assembler_.HandleCodeword(codeword, codewordNumber_);
        return;
    }
    // The register holds the bits as received; the reliabilities follow them whatever the polarity.
    CheckedCodeword checked = SoftCorrectCodeword(codeword, reliability_, correctErrors_);
    // 32 zero bits are what a steady level gives (a carrier that stopped its modulation, a receiver
    // gone quiet) in one polarity or the other, and they pass the check as an address to RIC 0 to
    // 7: never trusted to open a page, as received or mended. (The other level, all ones, is valid
    // text and stays so.)
    if (!checked.quality.uncorrectable && checked.codeword == 0) checked.quality.doubtful = true;
    if (checked.quality.uncorrectable) {
        Trace("UNCORRECTABLE");
    } else if (checked.quality.doubtful) {
        Trace("DOUBTFUL");
    } else if (checked.quality.correctedBits > 0 && output_.tracing()) {
        Trace("CORRECTED " + std::to_string(checked.quality.correctedBits));
    }
    assembler_.HandleCodeword(checked.codeword, codewordNumber_, checked.quality);
}

void Synchroniser::ResetSynchroniser() {
    if (lanes_ != nullptr) lanes_->SyncLost(laneIndex_);
    preambleSeen_ = false;
    syncState_ = SyncState::SeekPreamble;
    bitRegister_ = 0;
    codewordBitCount_ = 0;
    codewordNumber_ = 0;
    reliability_.fill(0);
}

void Synchroniser::Interrupt() {
    if (syncState_ == SyncState::SeekPreamble) {
        alternationCount_ = 0;
        bits_->ResetBitTiming();
        return;
    }
    if (syncState_ == SyncState::SeekSync) return;
    assembler_.SyncLost(checkCodewords_);
    if (lanes_ != nullptr) lanes_->SyncLost(laneIndex_);
    preambleSeen_ = false;
    bits_->ResetBitTiming();
    codewordBitCount_ = 0;
    codewordNumber_ = 0;
    syncState_ = SyncState::SeekSync;
}

void Synchroniser::EndOfInput() {
    if (!checkCodewords_) return;
    // An input that stops inside a transmission, before an idle codeword or an address ended the
    // open page, leaves its end unknown: its message may well have gone on in the codewords that
    // never came.
    const bool cut = syncState_ == SyncState::CheckSync || syncState_ == SyncState::ReadCodewords;
    assembler_.EndOfInput(cut);
}

bool Synchroniser::LaneHeldByAnother() const {
    return lanes_ != nullptr && lanes_->HeldByAnother(laneIndex_);
}

void Synchroniser::SyncSeen(int wrongBits) {
    assembler_.SyncSeen(wrongBits);
    if (lanes_ != nullptr) lanes_->SyncSeen(laneIndex_, wrongBits, preambleSeen_);
}

std::string Synchroniser::bitText() const {
    return CodewordBits(bitRegister_);
}

void Synchroniser::Trace(std::string_view line) {
    output_.Trace(line);
}
