#include "decoder/synchroniser.h"

#include <gtest/gtest.h>

#include <bitset>

#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::AddressCodeword;
using pocsag::kIdle;
using pocsag::kSync;

// The stage before the synchroniser, as the test drives it: the level of the previous bit, and
// how often the bit timing was restarted.
class ScriptedBits final : public BitSource {
  public:
    std::uint8_t LastBitLevel() const override { return lastBitLevel; }
    void ResetBitTiming() override {
        lastBitLevel = kLevelNone;
        ++timingResets;
    }
    std::uint8_t lastBitLevel = kLevelNone;
    int timingResets = 0;
};

class SynchroniserTest : public ::testing::Test, protected StageEnds {
  protected:
    SynchroniserTest() { StartRun(); }

    // What Start does to the stages.
    void StartRun() {
        bits.lastBitLevel = kLevelNone;
        sync.ResetSynchroniser();
        assembler.ResetAssembler();
    }
    // Delivers bits as the slicer does: lastBitLevel follows each delivered bit.
    void FeedLevel(std::uint8_t level) {
        sync.ProcessBit(level);
        bits.lastBitLevel = level;
    }
    void FeedBits(const std::vector<std::uint8_t>& bits, bool inverted = false) {
        for (std::uint8_t bit : bits) FeedLevel((bit != 0) != inverted ? kLevelHigh : kLevelLow);
    }
    void FeedCodewords(const std::vector<std::uint32_t>& codewords, bool inverted = false) {
        std::vector<std::uint8_t> bits;
        for (std::uint32_t codeword : codewords) pocsag::AppendCodeword(bits, codeword);
        FeedBits(bits, inverted);
    }
    void FeedPreamble(int bits = 120) {
        for (int i = 0; i < bits; ++i) FeedLevel(i % 2 ? kLevelLow : kLevelHigh);
    }
    static std::vector<std::string> Page(const std::string& header, const std::string& data) {
        return {FixedReceptionLine(), header, "Data: " + data, ""};
    }
    static std::vector<std::uint32_t> Batch(std::vector<std::uint32_t> words) {
        words.resize(16, kIdle);
        words.insert(words.begin(), kSync);
        return words;
    }

    Assembler assembler{output, pages, options, clock};
    ScriptedBits bits;
    Synchroniser sync{bits, assembler, output};
};

TEST_F(SynchroniserTest, PreambleEndsAtThe101stChange) {
    FeedLevel(kLevelHigh);
    FeedLevel(kLevelHigh);  // a pair of equal bits restarts the count
    for (int i = 0; i < 100; ++i) FeedLevel(i % 2 ? kLevelHigh : kLevelLow);
    EXPECT_EQ(sync.syncState(), SyncState::SeekPreamble);
    EXPECT_EQ(sync.alternationCount(), 100);
    EXPECT_TRUE(view.lines.empty());
    FeedLevel(kLevelLow);
    EXPECT_EQ(sync.syncState(), SyncState::SeekSync);
    EXPECT_EQ(sync.alternationCount(), 0);
    EXPECT_EQ(view.lines, (std::vector<std::string>{FixedReceptionLine(), ""}));
}

TEST_F(SynchroniserTest, LevelCodesNotBitValuesAreCompared) {
    // Level 0 after level 2 is a change, although both are 0 bits.
    for (int i = 0; i < 101; ++i) FeedLevel(i % 2 ? kLevelNone : kLevelLow);
    EXPECT_EQ(sync.syncState(), SyncState::SeekSync);
}

TEST_F(SynchroniserTest, PreambleTraceComesFirstAndCountCarriesOverStart) {
    options.trace = true;
    FeedPreamble(101);
    EXPECT_EQ(view.lines, (std::vector<std::string>{"PREAMBLE", FixedReceptionLine(), ""}));

    StartRun();
    FeedPreamble(60);
    StartRun();  // a stopped run passes its count on
    EXPECT_EQ(sync.alternationCount(), 60);
    EXPECT_EQ(sync.bitText(), std::string(32, '0'));
}

TEST_F(SynchroniserTest, TraceOfOneBatchLineByLine) {
    options.trace = true;
    FeedPreamble();
    view.lines.clear();
    const std::uint32_t address = AddressCodeword(45, 0);  // frame 5: positions 11 and 12
    const std::uint32_t data = pocsag::NumericCodewords("12345")[0];
    const std::uint32_t badParity = kIdle ^ 1;
    std::vector<std::uint32_t> words(16, kIdle);
    words[10] = address;
    words[11] = data;
    words[13] = badParity;
    FeedCodewords(Batch(words));
    FeedCodewords({kSync});

    std::vector<std::string> expected = {"SYNCWORD"};
    for (int n = 1; n <= 16; ++n) {
        if (n == 14) expected.push_back("PARITY ERROR");
        expected.push_back(std::to_string(n));
        if (n == 11) expected.push_back("ADDRESSWORD:" + std::bitset<32>(address).to_string());
        if (n == 12) expected.push_back("DATAWORD:" + std::bitset<32>(data).to_string());
        if (n == 13) {
            for (const auto& line : Page("Nummeric  RIC=45", "12345")) expected.push_back(line);
        }
        if (n != 11 && n != 12 && n != 14) expected.push_back("IDLEWORD");
        if (n == 14) expected.push_back("ADDRESSWORD:" + std::bitset<32>(badParity).to_string());
    }
    expected.push_back("SYNCWORD");
    EXPECT_EQ(view.lines, expected);
    EXPECT_EQ(sync.syncState(), SyncState::ReadCodewords);
}

TEST_F(SynchroniserTest, SyncFoundAtAnyBitSetsCurrentRicWithoutPrinting) {
    FeedPreamble();
    FeedBits({1, 1, 0});  // stray bits before the sync codeword
    // An open page for RIC 77 (frame 5) with a digit in it.
    assembler.HandleCodeword(AddressCodeword(77, 0), 11);
    assembler.HandleCodeword(pocsag::NumericCodewords("1")[0], 12);
    view.lines.clear();
    FeedCodewords({kSync});
    EXPECT_EQ(sync.syncState(), SyncState::ReadCodewords);
    EXPECT_EQ(assembler.currentRic(), 0);
    EXPECT_TRUE(view.lines.empty());
}

TEST_F(SynchroniserTest, MessageSpansTwoBatches) {
    FeedPreamble();
    const auto text = pocsag::AlphanumericCodewords("spanning the batch end");
    std::vector<std::uint32_t> first(16, kIdle);
    first[14] = AddressCodeword(8000 + 7, 3);
    first[15] = text[0];
    std::vector<std::uint32_t> second(text.begin() + 1, text.end());
    view.lines.clear();
    FeedCodewords(Batch(first));
    FeedCodewords(Batch(second));
    EXPECT_EQ(view.lines, Page("Alphanummeric  RIC=8007", "spanning the batch end"));
}

TEST_F(SynchroniserTest, SyncErrorFlushesResetsTimingAndSearchesAgain) {
    options.trace = true;
    FeedPreamble();
    std::vector<std::uint32_t> words(16, kIdle);
    words[14] = AddressCodeword(7, 0);
    words[15] = pocsag::NumericCodewords("98765")[0];
    FeedCodewords(Batch(words));
    view.lines.clear();
    std::vector<std::uint8_t> shifted;
    pocsag::AppendCodeword(shifted, kSync);
    shifted.insert(shifted.begin(), 0);  // the sync codeword one bit late is an error too
    FeedBits(std::vector<std::uint8_t>(shifted.begin(), shifted.begin() + 32));

    std::vector<std::string> expected = Page("Nummeric  RIC=7", "98765");
    expected.push_back("SYNCWORD ERROR");
    EXPECT_EQ(view.lines, expected);
    EXPECT_EQ(sync.syncState(), SyncState::SeekSync);
    EXPECT_EQ(bits.timingResets, 1);
    EXPECT_FALSE(assembler.messagePending());
}

TEST_F(SynchroniserTest, SyncErrorWithoutOpenMessageClearsPendingOnly) {
    FeedPreamble();
    FeedCodewords(Batch({}));
    // A page left pending when the sync was found has no RIC: it would never be printed.
    assembler.HandleCodeword(AddressCodeword(77, 0), 11);
    assembler.HandleCodeword(pocsag::NumericCodewords("1")[0], 12);
    assembler.SyncFound();
    ASSERT_TRUE(assembler.messagePending());
    FeedCodewords({kIdle});
    EXPECT_EQ(sync.syncState(), SyncState::SeekSync);
    EXPECT_FALSE(assembler.messagePending());
    EXPECT_EQ(view.lines.size(), 2u);  // reception line and empty line of the preamble only
}

TEST_F(SynchroniserTest, InvertedTransmissionDecodesLikeTheNormalOne) {
    std::vector<std::uint32_t> words(16, kIdle);
    words[2] = AddressCodeword(1234561, 3);
    const auto text = pocsag::AlphanumericCodewords("Inverted!");
    std::copy(text.begin(), text.end(), words.begin() + 3);
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        StartRun();
        options.trace = true;
        view.lines.clear();
        FeedPreamble();
        FeedCodewords(Batch(words), inverted);
        FeedCodewords(Batch({}), inverted);  // the batch end must carry the sync as found
        EXPECT_EQ(sync.expectedSync(), inverted ? 0x832DEA27u : kSync);
        EXPECT_EQ(sync.syncState(), SyncState::CheckSync);
        ASSERT_GT(view.lines.size(), 10u);
        // The trace shows the codeword as handed on.
        EXPECT_EQ(view.lines[9], "ADDRESSWORD:" + std::bitset<32>(words[2]).to_string());
        const auto at =
            std::find(view.lines.begin(), view.lines.end(), "Alphanummeric  RIC=1234561");
        ASSERT_NE(at, view.lines.end());
        EXPECT_EQ(*(at + 1), "Data: Inverted!");
        // The complement of the sync found is an error like any other word.
        FeedCodewords({~sync.expectedSync()});
        EXPECT_EQ(sync.syncState(), SyncState::SeekSync);
    }
}

TEST_F(SynchroniserTest, BitTextFollowsTheRegister) {
    FeedBits({1, 0, 1, 1});
    EXPECT_EQ(sync.bitText(), std::string(28, '0') + "1011");
    EXPECT_EQ(sync.bitRegister(), 0b1011u);
    FeedLevel(kLevelNone);  // level 0 enters as a 0 bit
    EXPECT_EQ(sync.bitText(), std::string(27, '0') + "10110");
}

}  // namespace
