#include "decoder/assembler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bitset>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/decoder_harness.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"

namespace {

using pocsag::AddressCodeword;
using pocsag::MessageCodeword;

constexpr std::uint32_t kIdle = Assembler::kIdleCodeword;

class AssemblerTest : public ::testing::Test, protected StageEnds {
  protected:
    // A message codeword whose 20 message bits are `bits`.
    static std::uint32_t Data(std::uint32_t bits) { return MessageCodeword(bits); }
    // The view lines of a flushed page.
    static std::vector<std::string> Page(const std::string& header, const std::string& data) {
        return {FixedReceptionLine(), header, "Data: " + data, ""};
    }
    void Feed(const std::vector<std::uint32_t>& codewords, std::int32_t firstPosition = 1) {
        std::int32_t position = firstPosition;
        for (std::uint32_t codeword : codewords) {
            assembler.HandleCodeword(codeword, position);
            position = position % 16 + 1;
        }
    }

    Assembler assembler{output, pages, options, clock};
};

TEST_F(AssemblerTest, ReverseBits) {
    struct Case {
        std::uint8_t value;
        std::int32_t count, result;
    };
    for (const Case& c : {Case{0b0001, 4, 0b1000}, Case{0b1011, 4, 0b1101}, Case{0xF3, 4, 0b1100},
                          Case{0b1000001, 7, 0b1000001}, Case{0b0000011, 7, 0b1100000},
                          Case{0xFF, 7, 0x7F}, Case{1, 0, 0}, Case{1, -3, 0}, Case{1, 10, 0x200}}) {
        EXPECT_EQ(Assembler::ReverseBits(c.value, c.count), c.result)
            << int(c.value) << "/" << c.count;
    }
}

TEST_F(AssemblerTest, NumericExampleGivesRic42) {
    // 18 address bits 5, function 0, position 5: RIC 5 * 8 + 2.
    Feed({AddressCodeword(5 << 3, 0), Data(0), kIdle}, 5);
    EXPECT_EQ(view.lines, Page("Nummeric  RIC=42", "00000"));
    EXPECT_EQ(assembler.currentRic(), 0);
    EXPECT_FALSE(assembler.messagePending());
}

TEST_F(AssemblerTest, NumericDigitsComeLeastSignificantBitFirst) {
    Feed({AddressCodeword(8, 0), Data(0xFFFFF), Data(0x84C2A), kIdle});
    // 1000 -> 1, 0100 -> 2, 1100 -> 3, 0010 -> 4, 1010 -> 5
    EXPECT_EQ(view.lines, Page("Nummeric  RIC=8", "]]]]]12345"));
}

TEST_F(AssemblerTest, AlphanumericPackingAcrossCodewords) {
    const std::string text = "ABCDEFGHIJKLMNOPQRST";  // 20 characters: exactly 7 codewords
    auto words = pocsag::AlphanumericCodewords(text + "x");
    ASSERT_EQ(words.size(), 8u);
    Feed({AddressCodeword(1234567, 3)}, 15);
    Feed({words.begin(), words.begin() + 7});
    EXPECT_EQ(assembler.alphaBitCount(), 0);
    EXPECT_EQ(assembler.alphaCarry(), 0u);
    // The eighth codeword's first character comes from its own first 7 bits only.
    Feed({words[7], kIdle});
    EXPECT_EQ(view.lines, Page("Alphanummeric  RIC=1234567", text + "x"));
}

TEST_F(AssemblerTest, AlphanumericZeroBitsAddNothingAndCarrySix) {
    Feed({AddressCodeword(16, 3), Data(0)});
    EXPECT_TRUE(assembler.messagePending());
    EXPECT_EQ(assembler.alphaBitCount(), 6);
    EXPECT_EQ(assembler.alphaCarry(), 0u);
    Feed({kIdle});
    EXPECT_EQ(view.lines, Page("Alphanummeric  RIC=16", ""));
}

TEST_F(AssemblerTest, ControlCharactersShowAsStars) {
    Feed({AddressCodeword(16, 3)});
    Feed(pocsag::AlphanumericCodewords(std::string("a\x04z\x1f\x7f", 5)));
    Feed({kIdle});
    EXPECT_EQ(view.lines, Page("Alphanummeric  RIC=16", "a*z*\x7f"));
}

TEST_F(AssemblerTest, TextStopsAt255Characters) {
    Feed({AddressCodeword(16, 3)});
    Feed(pocsag::AlphanumericCodewords(std::string(300, 'x')));
    Feed({kIdle});
    ASSERT_EQ(view.lines.size(), 4u);
    EXPECT_EQ(view.lines[2], "Data: " + std::string(255, 'x'));
}

TEST_F(AssemblerTest, FrameNumberFromPosition) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {1, 0}, {2, 0}, {3, 1}, {4, 1}, {9, 4}, {14, 6}, {15, 7}, {16, 7}, {0, 0}, {17, 0}};
    for (auto [position, frame] : cases) {
        assembler.HandleCodeword(AddressCodeword(800, 0), position);
        EXPECT_EQ(assembler.currentRic(), 800 + frame) << position;
    }
}

TEST_F(AssemblerTest, DataWithoutRicIsDropped) {
    options.trace = true;
    Feed({AddressCodeword(0, 0), Data(0), kIdle}, 2);  // RIC 0 counts as no message
    const std::string bits0 = "00000000000000000000000000000000";
    ASSERT_EQ(view.lines.size(), 4u);
    EXPECT_EQ(view.lines[0].substr(0, 12), "ADDRESSWORD:");
    EXPECT_EQ(view.lines[1].substr(0, 10), "DATAWORD:1");
    EXPECT_EQ(view.lines[2], "DATA WITHOUT RIC");
    EXPECT_EQ(view.lines[3], "IDLEWORD");
}

TEST_F(AssemblerTest, TraceLinesShowTheCodewordBits) {
    options.trace = true;
    const std::uint32_t address = AddressCodeword(42, 0);
    const std::uint32_t data = Data(0);
    Feed({address, data, kIdle}, 5);
    std::vector<std::string> expected = {"ADDRESSWORD:" + std::bitset<32>(address).to_string(),
                                         "DATAWORD:" + std::bitset<32>(data).to_string()};
    for (const auto& line : Page("Nummeric  RIC=42", "00000")) expected.push_back(line);
    expected.push_back("IDLEWORD");  // the page comes before the trace line of what ended it
    EXPECT_EQ(view.lines, expected);
}

TEST_F(AssemblerTest, AddressCodewordEndsTheOpenPage) {
    Feed({AddressCodeword(8, 0), Data(0), AddressCodeword(17, 3),
          pocsag::AlphanumericCodewords("hi")[0], kIdle});
    std::vector<std::string> expected = Page("Nummeric  RIC=8", "00000");
    for (const auto& line : Page("Alphanummeric  RIC=17", "hi")) expected.push_back(line);
    EXPECT_EQ(view.lines, expected);
}

TEST_F(AssemblerTest, PagesThatAreNeverPrinted) {
    struct Case {
        const char* name;
        int function;
        bool numeric, alpha;
    };
    for (const Case& c : {Case{"tone only", 1, true, true}, Case{"function 2", 2, true, true},
                          Case{"numeric off", 0, false, true}, Case{"alpha off", 3, true, false}}) {
        SCOPED_TRACE(c.name);
        view.lines.clear();
        options.numeric = c.numeric;
        options.alphanumeric = c.alpha;
        Feed({AddressCodeword(24, c.function), Data(0x12345), kIdle, Data(0x12345), kIdle});
        EXPECT_TRUE(view.lines.empty());
        // Never pending, so its RIC stays open through the idle codewords.
        EXPECT_EQ(assembler.currentRic(), 24);
    }
}

TEST_F(AssemblerTest, IgnoredCodewordChangesNothing) {
    options.trace = true;
    Feed({AddressCodeword(8, 0), Data(0)});
    view.lines.clear();
    Feed({Assembler::kIgnoredCodeword});
    EXPECT_TRUE(view.lines.empty());
    EXPECT_TRUE(assembler.messagePending());
    EXPECT_EQ(assembler.currentRic(), 8);
}

TEST_F(AssemblerTest, LogLineFormat) {
    const auto path =
        std::filesystem::temp_directory_path() / ("pelorand-asm-" + std::to_string(::getpid()));
    ASSERT_FALSE(log.Create(path.string()));
    Feed({AddressCodeword(42, 0), Data(0), kIdle}, 5);
    Feed({AddressCodeword(16, 3)});
    Feed(pocsag::AlphanumericCodewords("Hi!"));
    Feed({kIdle});
    log.Close();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Nummeric  RIC=42  Data: 00000\r\nAlphanummeric  RIC=16  Data: Hi!\r\n");
    std::filesystem::remove(path);
}

TEST_F(AssemblerTest, FailedLogWriteKeepsTheViewAndSaysSoOncePerRun) {
    ASSERT_FALSE(log.Create("/dev/full"));
    view.lines = {"earlier page"};
    Feed({AddressCodeword(8, 0), Data(0), kIdle, AddressCodeword(17, 0), Data(0), kIdle});
    std::vector<std::string> expected = {"earlier page"};
    for (const auto& line : Page("Nummeric  RIC=8", "00000")) expected.push_back(line);
    expected.push_back("Log file error: No space left on device");
    for (const auto& line : Page("Nummeric  RIC=17", "00000")) expected.push_back(line);
    EXPECT_EQ(view.lines, expected);
    EXPECT_EQ(assembler.currentRic(), 0);
    EXPECT_FALSE(assembler.messagePending());

    assembler.ResetAssembler();  // a new run says it again
    pages.ResetForRun();
    view.lines.clear();
    Feed({AddressCodeword(8, 0), Data(0), kIdle});
    ASSERT_EQ(view.lines.size(), 5u);
    EXPECT_EQ(view.lines[4], "Log file error: No space left on device");
}

TEST_F(AssemblerTest, ResetAssemblerKeepsTheOpenRic) {
    Feed({AddressCodeword(8, 3), pocsag::AlphanumericCodewords("abc")[0]});
    assembler.ResetAssembler();
    EXPECT_FALSE(assembler.messagePending());
    EXPECT_EQ(assembler.alphaBitCount(), 0);
    EXPECT_EQ(assembler.alphaCarry(), 0u);
    EXPECT_EQ(assembler.currentRic(), 8);
    EXPECT_EQ(assembler.messageFunction(), 3);
}

TEST_F(AssemblerTest, WhatTheSynchroniserReports) {
    // Sync lost ends an open page (with the mark when codewords are checked); sync found drops
    // the open RIC silently, so a page still pending then is never printed.
    struct Case {
        const char* name;
        bool syncFoundFirst;
        bool markDamaged;
        std::vector<std::string> lines;
    };
    for (const Case& c :
         {Case{"lost", false, false, Page("Nummeric  RIC=8", "12345")},
          Case{"lost, checked", false, true, Page("Nummeric  RIC=8  [damaged]", "12345")},
          Case{"found, then lost", true, true, {}}}) {
        SCOPED_TRACE(c.name);
        view.lines.clear();
        Feed({AddressCodeword(8, 0), pocsag::NumericCodewords("12345")[0]});
        if (c.syncFoundFirst) {
            assembler.SyncFound();
            EXPECT_EQ(assembler.currentRic(), 0);
            EXPECT_TRUE(assembler.messagePending());
        }
        assembler.SyncLost(c.markDamaged);
        EXPECT_EQ(view.lines, c.lines);
        EXPECT_EQ(assembler.currentRic(), 0);
        EXPECT_FALSE(assembler.messagePending());
    }
}

// With checked codewords, a page ended by a mended address waits for the next codeword: the
// address may be noise mended into one (a carrier that dropped), and then the page's end is not
// known. It is shown clean when that codeword can be trusted, marked otherwise.
TEST_F(AssemblerTest, PageEndedByAMendedAddressWaitsForTheNextCodeword) {
    // Within the hard decoder's reach: one mended further marks the page at once (the checked
    // rules' tests).
    const CodewordQuality mended{.correctedBits = 2};
    const std::vector<std::string> clean = Page("Nummeric  RIC=8", "12345");
    const std::vector<std::string> marked = Page("Nummeric  RIC=8  [damaged]", "12345");
    struct Case {
        const char* name;
        std::function<void(Assembler&)> next;
        const std::vector<std::string>& first;
    };
    const Case cases[] = {
        {"a valid message", [](Assembler& a) { a.HandleCodeword(MessageCodeword(0), 4); }, clean},
        {"an idle codeword", [](Assembler& a) { a.HandleCodeword(kIdle, 4); }, clean},
        {"an uncorrectable codeword",
         [](Assembler& a) {
             a.HandleCodeword(MessageCodeword(0), 4, {0, true});
         },
         marked},
        {"a doubtful mend",
         [](Assembler& a) {
             a.HandleCodeword(MessageCodeword(0), 4, {2, false, true});
         },
         marked},
        {"another mended address",
         [&](Assembler& a) { a.HandleCodeword(AddressCodeword(24, 0), 4, mended); }, marked},
        {"the end of the input", [](Assembler& a) { a.EndOfInput(false); }, marked},
        {"a lost sync", [](Assembler& a) { a.SyncLost(true); }, marked},
    };
    assembler.Configure(512, true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        assembler.ResetAssembler();
        view.lines.clear();
        Feed({AddressCodeword(8, 0), pocsag::NumericCodewords("12345")[0]});
        assembler.HandleCodeword(AddressCodeword(16, 0), 3, mended);
        EXPECT_TRUE(view.lines.empty());
        c.next(assembler);
        ASSERT_GE(view.lines.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(view.lines.begin(), view.lines.begin() + 4), c.first);
    }
    // An address that needed no mend ends the page at once.
    assembler.ResetAssembler();
    view.lines.clear();
    Feed({AddressCodeword(8, 0), pocsag::NumericCodewords("12345")[0], AddressCodeword(16, 0)});
    EXPECT_EQ(view.lines, clean);
}

// The classic rules take every codeword as received, whatever its check found: no marks, no held
// page, no page for an address alone.
TEST_F(AssemblerTest, TheClassicRulesReadNoCodewordQuality) {
    const std::pair<std::uint32_t, CodewordQuality> words[] = {
        {AddressCodeword(8, 0), {.correctedBits = 2}},
        {pocsag::NumericCodewords("12345")[0], {.uncorrectable = true}},
        {AddressCodeword(16, 0), {.correctedBits = 1}},
        {MessageCodeword(0), {.correctedBits = 2, .doubtful = true}},
        {AddressCodeword(24, 0), {.uncorrectable = true}},
        {kIdle, {.correctedBits = 1}},
    };
    std::int32_t position = 1;
    for (const auto& [codeword, quality] : words)
        assembler.HandleCodeword(codeword, position++, quality);
    std::vector<std::string> expected = Page("Nummeric  RIC=8", "12345");
    for (const auto& line : Page("Nummeric  RIC=17", "00000")) expected.push_back(line);
    EXPECT_EQ(view.lines, expected);
    // Never pending, so its RIC stays open through the idle codeword.
    EXPECT_EQ(assembler.currentRic(), 26);
}

TEST_F(AssemblerTest, APageHeldAtTheEndOfACheckedRunGoesOutMarkedAtTheNextStart) {
    assembler.Configure(512, true, true);
    assembler.ResetAssembler();
    Feed({AddressCodeword(8, 0), pocsag::NumericCodewords("12345")[0]});
    assembler.HandleCodeword(AddressCodeword(16, 0), 3, {.correctedBits = 1});
    EXPECT_TRUE(view.lines.empty());
    assembler.Configure(512, false, false);
    assembler.ResetAssembler();
    EXPECT_EQ(view.lines, Page("Nummeric  RIC=8  [damaged]", "12345"));
}

}  // namespace
