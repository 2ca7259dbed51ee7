#include "decoder/synchroniser.h"

#include <algorithm>

#include "decoder/bch.h"
#include "decoder/page_format.h"

void Synchroniser::ProcessBit(std::uint8_t level) {
    bitRegister = (bitRegister << 1) | (level == kLevelHigh ? 1u : 0u);
    switch (syncState) {
        case SyncState::SeekPreamble: DetectPreamble(level); break;
        case SyncState::SeekSync: SeekSyncBit(); break;
        case SyncState::CheckSync: CheckSyncBit(); break;
        case SyncState::ReadCodewords: CollectCodewordBit(level); break;
    }
}

void Synchroniser::DetectPreamble(std::uint8_t level) {
    // Level codes are compared, not bit values: code 0 after code 2 counts as a change.
    if (level == bits_->LastBitLevel()) {
        alternationCount = correctErrors ? std::max(0, alternationCount - kPreamblePairPenalty) : 0;
    } else {
        ++alternationCount;
    }
    if (alternationCount <= kPreambleChanges) return;
    Trace("PREAMBLE");
    view_.AddLine(ReceptionLine(clock_.FormatTimestamp(), bitRate));
    view_.AddLine("");
    syncState = SyncState::SeekSync;
    alternationCount = 0;
}

bool Synchroniser::IsSync(std::uint32_t word, std::uint32_t sync, int errorsAccepted) const {
    if (!correctErrors) return word == sync;
    return BitDistance(word, sync) <= errorsAccepted;
}

void Synchroniser::SeekSyncBit() {
    // The polarity found here is required at every batch end until the next search.
    if (IsSync(bitRegister, kSyncCodeword, kSyncErrorsAccepted)) {
        expectedSync = kSyncCodeword;
    } else if (IsSync(bitRegister, kInvertedSyncCodeword, kSyncErrorsAccepted)) {
        expectedSync = kInvertedSyncCodeword;
    } else {
        return;
    }
    Trace("SYNCWORD");
    codewordBitCount = 0;
    codewordNumber = 0;
    codewordParity = 0;
    syncState = SyncState::ReadCodewords;
    assembler_.currentRic = 0;
}

void Synchroniser::CheckSyncBit() {
    if (++codewordBitCount < 32) return;
    codewordBitCount = 0;
    if (IsSync(bitRegister, expectedSync, kSyncCheckErrorsAccepted)) {
        Trace("SYNCWORD");
        codewordNumber = 0;
        codewordParity = 0;
        syncState = SyncState::ReadCodewords;
        return;
    }
    // The lost sync codeword is one that could not be mended: the page may be cut short.
    if (correctErrors && assembler_.currentRic != 0) assembler_.MarkDamaged();
    if (assembler_.currentRic != 0) assembler_.FlushMessage();
    Trace("SYNCWORD ERROR");
    bits_->ResetBitTiming();
    assembler_.messagePending = false;
    syncState = SyncState::SeekSync;
}

void Synchroniser::CollectCodewordBit(std::uint8_t level) {
    ++codewordBitCount;
    if (level == kLevelHigh) codewordParity ^= 1;
    if (codewordBitCount < 32) return;
    if (codewordParity == 1) Trace("PARITY ERROR");
    codewordBitCount = 0;
    codewordParity = 0;
    ++codewordNumber;
    if (options_.trace) Trace(std::to_string(codewordNumber));
    // A receiver of the other polarity sees every bit inverted: hand the codewords on as sent.
    HandOn(expectedSync == kInvertedSyncCodeword ? ~bitRegister : bitRegister);
    if (codewordNumber == kCodewordsPerBatch) {
        codewordNumber = 0;
        syncState = SyncState::CheckSync;
    }
}

void Synchroniser::HandOn(std::uint32_t codeword) {
    if (!correctErrors) {
        assembler_.HandleCodeword(codeword, codewordNumber);
        return;
    }
    const CheckedCodeword checked = CorrectCodeword(codeword);
    if (checked.quality.uncorrectable) {
        Trace("UNCORRECTABLE");
    } else if (checked.quality.correctedBits > 0 && options_.trace) {
        Trace("CORRECTED " + std::to_string(checked.quality.correctedBits));
    }
    assembler_.HandleCodeword(checked.codeword, codewordNumber, checked.quality);
}

void Synchroniser::ResetSynchroniser() {
    syncState = SyncState::SeekPreamble;
    bitRegister = 0;
    codewordBitCount = 0;
    codewordNumber = 0;
}

std::string Synchroniser::bitText() const { return CodewordBits(bitRegister); }

void Synchroniser::Trace(std::string_view line) {
    if (options_.trace) view_.AddLine(line);
}
