#include "decoder/synchroniser.h"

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
    if (level == slicer_.lastBitLevel) {
        alternationCount = 0;
    } else {
        ++alternationCount;
    }
    if (alternationCount <= kPreambleChanges) return;
    Trace("PREAMBLE");
    view_.AddLine(ReceptionLine(clock_.FormatTimestamp()));
    view_.AddLine("");
    syncState = SyncState::SeekSync;
    alternationCount = 0;
}

void Synchroniser::SeekSyncBit() {
    if (bitRegister != kSyncCodeword && bitRegister != kInvertedSyncCodeword) return;
    // The polarity found here is required at every batch end until the next search.
    expectedSync = bitRegister;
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
    if (bitRegister == expectedSync) {
        Trace("SYNCWORD");
        codewordNumber = 0;
        codewordParity = 0;
        syncState = SyncState::ReadCodewords;
        return;
    }
    if (assembler_.currentRic != 0) assembler_.FlushMessage();
    Trace("SYNCWORD ERROR");
    slicer_.ResetBitTiming();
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
    const std::uint32_t codeword =
        expectedSync == kInvertedSyncCodeword ? ~bitRegister : bitRegister;
    assembler_.HandleCodeword(codeword, codewordNumber);
    if (codewordNumber == kCodewordsPerBatch) {
        codewordNumber = 0;
        syncState = SyncState::CheckSync;
    }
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
